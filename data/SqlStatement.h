#pragma once

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

// The text of one statement with its named parameters (":name").
// Parameter names match regardless of letter case ("DATA" sets ":data").
// Values are always bound, never pasted into the text: the statement is sent
// with positional markers and the values in marker order.
class SqlStatement
{
public:
    QString text() const { return m_lines.join(u'\n'); }
    // A new text starts without parameters, so no value of an earlier
    // statement can reach the new one unnoticed.
    void setText(const QString& text);
    void addLine(const QString& line) { m_lines.append(line); }
    void clear();

    void setParam(const QString& name, const QVariant& value);
    QVariant param(const QString& name) const;
    void setParams(const QVariantHash& params);

    // The text with every ":name" replaced by "?" and the names in order of appearance.
    // Quoted texts, quoted identifiers, comments, dollar-quoted bodies and "::" casts
    // are left alone.
    struct Positional
    {
        QString sql;
        QStringList names;
    };
    static Positional toPositional(const QString& text);

    // The text with positional markers and the values in marker order, as sent.
    // Throws DbError for a value the driver cannot carry unchanged.
    struct Bound
    {
        QString sql;
        QVariantList values;
    };
    Bound bound() const;

    // Prepares and runs the statement; throws DbError with the server's message.
    QSqlQuery run(const QSqlDatabase& db, bool forwardOnly) const;

    // Runs a bound statement on a query: one already prepared with the same text
    // is executed again with the new values, without preparing it anew.
    static void execute(QSqlQuery& query, const Bound& bound, bool prepared);

    // Throws DbError for a value the driver cannot carry unchanged.
    static void requireSendable(const QVariant& value);

private:
    QStringList m_lines;
    QHash<QString, QVariant> m_params; // keyed by lower-case name
};
