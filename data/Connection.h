#pragma once

#include "DbError.h"

#include "ServerWait.h"
#include "SqlStatement.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <concepts>
#include <functional>
#include <memory>
#include <vector>


// The one database connection of the application (the data module's ADO_DB).
// Datasets created on it close when it is closed on purpose.
//
// A connection the server dropped (restart, terminated session) is closed
// quietly, datasets keeping their rows, and opened again once by the next
// action. A read outside a transaction that met the loss runs once more; a
// write, or anything inside a transaction, is never repeated: it fails with
// DbError::Kind::ConnectionLost and the datasets are read again, so the user
// sees what is stored.
class Connection : public QObject
{
    Q_OBJECT

public:
    enum class Access { Read, Write };

    explicit Connection(QObject* parent = nullptr);
    ~Connection() override;

    QString connectionString() const { return m_connectionString; }
    void setConnectionString(const QString& connectionString);

    // Opens with the current connection string; throws DbError (Unreachable) when
    // the server cannot be reached. The session then reads DD.MM.YYYY date text
    // day first and waits for a row another session holds only a few seconds.
    void open();
    void close();
    bool isOpen() const;
    // The last attempt to reach the server failed, and none has succeeded since.
    bool isKnownDown() const { return m_down; }

    QSqlDatabase database() const;

    // A custom setting of the session (set_config, e.g. "tabel.role") the
    // connection keeps: set now when open, and again every time it opens, a
    // reopening after a lost connection included. Set outside a transaction:
    // one that rolls back would take the value back with it.
    void setSessionValue(const QString& name, const QString& value);

    // Runs a statement on this connection (see the class comment for a lost connection).
    // A statement with values is prepared on the server once per text and then only
    // executed with new values, for as long as this connection stays open; the rows
    // are fetched forward only. The result belongs to the connection: read it before
    // the next statement runs.
    //
    // Plan::EachRun sends the statement afresh, so the server plans it for the
    // values of this run: reports whose periods differ by orders of magnitude
    // in rows would otherwise get a plan made once for all values. Outside a
    // transaction such a read goes to a second session of the connection whose
    // driver reads the result a block at a time, so that the driver never
    // holds a report's hundreds of thousands of rows at once.
    enum class Plan { Reuse, EachRun };
    QSqlQuery& run(const SqlStatement& statement, Access access, Plan plan = Plan::Reuse);

    // A read whose rows the reader fetches in the same call as the statement:
    // with a waiter, both run on the call's thread while the program waits
    // (the wait window counts the rows the reader reports in its progress,
    // and "Отменить" asks the reader to stop). The reader must put its rows
    // where only it touches them until read returns, and start afresh when
    // called again (a read that met a lost connection runs once more).
    using ResultReader = std::function<void(QSqlQuery& executed, CallProgress& progress)>;
    void read(const SqlStatement& statement, Plan plan, const ResultReader& reader);

    // How the program waits for a statement the server has not answered within
    // a moment (see ServerWait.h); without a waiter the caller simply blocks.
    // A statement the user cancels ends with DbError::Kind::Cancelled for a read
    // outside a transaction (nothing changes), and with a message that nothing
    // was saved for a write or inside a transaction (rolled back). When the
    // server does not even answer the cancel, the connection is left to the
    // stalled statement and the next action opens a new one.
    void setWaiter(StatementWaiter waiter) { m_waiter = std::move(waiter); }
    // A statement is being waited for: the connection takes no other until it ends.
    bool isWaiting() const { return m_waiting; }

    // How a refusal of the database reads to the user (the rules behind the
    // unique indexes and foreign keys); an empty text keeps the driver's.
    using RuleMessages = std::function<QString(const DbError&)>;
    void setRuleMessages(RuleMessages messages) { m_ruleMessages = std::move(messages); }

    // Runs fn inside one database transaction: commits when fn returns, rolls back
    // and rethrows when it throws. Transactions nest: only the outermost begins and
    // commits, and a failure anywhere inside rolls back all of it, even when an
    // outer part caught it and went on. The driver keeps going after a failed
    // statement inside a transaction, so every statement throws on failure
    // (Query and Command do) for the rollback to leave nothing behind.
    template <std::invocable Fn>
    void transaction(Fn&& fn)
    {
        if (m_depth > 0) {
            ++m_depth;
            try {
                std::forward<Fn>(fn)();
            } catch (...) {
                --m_depth;
                m_rollbackOnly = true;
                throw;
            }
            --m_depth;
            return;
        }
        begin();
        try {
            std::forward<Fn>(fn)();
        } catch (...) {
            endAfterFailure();
            throw;
        }
        commit();
    }
    bool inTransaction() const { return m_depth > 0; }

Q_SIGNALS:
    void aboutToClose();
    // The connection was opened again after a write met its loss: datasets read again.
    void reconnected();

private:
    void openDatabase();
    void applySessionValue(QSqlDatabase& db, const QString& name, const QString& value);
    QSqlQuery& runWith(const SqlStatement& statement, Access access, Plan plan, const ResultReader& reader);
    QSqlQuery& execute(const SqlStatement::Bound& statement, Plan plan, const ResultReader& reader);
    // Runs work on query (of the reading session or the main one), through the
    // waiter when one is set.
    void awaitServer(QSqlQuery& query, const ServerCall::Work& work, bool onReader);
    void leaveToStalledCall(const std::shared_ptr<ServerCall>& call, bool onReader);
    QSqlDatabase readerDatabase();
    void releaseLeftConnections();
    void requireIdle() const;
    // Drops the prepared statements and results, which belong to the open connection.
    void forgetStatements();
    void reopenIfLost();
    void dropLostConnection();
    void reopenAndAnnounce() noexcept;
    [[noreturn]] void fail(DbError error);
    DbError connectionLostError(const DbError& cause) const;
    void begin();
    void commit();
    void endAfterFailure() noexcept;

    QString m_name;
    QString m_readerName; // the session for long reads, opened when first needed
    QString m_connectionString;
    RuleMessages m_ruleMessages;
    int m_depth = 0;
    bool m_rollbackOnly = false;
    bool m_lost = false;
    bool m_down = false;
    // Custom settings by name, in the order first set.
    QList<std::pair<QString, QString>> m_sessionValues;
    // Prepared statements by text; they belong to the open connection and go with it.
    QHash<QString, QSqlQuery> m_prepared;
    // The result of the last statement without values, or planned for its run.
    // On the heap: a statement the connection is left to keeps running in it.
    std::unique_ptr<QSqlQuery> m_direct;

    StatementWaiter m_waiter;
    bool m_waiting = false;
    // Connections left to statements the server never answered, by name,
    // closed once their statement ends.
    struct LeftConnection
    {
        QString name;
        std::shared_ptr<ServerCall> call;
    };
    std::vector<LeftConnection> m_left;
};
