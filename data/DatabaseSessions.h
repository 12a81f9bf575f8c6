#pragma once

#include "SqlStatement.h"
#include "StatementResult.h"

#include <QHash>
#include <QList>
#include <QSqlQuery>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

class CallProgress;

// The sessions of one connection (the main one and the one for long reads)
// with their statements: made, used and closed on the connection's database
// thread only, as Qt's SQL classes require.
class DatabaseSessions
{
public:
    using SessionValues = QList<std::pair<QString, QString>>;
    using ResultReader = std::function<void(QSqlQuery& executed, CallProgress& progress)>;

    // active: where the process serving the running statement is published.
    explicit DatabaseSessions(std::atomic<int>& active);
    ~DatabaseSessions();
    DatabaseSessions(const DatabaseSessions&) = delete;
    DatabaseSessions& operator=(const DatabaseSessions&) = delete;

    // Opens the main session; throws DbError (Unreachable) when the server
    // cannot be reached. Its settings and the custom values are set at once.
    void open(const QString& connectionString, const SessionValues& values);
    void close();
    bool isOpen() const;

    void setSessionValue(const QString& name, const QString& value);

    // Runs a statement on the main session (kept prepared when it has values
    // and reuse is asked for), or on the reading session for a report read
    // outside a transaction; a reader reads its rows here, otherwise the rows
    // come back in the result.
    StatementResult execute(const SqlStatement::Bound& statement, bool planEachRun, bool onReader,
                            const ResultReader& reader, CallProgress& progress);

    void begin();
    void commit();
    void rollback();

private:
    QSqlDatabase mainDatabase() const;
    QSqlDatabase readerDatabase();
    void forgetStatements();
    void runSettings(QSqlDatabase& db, bool reader);
    [[noreturn]] void failOn(const QSqlDatabase& db);

    QString m_name;
    QString m_readerName;
    QString m_connectionString;
    int m_mainBackend = 0;
    int m_readerBackend = 0;
    // The server process of the session a statement runs in now, 0 when
    // none: read from other threads, to ask the server to cancel it.
    std::atomic<int>& m_activeBackend;
    // Prepared statements by text; they belong to the open session and go with it.
    QHash<QString, QSqlQuery> m_prepared;
    // The result of the last statement run directly.
    std::unique_ptr<QSqlQuery> m_direct;
};
