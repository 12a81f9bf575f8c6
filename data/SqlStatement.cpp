/*
 * Holds SQL text as lines plus named parameters under lowercased keys, and turns it into the
 * positional form QSqlQuery binds. toPositional skips quoted strings, comments, dollar-quoted
 * bodies and "::" casts, replaces each ":name" with "?" and records the name. bound pairs each
 * recorded name with its value, and execute binds them by position in that order. run does both on
 * a new query; on failure it attaches the connection's SQLSTATE when the query gave none.
 */
#include "SqlStatement.h"

#include "DbError.h"
#include "OdbcDiagnostics.h"

#include <QSqlError>

namespace {

// Names start with a letter or underscore; digits may follow later.
bool isNameStart(QChar c) { return c.isLetter() || c == u'_'; }
bool isNamePart(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

// Length of a dollar-quote tag ("$$" or "$tag$") starting at pos, 0 when there is none.
qsizetype dollarTagLength(const QString& text, qsizetype pos)
{
    // The scan also stops at a digit, so "$body$" gives 6, "$$" gives 2 and "$1" gives 0, leaving
    // "$1" as plain text.
    qsizetype end = pos + 1;
    while (end < text.size() && isNamePart(text[end]) && !text[end].isDigit())
        ++end;
    return end < text.size() && text[end] == u'$' ? end - pos + 1 : 0;
}

// Prefers the server's own message and falls back to the general text when it is blank.
QString errorText(const QSqlError& error)
{
    const QString db = error.databaseText().trimmed();
    return db.isEmpty() ? error.text().trimmed() : db;
}

} // namespace

// Empty text gives no lines rather than one empty line. Parameters are cleared here, so they must
// be set after the text.
void SqlStatement::setText(const QString& text)
{
    m_lines = text.isEmpty() ? QStringList{} : text.split(u'\n');
    m_params.clear();
}

void SqlStatement::clear()
{
    m_lines.clear();
    m_params.clear();
}

// Keys are lowercased, matching toPositional, so ":Id" finds a value set as "ID".
void SqlStatement::setParam(const QString& name, const QVariant& value)
{
    m_params.insert(name.toLower(), value);
}

QVariant SqlStatement::param(const QString& name) const
{
    return m_params.value(name.toLower());
}

void SqlStatement::setParams(const QVariantHash& params)
{
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        setParam(it.key(), it.value());
}

// "select :Id, 'a:b', x::int" becomes "select ?, 'a:b', x::int" with names ["id"]. A name used
// twice gives two "?" and two entries.
SqlStatement::Positional SqlStatement::toPositional(const QString& text)
{
    Positional result;
    result.sql.reserve(text.size());
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto copyUntil = [&](qsizetype end) {
        result.sql += QStringView(text).mid(i, end - i);
        i = end;
    };
    while (i < n) {
        const QChar c = text[i];
        if (c == u'\'' || c == u'"') {
            qsizetype end = i + 1;
            while (end < n) {
                if (text[end] == c) {
                    // A doubled quote is an escaped quote, so 'it''s' stays one literal.
                    if (end + 1 < n && text[end + 1] == c) { end += 2; continue; }
                    break;
                }
                ++end;
            }
            // An unclosed quote is copied to the end of the text.
            copyUntil(qMin(end + 1, n));
        } else if (c == u'-' && i + 1 < n && text[i + 1] == u'-') {
            // The newline itself is copied on the next pass.
            const qsizetype eol = text.indexOf(u'\n', i);
            copyUntil(eol < 0 ? n : eol);
        } else if (c == u'/' && i + 1 < n && text[i + 1] == u'*') {
            const qsizetype close = text.indexOf(QStringLiteral("*/"), i + 2);
            copyUntil(close < 0 ? n : close + 2);
        } else if (c == u'$' && dollarTagLength(text, i) > 0) {
            const qsizetype tagLength = dollarTagLength(text, i);
            const QString tag = text.mid(i, tagLength);
            const qsizetype close = text.indexOf(tag, i + tagLength);
            copyUntil(close < 0 ? n : close + tagLength);
        } else if (c == u':' && i + 1 < n && text[i + 1] == u':') {
            // Both colons are copied so the second isn't read as the start of a parameter.
            copyUntil(i + 2);
        } else if (c == u':' && i + 1 < n && isNameStart(text[i + 1])) {
            qsizetype end = i + 1;
            while (end < n && isNamePart(text[end]))
                ++end;
            result.names.append(text.mid(i + 1, end - i - 1).toLower());
            result.sql += u'?';
            i = end;
        } else {
            result.sql += c;
            ++i;
        }
    }
    return result;
}

void SqlStatement::requireSendable(const QVariant& value)
{
    // The driver ends a text at a NUL character and would store only its start.
    if (value.typeId() == QMetaType::QString && value.toString().contains(QChar(u'\0')))
        throw DbError(QStringLiteral("Текст содержит недопустимый символ (NUL) и не может быть записан."));
}

SqlStatement::Bound SqlStatement::bound() const
{
    const Positional positional = toPositional(text());
    Bound result{positional.sql, {}};
    result.values.reserve(positional.names.size());
    for (const QString& name : positional.names) {
        const QVariant value = m_params.value(name);
        requireSendable(value);
        // An unset parameter goes to the server as NULL.
        result.values.append(value.isValid() ? value : QVariant(QMetaType::fromType<QString>()));
    }
    return result;
}

// With no values and no earlier prepare, the text runs directly. Otherwise it is prepared unless
// already prepared, and values are bound by index in the order toPositional found the names.
void SqlStatement::execute(QSqlQuery& query, const Bound& bound, bool prepared)
{
    bool ok = true;
    if (bound.values.isEmpty() && !prepared) {
        ok = query.exec(bound.sql);
    } else {
        if (!prepared)
            ok = query.prepare(bound.sql);
        if (ok) {
            for (qsizetype i = 0; i < bound.values.size(); ++i)
                query.bindValue(int(i), bound.values[i]);
            ok = query.exec();
        }
    }
    if (!ok) {
        const QString state = sqlStateOf(query);
        throw DbError(errorText(query.lastError()), state);
    }
}

// Forward-only is set before exec.
QSqlQuery SqlStatement::run(const QSqlDatabase& db, bool forwardOnly) const
{
    const Bound statement = bound();
    QSqlQuery query(db);
    query.setForwardOnly(forwardOnly);
    try {
        execute(query, statement, false);
    } catch (const DbError& error) {
        if (!error.sqlState().isEmpty())
            throw;
        // A failure without SQLSTATE is rethrown with the state the connection reports.
        throw DbError(error.driverText(), sqlStateOf(db));
    }
    return query;
}
