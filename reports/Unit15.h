#pragma once

#include "data/Query.h"
#include "reports/QueryReportSource.h"
#include "reports/engine/Report.h"
#include "ui/TabelForm.h"

// The monthly hours per worker, summed over the shifts (one line per worker
// id, so namesakes stay apart; ordered by name), one column per day
// and the month's total, on landscape pages. A hidden window that holds the
// query and the report; showMonth reads a
// month's hours and previews them under the month's title.
class TForm15 : public TabelForm
{
    Q_OBJECT

public:
    explicit TForm15(QWidget* parent = nullptr);

    // Reads the hours of a month and previews them under the month's title.
    // period names the saved PDF ("Март 2026").
    void showMonth(int month, int year, const QString& title, const QString& period, QWidget* parent);

    Query H_Tabel;
    report::Report QuickRep1;
    report::ReportElement& QRLabel33;

private:
    QueryReportSource m_source{H_Tabel};
};

extern TForm15* Form15;
