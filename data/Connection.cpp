#include "Connection.h"

#include "BackgroundRead.h"
#include "DatabaseSessions.h"
#include "DatabaseThread.h"

#include <QMetaObject>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <mutex>

namespace {

// A call that answers within this time never involves the waiter, so the
// common quick statement costs no event loop.
constexpr int kQuietWaitMs = 200;
// How long a cancelled statement may take to end before its sessions are
// left to it.
constexpr int kCancelGraceMs = 1500;
// At exit, how long a thread left to a stalled call may take to end once its
// session was ended on the server.
constexpr int kExitGraceMs = 3000;
// How often a rereading that waits for the running action looks again.
constexpr int kAnnounceRetryMs = 100;

DbError stoppedWaiting()
{
    return DbError(QStringLiteral("Ожидание ответа сервера отменено."), QString(), DbError::Kind::Cancelled);
}

DbError unconfirmedWrite()
{
    DbError error(QString(), QString(), DbError::Kind::Unconfirmed);
    error.setMessage(QStringLiteral("Сервер не подтвердил запись. Проверьте, сохранились ли изменения."));
    return error;
}

DbError cancelledWrite(const DbError& cause)
{
    DbError cancelled(cause.driverText(), cause.sqlState());
    cancelled.setMessage(QStringLiteral("Действие отменено: сервер не ответил. Изменения не сохранены."));
    return cancelled;
}

} // namespace

// How a thread left to a stalled call tells the connection, from its own
// thread, that the server answered; cut off when the connection goes.
struct Connection::AnswerNotice
{
    std::mutex mutex;
    Connection* connection = nullptr;

    void post()
    {
        const std::lock_guard lock(mutex);
        if (connection)
            QMetaObject::invokeMethod(connection, [c = connection] { c->stalledCallAnswered(); }, Qt::QueuedConnection);
    }
};

Connection::Connection(QObject* parent)
    : QObject(parent), m_notice(std::make_shared<AnswerNotice>())
{
    m_notice->connection = this;
}

Connection::~Connection()
{
    {
        const std::lock_guard lock(m_notice->mutex);
        m_notice->connection = nullptr;
    }
    m_waiter = {};
    if (!m_stalled) {
        close();
    } else {
        m_thread->endStalledSession(m_openedWith);
        m_thread->joinWithin(kExitGraceMs);
    }
    m_thread.reset();
    if (m_abandoned) {
        m_abandoned->endStalledSession(m_openedWith);
        m_abandoned->joinWithin(kExitGraceMs);
        m_abandoned.reset();
    }
}

void Connection::setConnectionString(const QString& connectionString)
{
    m_connectionString = connectionString;
}

DatabaseThread& Connection::databaseThread()
{
    if (!m_thread)
        m_thread = std::make_unique<DatabaseThread>();
    return *m_thread;
}

void Connection::requireIdle() const
{
    if (m_waiting)
        throw DbError(QStringLiteral("Сервер еще не ответил на предыдущий запрос. Повторите действие позже."));
}

void Connection::settleStalledCalls()
{
    if (m_abandoned && m_abandoned->isFinished())
        m_abandoned.reset();
    if (!m_stalled)
        return;
    if (!m_stalled->isFinished())
        throw DbError(QStringLiteral("Сервер еще не ответил на предыдущий запрос. Повторите действие позже."));
    // It answered at last: its sessions may hold anything, they go.
    m_stalled.reset();
    closeSessions();
}

void Connection::awaitServer(DatabaseCall::Work work, Stop stop, bool partialWhenStopped)
{
    requireIdle();
    settleStalledCalls();
    m_leftLastCall = false;
    awaitCall(databaseThread().post(std::move(work), stop == Stop::Cancel, m_openedWith), stop, partialWhenStopped);
}

void Connection::awaitCall(const std::shared_ptr<DatabaseCall>& call, Stop stop, bool partialWhenStopped)
{
    if (!m_waiter) {
        call->wait();
        call->rethrow();
        return;
    }
    if (!call->waitFor(kQuietWaitMs)) {
        m_waiting = true;
        const auto done = qScopeGuard([this] { m_waiting = false; });
        m_waiter(*call);
        // A waiter that gave up without saying so cancelled all the same.
        if (!call->isFinished())
            call->cancel();
        if (stop == Stop::Cancel && !call->isFinished())
            call->waitFor(kCancelGraceMs);
    }
    if (!call->isFinished()) {
        leaveToStalledCall(call);
        m_leftLastCall = true;
        throw stoppedWaiting();
    }
    // A commit or a connecting that finished is what it is, cancel or not.
    if (stop == Stop::Cancel && call->cancelRequested() && (call->failed() || partialWhenStopped))
        throw stoppedWaiting();
    call->rethrow();
}

