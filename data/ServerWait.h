#pragma once

#include <QElapsedTimer>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>

class DatabaseSessions;

// A call the server has not answered yet. The thread that handed it over
// waits (see Connection::setWaiter) and may stop waiting for it.
class PendingStatement
{
public:
    virtual ~PendingStatement() = default;
    virtual bool isFinished() const = 0;
    // Stops waiting: asks the server to cancel the statement where that is
    // safe (never a commit, whose outcome would then be unknown anyway);
    // returns at once.
    virtual void cancel() = 0;
    virtual bool cancelRequested() const = 0;
    // Milliseconds since the call was handed over.
    virtual qint64 elapsedMs() const = 0;
    // Rows of its result read so far (a read fetches them in the same call).
    virtual qint64 rowsRead() const = 0;
};

// What the work of a call tells the side waiting for it, and hears from it;
// both sides may touch it at any time.
class CallProgress
{
public:
    void setRowsRead(qint64 rows) { m_rowsRead.store(rows, std::memory_order_relaxed); }
    qint64 rowsRead() const { return m_rowsRead.load(std::memory_order_relaxed); }
    // The statement has answered and its rows are being fetched: from now on
    // a cancel is the fetch stopping at its next block, not the server's.
    void startFetching() { m_fetching = true; }
    bool isFetching() const { return m_fetching.load(); }
    void requestStop() { m_stop = true; }
    bool stopRequested() const { return m_stop.load(); }

private:
    std::atomic<qint64> m_rowsRead{0};
    std::atomic<bool> m_fetching{false};
    std::atomic<bool> m_stop{false};
};

// Waits for a pending call as the program can afford to: a window keeps
// painting and offers to cancel. Returns when the call has finished, or
// when the user no longer waits for it (after cancel()).
using StatementWaiter = std::function<void(PendingStatement&)>;

// One piece of work handed to a connection's database thread as a value: the
// thread runs it on its sessions, the handing thread waits for it.
class DatabaseCall final : public PendingStatement
{
public:
    using Work = std::function<void(DatabaseSessions&, CallProgress&)>;
    // What a cancel asks of the server: called on the waiting thread, it must
    // return at once.
    using ServerCancel = std::function<void()>;

    DatabaseCall(Work work, ServerCancel serverCancel);

    // On the database thread.
    void run(DatabaseSessions& sessions) noexcept;

    // Waits at most ms for the call; true when it has finished.
    bool waitFor(int ms);
    void wait();

    bool isFinished() const override { return m_finished.load(); }
    void cancel() override;
    bool cancelRequested() const override { return m_cancelRequested.load(); }
    qint64 elapsedMs() const override { return m_started.elapsed(); }
    qint64 rowsRead() const override { return m_progress.rowsRead(); }

    // After the call has finished: rethrows what the work threw.
    void rethrow() const;
    bool failed() const { return m_error != nullptr; }

private:
    Work m_work;
    ServerCancel m_serverCancel;
    QElapsedTimer m_started;
    CallProgress m_progress;
    std::atomic<bool> m_finished{false};
    std::atomic<bool> m_cancelRequested{false};
    std::mutex m_mutex;
    std::condition_variable m_done;
    std::exception_ptr m_error;
};
