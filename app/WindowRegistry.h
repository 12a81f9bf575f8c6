#pragma once

#include "app/PickResult.h"
#include "rules/ChangeHistory.h"
#include "rules/PiecePrice.h"
#include "rules/Session.h"

#include <QDate>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class QWidget;

// The windows one window opens from another, named by what they are for (the
// worker pick, the operation pick, the change history), not by their class: a
// window folder depends on this registry and never on another window folder.
// The application fills it in when it creates its windows; a window test fills
// in only the windows it drives. Asking for a window that was not filled in
// throws: a fault of the program, reported like any other in a handler.
namespace windows {

struct Openers
{
    // The worker list as a pick: the worker chosen, or nothing.
    std::function<std::optional<PickResult>()> workerPick;
    // The worker list as a pick of several: the workers ticked.
    std::function<std::vector<PickResult>()> workersPick;
    // The operations list as a pick, positioned on startOperationId (0: the
    // first row), the operation priced for the record's day and shift.
    std::function<std::optional<OperationPick>(const PriceContext& context, int startOperationId)> operationPick;
    // The reference lists for viewing and editing.
    std::function<void(const Session&)> workerList;
    std::function<void(const Session&)> operationList;
    std::function<void(const Session&)> operationTypeList;
    // The calendar of days off, opened on a year.
    std::function<void(const Session&, int year)> calendar;
    // After a date's state changed: asks whether its records are priced anew;
    // true when they were.
    std::function<bool(const Session&, const QDate& day)> repricingOffer;
    // The change history of one row; true when a record was taken back to an
    // earlier state from it.
    std::function<bool(const Session&, HistorySubject subject, qint64 id, const QString& caption)> history;
    // The shift records deleted from one day to another (both included), one
    // worker's or everyone's (0), to restore.
    std::function<void(const Session&, const QDate& from, const QDate& to, int workerId)> deletedRecords;
    // The hours timesheet of the month of a date.
    std::function<int(const QDate& date, const Session&)> timesheet;
    // The months' close (the administrator's).
    std::function<void(const Session&)> monthClose;
    // The summary reports, set to the month before today.
    std::function<void(const QDate& today, const Session&)> summaryReports;
    // The printed timesheet of a month.
    std::function<void(int month, int year, const QString& title, const QString& period, QWidget* parent)>
        monthTimesheetLayout;
};

// The registry itself: the application's windows or a test's.
Openers& registry();

// A window an opener shows; one that was not made (a test makes only the
// windows it drives) is the program's fault, not a crash.
template <typename Form>
Form& made(Form* form, const char* name)
{
    if (form == nullptr)
        throw std::logic_error(std::string("window not made: ") + name);
    return *form;
}

// Puts a set of windows in the registry for the life of this object and the
// set that was there before back afterwards.
class ScopedOpeners
{
public:
    explicit ScopedOpeners(Openers openers);
    ~ScopedOpeners();
    ScopedOpeners(const ScopedOpeners&) = delete;
    ScopedOpeners& operator=(const ScopedOpeners&) = delete;

private:
    Openers m_previous;
};

std::optional<PickResult> workerPick();
std::vector<PickResult> workersPick();
std::optional<OperationPick> operationPick(const PriceContext& context, int startOperationId = 0);
void workerList(const Session& session);
void operationList(const Session& session);
void operationTypeList(const Session& session);
void calendar(const Session& session, int year);
bool repricingOffer(const Session& session, const QDate& day);
bool history(const Session& session, HistorySubject subject, qint64 id, const QString& caption);
void deletedRecords(const Session& session, const QDate& from, const QDate& to, int workerId = 0);
int timesheet(const QDate& date, const Session& session);
void monthClose(const Session& session);
void summaryReports(const QDate& today, const Session& session);
void monthTimesheetLayout(int month, int year, const QString& title, const QString& period, QWidget* parent);

} // namespace windows
