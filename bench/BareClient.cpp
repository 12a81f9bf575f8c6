#include "BareClient.h"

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
    qsizetype rows = 0;
    QVariantList row;
    while (query.next()) {
        row.clear();
        for (int i = 0; i < columns; ++i)
            row.append(query.value(i));
        ++rows;
    }
    query.finish();
    return rows;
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
