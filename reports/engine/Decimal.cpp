/*
 * Converts to and from the six-place fixed-point count, checking each step for 64-bit overflow.
 * Conversions and addition throw ReportError on overflow, while parse returns nullopt, so a caller
 * can treat such text as not a number. Printing rounds half away from zero, and only at the end.
 */
#include "reports/engine/Decimal.h"

#include "reports/engine/ReportError.h"

#include <QtNumeric>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace report {

namespace {

constexpr std::array<qint64, Decimal::kPlaces + 1> kPowersOfTen{
    1, 10, 100, 1'000, 10'000, 100'000, 1'000'000};
constexpr qint64 kUnit = kPowersOfTen[Decimal::kPlaces];

[[noreturn]] void throwOutOfRange()
{
    throw ReportError(QStringLiteral("Число в отчете выходит за допустимые пределы"));
}

} // namespace

Decimal Decimal::fromInteger(qint64 value)
{
    qint64 units = 0;
    if (qMulOverflow(value, kUnit, &units))
        throwOutOfRange();
    return Decimal(units);
}

Decimal Decimal::fromDouble(double value)
{
    // Scales to millionths and rounds the scaled value half away from zero, as std::round does.
    const double units = std::round(value * double(kUnit));
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    if (!std::isfinite(units) || std::fabs(units) >= 9.2e18)
        throwOutOfRange();
    return Decimal(qint64(units));
}

std::optional<Decimal> Decimal::parse(QStringView text)
{
    text = text.trimmed();
    bool negative = false;
    // The sign is applied after the magnitude is built, so the rounding of extra places goes away
    // from zero for negative numbers too.
    if (!text.isEmpty() && (text.front() == u'-' || text.front() == u'+')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    qint64 whole = 0;
    qint64 fraction = 0;
    int fractionDigits = 0;
    bool roundUp = false;
    bool anyDigit = false;
    bool afterPoint = false;
    for (const QChar ch : text) {
        // A second point is not taken here; it falls through to the digit check and fails the
        // parse.
        if (ch == u'.' && !afterPoint) {
            afterPoint = true;
            continue;
        }
        if (ch < u'0' || ch > u'9')
            return std::nullopt;
        anyDigit = true;
        const int digit = ch.unicode() - u'0';
        if (!afterPoint) {
            if (qMulOverflow(whole, qint64(10), &whole)
                || qAddOverflow(whole, qint64(digit), &whole))
                return std::nullopt;
        } else if (fractionDigits < kPlaces) {
            fraction = fraction * 10 + digit;
            ++fractionDigits;
        } else if (fractionDigits == kPlaces) {
            roundUp = digit >= 5;
            ++fractionDigits;
        }
    }
    // Empty text, a lone sign or a lone point is not a number.
    if (!anyDigit)
        return std::nullopt;
    // Pads the fraction out to six places: "12.5" has fraction 5 with one digit, and 5 times
    // 100000 gives 500000.
    fraction *= kPowersOfTen[kPlaces - std::min(fractionDigits, kPlaces)];
    qint64 units = 0;
    if (qMulOverflow(whole, kUnit, &units)
        || qAddOverflow(units, fraction + (roundUp ? 1 : 0), &units))
        return std::nullopt;
    return Decimal(negative ? -units : units);
}

Decimal Decimal::operator+(Decimal other) const
{
    qint64 sum = 0;
    if (qAddOverflow(m_units, other.m_units, &sum))
        throwOutOfRange();
    return Decimal(sum);
}

QString Decimal::toString(int minIntegerDigits, int minDecimals, int maxDecimals,
                          const QString& decimalPoint) const
{
    maxDecimals = std::clamp(maxDecimals, 0, kPlaces);
    minDecimals = std::clamp(minDecimals, 0, maxDecimals);

    // Magnitude in units of the last printed place, rounded half away from zero.
    const quint64 magnitude = m_units < 0 ? quint64(0) - quint64(m_units) : quint64(m_units);
    const quint64 step = quint64(kPowersOfTen[kPlaces - maxDecimals]);
    // For 1.2345 at two places: 1234500 units over a step of 10000 gives 123 with remainder 4500,
    // which is under half a step, so it prints 1.23.
    quint64 scaled = magnitude / step;
    if ((magnitude % step) * 2 >= step)
        ++scaled;

    const quint64 placesUnit = quint64(kPowersOfTen[maxDecimals]);
    QString digits = QString::number(scaled / placesUnit);
    // With no minimum integer digits, zero's integer part is left out, giving ",5" for one half
    // when the point is a comma.
    if (digits == u"0" && minIntegerDigits == 0)
        digits.clear();
    if (digits.size() < minIntegerDigits)
        digits.prepend(QString(minIntegerDigits - digits.size(), u'0'));

    QString decimals = QString::number(scaled % placesUnit).rightJustified(maxDecimals, u'0');
    if (maxDecimals == 0)
        decimals.clear();
    while (decimals.size() > minDecimals && decimals.endsWith(u'0'))
        decimals.chop(1);

    // The sign is printed only when something nonzero remains after rounding, so -0.001 rounded to
    // two places gets no minus sign.
    QString result = m_units < 0 && scaled != 0 ? QStringLiteral("-") : QString();
    result += digits;
    if (!decimals.isEmpty())
        result += decimalPoint + decimals;
    // With no integer digit asked for and nothing after the point, zero would print as empty text,
    // so it prints "0".
    if (result.isEmpty() || result == u"-")
        result = QStringLiteral("0");
    return result;
}

QString Decimal::toPlainString(const QString& decimalPoint) const
{
    return toString(1, 0, kPlaces, decimalPoint);
}

} // namespace report
