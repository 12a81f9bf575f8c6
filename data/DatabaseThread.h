#pragma once

#include "ServerWait.h"

#include <QString>

#include <functional>
#include <memory>

// The one long-lived thread of a connection: it owns the connection's
// sessions (see DatabaseSessions) and runs the calls handed to it, one at a
// time, in the order given. A thread whose call the server does not answer
// can be left to that call: it then closes its sessions when the server
// answers, says so, and ends.
class DatabaseThread
{
public:
    DatabaseThread();
    // Ends the thread after the calls handed over; waits for it.
    ~DatabaseThread();
    DatabaseThread(const DatabaseThread&) = delete;
    DatabaseThread& operator=(const DatabaseThread&) = delete;

    // Hands over a call. With cancellable, a cancel of the call asks the
    // server (over a short connection of its own, with connectionString) to
    // cancel what the session runs; otherwise it only stops the waiting.
    std::shared_ptr<DatabaseCall> post(DatabaseCall::Work work, bool cancellable, const QString& connectionString);

    // Leaves the thread to the call it runs: no further call runs on it.
    // answered is called on this thread once the server has answered and the
    // sessions are closed.
    void abandon(std::function<void()> answered);
    bool isFinished() const;
    // Waits at most ms for the thread to end; true when it has.
    bool waitFinished(int ms);

    // At exit: asks the server to end the session a call stalls in, so that
    // the thread can end.
    void endStalledSession(const QString& connectionString);
    // Joins the thread when it ends within ms; otherwise lets it go on alone
    // (the process is ending and the server never answered).
    void joinWithin(int ms);

private:
    struct State;
    static void loop(const std::shared_ptr<State>& state);
    static void askServer(const std::shared_ptr<State>& state, const QString& connectionString, const QString& sql);

    std::shared_ptr<State> m_state;
};
