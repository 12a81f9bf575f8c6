/*
 * Keeps running sums of the records a journal shows. add works out a record's amount with
 * recordAmount and passes it to addComputed, and removeComputed subtracts field by field what
 * addComputed added. Each step rounds amount with roundAmount.
 */
#include "ShiftTotals.h"

#include "Format.h"
#include "PiecePrice.h"

void ShiftTotals::add(qint64 quantity, qint64 recordRejects, qint64 recordHours, double price)
{
    addComputed(quantity, recordRejects, recordHours, recordAmount(quantity, recordRejects, price));
}

void ShiftTotals::addComputed(qint64 quantity, qint64 recordRejects, qint64 recordHours, double recordAmount)
{
    ++records;
    pieces += quantity;
    rejects += recordRejects;
    hours += recordHours;
    amount = roundAmount(amount + recordAmount);
}

void ShiftTotals::removeComputed(qint64 quantity, qint64 recordRejects, qint64 recordHours, double recordAmount)
{
    --records;
    pieces -= quantity;
    rejects -= recordRejects;
    hours -= recordHours;
    amount = roundAmount(amount - recordAmount);
}
