#include "ShiftTotals.h"

#include "Format.h"

#include <cmath>

void ShiftTotals::add(qint64 quantity, qint64 recordRejects, qint64 recordHours, double price)
{
    ++records;
    pieces += quantity;
    rejects += recordRejects;
    hours += recordHours;
    amount = roundAmount(amount + amountOf(quantity, recordRejects, price));
}

double ShiftTotals::amountOf(qint64 quantity, qint64 rejects, double price)
{
    // Exact to 4 decimals first, so that a product's binary noise cannot tip
    // the kopecks; then half a kopeck away from zero, as the server rounds.
    const qint64 tenThousandths = std::llround(roundAmount(double(quantity - rejects) * price) * 10000.0);
    const qint64 kopecks = (tenThousandths >= 0 ? tenThousandths + 50 : tenThousandths - 50) / 100;
    return double(kopecks) / 100.0;
}
