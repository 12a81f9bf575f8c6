#pragma once

#include <QString>
#include <QVariant>

// A client-side row filter. Built from typed values, never parsed from user text:
// whatever a person types is compared literally (quotes and percent signs included).
class QueryFilter
{
public:
    // field = number
    static QueryFilter equals(const QString& field, qlonglong number)
    {
        return QueryFilter(field, Kind::Equals, number);
    }

    // field starts with text, regardless of letter case (Cyrillic included)
    static QueryFilter startsWith(const QString& field, const QString& text)
    {
        return QueryFilter(field, Kind::StartsWith, text);
    }

    QString field() const { return m_field; }

    bool matches(const QVariant& value) const
    {
        if (m_kind == Kind::Equals) {
            bool ok = false;
            const qlonglong number = value.toLongLong(&ok);
            return ok && !value.isNull() && number == m_operand.toLongLong();
        }
        return !value.isNull() && value.toString().startsWith(m_operand.toString(), Qt::CaseInsensitive);
    }

    bool operator==(const QueryFilter&) const = default;

private:
    enum class Kind { Equals, StartsWith };

    QueryFilter(const QString& field, Kind kind, const QVariant& operand)
        : m_field(field), m_kind(kind), m_operand(operand) {}

    QString m_field;
    Kind m_kind;
    QVariant m_operand;
};
