#pragma once

#include <QString>

// The hours of a month per worker, summed over the shifts (overtime
// included): fio, sd1 .. sd31, one row per worker id so namesakes stay apart,
// ordered by name. Parameters: mnth, yea. The printout and the workbook of
// the timesheet both read it.
QString monthHoursSql();
