#pragma once

#include <QString>

// What a reference list hands back to the window that opened it for a pick:
// the row's key and its name as the receiving field shows it (trimmed). The
// operations list hands over more (product, rate) and gets a result of its own.
struct PickResult
{
    int id = 0;
    QString text;

    friend bool operator==(const PickResult&, const PickResult&) = default;
};
