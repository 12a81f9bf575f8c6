#pragma once

#include <QString>
#include <QStringView>

#include <compare>
#include <optional>

namespace report {

// An exact decimal number with six places, kept as an integer count of
// millionths. Report totals add up in it so that a grand total equals the sum
// of its printed subtotals; rounding happens only when a number is printed.
class Decimal
{
public:
    static constexpr int kPlaces = 6;

    constexpr Decimal() = default;

    static Decimal fromInteger(qint64 value);
    // Rounds to six places. Throws ReportError for values out of range.
    static Decimal fromDouble(double value);
    // A whole text such as "-12.345" (point as separator, blanks around allowed);
    // nullopt when the text is not a number. Places beyond six are rounded.
    static std::optional<Decimal> parse(QStringView text);

    // Throws ReportError on overflow.
    Decimal operator+(Decimal other) const;
    Decimal& operator+=(Decimal other) { return *this = *this + other; }

    friend constexpr auto operator<=>(Decimal, Decimal) = default;

    bool isZero() const { return m_units == 0; }
    qint64 units() const { return m_units; }

    // Rounded half away from zero to maxDecimals places; zeros at the end are
    // dropped down to minDecimals places; the integer part is padded with zeros
    // to minIntegerDigits.
    QString toString(int minIntegerDigits, int minDecimals, int maxDecimals,
                     const QString& decimalPoint) const;
    // The shortest exact form: "12", "12,5".
    QString toPlainString(const QString& decimalPoint) const;

private:
    explicit constexpr Decimal(qint64 units) : m_units(units) {}

    qint64 m_units = 0;
};

} // namespace report
