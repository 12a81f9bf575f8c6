#pragma once

#include <QString>

class Connection;
class QDate;
class QVariant;

// What the price of a shift record depends on besides the operation's rate:
// whether the record's date is a day off in the calendar, and its shift.
struct PriceContext
{
    bool dayOff = false;
    int shift = 1; // 1..3 "Смена №N", 4 "Переработка"
};

// The unit price of a shift record from the operation's lowest rate: doubled
// on a day off, then × 1.2 in shift 3 or × 1.5 in shift 4 (overtime); shifts 1
// and 2 add nothing. Rounded to 4 decimals.
double piecePrice(double lowestRate, const PriceContext& context);

// The operation's lowest rate level, rounded to 4 decimals as the operations
// list shows it; 0 when it has none.
double lowestRate(Connection& connection, int operationId);
// The same rate of the operation ":o_id" as an SQL expression (NULL when it
// has none), and the rate it gives as a price's base.
QString lowestRateSql();
double lowestRateOf(const QVariant& rate);

// The unit price of a record of the operation on that date in that shift, the
// day-off state taken from the calendar of days off: the price every record is
// stored with, and the one the editors show while the user types.
double unitPrice(Connection& connection, int operationId, const QDate& day, int shift);

// What a record earns: ("Кол-во" − "Брак") × price in kopecks, an exact half
// rounded away from zero, as the journal has always shown it ("Итого (р.)").
// The grid, the editor, the crew, the reports, the charts and the exports all
// show this amount.
double recordAmount(qlonglong quantity, qlonglong rejects, double price);
// The same amount of the row alias's columns (kol_vo, brak, cena) as an SQL
// expression, for sums made by the server: equal to recordAmount for every record.
QString recordAmountSql(const QString& alias = QStringLiteral("smena"));
