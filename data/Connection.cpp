#include "Connection.h"

#include "OdbcDiagnostics.h"
#include "SqlStatement.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QScopeGuard>
#include <QUuid>

#include <algorithm>

namespace {

QString errorText(const QSqlError& error)
{
    const QString db = error.databaseText().trimmed();
    return db.isEmpty() ? error.text().trimmed() : db;
}

// Set after connecting: the date text form the statements use, how long a
// statement waits for a row another workstation holds before it gives up, and
// how long the server keeps a transaction whose client has stopped talking (a
// workstation left behind by a stalled statement) before it ends the session
// and frees its rows: the program never waits for a person inside a transaction.
const char* const sessionSettings[] = {
    "SET DateStyle TO 'ISO, DMY'",
    "SET lock_timeout TO '5s'",
    "SET idle_in_transaction_session_timeout TO '15s'",
};

// A statement that answers within this time never involves the waiter, so
// the common quick statement costs no event loop.
constexpr int kQuietWaitMs = 200;
// How long a cancelled statement may take to end before its connection is
// left to it.
constexpr int kCancelGraceMs = 1500;

QString newConnectionName()
{
    return QStringLiteral("tabel-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

DbError cancelledRead()
{
    return DbError(QStringLiteral("Ожидание ответа сервера отменено."), QString(), DbError::Kind::Cancelled);
}

} // namespace

Connection::Connection(QObject* parent)
    : QObject(parent), m_name(newConnectionName()), m_readerName(newConnectionName())
{
    QSqlDatabase::addDatabase(QStringLiteral("QODBC"), m_name);
    QSqlDatabase::addDatabase(QStringLiteral("QODBC"), m_readerName);
}

Connection::~Connection()
{
    close();
    QSqlDatabase::removeDatabase(m_name);
    QSqlDatabase::removeDatabase(m_readerName);
    releaseLeftConnections();
    // Connections still held by a stalled statement stay registered: closing
    // them would wait for the server; the statement ends with the process.
}

void Connection::setConnectionString(const QString& connectionString)
{
    m_connectionString = connectionString;
}

void Connection::open()
{
    if (isOpen())
        return;
    openDatabase();
}

void Connection::openDatabase()
{
    forgetStatements();
    QSqlDatabase db = database();
    db.setDatabaseName(m_connectionString);
    if (!db.open()) {
        m_down = true;
        const QString driverText = errorText(db.lastError());
        DbError error(driverText, sqlStateOf(db), DbError::Kind::Unreachable);
        error.setMessage(QStringLiteral("Подключение к БД отсутсвует!!!\n\n") + driverText);
        throw error;
    }
    for (const char* setting : sessionSettings) {
        QSqlQuery query(db);
        if (!query.exec(QString::fromLatin1(setting))) {
            const DbError error(errorText(query.lastError()), sqlStateOf(query));
            db.close();
            m_down = true;
            throw error;
        }
    }
    try {
        for (const auto& [name, value] : std::as_const(m_sessionValues))
            applySessionValue(db, name, value);
    } catch (const DbError&) {
        db.close();
        m_down = true;
        throw;
    }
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
    requireIdle();
    QSqlDatabase db = database();
    try {
        applySessionValue(db, name, value);
    } catch (const DbError& error) {
        if (!DbError::meansConnectionLost(error.sqlState(), error.driverText()))
            throw;
        // Kept: the next action opens the connection again, and with it the value.
        dropLostConnection();
    }
}

void Connection::applySessionValue(QSqlDatabase& db, const QString& name, const QString& value)
{
    // Values are bound, so a host or user name of any text stays a value.
    QSqlQuery query(db);
    query.prepare(QStringLiteral("select set_config(?, ?, false)"));
    query.addBindValue(name);
    query.addBindValue(value);
    if (!query.exec())
        throw DbError(errorText(query.lastError()), sqlStateOf(query));
}

void Connection::close()
{
    forgetStatements();
    m_lost = false;
    if (!isOpen())
        return;
    Q_EMIT aboutToClose();
    QSqlDatabase db = database();
    db.close();
}

bool Connection::isOpen() const
{
    return QSqlDatabase::database(m_name, false).isOpen();
}

QSqlDatabase Connection::database() const
{
    return QSqlDatabase::database(m_name, false);
}

void Connection::forgetStatements()
{
    m_prepared.clear();
    m_direct.reset();
    QSqlDatabase::database(m_readerName, false).close();
}

QSqlDatabase Connection::readerDatabase()
{
    QSqlDatabase db = QSqlDatabase::database(m_readerName, false);
    if (db.isOpen())
        return db;
    // The driver reads a result through a cursor, a block of rows at a time,
    // instead of holding all of it; planned as for reading every row.
    QString connectionString = m_connectionString;
    if (!connectionString.endsWith(u';'))
        connectionString += u';';
    db.setDatabaseName(connectionString + QStringLiteral("UseDeclareFetch=1;Fetch=4096"));
    if (!db.open())
        throw DbError(errorText(db.lastError()), sqlStateOf(db), DbError::Kind::Unreachable);
    for (const char* setting : sessionSettings) {
        QSqlQuery query(db);
        if (!query.exec(QString::fromLatin1(setting)))
            throw DbError(errorText(query.lastError()), sqlStateOf(query));
    }
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SET cursor_tuple_fraction TO 1")))
        throw DbError(errorText(query.lastError()), sqlStateOf(query));
    return db;
}

void Connection::reopenIfLost()
{
    if (m_lost && !isOpen())
        openDatabase();
}

void Connection::dropLostConnection()
{
    // Quietly: the datasets keep the rows they show until they are read again.
    m_lost = true;
    forgetStatements();
    QSqlDatabase db = database();
    db.close();
}

void Connection::reopenAndAnnounce() noexcept
{
    try {
        reopenIfLost();
    } catch (const DbError&) {
        return; // still down: the next action tries again
    }
    Q_EMIT reconnected();
}

DbError Connection::connectionLostError(const DbError& cause) const
{
    DbError error(cause.driverText(), cause.sqlState(), DbError::Kind::ConnectionLost);
    error.setMessage(QStringLiteral("Связь с базой данных была потеряна. Действие могло не выполниться: "
                                    "проверьте список и при необходимости повторите его.\n\n")
                     + cause.driverText());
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

void Connection::requireIdle() const
{
    if (m_waiting)
        throw DbError(QStringLiteral("Сервер еще не ответил на предыдущий запрос. Повторите действие позже."));
}

void Connection::awaitServer(QSqlQuery& query, const ServerCall::Work& work, bool onReader)
{
    if (!m_waiter) {
        CallProgress progress;
        work(query, progress);
        return;
    }
    const std::shared_ptr<ServerCall> call = ServerCall::start(query, work);
    if (!call->waitFor(kQuietWaitMs)) {
        m_waiting = true;
        const auto done = qScopeGuard([this] { m_waiting = false; });
        m_waiter(*call);
        if (call->cancelRequested() && !call->isFinished())
            call->waitFor(kCancelGraceMs);
    }
    if (!call->isFinished()) {
        leaveToStalledCall(call, onReader);
        throw cancelledRead();
    }
    if (call->cancelRequested())
        throw cancelledRead();
    call->rethrow();
}

void Connection::leaveToStalledCall(const std::shared_ptr<ServerCall>& call, bool onReader)
{
    if (onReader) {
        // Only the reading connection is held: the next report read opens another.
        call->keepUntilFinished(std::move(m_direct), {});
        m_left.push_back({m_readerName, call});
        m_readerName = newConnectionName();
        QSqlDatabase::addDatabase(QStringLiteral("QODBC"), m_readerName);
        return;
    }
    // Every other call on this connection would wait behind the stalled one,
    // even freeing a statement: the connection goes to the call with its
    // statements (moved, so the one running stays where it is), and the next
    // action opens a new one.
    call->keepUntilFinished(std::move(m_direct), std::move(m_prepared));
    m_prepared.clear();
    m_left.push_back({m_name, call});
    m_name = newConnectionName();
    QSqlDatabase::addDatabase(QStringLiteral("QODBC"), m_name);
    m_lost = true;
}

void Connection::releaseLeftConnections()
{
    for (auto it = m_left.begin(); it != m_left.end();) {
        // Finished, and its thread has let go of it.
        if (!it->call->isFinished() || it->call.use_count() > 1) {
            ++it;
            continue;
        }
        it->call.reset();
        QSqlDatabase::database(it->name, false).close();
        QSqlDatabase::removeDatabase(it->name);
        it = m_left.erase(it);
    }
}

namespace {

// The statement, then the reader of its rows when there is one; a copy of
// both, as a call given up on may still run them after the caller has left.
ServerCall::Work statementWork(const SqlStatement::Bound& statement, bool prepared,
                               const Connection::ResultReader& reader)
{
    return [statement, prepared, reader](QSqlQuery& query, CallProgress& progress) {
        SqlStatement::execute(query, statement, prepared);
        if (!reader)
            return;
        progress.startFetching();
        reader(query, progress);
    };
}

} // namespace

QSqlQuery& Connection::execute(const SqlStatement::Bound& statement, Plan plan, const ResultReader& reader)
{
    const auto rethrow = [this](const DbError& error) {
        if (!error.sqlState().isEmpty() || error.kind() == DbError::Kind::Cancelled)
            throw error;
        throw DbError(error.driverText(), sqlStateOf(database()));
    };
    // Without values one direct execution is the cheapest; nothing to keep.
    if (statement.values.isEmpty() || plan == Plan::EachRun) {
        // A read planned for its values outside a transaction: a long one, on
        // the connection that reads in blocks (it sees only what is committed).
        const bool onReader = plan == Plan::EachRun && m_depth == 0;
        m_direct = std::make_unique<QSqlQuery>(onReader ? readerDatabase() : database());
        m_direct->setForwardOnly(true);
        try {
            awaitServer(*m_direct, statementWork(statement, false, reader), onReader);
        } catch (const DbError& error) {
            rethrow(error);
        }
        return *m_direct;
    }
    // Texts are few (each dataset's and command's own); a bound keeps a
    // program that builds texts from growing the cache without end.
    constexpr qsizetype kMostPrepared = 200;
    auto it = m_prepared.find(statement.sql);
    const bool prepared = it != m_prepared.end();
    if (!prepared) {
        if (m_prepared.size() >= kMostPrepared)
            m_prepared.clear();
        it = m_prepared.emplace(statement.sql, database());
        it->setForwardOnly(true);
    }
    try {
        awaitServer(it.value(), statementWork(statement, prepared, reader), false);
    } catch (const DbError& error) {
        if (error.kind() == DbError::Kind::Cancelled) {
            m_prepared.remove(statement.sql);
            throw;
        }
        m_prepared.erase(it); // prepared afresh next time
        rethrow(error);
    }
    return it.value();
}

QSqlQuery& Connection::run(const SqlStatement& statement, Access access, Plan plan)
{
    return runWith(statement, access, plan, {});
}

void Connection::read(const SqlStatement& statement, Plan plan, const ResultReader& reader)
{
    runWith(statement, Access::Read, plan, reader);
}

QSqlQuery& Connection::runWith(const SqlStatement& statement, Access access, Plan plan, const ResultReader& reader)
{
    requireIdle();
    releaseLeftConnections();
    const SqlStatement::Bound bound = statement.bound();
    if (m_depth == 0)
        reopenIfLost();
    try {
        return execute(bound, plan, reader);
    } catch (const DbError& error) {
        if (error.kind() == DbError::Kind::Cancelled) {
            if (access == Access::Read && m_depth == 0)
                throw;
            // The transaction around it rolls back (or was lost with the connection left behind).
            if (m_depth > 0)
                m_rollbackOnly = true;
            DbError cancelled(error.driverText(), error.sqlState());
            cancelled.setMessage(QStringLiteral("Действие отменено: сервер не ответил. Изменения не сохранены."));
            throw cancelled;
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
    releaseLeftConnections();
    reopenIfLost();
    QSqlDatabase db = database();
    if (!db.transaction())
        fail(DbError(errorText(db.lastError()), sqlStateOf(db)));
    m_depth = 1;
    m_rollbackOnly = false;
}

void Connection::commit()
{
    m_depth = 0;
    QSqlDatabase db = database();
    if (m_rollbackOnly) {
        m_rollbackOnly = false;
        db.rollback();
        throw DbError(QStringLiteral("Изменения не сохранены: часть действия не выполнилась."));
    }
    if (!db.commit()) {
        const DbError error(errorText(db.lastError()), sqlStateOf(db));
        db.rollback();
        if (DbError::meansConnectionLost(error.sqlState(), error.driverText())) {
            dropLostConnection();
            reopenAndAnnounce();
            throw connectionLostError(error);
        }
        fail(error);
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
    database().rollback();
}
