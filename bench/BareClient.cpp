/*
 * A bare libpq client. It connects, sets UTF8 and a 5-second lock timeout, and runs SQL written
 * with '?' markers as prepared statements cached by their exact text. Parameters go as text
 * converted from QVariant, and nulls go as SQL NULL. Results come back as BareRows, an
 * affected-row count or one scalar. Every failure becomes a runtime_error starting with "floor:"
 * and ending with the SQL.
 */
#include "BareClient.h"

#include <QDate>
#include <QDateTime>

#include <stdexcept>
#include <vector>

namespace {

[[noreturn]] void fail(PGconn* connection, const QString& sql)
{
    // Used when the result carries no message of its own; the connection's last error is taken
    // instead.
    throw std::runtime_error(("floor: " + QString::fromUtf8(PQerrorMessage(connection)).trimmed() + " in " + sql).toStdString());
}

// Takes a result that must have succeeded; throws with the server's message otherwise.
PGresult* checked(PGconn* connection, PGresult* result, const QString& sql)
{
    const ExecStatusType status = PQresultStatus(result);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return result;
    const QString message = QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
    // A failed result is freed here; a successful one is handed to the caller.
    PQclear(result);
    if (message.isEmpty())
        fail(connection, sql);
    throw std::runtime_error(("floor: " + message + " in " + sql).toStdString());
}

} // namespace

BareClient::BareClient(const QString& conninfo) : m_connection(PQconnectdb(conninfo.toUtf8().constData()))
{
    if (PQstatus(m_connection) != CONNECTION_OK) {
        const std::string message = PQerrorMessage(m_connection);
        PQfinish(m_connection);
        throw std::runtime_error("floor: no connection: " + message);
    }
    PQsetClientEncoding(m_connection, "UTF8");
    // A floor that meets a lock fails rather than waits, as the program's sessions do.
    PQclear(PQexec(m_connection, "SET lock_timeout TO '5s'"));
}

BareClient::~BareClient()
{
    PQfinish(m_connection);
}

// Each '?' outside single quotes becomes $1, $2, and so on. For example, "select ? where a = '?'
// and b = ?" becomes "select $1 where a = '?' and b = $2". A doubled quote toggles twice and
// leaves the state unchanged.
QString BareClient::dollarMarkers(const QString& sql)
{
    QString result;
    int n = 0;
    bool quoted = false;
    for (const QChar c : sql) {
        if (c == u'\'')
            quoted = !quoted;
        if (c == u'?' && !quoted)
            result += QStringLiteral("$%1").arg(++n);
        else
            result += c;
    }
    return result;
}

// Date-times go without zone or milliseconds, dates as ISO yyyy-MM-dd, and booleans as the words
// the server reads; anything else goes through toString.
QByteArray BareClient::text(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toUtf8();
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate).toUtf8();
    case QMetaType::Bool:
        return value.toBool() ? "true" : "false";
    default:
        return value.toString().toUtf8();
    }
}

PGresult* BareClient::run(const QString& sql, const QVariantList& values)
{
    // Each distinct SQL text is prepared once per connection. Names come from the map's size
    // (floor_0, floor_1, …) and stay unique because entries are never removed.
    auto it = m_prepared.find(sql);
    if (it == m_prepared.end()) {
        const QByteArray name = "floor_" + QByteArray::number(m_prepared.size());
        PGresult* prepared = PQprepare(m_connection, name.constData(), dollarMarkers(sql).toUtf8().constData(), 0, nullptr);
        PQclear(checked(m_connection, prepared, sql));
        it = m_prepared.insert(sql, name);
    }
    std::vector<QByteArray> texts;
    std::vector<const char*> pointers;
    // The reserve keeps the vector from reallocating while pointers into its byte arrays are
    // collected. A null value is a null pointer, which libpq sends as SQL NULL.
    texts.reserve(size_t(values.size()));
    for (const QVariant& value : values) {
        if (value.isNull()) {
            texts.emplace_back();
            pointers.push_back(nullptr);
        } else {
            texts.push_back(text(value));
            pointers.push_back(texts.back().constData());
        }
    }
    return checked(m_connection,
                   PQexecPrepared(m_connection, it.value().constData(), int(values.size()), pointers.data(), nullptr,
                                  nullptr, 0),
                   sql);
}

qsizetype BareClient::readAll(const QString& sql, const QVariantList& values)
{
    // bytes is never negative, so the row count is returned, but the result depends on every value
    // having been read.
    const BareRows result(run(sql, values));
    // Every value looked at, as a program that shows them must.
    qsizetype bytes = 0;
    const int rows = result.count();
    const int columns = result.columns();
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column)
            bytes += result.isNull(row, column) ? 0 : result.length(row, column) + (*result.text(row, column) != 0);
    }
    return bytes >= 0 ? rows : 0;
}

int BareClient::execute(const QString& sql, const QVariantList& values)
{
    PGresult* result = run(sql, values);
    // PQcmdTuples gives the count as text, or empty for commands without one, which toInt turns
    // into 0.
    const int affected = QByteArray(PQcmdTuples(result)).toInt();
    PQclear(result);
    return affected;
}

QVariant BareClient::scalar(const QString& sql, const QVariantList& values)
{
    const BareRows result(run(sql, values));
    // No rows, or a null in the first cell, gives an invalid QVariant; otherwise the cell's text
    // is returned as a string, whatever its column type.
    if (result.count() == 0 || result.isNull(0, 0))
        return {};
    return QString::fromUtf8(result.text(0, 0));
}

BareRows BareClient::rows(const QString& sql, const QVariantList& values)
{
    return BareRows(run(sql, values));
}

BareRows BareClient::plain(const QString& sql)
{
    // Sent as is, with no marker rewriting and no preparing, as for begin and commit below.
    return BareRows(checked(m_connection, PQexec(m_connection, sql.toUtf8().constData()), sql));
}

void BareClient::begin()
{
    plain(QStringLiteral("begin"));
}

void BareClient::commit()
{
    plain(QStringLiteral("commit"));
}
