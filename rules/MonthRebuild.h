#pragma once

#include <functional>

class Connection;
class Session;

// Recomputes the timesheet rows of one month from the shift records, in one
// transaction: the month's rows are deleted and written again, one row per
// worker and shift with records in the month, each day column the day's
// summed hours, days without records 0; the change history gets one row for
// the rebuild (month, year, rows). On failure nothing of the month changes.
//
// The timesheet table stays locked against writers until the transaction
// ends, so a record saved meanwhile on another workstation either is counted
// here or writes its cell after this, never beside it.
class MonthRebuild
{
public:
    // The steps reported to the progress callback, 1 to kSteps.
    static constexpr int kSteps = 3;
    using Progress = std::function<void(int step)>;

    // Refused (RuleRefusal) for a session that may not rebuild the timesheet.
    static void run(const Session& session, Connection& connection, int month, int year, const Progress& progress = {});
};
