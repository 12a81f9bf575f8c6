#pragma once

#include <QDate>

// Where the journal enters records: its date, shift and day-off state when it
// opened the editor or the crew entry, and the workstation's date.
struct RecordPlace
{
    QDate day;
    int shift = 1;
    bool dayOff = false;
    QDate today; // stored as the record's entry date
};
