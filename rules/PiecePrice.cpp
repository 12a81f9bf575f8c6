#include "PiecePrice.h"

#include "DaysOff.h"
#include "Format.h"
#include "data/Query.h"

#include <QDate>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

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

QString lowestRateSql()
{
    return QStringLiteral("(select round(min(price)::numeric, 4) from accounts_dep.norm where o_id=:o_id)");
}

double lowestRateOf(const QVariant& rate)
{
    return rate.isNull() ? 0.0 : roundAmount(rate.toDouble());
}

double lowestRate(Connection& connection, int operationId)
{
    Query rate(connection);
    rate.setText(QStringLiteral("select %1 as cena").arg(lowestRateSql()));
    rate.setParam(QStringLiteral("o_id"), operationId);
    rate.open();
    return lowestRateOf(rate.value(QStringLiteral("cena")));
}

double unitPrice(Connection& connection, int operationId, const QDate& day, int shift)
{
    return piecePrice(lowestRate(connection, operationId), {DaysOffCalendar(connection).isDayOff(day), shift});
}

namespace {

using Wide = __int128;

Wide powerOfTen(int exponent)
{
    Wide result = 1;
    for (int i = 0; i < exponent; ++i)
        result *= 10;
    return result;
}

} // namespace

double recordAmount(qlonglong quantity, qlonglong rejects, double price)
{
    // Exactly as the server computes recordAmountSql: the price as the decimal
    // of its 15 significant digits (how a double becomes numeric), times the
    // good pieces, rounded to kopecks with a half away from zero.
    if (!std::isfinite(price))
        return price;
    char digits[32];
    std::snprintf(digits, sizeof digits, "%.14e", price); // d.dddddddddddddde±x: 15 digits
    const std::string text(digits);
    const size_t e = text.find('e');
    std::string mantissa = text.substr(0, e);
    mantissa.erase(std::remove(mantissa.begin(), mantissa.end(), '.'), mantissa.end());
    const bool negative = mantissa.front() == '-';
    if (negative)
        mantissa.erase(0, 1);
    const int exponent = std::stoi(text.substr(e + 1)) - 14; // price = mantissa × 10^exponent
    Wide value = Wide(std::stoll(mantissa)) * Wide(quantity - rejects);
    if (negative)
        value = -value;
    // In kopecks: × 10^(exponent + 2).
    const int shift = exponent + 2;
    Wide kopecks = 0;
    if (shift >= 0) {
        kopecks = value * powerOfTen(shift);
    } else if (shift > -38) {
        const Wide divisor = powerOfTen(-shift);
        const Wide whole = value / divisor;
        const Wide rest = value % divisor;
        kopecks = whole + (2 * (rest < 0 ? -rest : rest) >= divisor ? (value < 0 ? -1 : 1) : 0);
    }
    // Both exact in a double, so the quotient is the double nearest the kopecks' amount, as the server's text reads.
    return static_cast<double>(static_cast<qint64>(kopecks)) / 100.0;
}

QString recordAmountSql(const QString& alias)
{
    // The journal's own expression: the price as numeric, so the product is exact.
    return QStringLiteral("round((%1.kol_vo-%1.brak)*%1.cena::numeric, 2)").arg(alias);
}
