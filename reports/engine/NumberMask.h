#pragma once

#include "reports/engine/Decimal.h"

#include <QString>

namespace report {

// A display mask such as "#0.00": "0" a digit always printed, "#" a digit
// printed only when needed, "." the place of the decimal separator.
class NumberMask
{
public:
    // Throws ReportError for anything but '#', '0' and one '.'.
    explicit NumberMask(const QString& mask);

    // Rounded to the places the mask shows, with the given separator.
    QString format(Decimal number, const QString& decimalPoint) const;

private:
    int m_minIntegerDigits = 0;
    int m_minDecimals = 0;
    int m_maxDecimals = 0;
};

} // namespace report
