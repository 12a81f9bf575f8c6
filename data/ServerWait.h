#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QSqlQuery>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

// A statement the server has not answered yet. The thread that sent it waits
// (see Connection::setWaiter) and may ask the server to cancel it.
class PendingStatement
{
public:
    virtual ~PendingStatement() = default;
    virtual bool isFinished() const = 0;
    // Asks the server to cancel the statement; returns at once.
    virtual void cancel() = 0;
    virtual bool cancelRequested() const = 0;
    // Milliseconds since the statement was sent.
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

// Waits for a pending statement as the program can afford to: a window keeps
// painting and offers to cancel. Returns when the statement has finished, or
// when the user no longer waits for it (after cancel()).
using StatementWaiter = std::function<void(PendingStatement&)>;

// One statement executed on a thread of its own, so that the caller's thread
// stays free to paint and to cancel it. The thread owns the call together with
// the caller: a call the caller gave up on (a server that stalls) ends on its
// own whenever the server answers.
class ServerCall final : public PendingStatement, public std::enable_shared_from_this<ServerCall>
{
public:
    using Work = std::function<void(QSqlQuery&, CallProgress&)>;

    // Starts work on the caller's query, which must stay where it is until
    // the call has finished (see keepUntilFinished).
    static std::shared_ptr<ServerCall> start(QSqlQuery& query, Work work);

    // Waits at most ms for the statement; true when it has finished.
    bool waitFor(int ms);

    bool isFinished() const override { return m_finished.load(); }
    void cancel() override;
    bool cancelRequested() const override { return m_cancelRequested.load(); }
    qint64 elapsedMs() const override { return m_started.elapsed(); }
    qint64 rowsRead() const override { return m_progress.rowsRead(); }

    // After the statement has finished: rethrows what the work threw.
    void rethrow() const;

    // Statements of the same connection (the one running among them), kept
    // with the call so that they are freed only after it ends: freeing them
    // meanwhile would wait for it.
    void keepUntilFinished(std::unique_ptr<QSqlQuery> direct, QHash<QString, QSqlQuery> prepared)
    {
        m_keptDirect = std::move(direct);
        m_keptPrepared = std::move(prepared);
    }

    struct Key; // only start() makes calls
    ServerCall(const Key&, QSqlQuery& query, Work work);

private:
    void run() noexcept;

    QSqlQuery* m_query;
    Work m_work;
    QElapsedTimer m_started;
    CallProgress m_progress;
    std::atomic<bool> m_finished{false};
    std::atomic<bool> m_cancelRequested{false};
    std::mutex m_mutex;
    std::condition_variable m_done;
    std::exception_ptr m_error;
    std::unique_ptr<QSqlQuery> m_keptDirect;
    QHash<QString, QSqlQuery> m_keptPrepared;
};