void Connection::leaveToStalledCall(const std::shared_ptr<DatabaseCall>& call)
{
    m_open = false;
    m_lost = true;
    if (m_abandoned && m_abandoned->isFinished())
        m_abandoned.reset();
    if (m_abandoned) {
        // One thread is already left to a call: the connection waits for this
        // one instead of leaving another.
        m_stalled = call;
        return;
    }
    m_abandoned = std::move(m_thread);
    m_abandoned->abandon([notice = m_notice] { notice->post(); });
}

void Connection::stalledCallAnswered()
{
    if (m_abandoned && m_abandoned->isFinished())
        m_abandoned.reset();
    announceWhenIdle();
}

void Connection::announceWhenIdle()
{
    if (!m_rereadWhenAnswered || m_abandoned || m_stalled)
        return;
    if (m_waiting || m_depth > 0 || isReadingInBackground()) {
        // Once the action that runs now is over.
        QTimer::singleShot(kAnnounceRetryMs, this, [this] { announceWhenIdle(); });
        return;
    }
    m_rereadWhenAnswered = false;
    Q_EMIT reconnected();
}

void Connection::open()
{
    if (isOpen())
        return;
    openDatabase();
}

void Connection::openDatabase()
{
    const QString connectionString = m_connectionString;
    try {
        awaitServer([connectionString, values = m_sessionValues](DatabaseSessions& sessions, CallProgress&) {
            sessions.open(connectionString, values);
        }, Stop::Leave);
    } catch (const DbError&) {
        m_down = true;
        throw;
    }
    m_openedWith = connectionString;
    m_open = true;
    m_down = false;
    m_lost = false;
}

void Connection::setSessionValue(const QString& name, const QString& value)
{
    const auto known = std::ranges::find(m_sessionValues, name, &std::pair<QString, QString>::first);
    if (known != m_sessionValues.end())
        known->second = value;
    else
        m_sessionValues.append({name, value});
    if (!isOpen())
        return;
    try {
        awaitServer([name, value](DatabaseSessions& sessions, CallProgress&) { sessions.setSessionValue(name, value); },
                    Stop::Cancel);
    } catch (const DbError& error) {
        if (error.kind() != DbError::Kind::Cancelled && !DbError::meansConnectionLost(error.sqlState(), error.driverText()))
            throw;
        // Kept: the next action opens the connection again, and with it the value.
        dropLostConnection();
    }
}

void Connection::close()
{
    m_lost = false;
    if (!isOpen())
        return;
    Q_EMIT aboutToClose();
    closeSessions();
}

void Connection::closeSessions() noexcept
{
    m_open = false;
    if (!m_thread)
        return;
    try {
        awaitServer([](DatabaseSessions& sessions, CallProgress&) { sessions.close(); }, Stop::Leave);
    } catch (const DbError&) {
        // Left to the thread, which closes them when the server answers.
    }
}

void Connection::reopenIfLost()
{
    if (m_lost && !isOpen())
        openDatabase();
}

void Connection::dropLostConnection() noexcept
{
    // Quietly: the datasets keep the rows they show until they are read again.
    m_lost = true;
    closeSessions();
}

void Connection::reopenAndAnnounce() noexcept
{
    try {
        reopenIfLost();
    } catch (const DbError&) {
        return; // still down: the next action tries again
    }
    m_rereadWhenAnswered = false;
    Q_EMIT reconnected();
}

DbError Connection::connectionLostError(const DbError& cause) const
{
    DbError error(cause.driverText(), cause.sqlState(), DbError::Kind::ConnectionLost);
    error.setMessage(QStringLiteral("Соединение с сервером разорвано. Действие могло не выполниться: "
                                    "проверьте список и при необходимости повторите его."));
    return error;
}

void Connection::fail(DbError error)
{
    if (m_ruleMessages && error.kind() == DbError::Kind::Statement) {
        const QString message = m_ruleMessages(error);
        if (!message.isEmpty())
            error.setMessage(message);
    }
    throw error;
}

StatementResult Connection::execute(const SqlStatement::Bound& statement, Plan plan, const ResultReader& reader)
{
    // A read planned for its values outside a transaction: a long one, on
    // the session that reads in blocks (it sees only what is committed).
    const bool eachRun = plan == Plan::EachRun;
    const bool onReader = eachRun && m_depth == 0;
    auto result = std::make_shared<StatementResult>();
    awaitServer([statement, eachRun, onReader, reader, result](DatabaseSessions& sessions, CallProgress& progress) {
        *result = sessions.execute(statement, eachRun, onReader, reader, progress);
    }, Stop::Cancel, bool(reader));
    return *result;
}

std::unique_ptr<BackgroundRead> Connection::readInBackground(const SqlStatement& statement, Plan plan,
                                                             const ResultReader& reader)
{
    requireIdle();
    if (m_depth > 0)
        throw DbError(QStringLiteral("Чтение в фоне внутри транзакции невозможно"));
    settleStalledCalls();
    const SqlStatement::Bound bound = statement.bound();
    reopenIfLost();
    const bool eachRun = plan == Plan::EachRun;
    std::shared_ptr<DatabaseCall> call = databaseThread().post(
        [bound, eachRun, reader](DatabaseSessions& sessions, CallProgress& progress) {
            sessions.execute(bound, eachRun, eachRun, reader, progress);
        },
        true, m_openedWith);
    isReadingInBackground(); // forgets those that finished
    m_background.push_back(call);
    return std::make_unique<BackgroundRead>(std::move(call));
}

