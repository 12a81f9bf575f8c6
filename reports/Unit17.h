#pragma once

#include "data/Query.h"
#include "reports/LayoutKit.h"
#include "reports/QueryReportSource.h"
#include "reports/engine/Report.h"
#include "ui/TabelForm.h"

// "Отчет по продукции": good pieces and boxes per product group and
// operation over a period, with group totals and the grand total. A hidden
// window that holds the query and the report; showPeriod reads the rows
// of a period and previews them under its title.
class TForm17 : public TabelForm
{
    Q_OBJECT

public:
    explicit TForm17(QWidget* parent = nullptr);

    // Reads the rows of a period and previews them under the request's title.
    void showPeriod(const layout::PeriodRequest& request, QWidget* parent);

    Query t_Report;
    report::Report QuickRep1;
    report::ReportElement& QRLabel1;

private:
    QueryReportSource m_source{t_Report};
};

extern TForm17* Form17;
