#pragma once

#include "reports/PeriodLayout.h"

// "Детальный отчет по рабочим": every product line of each worker over a
// period, with the worker's totals and the grand total.
class TForm20 : public PeriodLayout
{
    Q_OBJECT

public:
    explicit TForm20(QWidget* parent = nullptr);

    Query& w_Report{m_rows};
};

extern TForm20* Form20;
