#include "ServerWait.h"

#include "DbError.h"

#include <chrono>

DatabaseCall::DatabaseCall(Work work, ServerCancel serverCancel)
    : m_work(std::move(work)), m_serverCancel(std::move(serverCancel))
{
    m_started.start();
}

void DatabaseCall::run(DatabaseSessions& sessions) noexcept
{
    try {
        // A call that may be cancelled and was before its turn came (a read
        // nobody waits for any longer) is not sent at all.
        if (m_cancelRequested && m_serverCancel)
            throw DbError(QStringLiteral("Ожидание ответа сервера отменено."), QString(), DbError::Kind::Cancelled);
        m_work(sessions, m_progress);
    } catch (...) {
        m_error = std::current_exception();
    }
    // The work may hold copies of what the caller handed over: let go of them
    // here, on the thread that used them.
    m_work = nullptr;
    {
        const std::lock_guard lock(m_mutex);
        m_finished = true;
    }
    m_done.notify_all();
}

bool DatabaseCall::waitFor(int ms)
{
    std::unique_lock lock(m_mutex);
    return m_done.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_finished.load(); });
}

void DatabaseCall::wait()
{
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [this] { return m_finished.load(); });
}

void DatabaseCall::cancel()
{
    if (m_cancelRequested.exchange(true) || m_finished)
        return;
    m_progress.requestStop();
    // The rows are being fetched: the fetch stops at its next block.
    if (m_progress.isFetching() || !m_serverCancel)
        return;
    m_serverCancel();
}

void DatabaseCall::rethrow() const
{
    if (m_error)
        std::rethrow_exception(m_error);
}
