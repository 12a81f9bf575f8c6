#pragma once

namespace windows {
struct Openers;
}

// The summary reports and the printed timesheet of a month.
void addReportOpeners(windows::Openers& openers);
