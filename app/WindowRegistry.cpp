/*
 * Holds one process-wide set of openers and lets ScopedOpeners swap whole sets in and out of it.
 * Each free function looks up its opener by field, throws logic_error naming the window when
 * nothing was filled in, and otherwise forwards its arguments and returns the opener's result.
 */
#include "WindowRegistry.h"

#include <stdexcept>
#include <utility>

namespace windows {

namespace {

// The opener a window asks for; one nobody filled in is the program's fault.
template <typename Fn>
const Fn& opener(const Fn& fn, const char* what)
{
    // An empty std::function would throw bad_function_call if called; this check turns it into an
    // error that names the window.
    if (!fn)
        throw std::logic_error(std::string("window not registered: ") + what);
    return fn;
}

} // namespace

Openers& registry()
{
    // A function-local static: built on first use and shared by every caller until the program
    // ends.
    static Openers openers;
    return openers;
}

// exchange installs the new set and keeps the old one for the destructor, so nested scopes restore
// in last-in, first-out order.
ScopedOpeners::ScopedOpeners(Openers openers)
    : m_previous(std::exchange(registry(), std::move(openers)))
{
}

ScopedOpeners::~ScopedOpeners()
{
    // Anything stored directly into the registry while this object lived is discarded along with
    // its set.
    registry() = std::move(m_previous);
}

std::optional<PickResult> workerPick()
{
    // Cancelling the pick is the opener's nullopt, passed straight through.
    return opener(registry().workerPick, "worker pick")();
}

std::vector<PickResult> workersPick()
{
    return opener(registry().workersPick, "workers pick")();
}

std::optional<OperationPick> operationPick(const PriceContext& context, int startOperationId)
{
    return opener(registry().operationPick, "operation pick")(context, startOperationId);
}

void workerList(const Session& session)
{
    opener(registry().workerList, "worker list")(session);
}

void operationList(const Session& session)
{
    opener(registry().operationList, "operation list")(session);
}

void operationTypeList(const Session& session)
{
    opener(registry().operationTypeList, "operation type list")(session);
}

void calendar(const Session& session, int year)
{
    opener(registry().calendar, "calendar")(session, year);
}

bool repricingOffer(const Session& session, const QDate& day)
{
    return opener(registry().repricingOffer, "repricing offer")(session, day);
}

bool history(const Session& session, HistorySubject subject, qint64 id, const QString& caption)
{
    return opener(registry().history, "change history")(session, subject, id, caption);
}

void deletedRecords(const Session& session, const QDate& from, const QDate& to, int workerId)
{
    // workerId 0 asks for every worker's deleted records.
    opener(registry().deletedRecords, "deleted records")(session, from, to, workerId);
}

int timesheet(const QDate& date, const Session& session)
{
    return opener(registry().timesheet, "timesheet")(date, session);
}

void monthClose(const Session& session)
{
    opener(registry().monthClose, "monthClose")(session);
}

void summaryReports(const QDate& today, const Session& session)
{
    opener(registry().summaryReports, "summary reports")(today, session);
}

void monthTimesheetLayout(int month, int year, const QString& title, const QString& period, QWidget* parent)
{
    opener(registry().monthTimesheetLayout, "month timesheet layout")(month, year, title, period, parent);
}

} // namespace windows
