#pragma once

namespace windows {
struct Openers;
}

// The hours timesheet and the months' close, opened from the journal.
void addTimesheetOpeners(windows::Openers& openers);
