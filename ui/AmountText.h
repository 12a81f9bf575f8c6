#pragma once

#include <QLocale>
#include <QString>

#include <cmath>

// Amounts (prices, sums) as the program computes and shows them.

// Rounded to 4 decimals: value × 10000 to the nearest integer, an exact half
// to the even one, in extended precision so that the product itself adds no
// error of its own.
inline double roundAmount(double value)
{
    const long double scaled = static_cast<long double>(value) * 10000.0L;
    return static_cast<double>(std::nearbyintl(scaled) / 10000.0L); // the default mode rounds half to even
}

// General form: up to 15 significant digits, no trailing zeros, no thousands
// separators, the workstation's decimal separator ("12,5", "10"). Scientific
// notation only for magnitudes below 0.00001 or of more than 15 digits.
inline QString amountText(double value)
{
    if (!std::isfinite(value))
        return QString::number(value);
    const double magnitude = std::fabs(value);
    QString text;
    if (value == 0) {
        text = QStringLiteral("0");
    } else if (magnitude < 0.00001 || magnitude >= 1e15) {
        text = QString::number(value, 'g', 15);
    } else {
        const int wholeDigits = int(std::floor(std::log10(magnitude))) + 1;
        text = QString::number(value, 'f', std::max(0, 15 - wholeDigits));
        if (text.contains(u'.')) {
            while (text.endsWith(u'0'))
                text.chop(1);
            if (text.endsWith(u'.'))
                text.chop(1);
        }
        if (text == u"-0")
            text = QStringLiteral("0");
    }
    return text.replace(u'.', QLocale().decimalPoint());
}
