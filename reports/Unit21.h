#pragma once

#include "data/Query.h"
#include "reports/LayoutKit.h"
#include "reports/QueryReportSource.h"
#include "reports/engine/Report.h"
#include "ui/TabelForm.h"

// "Детальный отчет по продукции": every product line of each product group
// over a period, with the group's totals and the grand total. A hidden window
// that holds the query and the report; showPeriod reads the rows of a
// period and previews them under its title.
class TForm21 : public TabelForm
{
    Q_OBJECT

public:
    explicit TForm21(QWidget* parent = nullptr);

    // Reads the rows of a period and previews them under the request's title.
    void showPeriod(const layout::PeriodRequest& request, QWidget* parent);

    Query i_Report;
    report::Report QuickRep1;
    report::ReportElement& QRLabel1;

private:
    QueryReportSource m_source{i_Report};
};

extern TForm21* Form21;
