#pragma once

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

// The floor of a step: its statements sent straight through Qt's ODBC driver on
// the same connection, each prepared once and executed again with new values,
// results fetched forward only. No datasets, models or parameter names.
class BareClient
{
public:
    explicit BareClient(QSqlDatabase database) : m_database(std::move(database)) {}

    // Runs a statement with "?" markers and returns the number of its rows, every
    // value read and kept until the last row is read.
    qsizetype readAll(const QString& sql, const QVariantList& values = {});
    // Runs a statement with "?" markers; returns the rows affected.
    int execute(const QString& sql, const QVariantList& values = {});
    // Runs a statement with "?" markers and returns the first column of its first row.
    QVariant scalar(const QString& sql, const QVariantList& values = {});

    void begin();
    void commit();

    QSqlDatabase database() const { return m_database; }

private:
    QSqlQuery& run(const QString& sql, const QVariantList& values);

    QSqlDatabase m_database;
    QHash<QString, QSqlQuery> m_prepared;
};
