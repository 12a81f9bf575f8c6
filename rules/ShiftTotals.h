#pragma once

#include <QtGlobal>

// The sums of the shift records a journal shows: pieces, rejects, hours and
// what they earn (each record's amount as the rules define it, recordAmount).
struct ShiftTotals
{
    int records = 0;
    qint64 pieces = 0;
    qint64 rejects = 0;
    qint64 hours = 0;
    double amount = 0.0;

    void add(qint64 quantity, qint64 recordRejects, qint64 recordHours, double price);
    // A record whose amount its statement already computed (recordAmountSql),
    // as the journal's rows carry it: the same sum without working it out again.
    void addComputed(qint64 quantity, qint64 recordRejects, qint64 recordHours, double recordAmount);
    // Takes such a record back out (it left the list): the sums are then what
    // adding the others alone gives, to the kopeck.
    void removeComputed(qint64 quantity, qint64 recordRejects, qint64 recordHours, double recordAmount);
};
