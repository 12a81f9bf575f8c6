#include "PiecePrice.h"

#include "DaysOff.h"
#include "Format.h"
#include "data/Query.h"

#include <QDate>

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

double lowestRate(Connection& connection, int operationId)
{
    Query rate(connection);
    rate.setText(QStringLiteral("select round(min(price)::numeric, 4) as cena from accounts_dep.norm where o_id=:o_id"));
    rate.setParam(QStringLiteral("o_id"), operationId);
    rate.open();
    return rate.isNull(QStringLiteral("cena")) ? 0.0 : roundAmount(rate.asDouble(QStringLiteral("cena")));
}

double unitPrice(Connection& connection, int operationId, const QDate& day, int shift)
{
    return piecePrice(lowestRate(connection, operationId), {DaysOffCalendar(connection).isDayOff(day), shift});
}

double recordAmount(qlonglong quantity, qlonglong rejects, double price)
{
    // In extended precision, as the price itself: 333 × 0.444 is 147.852 exactly.
    return roundAmount(static_cast<double>(static_cast<long double>(quantity - rejects) * static_cast<long double>(price)));
}

QString recordAmountSql(const QString& alias)
{
    // Prices have 4 decimals and quantities none, so the exact product has at
    // most 4 decimals and rounding it to 4 only drops the binary noise: no half
    // is ever rounded, and numeric's rounding agrees with roundAmount's.
    return QStringLiteral("round(((%1.kol_vo-%1.brak)*%1.cena)::numeric, 4)").arg(alias);
}
