/*
 * Sets two openers on windows::Openers. The history opener shows TForm25 for one row and returns
 * its tookBack(), so the caller knows whether to read its lists again. The deleted-records opener
 * shows TForm29 for a period and a worker.
 */
#include "HistoryOpeners.h"

#include "Unit25.h"
#include "Unit29.h"
#include "app/WindowRegistry.h"

void addHistoryOpeners(windows::Openers& openers)
{
    openers.history = [](const Session& session, HistorySubject subject, qint64 id, const QString& caption) {
        TForm25& window = windows::made(Form25, "Form25");
        window.showHistory(session, subject, id, caption);
        return window.tookBack();
    };
    openers.deletedRecords = [](const Session& session, const QDate& from, const QDate& to, int workerId) {
        windows::made(Form29, "Form29").showDeleted(session, from, to, workerId);
    };
}
