#pragma once

#include "reports/PeriodLayout.h"

// "Детальный отчет по продукции": every product line of each product group over
// a period, with the group's totals and the grand total.
class TForm21 : public PeriodLayout
{
    Q_OBJECT

public:
    explicit TForm21(QWidget* parent = nullptr);

    Query& i_Report{m_rows};
};

extern TForm21* Form21;
