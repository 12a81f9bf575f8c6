#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <libpq-fe.h>

#include <memory>

// The rows of one statement as libpq returns them, as text.
class BareRows
{
public:
    explicit BareRows(PGresult* result) : m_result(result, &PQclear) {}

    int count() const { return PQntuples(m_result.get()); }
    int columns() const { return PQnfields(m_result.get()); }
    const char* text(int row, int column) const { return PQgetvalue(m_result.get(), row, column); }
    int length(int row, int column) const { return PQgetlength(m_result.get(), row, column); }
    bool isNull(int row, int column) const { return PQgetisnull(m_result.get(), row, column) != 0; }
    int integer(int row, int column) const { return QByteArray(text(row, column)).toInt(); }
    double number(int row, int column) const { return QByteArray(text(row, column)).toDouble(); }

private:
    std::unique_ptr<PGresult, decltype(&PQclear)> m_result;
};

// The floor of a step: its statements sent straight through libpq on a session
// of their own as the program's login, each prepared once and executed again
// with new values, every row fetched and every value looked at. No driver, no
// datasets, no conversion to Qt's types.
class BareClient
{
public:
    explicit BareClient(const QString& conninfo);
    ~BareClient();
    BareClient(const BareClient&) = delete;
    BareClient& operator=(const BareClient&) = delete;

    // Runs a statement with "?" markers and returns the number of its rows,
    // every value looked at.
    qsizetype readAll(const QString& sql, const QVariantList& values = {});
    // Runs a statement with "?" markers; returns the rows affected.
    int execute(const QString& sql, const QVariantList& values = {});
    // Runs a statement with "?" markers and returns the first column of its first row as text
    // (invalid when there is no row).
    QVariant scalar(const QString& sql, const QVariantList& values = {});
    // Runs a statement with "?" markers and hands its rows back.
    BareRows rows(const QString& sql, const QVariantList& values = {});
    // Sends a statement as it is, unprepared (values written into its text).
    BareRows plain(const QString& sql);

    void begin();
    void commit();

    // A statement's text with "?" markers as the server takes them ($1, $2, …).
    static QString dollarMarkers(const QString& sql);
    // A value as the server reads it from text.
    static QByteArray text(const QVariant& value);

private:
    PGresult* run(const QString& sql, const QVariantList& values);

    PGconn* m_connection = nullptr;
    QHash<QString, QByteArray> m_prepared; // statement text -> prepared name
};
