/*
 * Serves report rows from the held query, shifted by its first row.
 */
#include "reports/QueryReportSource.h"

#include "data/Query.h"

int QueryReportSource::rowCount() const
{
    return m_firstRow + m_query->recordCount();
}

bool QueryReportSource::hasField(const QString& field) const
{
    return m_query->hasField(field);
}

QVariant QueryReportSource::value(int row, const QString& field) const
{
    // Report row 40 with first row 32 reads query row 8.
    return m_query->valueAt(row - m_firstRow, field);
}