bool Connection::isReadingInBackground() const
{
    std::erase_if(m_background, [](const std::weak_ptr<DatabaseCall>& read) {
        const std::shared_ptr<DatabaseCall> call = read.lock();
        return call == nullptr || call->isFinished();
    });
    return !m_background.empty();
}

void Connection::finishRead(BackgroundRead& read)
{
    if (!read.isFinished())
        requireIdle();
    m_leftLastCall = false;
    try {
        awaitCall(read.m_call, Stop::Cancel, true);
    } catch (const DbError& error) {
        // A lost connection is found again by the next call, which reopens it.
        if (error.kind() != DbError::Kind::Cancelled && DbError::meansConnectionLost(error.sqlState(), error.driverText()))
            dropLostConnection();
        if (error.kind() == DbError::Kind::Statement)
            fail(error);
        throw;
    }
}

StatementResult Connection::run(const SqlStatement& statement, Access access, Plan plan)
{
    return runWith(statement, access, plan, {});
}

void Connection::read(const SqlStatement& statement, Plan plan, const ResultReader& reader)
{
    runWith(statement, Access::Read, plan, reader);
}

StatementResult Connection::runWith(const SqlStatement& statement, Access access, Plan plan, const ResultReader& reader)
{
    requireIdle();
    const SqlStatement::Bound bound = statement.bound();
    if (m_depth == 0)
        reopenIfLost();
    try {
        return execute(bound, plan, reader);
    } catch (const DbError& error) {
        if (error.kind() == DbError::Kind::Cancelled) {
            if (access == Access::Read && m_depth == 0)
                throw;
            if (m_depth > 0) {
                // The transaction around it rolls back, or went with the sessions left behind.
                m_rollbackOnly = true;
                throw cancelledWrite(error);
            }
            if (!m_leftLastCall)
                throw cancelledWrite(error);
            // A write on its own the server may still carry out.
            m_rereadWhenAnswered = true;
            throw unconfirmedWrite();
        }
        if (!DbError::meansConnectionLost(error.sqlState(), error.driverText()) || m_lost)
            fail(error);
        dropLostConnection();
        if (m_depth > 0) // the server rolled the transaction back; the outermost level reopens
            throw connectionLostError(error);
        if (access == Access::Write) {
            reopenAndAnnounce();
            throw connectionLostError(error);
        }
    }
    openDatabase();
    try {
        return execute(bound, plan, reader);
    } catch (const DbError& error) {
        fail(error);
    }
}

void Connection::begin()
{
    requireIdle();
    reopenIfLost();
    try {
        awaitServer([](DatabaseSessions& sessions, CallProgress&) { sessions.begin(); }, Stop::Cancel);
    } catch (const DbError& error) {
        if (error.kind() == DbError::Kind::Cancelled) {
            // Whatever the driver left half begun goes with the sessions.
            if (!m_leftLastCall)
                dropLostConnection();
            throw cancelledWrite(error);
        }
        if (DbError::meansConnectionLost(error.sqlState(), error.driverText())) {
            dropLostConnection();
            reopenAndAnnounce();
            throw connectionLostError(error);
        }
        fail(error);
    }
    m_depth = 1;
    m_rollbackOnly = false;
}

void Connection::commit()
{
    m_depth = 0;
    if (m_rollbackOnly) {
        m_rollbackOnly = false;
        rollback();
        throw DbError(QStringLiteral("Изменения не сохранены: часть действия не выполнилась."));
    }
    try {
        // Never cancelled: the server may be confirming it right now.
        awaitServer([](DatabaseSessions& sessions, CallProgress&) { sessions.commit(); }, Stop::Leave);
    } catch (const DbError& error) {
        if (error.kind() == DbError::Kind::Cancelled) {
            m_rereadWhenAnswered = true;
            throw unconfirmedWrite();
        }
        if (DbError::meansConnectionLost(error.sqlState(), error.driverText())) {
            dropLostConnection();
            reopenAndAnnounce();
            throw connectionLostError(error);
        }
        fail(error);
    }
}

void Connection::rollback()
{
    try {
        awaitServer([](DatabaseSessions& sessions, CallProgress&) { sessions.rollback(); }, Stop::Cancel);
    } catch (const DbError& error) {
        // Rolled back all the same: by the server when the session ends.
        if (error.kind() != DbError::Kind::Cancelled)
            dropLostConnection();
    }
}

void Connection::endAfterFailure() noexcept
{
    m_depth = 0;
    m_rollbackOnly = false;
    if (m_lost) {
        reopenAndAnnounce();
        return;
    }
    try {
        rollback();
    } catch (...) {
    }
}
