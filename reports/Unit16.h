#pragma once

#include "reports/PeriodLayout.h"

// "Отчет по рабочим": for each worker, a block per product group with its
// subtotal, then the worker's money total; the grand total at the end.
class TForm16 : public PeriodLayout
{
    Q_OBJECT

public:
    explicit TForm16(QWidget* parent = nullptr);

    Query& t_Report{m_rows};
};

extern TForm16* Form16;
