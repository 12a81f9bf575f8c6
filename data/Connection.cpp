#include "Connection.h"

#include "DbError.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace {

QString errorText(const QSqlError& error)
{
    const QString db = error.databaseText().trimmed();
    return db.isEmpty() ? error.text().trimmed() : db;
}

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
    QSqlDatabase db = database();
    db.setDatabaseName(m_connectionString);
    if (!db.open())
        throw DbError(errorText(db.lastError()));
    QSqlQuery dateStyle(db);
    if (!dateStyle.exec(QStringLiteral("SET DateStyle TO 'ISO, DMY'"))) {
        const QString message = errorText(dateStyle.lastError());
        db.close();
        throw DbError(message);
    }
}

void Connection::close()
{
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

void Connection::begin()
{
    QSqlDatabase db = database();
    if (!db.transaction())
        throw DbError(errorText(db.lastError()));
}

void Connection::commit()
{
    QSqlDatabase db = database();
    if (!db.commit()) {
        const QString message = errorText(db.lastError());
        db.rollback();
        throw DbError(message);
    }
}

void Connection::rollback()
{
    database().rollback();
}
