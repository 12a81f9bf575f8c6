#pragma once

namespace windows {
struct Openers;
}

// The reference windows others open: the worker and operation picks, the
// lists, the calendar and its repricing offer.
void addReferenceOpeners(windows::Openers& openers);
