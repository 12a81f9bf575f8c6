#pragma once

#include "data/Query.h"
#include "reports/LayoutKit.h"
#include "reports/QueryReportSource.h"
#include "reports/engine/Report.h"
#include "ui/TabelForm.h"

// "Детальный отчет по рабочим": every product line of each worker over a
// period, with the worker's totals and the grand total. A hidden window that
// holds the query and the report; showPeriod reads the rows of a
// period and previews them under its title.
class TForm20 : public TabelForm
{
    Q_OBJECT

public:
    explicit TForm20(QWidget* parent = nullptr);

    // Reads the rows of a period and previews them under the request's title.
    void showPeriod(const layout::PeriodRequest& request, QWidget* parent);

    Query w_Report;
    report::Report QuickRep1;
    report::ReportElement& QRLabel1;

private:
    QueryReportSource m_source{w_Report};
};

extern TForm20* Form20;
