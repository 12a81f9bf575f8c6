#pragma once

#include "reports/engine/ReportSource.h"

class Query;

// A query's visible rows (after its filter) as the rows of a report, from
// the report's row firstRow on (0 unless the query holds a part of them).
class QueryReportSource final : public report::ReportSource
{
public:
    explicit QueryReportSource(const Query& query) : m_query(&query) {}

    void setFirstRow(int row) { m_firstRow = row; }
    int firstRow() const { return m_firstRow; }
    // Another query's rows, from the report's row firstRow on (a part of the
    // report read apart); it must outlive its use here.
    void setRows(const Query& query, int firstRow)
    {
        m_query = &query;
        m_firstRow = firstRow;
    }
    const Query& rows() const { return *m_query; }

    int rowCount() const override;
    bool hasField(const QString& field) const override;
    QVariant value(int row, const QString& field) const override;

private:
    const Query* m_query;
    int m_firstRow = 0;
};
