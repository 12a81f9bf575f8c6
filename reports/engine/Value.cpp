/*
 * Turns data variants and expression constants into Values, reads them back as numbers, truth or
 * printed text, and combines them with addition and the "=" and ">" comparisons. Texts read from
 * data carry a flag that lets them parse as numbers, while texts from expressions stay texts.
 * Addition prints numbers with the workstation's separator; comparisons always print them with
 * ".".
 */
#include "reports/engine/Value.h"

#include "rules/Format.h"

#include <QDate>
#include <QLocale>

namespace report {

QString Value::localDecimalPoint()
{
    return QLocale().decimalPoint();
}

Value Value::boolean(bool value)
{
    Value result;
    result.m_kind = Kind::Bool;
    result.m_bool = value;
    return result;
}

Value Value::number(Decimal value)
{
    Value result;
    result.m_kind = Kind::Number;
    result.m_number = value;
    return result;
}

Value Value::text(const QString& value)
{
    Value result;
    result.m_kind = Kind::Text;
    result.m_text = value;
    return result;
}

Value Value::fromVariant(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::Bool:
        return boolean(value.toBool());
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
        // Every signed integer type fits in a long long, so these become exact decimals.
        return number(Decimal::fromInteger(value.toLongLong()));
    // toLongLong cannot hold every unsigned 64-bit value, so these pass through double instead.
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return number(Decimal::fromDouble(value.toDouble()));
    case QMetaType::Float:
    case QMetaType::Double:
        return number(Decimal::fromDouble(value.toDouble()));
    // A date becomes text without the data flag, so it never parses as a number.
    case QMetaType::QDate:
        return text(dateText(value.toDate()));
    default: {
        Value result = text(value.toString());
        // The flag lets toNumber parse this text: "12.50" from a numeric column adds as 12.50.
        result.m_fromData = true;
        return result;
    }
    }
}

std::optional<Decimal> Value::toNumber() const
{
    switch (m_kind) {
    case Kind::Number:
        return m_number;
    case Kind::Text:
        // An expression's own text such as "5" gives no number here.
        return m_fromData ? Decimal::parse(m_text) : std::nullopt;
    case Kind::Null:
    case Kind::Bool:
        break;
    }
    return std::nullopt;
}

bool Value::isTrue() const
{
    switch (m_kind) {
    case Kind::Bool:
        return m_bool;
    case Kind::Number:
        return !m_number.isZero();
    case Kind::Text:
        return !m_text.isEmpty();
    case Kind::Null:
        break;
    }
    return false;
}

QString Value::toPlainText(const QString& decimalPoint) const
{
    switch (m_kind) {
    case Kind::Bool:
        return m_bool ? QStringLiteral("True") : QStringLiteral("False");
    case Kind::Number:
        return m_number.toPlainString(decimalPoint);
    case Kind::Text:
        return m_text;
    case Kind::Null:
        break;
    }
    return {};
}

Value operator+(const Value& left, const Value& right)
{
    // A missing value adds nothing, so a day without hours counts as 0.
    if (left.isNull())
        return right;
    if (right.isNull())
        return left;
    // Number 2 plus data text "3" gives Number 5; Number 2 plus constant "a" gives text "2a".
    const std::optional<Decimal> a = left.toNumber();
    const std::optional<Decimal> b = right.toNumber();
    if (a && b)
        return Value::number(*a + *b);
    const QString point = Value::localDecimalPoint();
    return Value::text(left.toPlainText(point) + right.toPlainText(point));
}

bool Value::equal(const Value& left, const Value& right)
{
    // Null equals Null only, never an empty text or 0.
    if (left.isNull() || right.isNull())
        return left.isNull() && right.isNull();
    const std::optional<Decimal> a = left.toNumber();
    const std::optional<Decimal> b = right.toNumber();
    if (a && b)
        return *a == *b;
    // A fixed "." keeps the result independent of the workstation's locale; texts then compare by
    // QString's case-sensitive code-unit order.
    const QString point = QStringLiteral(".");
    return left.toPlainText(point) == right.toPlainText(point);
}

bool Value::greater(const Value& left, const Value& right)
{
    if (left.isNull() || right.isNull())
        return false;
    const std::optional<Decimal> a = left.toNumber();
    const std::optional<Decimal> b = right.toNumber();
    if (a && b)
        return *a > *b;
    const QString point = QStringLiteral(".");
    return left.toPlainText(point) > right.toPlainText(point);
}

} // namespace report
