/*
 * Checks a number mask and reduces it to three counts: minimum integer digits, minimum decimals
 * and maximum decimals. format() passes these counts to Decimal::toString.
 */
#include "reports/engine/NumberMask.h"

#include "reports/engine/ReportError.h"

#include <algorithm>

namespace report {

NumberMask::NumberMask(const QString& mask)
{
    const qsizetype point = mask.indexOf(u'.');
    const QStringView integerPart = QStringView(mask).left(point < 0 ? mask.size() : point);
    const QStringView decimalPart = point < 0 ? QStringView() : QStringView(mask).mid(point + 1);

    const auto isMaskDigit = [](QChar ch) { return ch == u'#' || ch == u'0'; };
    // A second '.' lands in the decimal part and fails the digit check. A mask with more decimals
    // than Decimal::kPlaces is refused.
    const bool valid = !mask.isEmpty()
        && std::all_of(integerPart.begin(), integerPart.end(), isMaskDigit)
        && std::all_of(decimalPart.begin(), decimalPart.end(), isMaskDigit)
        && decimalPart.size() <= Decimal::kPlaces;
    if (!valid)
        throw ReportError(QStringLiteral("Неподдерживаемый формат числа «%1»").arg(mask));

    // For "#0.0#", the one '0' before the point gives 1 integer digit, and after the point one '0'
    // among two places gives 1 to 2 decimals.
    m_minIntegerDigits = int(integerPart.count(u'0'));
    m_minDecimals = int(decimalPart.count(u'0'));
    m_maxDecimals = int(decimalPart.size());
}

QString NumberMask::format(Decimal number, const QString& decimalPoint) const
{
    return number.toString(m_minIntegerDigits, m_minDecimals, m_maxDecimals, decimalPoint);
}

} // namespace report
