#include "DatabaseSessions.h"

#include "DbError.h"
#include "OdbcDiagnostics.h"
#include "ServerWait.h"

#include <QSqlError>
#include <QSqlRecord>
#include <QUuid>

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

QString newConnectionName()
{
    return QStringLiteral("tabel-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// While a statement runs, the process serving its session is the one a
// cancel goes to.
class ActiveBackend
{
public:
    ActiveBackend(std::atomic<int>& active, int backend) : m_active(active) { m_active = backend; }
    ~ActiveBackend() { m_active = 0; }
    ActiveBackend(const ActiveBackend&) = delete;
    ActiveBackend& operator=(const ActiveBackend&) = delete;

private:
    std::atomic<int>& m_active;
};

int backendOf(QSqlDatabase& db)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("select pg_backend_pid()")) || !query.next())
        throw DbError(errorText(query.lastError()), sqlStateOf(query));
    return query.value(0).toInt();
}

} // namespace

DatabaseSessions::DatabaseSessions(std::atomic<int>& active)
    : m_name(newConnectionName()), m_readerName(newConnectionName()), m_activeBackend(active)
{
    QSqlDatabase::addDatabase(QStringLiteral("QODBC"), m_name);
    QSqlDatabase::addDatabase(QStringLiteral("QODBC"), m_readerName);
}

DatabaseSessions::~DatabaseSessions()
{
    close();
    QSqlDatabase::removeDatabase(m_name);
    QSqlDatabase::removeDatabase(m_readerName);
}

QSqlDatabase DatabaseSessions::mainDatabase() const
{
    return QSqlDatabase::database(m_name, false);
}

void DatabaseSessions::runSettings(QSqlDatabase& db, bool reader)
{
    for (const char* setting : sessionSettings) {
        QSqlQuery query(db);
        if (!query.exec(QString::fromLatin1(setting)))
            throw DbError(errorText(query.lastError()), sqlStateOf(query));
    }
    if (reader) {
        // Planned as for reading every row: a report reads them all.
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("SET cursor_tuple_fraction TO 1")))
            throw DbError(errorText(query.lastError()), sqlStateOf(query));
    }
}

void DatabaseSessions::open(const QString& connectionString, const SessionValues& values)
{
    forgetStatements();
    m_connectionString = connectionString;
    QSqlDatabase db = mainDatabase();
    db.setDatabaseName(connectionString);
    if (!db.open()) {
        const QString driverText = errorText(db.lastError());
        DbError error(driverText, sqlStateOf(db), DbError::Kind::Unreachable);
        error.setMessage(QStringLiteral("Подключение к БД отсутсвует!!!\n\n") + driverText);
        throw error;
    }
    try {
        runSettings(db, false);
        for (const auto& [name, value] : values)
            setSessionValue(name, value);
        m_mainBackend = backendOf(db);
    } catch (const DbError&) {
        db.close();
        throw;
    }
}

void DatabaseSessions::close()
{
    forgetStatements();
    mainDatabase().close();
    m_mainBackend = 0;
}

bool DatabaseSessions::isOpen() const
{
    return mainDatabase().isOpen();
}

void DatabaseSessions::forgetStatements()
{
    m_prepared.clear();
    m_direct.reset();
    QSqlDatabase::database(m_readerName, false).close();
    m_readerBackend = 0;
}

void DatabaseSessions::setSessionValue(const QString& name, const QString& value)
{
    // Values are bound, so a host or user name of any text stays a value.
    QSqlQuery query(mainDatabase());
    query.prepare(QStringLiteral("select set_config(?, ?, false)"));
    query.addBindValue(name);
    query.addBindValue(value);
    if (!query.exec())
        throw DbError(errorText(query.lastError()), sqlStateOf(query));
}

