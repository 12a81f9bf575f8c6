#include "TimesheetOpeners.h"

#include "Unit19.h"
#include "app/WindowRegistry.h"

void addTimesheetOpeners(windows::Openers& openers)
{
    openers.timesheet = [](const QDate& date, const Session& session) {
        return windows::made(Form19, "Form19").showForMonth(date, session);
    };
}
