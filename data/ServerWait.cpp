#include "ServerWait.h"

#include <QSqlResult>

#include <sql.h>
#include <sqlext.h>

#include <chrono>
#include <thread>

struct ServerCall::Key
{
};

ServerCall::ServerCall(const Key&, QSqlQuery& query, Work work)
    : m_query(&query), m_work(std::move(work))
{
    m_started.start();
}

std::shared_ptr<ServerCall> ServerCall::start(QSqlQuery& query, Work work)
{
    auto call = std::make_shared<ServerCall>(Key{}, query, std::move(work));
    // Detached: a call given up on keeps itself alive until the server answers.
    std::thread([call] { call->run(); }).detach();
    return call;
}

void ServerCall::run() noexcept
{
    try {
        m_work(*m_query, m_progress);
    } catch (...) {
        m_error = std::current_exception();
    }
    {
        const std::lock_guard lock(m_mutex);
        m_finished = true;
    }
    m_done.notify_all();
}

bool ServerCall::waitFor(int ms)
{
    std::unique_lock lock(m_mutex);
    return m_done.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_finished.load(); });
}

void ServerCall::cancel()
{
    if (m_cancelRequested.exchange(true) || m_finished)
        return;
    m_progress.requestStop();
    // The rows are being fetched: the fetch stops at its next block. The
    // driver's cancel would come between its own calls on the statement.
    if (m_progress.isFetching())
        return;
    // The statement handle is made when the statement starts, long before
    // anyone can ask to cancel it (the wait window appears after a while).
    const QSqlResult* result = m_query->result();
    const QVariant handle = result ? result->handle() : QVariant();
    if (!handle.isValid() || handle.metaType().sizeOf() != sizeof(SQLHANDLE))
        return;
    const SQLHANDLE statement = *static_cast<const SQLHANDLE*>(handle.constData());
    // ODBC allows SQLCancel from another thread while the statement runs: the
    // driver asks the server, over a connection of its own, to cancel it.
    if (statement)
        SQLCancel(statement);
}

void ServerCall::rethrow() const
{
    if (m_error)
        std::rethrow_exception(m_error);
}
