#pragma once

#include "data/Query.h"
#include "reports/LayoutKit.h"
#include "reports/QueryReportSource.h"
#include "reports/engine/Report.h"
#include "ui/TabelForm.h"

// "Отчет по рабочим": for each worker, a block per product group with its
// subtotal, then the worker's money total; the grand total at the end. A
// hidden window that holds the query and the report; showPeriod reads
// the rows of a period and previews them under its title.
class TForm16 : public TabelForm
{
    Q_OBJECT

public:
    explicit TForm16(QWidget* parent = nullptr);

    // Reads the rows of a period and previews them under the request's title.
    void showPeriod(const layout::PeriodRequest& request, QWidget* parent);

    Query t_Report;
    report::Report QuickRep1;
    report::ReportElement& QRLabel1;

private:
    QueryReportSource m_source{t_Report};
};

extern TForm16* Form16;
