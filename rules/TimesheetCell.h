#pragma once

class Connection;
class QDate;

// Sets a worker's timesheet cell of a shift and day to the hours of that
// day's shift records, in a transaction of its own or of the caller's.
// The timesheet row is locked before the hours are summed in a new
// statement, so two workstations saving the same worker's day at once
// leave the sum of both; a month rebuild running meanwhile is waited for
// before that. No row is created for a day without hours.
void updateTimesheetCell(Connection& connection, int worker, int shift, const QDate& day);
