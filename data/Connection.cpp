#include "Connection.h"

#include "OdbcDiagnostics.h"
#include "SqlStatement.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace {

QString errorText(const QSqlError& error)
{
    const QString db = error.databaseText().trimmed();
    return db.isEmpty() ? error.text().trimmed() : db;
}

// Set after connecting: the date text form the statements use, and how long a
// statement waits for a row another workstation holds before it gives up.
const char* const sessionSettings[] = {
    "SET DateStyle TO 'ISO, DMY'",
    "SET lock_timeout TO '5s'",
};

} // namespace

Connection::Connection(QObject* parent)
    : QObject(parent), m_name(QStringLiteral("tabel-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    QSqlDatabase::addDatabase(QStringLiteral("QODBC"), m_name);
}

Connection::~Connection()
{
    close();
    QSqlDatabase::removeDatabase(m_name);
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
    m_down = false;
    m_lost = false;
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
    m_direct = QSqlQuery();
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

QSqlQuery& Connection::execute(const SqlStatement::Bound& statement)
{
    const auto rethrow = [this](const DbError& error) {
        if (!error.sqlState().isEmpty())
            throw error;
        throw DbError(error.driverText(), sqlStateOf(database()));
    };
    // Without values one direct execution is the cheapest; nothing to keep.
    if (statement.values.isEmpty()) {
        m_direct = QSqlQuery(database());
        m_direct.setForwardOnly(true);
        try {
            SqlStatement::execute(m_direct, statement, false);
        } catch (const DbError& error) {
            rethrow(error);
        }
        return m_direct;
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
        SqlStatement::execute(it.value(), statement, prepared);
    } catch (const DbError& error) {
        m_prepared.erase(it); // prepared afresh next time
        rethrow(error);
    }
    return it.value();
}

QSqlQuery& Connection::run(const SqlStatement& statement, Access access)
{
    const SqlStatement::Bound bound = statement.bound();
    if (m_depth == 0)
        reopenIfLost();
    try {
        return execute(bound);
    } catch (const DbError& error) {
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
        return execute(bound);
    } catch (const DbError& error) {
        fail(error);
    }
}

void Connection::begin()
{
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
