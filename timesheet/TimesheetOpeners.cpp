/*
 * Fills two openers: one shows the hours timesheet for a given date's month, the other the months'
 * close window, each receiving the session.
 */
#include "TimesheetOpeners.h"

#include "Unit19.h"
#include "Unit30.h"
#include "app/WindowRegistry.h"

void addTimesheetOpeners(windows::Openers& openers)
{
    openers.timesheet = [](const QDate& date, const Session& session) {
        return windows::made(Form19, "Form19").showForMonth(date, session);
    };
    openers.monthClose = [](const Session& session) { windows::made(Form30, "Form30").showMonths(session); };
}
