#pragma once

#include "data/Query.h"
#include "reports/LayoutKit.h"
#include "reports/QueryReportSource.h"
#include "reports/engine/Report.h"
#include "ui/TabelForm.h"

#include <QString>

// What the period layouts share: a hidden window that holds a query and a
// report. showPeriod turns the request into the query's period and kind,
// reads the rows and previews the bands under the request's title. A layout
// says only what differs: its bands and its query's text.
class PeriodLayout : public TabelForm
{
    Q_OBJECT

public:
    // Reads the rows of a period and previews them under the request's title.
    void showPeriod(const layout::PeriodRequest& request, QWidget* parent);

    report::Report QuickRep1;
    report::ReportElement& QRLabel1; // the title line

protected:
    PeriodLayout(const QString& name, report::ReportDefinition bands, const QString& sql, QWidget* parent);

    // The layout's rows; each layout names it as its design does.
    Query m_rows;

private:
    QueryReportSource m_source{m_rows};
};