QSqlDatabase DatabaseSessions::readerDatabase()
{
    QSqlDatabase db = QSqlDatabase::database(m_readerName, false);
    if (db.isOpen())
        return db;
    // The driver reads a result through a cursor, a block of rows at a time,
    // instead of holding all of it.
    QString connectionString = m_connectionString;
    if (!connectionString.endsWith(u';'))
        connectionString += u';';
    db.setDatabaseName(connectionString + QStringLiteral("UseDeclareFetch=1;Fetch=4096"));
    if (!db.open())
        throw DbError(errorText(db.lastError()), sqlStateOf(db), DbError::Kind::Unreachable);
    try {
        runSettings(db, true);
        m_readerBackend = backendOf(db);
    } catch (const DbError&) {
        db.close();
        throw;
    }
    return db;
}

void DatabaseSessions::failOn(const QSqlDatabase& db)
{
    throw DbError(errorText(db.lastError()), sqlStateOf(db));
}

StatementResult DatabaseSessions::execute(const SqlStatement::Bound& statement, bool planEachRun, bool onReader,
                                          const ResultReader& reader, CallProgress& progress)
{
    const auto fixState = [](const DbError& error, const QSqlDatabase& db) {
        if (!error.sqlState().isEmpty())
            return error;
        return DbError(error.driverText(), sqlStateOf(db));
    };
    const auto readResult = [&](QSqlQuery& query) {
        StatementResult result;
        if (reader) {
            progress.startFetching();
            reader(query, progress);
            return result;
        }
        result.setRowsAffected(query.numRowsAffected());
        if (query.isSelect()) {
            const int columns = query.record().count();
            while (query.next()) {
                QVariantList row;
                row.reserve(columns);
                for (int i = 0; i < columns; ++i)
                    row.append(query.value(i));
                result.appendRow(std::move(row));
            }
        }
        // The driver holds the result until it is closed.
        query.finish();
        return result;
    };

    // Without values one direct execution is the cheapest; nothing to keep.
    if (statement.values.isEmpty() || planEachRun) {
        QSqlDatabase db = onReader ? readerDatabase() : mainDatabase();
        m_direct = std::make_unique<QSqlQuery>(db);
        m_direct->setForwardOnly(true);
        const ActiveBackend active(m_activeBackend, onReader ? m_readerBackend : m_mainBackend);
        try {
            SqlStatement::execute(*m_direct, statement, false);
            return readResult(*m_direct);
        } catch (const DbError& error) {
            throw fixState(error, db);
        }
    }
    // Texts are few (each dataset's and command's own); a bound keeps a
    // program that builds texts from growing the cache without end.
    constexpr qsizetype kMostPrepared = 200;
    QSqlDatabase db = mainDatabase();
    auto it = m_prepared.find(statement.sql);
    const bool prepared = it != m_prepared.end();
    if (!prepared) {
        if (m_prepared.size() >= kMostPrepared)
            m_prepared.clear();
        it = m_prepared.emplace(statement.sql, db);
        it->setForwardOnly(true);
    }
    const ActiveBackend active(m_activeBackend, m_mainBackend);
    try {
        SqlStatement::execute(it.value(), statement, prepared);
        return readResult(it.value());
    } catch (const DbError& error) {
        m_prepared.remove(statement.sql); // prepared afresh next time
        throw fixState(error, db);
    }
}

void DatabaseSessions::begin()
{
    QSqlDatabase db = mainDatabase();
    const ActiveBackend active(m_activeBackend, m_mainBackend);
    if (!db.transaction())
        failOn(db);
    // The driver would send BEGIN only with the next statement: asked now, a
    // server that does not answer shows here, before anything is written.
    QSqlQuery begun(db);
    if (!begun.exec(QStringLiteral("select 1"))) {
        const DbError error(errorText(begun.lastError()), sqlStateOf(begun));
        db.rollback();
        throw error;
    }
}

void DatabaseSessions::commit()
{
    QSqlDatabase db = mainDatabase();
    const ActiveBackend active(m_activeBackend, m_mainBackend);
    if (!db.commit()) {
        const DbError error(errorText(db.lastError()), sqlStateOf(db));
        // The driver leaves its transaction open after a failed commit.
        db.rollback();
        throw error;
    }
}

void DatabaseSessions::rollback()
{
    QSqlDatabase db = mainDatabase();
    const ActiveBackend active(m_activeBackend, m_mainBackend);
    if (!db.rollback())
        failOn(db);
}
