#pragma once

#include "reports/engine/ReportSource.h"

#include <QStringList>
#include <QVariant>

#include <vector>

// The shape of a report of workers, from one grouped statement: for each
// worker in the report's order, its number, how many rows it prints and the
// sums of its summed fields. As a report source it has a row for each row
// of the report: the worker's number on every one of them, its sums on its
// first row and zero on the others, and nothing in the other fields, which
// is all the pages' counting needs (see report::PageLayout::RowShape).
class WorkerShape final : public report::ReportSource
{
public:
    // keyField: the worker's number, the groups' break; fields: all the
    // report's rows have (for the layout's check of its expressions).
    WorkerShape(QString keyField, QStringList summed, QStringList fields);

    void clear();
    // Workers come in the report's order; sums in the order of the summed fields.
    void addWorker(int key, int rows, std::vector<QVariant> sums);

    int workerCount() const { return int(m_keys.size()); }
    int keyOf(int worker) const { return m_keys[size_t(worker)]; }
    int firstRowOf(int worker) const { return m_firstRows[size_t(worker)]; }
    // The worker whose rows hold the report's row.
    int workerOf(int row) const;

    int rowCount() const override { return m_firstRows.back(); }
    bool hasField(const QString& field) const override;
    QVariant value(int row, const QString& field) const override;

private:
    QString m_keyField;
    QStringList m_summed;
    QStringList m_fields;
    std::vector<int> m_keys;
    std::vector<int> m_firstRows{0}; // and the row after the last worker's
    std::vector<std::vector<QVariant>> m_sums;
    mutable int m_lastWorker = 0; // rows are mostly asked for in order
};
