/*
 * Runs a connection's database calls on one worker thread that owns a DatabaseSessions: callers
 * post calls into a queue in the shared State, and the loop takes them one at a time under the
 * mutex. Cancels and session terminations go to the server on a separate short request thread over
 * a fresh connection, aimed at the backend the sessions publish in activeBackend. State is held by
 * shared_ptr so that the worker can outlive this object once joinWithin detaches it. abandon stops
 * the queue and, once the sessions are closed, calls answered on the worker thread.
 */
#include "DatabaseThread.h"

#include "DatabaseSessions.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// Shared by the owner, the worker and every cancel lambda; the mutex guards all of it but
// activeBackend, which is atomic.
struct DatabaseThread::State
{
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::shared_ptr<DatabaseCall>> calls;
    // Set to end the worker once the queue is empty.
    bool stopping = false;
    // Set to end the worker after the running call, dropping whatever is queued.
    bool abandoned = false;
    // Set by the worker only after its sessions are closed and any request is joined.
    bool finished = false;
    // Called once by the worker at its end, outside the lock.
    std::function<void()> answered;
    // The server process of the statement running now (0: none).
    std::atomic<int> activeBackend{0};
    // A request to the server about one of the sessions, on a short thread
    // of its own; joined before the next call, so that a cancel meant for
    // one statement never reaches the next.
    std::thread request;
    std::thread worker;
};

namespace {

// Over a short connection of its own: the sessions' own are busy.
void sendToServer(const QString& connectionString, const QString& sql, int backend)
{
    // A name of its own per request, so requests from several threads never share a Qt connection
    // name.
    const QString name = QStringLiteral("tabel-request-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        // The scope ends this handle before removeDatabase, which Qt expects of a connection it
        // removes.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name);
        db.setDatabaseName(connectionString);
        if (db.open()) {
            QSqlQuery query(db);
            query.prepare(sql);
            query.addBindValue(backend);
            // The outcome is not checked: a failed open or statement only means nothing reached
            // the server.
            query.exec();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// The thread is moved out under the lock and joined outside it, so askServer waiting for the mutex
// is not held up for the whole request.
void joinRequest(std::mutex& mutex, std::thread& request)
{
    std::thread running;
    {
        const std::lock_guard lock(mutex);
        running = std::move(request);
    }
    if (running.joinable())
        running.join();
}

} // namespace

DatabaseThread::DatabaseThread()
    : m_state(std::make_shared<State>())
{
    // The lambda holds its own shared_ptr copy of the state.
    m_state->worker = std::thread([state = m_state] { loop(state); });
}

DatabaseThread::~DatabaseThread()
{
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
    }
    m_state->changed.notify_all();
    if (m_state->worker.joinable())
        m_state->worker.join();
    // Joined after the worker, whose last step may still have started no request but joins its
    // own.
    joinRequest(m_state->mutex, m_state->request);
}

void DatabaseThread::loop(const std::shared_ptr<State>& state)
{
    {
        DatabaseSessions sessions(state->activeBackend);
        for (;;) {
            std::shared_ptr<DatabaseCall> call;
            {
                std::unique_lock lock(state->mutex);
                // Wakes on a stop, an abandon or new work.
                state->changed.wait(lock, [&] { return state->stopping || state->abandoned || !state->calls.empty(); });
                // An abandon ends at once even with calls queued; a stop first drains the queue.
                if (state->abandoned || (state->stopping && state->calls.empty()))
                    break;
                call = std::move(state->calls.front());
                state->calls.pop_front();
            }
            // A cancel sent for the previous call finishes before the next statement starts, so it
            // cannot land on that one.
            joinRequest(state->mutex, state->request);
            call->run(sessions);
        }
        // The sessions close here, on their own thread; a transaction left
        // open by an abandoned call is rolled back by the server.
    }
    joinRequest(state->mutex, state->request);
    std::function<void()> answered;
    {
        const std::lock_guard lock(state->mutex);
        state->finished = true;
        state->calls.clear();
        // Taken under the lock, called after it is released.
        answered = std::move(state->answered);
    }
    state->changed.notify_all();
    if (answered)
        answered();
}

std::shared_ptr<DatabaseCall> DatabaseThread::post(DatabaseCall::Work work, bool cancellable,
                                                   const QString& connectionString)
{
    // Without cancellable the ServerCancel stays empty.
    DatabaseCall::ServerCancel cancel;
    if (cancellable)
        cancel = [state = m_state, connectionString] {
            // The backend goes in as the bound '?' value.
            askServer(state, connectionString, QStringLiteral("select pg_cancel_backend(?)"));
        };
    auto call = std::make_shared<DatabaseCall>(std::move(work), std::move(cancel));
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->calls.push_back(call);
    }
    m_state->changed.notify_all();
    return call;
}

void DatabaseThread::askServer(const std::shared_ptr<State>& state, const QString& connectionString, const QString& sql)
{
    // 0 means no statement is running: nothing is sent.
    const int backend = state->activeBackend.load();
    if (backend == 0)
        return;
    const std::lock_guard lock(state->mutex);
    // One request at a time: one still on its way says the same.
    if (state->request.joinable())
        return;
    state->request = std::thread([connectionString, sql, backend] { sendToServer(connectionString, sql, backend); });
}

void DatabaseThread::abandon(std::function<void()> answered)
{
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->abandoned = true;
        // After the worker has finished, answered is dropped and never called.
        if (!m_state->finished)
            m_state->answered = std::move(answered);
    }
    m_state->changed.notify_all();
}

bool DatabaseThread::isFinished() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->finished;
}

bool DatabaseThread::waitFinished(int ms)
{
    std::unique_lock lock(m_state->mutex);
    // Returns true at once when already finished; at the timeout it reports the flag as it stands.
    return m_state->changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_state->finished; });
}

void DatabaseThread::endStalledSession(const QString& connectionString)
{
    if (isFinished())
        return;
    // An earlier cancel is joined first; otherwise askServer would see it and drop the terminate.
    joinRequest(m_state->mutex, m_state->request);
    askServer(m_state, connectionString, QStringLiteral("select pg_terminate_backend(?)"));
}

void DatabaseThread::joinWithin(int ms)
{
    {
        const std::lock_guard lock(m_state->mutex);
        // Cleared so no callback reaches an owner that is going away.
        m_state->answered = nullptr;
        m_state->stopping = true;
    }
    m_state->changed.notify_all();
    if (waitFinished(ms)) {
        m_state->worker.join();
        joinRequest(m_state->mutex, m_state->request);
        return;
    }
    // It holds its state itself and ends whenever the server answers.
    m_state->worker.detach();
    // A joinable std::thread destroyed with the state would end the process, so a request still
    // running is detached too.
    std::lock_guard lock(m_state->mutex);
    if (m_state->request.joinable())
        m_state->request.detach();
}
