#pragma once

#include <QString>

// "1 запись", "3 записи", "12 записей": a count with the Russian form of its
// noun for 1, for 2–4 and for 5 and more (11–14 take the last).
inline QString countText(qlonglong n, const char* one, const char* few, const char* many)
{
    const qlonglong lastTwo = n % 100;
    const qlonglong last = n % 10;
    const char* word = (lastTwo >= 11 && lastTwo <= 14) ? many : last == 1 ? one : (last >= 2 && last <= 4) ? few : many;
    return QString::number(n) + u' ' + QString::fromUtf8(word);
}
