#include "PiecePrice.h"

#include "Format.h"

double piecePrice(double lowestRate, const PriceContext& context)
{
    // Multiplied in extended precision and rounded once, so 10 × 1.2 is 12 exactly.
    long double price = lowestRate;
    if (context.dayOff)
        price *= 2;
    if (context.shift == 3)
        price *= 1.2L;
    else if (context.shift == 4)
        price *= 1.5L;
    return roundAmount(static_cast<double>(price));
}
