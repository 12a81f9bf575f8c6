/*
 * Keeps each worker's key and sums, and its first row as a running total of rows. It answers the
 * layout's reads by finding which worker a row falls in.
 */
#include "reports/WorkerShape.h"

#include <algorithm>

WorkerShape::WorkerShape(QString keyField, QStringList summed, QStringList fields)
    : m_keyField(std::move(keyField)), m_summed(std::move(summed)), m_fields(std::move(fields))
{
}

void WorkerShape::clear()
{
    m_keys.clear();
    m_firstRows.assign(1, 0);
    m_sums.clear();
    m_lastWorker = 0;
}

void WorkerShape::addWorker(int key, int rows, std::vector<QVariant> sums)
{
    m_keys.push_back(key);
    // Workers of 3 and 2 rows give first rows {0, 3, 5}; the last entry is rowCount.
    m_firstRows.push_back(m_firstRows.back() + rows);
    m_sums.push_back(std::move(sums));
}

int WorkerShape::workerOf(int row) const
{
    const int last = m_lastWorker;
    if (last < workerCount() && m_firstRows[size_t(last)] <= row && row < m_firstRows[size_t(last) + 1])
        return last;
    // For row 4 with {0, 3, 5}, the first entry above it is 5 at index 2, so the worker is 1; the
    // clamp keeps a list with no workers at worker 0.
    const auto after = std::upper_bound(m_firstRows.begin(), m_firstRows.end(), row);
    const int worker = std::clamp(int(after - m_firstRows.begin()) - 1, 0, std::max(0, workerCount() - 1));
    m_lastWorker = worker;
    return worker;
}

bool WorkerShape::hasField(const QString& field) const
{
    return m_fields.contains(field, Qt::CaseInsensitive);
}

QVariant WorkerShape::value(int row, const QString& field) const
{
    if (row < 0 || row >= rowCount())
        return {};
    const int worker = workerOf(row);
    if (field.compare(m_keyField, Qt::CaseInsensitive) == 0)
        return m_keys[size_t(worker)];
    for (qsizetype summed = 0; summed < m_summed.size(); ++summed) {
        if (field.compare(m_summed[summed], Qt::CaseInsensitive) == 0)
            return row == m_firstRows[size_t(worker)] ? m_sums[size_t(worker)][size_t(summed)] : QVariant(0);
    }
    return {};
}
