#pragma once

#include "reports/engine/Decimal.h"

#include <QString>
#include <QVariant>

#include <optional>

namespace report {

// The result of evaluating a report expression.
//
// Texts come in two sorts: those written in the expression (quoted constants,
// STR results) are always texts; those read from the data may hold a number
// in decimal form (exact numeric columns can arrive that way) and then count
// as that number in arithmetic, comparisons, sums and masks.
class Value
{
public:
    enum class Kind { Null, Bool, Number, Text };

    Value() = default;
    static Value boolean(bool value);
    static Value number(Decimal value);
    static Value text(const QString& value);
    // Integers and floating point become numbers, a null or invalid variant
    // Null, anything else a data text.
    static Value fromVariant(const QVariant& value);

    Kind kind() const { return m_kind; }
    bool isNull() const { return m_kind == Kind::Null; }

    // The number this value stands for, if any.
    std::optional<Decimal> toNumber() const;
    // Conditions: true, a number other than 0, a text that is not empty.
    bool isTrue() const;
    // The form in which it prints without a mask; numbers with the given separator.
    QString toPlainText(const QString& decimalPoint) const;

    friend Value operator+(const Value& left, const Value& right);
    // "=" and ">" of expressions: numbers by value, otherwise by text; a Null
    // equals only Null and is greater than nothing.
    static bool equal(const Value& left, const Value& right);
    static bool greater(const Value& left, const Value& right);

    // The workstation's decimal separator, with which numbers print.
    static QString localDecimalPoint();

private:
    Kind m_kind = Kind::Null;
    bool m_fromData = false;
    bool m_bool = false;
    Decimal m_number;
    QString m_text;
};

} // namespace report
