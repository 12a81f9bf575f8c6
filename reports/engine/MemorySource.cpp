/*
 * Holds rows of QVariant values in memory and finds a value by field name in any letter case,
 * through a map from each lower-cased name to its column.
 */
#include "reports/engine/MemorySource.h"

#include <stdexcept>

namespace report {

MemorySource::MemorySource(const QStringList& fields)
{
    // Names that differ only in case share one entry, and the later column replaces the earlier
    // one.
    for (int column = 0; column < fields.size(); ++column)
        m_columns.insert(fields[column].toLower(), column);
}

void MemorySource::addRow(const QVariantList& values)
{
    if (values.size() != m_columns.size())
        throw std::invalid_argument("MemorySource::addRow: one value per field expected");
    m_rows.push_back(values);
}

bool MemorySource::hasField(const QString& field) const
{
    return m_columns.contains(field.toLower());
}

QVariant MemorySource::value(int row, const QString& field) const
{
    const auto column = m_columns.constFind(field.toLower());
    // An unknown field or a row out of range gives an empty QVariant rather than an error.
    if (row < 0 || row >= rowCount() || column == m_columns.constEnd())
        return {};
    return m_rows[size_t(row)][*column];
}

} // namespace report
