#pragma once

#include "reports/PeriodLayout.h"

// "Отчет по продукции": good pieces and boxes per product group and operation
// over a period, with group totals and the grand total.
class TForm17 : public PeriodLayout
{
    Q_OBJECT

public:
    explicit TForm17(QWidget* parent = nullptr);

    Query& t_Report{m_rows};
};

extern TForm17* Form17;
