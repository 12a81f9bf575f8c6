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

    // A layout in the order of its workers reads its rows in parts: the
    // period's workers in that order (workersSql: their "w_id"), then the
    // rows of some workers at a time (partSql, the layout's own statement
    // with the text parameter "workers", an array of their numbers). The
    // preview shows the first page once the first workers' rows are in and
    // counts the rest while shown; the pages are those of the whole statement.
    void readInWorkerParts(const QString& workersSql, const QString& partSql);

    // The layout's rows; each layout names it as its design does.
    Query m_rows;

private:
    void showInWorkerParts(const layout::PeriodRequest& request, QWidget* parent);
    // The period's workers in the layout's order; the first few only when most > 0.
    QList<int> periodWorkers(const layout::PeriodRequest& request, qsizetype most) const;

    QueryReportSource m_source{m_rows};
    QString m_workersSql;
    QString m_partSql;
};
