#pragma once

// What the price of a shift record depends on besides the operation's rate:
// the day-off state and the shift of the journal the record is entered in.
struct PriceContext
{
    bool dayOff = false;
    int shift = 1; // 1..3 "Смена №N", 4 "Переработка"
};

// The unit price of a shift record from the operation's lowest rate: doubled
// on a day off, then × 1.2 in shift 3 or × 1.5 in shift 4 (overtime); shifts 1
// and 2 add nothing. Rounded to 4 decimals.
double piecePrice(double lowestRate, const PriceContext& context);
