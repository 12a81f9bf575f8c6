#pragma once

namespace windows {
struct Openers;
}

// The hours timesheet, opened from the journal.
void addTimesheetOpeners(windows::Openers& openers);
