#pragma once

#include "reports/engine/ReportSource.h"

#include <QHash>
#include <QList>
#include <QStringList>

#include <vector>

namespace report {

// Rows held in memory: for reports built from computed data, and for tests.
class MemorySource final : public ReportSource
{
public:
    explicit MemorySource(const QStringList& fields);

    // One value per field, in the order the fields were given.
    void addRow(const QVariantList& values);

    int rowCount() const override { return int(m_rows.size()); }
    bool hasField(const QString& field) const override;
    QVariant value(int row, const QString& field) const override;

private:
    QHash<QString, int> m_columns; // lower-case name -> column
    std::vector<QVariantList> m_rows;
};

} // namespace report
