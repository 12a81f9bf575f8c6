#pragma once

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QVariant>

// Values as the program shows them, the same text for the same value in
// grids, editors, printed layouts and workbooks.

// Amounts (prices, sums) as the program computes them: rounded to 4 decimals,
// value × 10000 to the nearest integer, an exact half to the even one, in
// extended precision so that the product itself adds no error of its own.
double roundAmount(double value);

// A number in the general form: up to 15 significant digits, no trailing
// zeros, no thousands separators, never an exponent, the workstation's decimal
// separator ("12,5", "10", "0,333333333333333", "0,00000000001").
QString amountText(double value);

// A figure shown to be read at a glance (charts): fixed decimals, the digits
// grouped in thousands, in the Russian form whatever the workstation's locale
// ("1 234 567,80", the groups parted by a no-break space).
QString groupedAmountText(double value, int decimals);
// Russian numbers with their thousands grouped, for texts that a library
// formats itself (chart axes).
QLocale groupedNumberLocale();

// A date as DD.MM.YYYY.
QString dateText(const QDate& date);

// A period of records on or after from and before to, as people read it: the
// first and the last day included, "01.11.2026" + separator + "30.11.2026".
QString periodText(const QDate& from, const QDate& to, const QString& separator);

// A date and time: the date alone at midnight, else "DD.MM.YYYY hh:mm:ss".
QString dateTimeText(const QDateTime& moment);

// A moment always with its time of day: "DD.MM.YYYY hh:mm:ss" (when a change was made).
QString momentText(const QDateTime& moment);

// The kind of product of an operation ("naimen"): "Готовая продукция" for 0,
// "Заготовки" for every other kind.
QString productKindName(int naimen);

// Any value read from the database: empty for NULL, numbers in the general
// form, dates as above, anything else as its own text.
QString valueText(const QVariant& value);
