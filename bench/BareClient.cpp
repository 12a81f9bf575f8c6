#include "BareClient.h"

#include <vector>

#include <QSqlError>
#include <QSqlRecord>

#include <stdexcept>

QSqlQuery& BareClient::run(const QString& sql, const QVariantList& values)
{
    auto it = m_prepared.find(sql);
    if (it == m_prepared.end()) {
        QSqlQuery query(m_database);
        query.setForwardOnly(true);
        if (!query.prepare(sql))
            throw std::runtime_error(("floor: " + query.lastError().text() + " in " + sql).toStdString());
        it = m_prepared.insert(sql, query);
    }
    QSqlQuery& query = it.value();
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values[i]);
    if (!query.exec())
        throw std::runtime_error(("floor: " + query.lastError().text() + " in " + sql).toStdString());
    return query;
}

qsizetype BareClient::readAll(const QString& sql, const QVariantList& values)
{
    QSqlQuery& query = run(sql, values);
    const int columns = query.record().count();
    // Kept as a program keeps what it shows, a list of values per row, until
    // the last is read.
    std::vector<QVariantList> rows;
    while (query.next()) {
        QVariantList row;
        row.reserve(columns);
        for (int i = 0; i < columns; ++i)
            row.append(query.value(i));
        rows.push_back(std::move(row));
    }
    query.finish();
    return qsizetype(rows.size());
}

int BareClient::execute(const QString& sql, const QVariantList& values)
{
    QSqlQuery& query = run(sql, values);
    const int affected = query.numRowsAffected();
    query.finish();
    return affected;
}

QVariant BareClient::scalar(const QString& sql, const QVariantList& values)
{
    QSqlQuery& query = run(sql, values);
    const QVariant value = query.next() ? query.value(0) : QVariant();
    query.finish();
    return value;
}

void BareClient::begin()
{
    if (!m_database.transaction())
        throw std::runtime_error(("floor: " + m_database.lastError().text()).toStdString());
}

void BareClient::commit()
{
    if (!m_database.commit())
        throw std::runtime_error(("floor: " + m_database.lastError().text()).toStdString());
}
