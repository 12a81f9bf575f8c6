#pragma once

namespace windows {
struct Openers;
}

// The change history window, for every window that shows a row's history, and
// the deleted records, for the journal and the changes of a period.
void addHistoryOpeners(windows::Openers& openers);
