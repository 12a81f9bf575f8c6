#include "HistoryOpeners.h"

#include "Unit25.h"
#include "app/WindowRegistry.h"

void addHistoryOpeners(windows::Openers& openers)
{
    openers.history = [](const Session& session, HistorySubject subject, qint64 id, const QString& caption) {
        windows::made(Form25, "Form25").showHistory(session, subject, id, caption);
    };
}
