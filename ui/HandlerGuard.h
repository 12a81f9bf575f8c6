#pragma once

#include "ErrorReport.h"
#include "data/Connection.h"
#include "data/DbError.h"

#include <exception>
#include <utility>

// Every handler that Qt calls (a button, a menu item, a timer, a key, a double
// click) runs inside this guard: an exception that would otherwise cross Qt's
// signal or event delivery is shown in the application's error report instead,
// and the application goes on.
template <typename Fn>
void runGuarded(Fn&& fn) noexcept
{
    try {
        std::forward<Fn>(fn)();
    } catch (...) {
        reportException(std::current_exception());
    }
}

// A handler for connect(): the window's method, called inside the guard with
// the signal's arguments that the method takes.
template <typename Object, typename... Args>
auto guarded(Object* object, void (Object::*method)(Args...))
{
    return [object, method](Args... args) { runGuarded([&] { (object->*method)(args...); }); };
}

// A handler for connect() made of a lambda without arguments.
template <typename Fn>
auto guarded(Fn fn)
{
    return [fn = std::move(fn)]() mutable { runGuarded(fn); };
}

// A handler that runs by itself again and again (the version check's timer).
// When the server cannot be reached it says so once; while it stays down, or
// while a message about it is on screen, further ticks stay quiet and simply
// try again next time.
template <typename Fn>
void runPeriodic(const Connection& connection, Fn&& fn) noexcept
{
    // A read in the background (a report's pages counted) would make it wait
    // with the wait window over the window the user works in: next time.
    if (connection.isReadingInBackground())
        return;
    const bool alreadyDown = connection.isKnownDown();
    try {
        std::forward<Fn>(fn)();
    } catch (const DbError& error) {
        if (error.isConnectionFailure() && (alreadyDown || connectionMessageShown()))
            return;
        reportException(std::current_exception());
    } catch (...) {
        reportException(std::current_exception());
    }
}
