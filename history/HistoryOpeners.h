#pragma once

namespace windows {
struct Openers;
}

// The change history window, for every window that shows a row's history.
void addHistoryOpeners(windows::Openers& openers);
