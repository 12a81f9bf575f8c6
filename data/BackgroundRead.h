#pragma once

#include "ServerWait.h"

#include <memory>

// A read handed to the connection's database thread that the program does
// not wait for (see Connection::readInBackground): it goes on answering the
// user and looks now and then whether the rows are in. Let go of before it
// finished, the read is cancelled: the server is asked to stop its
// statement, or the fetch stops at its next block, so that nothing keeps
// running for a window that is gone.
class BackgroundRead
{
public:
    explicit BackgroundRead(std::shared_ptr<DatabaseCall> call) : m_call(std::move(call)) {}
    ~BackgroundRead()
    {
        if (!m_call->isFinished())
            m_call->cancel();
    }
    BackgroundRead(const BackgroundRead&) = delete;
    BackgroundRead& operator=(const BackgroundRead&) = delete;

    bool isFinished() const { return m_call->isFinished(); }
    // Rows of its result read so far.
    qint64 rowsRead() const { return m_call->rowsRead(); }

private:
    friend class Connection;
    std::shared_ptr<DatabaseCall> m_call;
};
