#pragma once

#include "DbError.h"

#include "ServerWait.h"
#include "SqlStatement.h"
#include "StatementResult.h"

#include <QList>
#include <QObject>
#include <QSqlQuery>
#include <QString>

#include <concepts>
#include <functional>
#include <memory>
#include <vector>

class BackgroundRead;
class DatabaseThread;

// The one database connection of the application (the data module's ADO_DB).
// Datasets created on it close when it is closed on purpose.
//
// Its sessions live on a database thread of their own (DatabaseThread): every
// call, statements, fetches, BEGIN, COMMIT, ROLLBACK and connecting alike, is
// handed to that thread as values and waited for here (see setWaiter).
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
    bool isOpen() const { return m_open; }
    // The last attempt to reach the server failed, and none has succeeded since.
    bool isKnownDown() const { return m_down; }

    // A custom setting of the session (set_config, e.g. "tabel.role") the
    // connection keeps: set now when open, and again every time it opens, a
    // reopening after a lost connection included. Set outside a transaction:
    // one that rolls back would take the value back with it.
    void setSessionValue(const QString& name, const QString& value);

    // Runs a statement on this connection (see the class comment for a lost connection).
    // A statement with values is prepared on the server once per text and then only
    // executed with new values, for as long as this connection stays open. The rows it
    // returns ("returning id") and the count of rows it affected come back as values.
    //
    // Plan::EachRun sends the statement afresh, so the server plans it for the
    // values of this run: reports whose periods differ by orders of magnitude
    // in rows would otherwise get a plan made once for all values. Outside a
    // transaction such a read goes to a second session of the connection whose
    // driver reads the result a block at a time, so that the driver never
    // holds a report's hundreds of thousands of rows at once.
    enum class Plan { Reuse, EachRun };
    StatementResult run(const SqlStatement& statement, Access access, Plan plan = Plan::Reuse);

    // A read whose rows the reader fetches in the same call as the statement,
    // on the database thread, while the program waits (the wait window counts
    // the rows the reader reports in its progress, and "Отменить" asks the
    // reader to stop). The reader must put its rows where only it touches them
    // until read returns, and start afresh when called again (a read that met
    // a lost connection runs once more).
    using ResultReader = std::function<void(QSqlQuery& executed, CallProgress& progress)>;
    void read(const SqlStatement& statement, Plan plan, const ResultReader& reader);

    // The same read, outside a transaction, handed to the database thread
    // without waiting for it: the program goes on (a window keeps answering)
    // and asks finishRead when the read isFinished(). Calls made meanwhile
    // run after it. Dropping the read before it finished cancels it.
    [[nodiscard]] std::unique_ptr<BackgroundRead> readInBackground(const SqlStatement& statement, Plan plan,
                                                                   const ResultReader& reader);
    // Waits for a read handed over (as any call is waited for, see setWaiter)
    // unless it finished; throws what it threw (DbError), or DbError
    // (Cancelled) when the user stopped waiting or it was cancelled.
    void finishRead(BackgroundRead& read);

    // How the program waits for a call the server has not answered within a
    // moment (see ServerWait.h); without a waiter the caller simply blocks.
    // A statement the user cancels ends with DbError::Kind::Cancelled for a read
    // outside a transaction (nothing changes), and with a message that nothing
    // was saved for a write inside a transaction (rolled back). A commit, or a
    // write outside a transaction, whose answer the user stops waiting for ends
    // with DbError::Kind::Unconfirmed: the program cannot know whether it was
    // stored, and the datasets are read again once the server answers. When the
    // server does not answer, the sessions are left to the stalled call and the
    // next action opens new ones.
    void setWaiter(StatementWaiter waiter) { m_waiter = std::move(waiter); }
    // A call is being waited for: the connection takes no other until it ends.
    bool isWaiting() const { return m_waiting; }
    // A read handed over without waiting has not finished: a call made now
    // waits for it (what can try again later, a periodic check, should).
    bool isReadingInBackground() const;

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
    // The connection was opened again after a write met its loss, or the
    // server answered a write the user stopped waiting for: datasets read again.
    void reconnected();

private:
    // What "Отменить" does to a call: asks the server to cancel it, or (a
    // commit, a connection being opened) only stops the waiting.
    enum class Stop { Cancel, Leave };
    // Hands work to the database thread and waits for it; throws what the
    // work threw, or DbError (Cancelled) when the user stopped waiting.
    void awaitServer(DatabaseCall::Work work, Stop stop, bool partialWhenStopped = false);
    void awaitCall(const std::shared_ptr<DatabaseCall>& call, Stop stop, bool partialWhenStopped);
    DatabaseThread& databaseThread();
    // The call did not answer even the cancel: the thread is left to it.
    void leaveToStalledCall(const std::shared_ptr<DatabaseCall>& call);
    void stalledCallAnswered();
    void settleStalledCalls();
    void openDatabase();
    StatementResult runWith(const SqlStatement& statement, Access access, Plan plan, const ResultReader& reader);
    StatementResult execute(const SqlStatement::Bound& statement, Plan plan, const ResultReader& reader);
    void requireIdle() const;
    void closeSessions() noexcept;
    void reopenIfLost();
    void dropLostConnection() noexcept;
    void reopenAndAnnounce() noexcept;
    void announceWhenIdle();
    [[noreturn]] void fail(DbError error);
    DbError connectionLostError(const DbError& cause) const;
    void begin();
    void commit();
    void rollback();
    void endAfterFailure() noexcept;

    QString m_connectionString;
    // The string the open sessions were opened with (a cancel signs in so).
    QString m_openedWith;
    RuleMessages m_ruleMessages;
    int m_depth = 0;
    bool m_rollbackOnly = false;
    bool m_open = false;
    bool m_lost = false;
    bool m_down = false;
    // Custom settings by name, in the order first set.
    QList<std::pair<QString, QString>> m_sessionValues;

    std::unique_ptr<DatabaseThread> m_thread;
    // A thread left to a call the server did not answer: at most one; it
    // ends once the server answers (joined at the latest at exit).
    std::unique_ptr<DatabaseThread> m_abandoned;
    // A second call that did not answer while one thread was already left:
    // the connection takes nothing until it ends.
    std::shared_ptr<DatabaseCall> m_stalled;
    // The last call was left unanswered (set by awaitServer).
    bool m_leftLastCall = false;
    // The server answered a write whose outcome the user was told is
    // unknown: the datasets are read again when nothing else runs.
    bool m_rereadWhenAnswered = false;
    struct AnswerNotice;
    std::shared_ptr<AnswerNotice> m_notice;

    StatementWaiter m_waiter;
    bool m_waiting = false;
    // The reads handed over without waiting, until they finish.
    mutable std::vector<std::weak_ptr<DatabaseCall>> m_background;
};
