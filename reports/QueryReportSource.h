#pragma once

#include "reports/engine/ReportSource.h"

class Query;

// A query's visible rows (after its filter) as the rows of a report.
class QueryReportSource final : public report::ReportSource
{
public:
    explicit QueryReportSource(const Query& query) : m_query(query) {}

    int rowCount() const override;
    bool hasField(const QString& field) const override;
    QVariant value(int row, const QString& field) const override;

private:
    const Query& m_query;
};
