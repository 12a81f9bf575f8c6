#pragma once

#include <QtGlobal>

// The sums of the shift records a journal shows: pieces, rejects, hours and
// what they earn.
struct ShiftTotals
{
    int records = 0;
    qint64 pieces = 0;
    qint64 rejects = 0;
    qint64 hours = 0;
    double amount = 0.0;

    void add(qint64 quantity, qint64 recordRejects, qint64 recordHours, double price);

    // What one record earns: its good pieces ("Кол-во" − "Брак") at its unit
    // price, in roubles and kopecks as the journal's "Итого" shows it. The
    // one place the program's windows take a record's amount from.
    static double amountOf(qint64 quantity, qint64 rejects, double price);
};
