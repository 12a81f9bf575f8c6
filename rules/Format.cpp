/*
 * Turns amounts, dates and database values into the text the program shows. amountText cuts a
 * number to 15 significant digits, writes it out in fixed form and trims it with
 * withoutTrailingZeros before putting in the workstation's decimal separator. groupedAmountText
 * formats through the Russian locale from groupedNumberLocale. valueText picks amountText,
 * dateText or dateTimeText by the value's type.
 */
#include "Format.h"

#include "data/ProductKindNames.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kSignificantDigits = 15;

// Only text with a point is trimmed, so "100" keeps its zeros: "12.500" becomes "12.5" and "10.0"
// becomes "10". It must run before the point is replaced by the locale's separator.
QString withoutTrailingZeros(QString text)
{
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    return text == u"-0" ? QStringLiteral("0") : text;
}

} // namespace

double roundAmount(double value)
{
    const long double scaled = static_cast<long double>(value) * 10000.0L;
    return static_cast<double>(std::nearbyintl(scaled) / 10000.0L); // the default mode rounds half to even
}

QString amountText(double value)
{
    if (!std::isfinite(value))
        return QString::number(value);
    if (value == 0)
        return QStringLiteral("0");
    // 15 significant digits first, then written out in full without an exponent.
    const double rounded = QString::number(value, 'g', kSignificantDigits).toDouble();
    // For 12.5 the magnitude is 1, so there are 13 decimals, "12.5000000000000", trimmed to
    // "12.5". For 0.00000000001 the magnitude is -11, so there are 25 decimals.
    const int magnitude = int(std::floor(std::log10(std::fabs(rounded))));
    const int decimals = std::max(0, kSignificantDigits - 1 - magnitude);
    return withoutTrailingZeros(QString::number(rounded, 'f', decimals)).replace(u'.', QLocale().decimalPoint());
}

QLocale groupedNumberLocale()
{
    // Russian on every workstation, as the rest of the interface.
    QLocale locale(QLocale::Russian, QLocale::Russia);
    // Clearing OmitGroupSeparator turns the thousands grouping on.
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return locale;
}

QString groupedAmountText(double value, int decimals)
{
    if (!std::isfinite(value))
        return QString::number(value);
    const QString text = groupedNumberLocale().toString(value, 'f', decimals);
    // A value that rounds to zero reads "0", never "-0".
    const QString zero = groupedNumberLocale().toString(0.0, 'f', decimals);
    return text == QLatin1Char('-') + zero ? zero : text;
}

QString dateText(const QDate& date)
{
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

QString periodText(const QDate& from, const QDate& to, const QString& separator)
{
    // The records are read before "to": the day before it is the last one in.
    return dateText(from) + separator + dateText(to.addDays(-1));
}

QString dateTimeText(const QDateTime& moment)
{
    // A moment at exactly 00:00:00 loses its time here; momentText always keeps it.
    return moment.time() == QTime(0, 0) ? dateText(moment.date()) : momentText(moment);
}

QString momentText(const QDateTime& moment)
{
    return moment.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
}

QString productKindName(int naimen)
{
    // Every nonzero value, negative ones included, names blanks.
    return naimen == 0 ? finishedProductName() : blanksName();
}

QString valueText(const QVariant& value)
{
    if (value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return amountText(value.toDouble());
    case QMetaType::QDate:
        return dateText(value.toDate());
    case QMetaType::QDateTime:
        return dateTimeText(value.toDateTime());
    default:
        return value.toString();
    }
}
