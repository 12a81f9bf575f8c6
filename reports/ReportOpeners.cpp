/*
 * Sets two openers to callbacks; each gets its form through windows::made with the form's name and
 * passes its arguments on unchanged.
 */
#include "ReportOpeners.h"

#include "Unit15.h"
#include "Unit18.h"
#include "app/WindowRegistry.h"

void addReportOpeners(windows::Openers& openers)
{
    openers.summaryReports = [](const QDate& today, const Session& session) {
        windows::made(Form18, "Form18").showForPreviousMonth(today, session);
    };
    openers.monthTimesheetLayout = [](int month, int year, const QString& title, const QString& period, QWidget* parent) {
        windows::made(Form15, "Form15").showMonth(month, year, title, period, parent);
    };
}
