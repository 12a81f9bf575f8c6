#pragma once

#include "DbError.h"

#include <utility>

// Runs a read that a change depends on (the duplicate check before a save, the
// check before a deletion). A read the user stops waiting for normally ends
// in silence, the window staying as it was; here it ends the change, so it is
// said in the words of a stalled write: nothing was stored.
template <typename Fn>
decltype(auto) readBeforeChange(Fn&& read)
{
    try {
        return std::forward<Fn>(read)();
    } catch (const DbError& error) {
        if (error.kind() != DbError::Kind::Cancelled)
            throw;
        DbError abandoned(error.driverText(), error.sqlState());
        abandoned.setMessage(QStringLiteral("Действие отменено: сервер не ответил. Изменения не сохранены."));
        throw abandoned;
    }
}
