#pragma once

#include "data/Query.h"
#include "reports/LayoutKit.h"
#include "reports/QueryReportSource.h"
#include "reports/WorkerShape.h"
#include "reports/engine/Report.h"
#include "ui/TabelForm.h"

#include <QString>
#include <QTimer>

#include <list>
#include <memory>
#include <optional>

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
    // Before the first request: a layout read in parts sends its first
    // statements once over an empty period, so that the server's session
    // knows their tables and indexes when the user asks (a first click
    // otherwise pays for that). Quiet: a failure shows with the request.
    void prepareReading();

    report::Report QuickRep1;
    report::ReportElement& QRLabel1; // the title line

protected:
    PeriodLayout(const QString& name, report::ReportDefinition bands, const QString& sql, QWidget* parent);

    // A layout in the order of its workers (its groups break on "w_id")
    // reads its rows in parts, and the preview shows the first page once the
    // first workers' rows are in. The other pages are counted while it is
    // shown from one grouped statement, the workers' shape, and each is made
    // from the rows of its own workers, read when it is shown (or printed):
    // the pages are those of the whole statement.
    struct WorkerParts
    {
        // The period's workers in the layout's order: their "w_id".
        QString workers;
        // The layout's own statement of some workers: the text parameter
        // "workers", an array of their numbers.
        QString rows;
        // For each worker with rows, in the layout's order: "w_id", its rows
        // as "row_count" and the sums of the summed fields over its rows; and
        // the same of one kind of product (the integer parameter "naimen").
        QString shape;
        QString shapeOfKind;
        QStringList summed;
    };
    void readInWorkerParts(WorkerParts parts);

    // The layout's rows; each layout names it as its design does.
    Query m_rows;

private:
    void showInWorkerParts(const layout::PeriodRequest& request, QWidget* parent);
    // The period's workers in the layout's order; the first few only when most > 0.
    QList<int> periodWorkers(const layout::PeriodRequest& request, qsizetype most) const;
    // The workers' shape, read in the background (see PageLayout::ShapeFeed).
    std::optional<report::PageLayout::RowShape> readShape(const layout::PeriodRequest& request, bool wait);
    // Makes the report's rows first..last readable; going on page after
    // page, the next workers' rows are read meanwhile in the background.
    void readRows(int first, int last);

    // The rows of some workers (by their place in the shape), read apart for
    // the pages shown.
    struct WorkerRows
    {
        std::unique_ptr<Query> rows;
        int firstWorker = 0;
        int lastWorker = -1;
    };
    WorkerRows readWorkers(int firstWorker, int lastWorker, bool inBackground) const;
    bool holds(const WorkerRows& part, int first, int last) const;
    void readAheadOf(int nextWorker);
    void keepOrDropAhead();

    QueryReportSource m_source{m_rows};
    WorkerParts m_parts;
    layout::PeriodRequest m_request;
    std::unique_ptr<WorkerShape> m_shape;
    // The shape's statement while it runs; dropped (cancelled) with the preview.
    std::unique_ptr<Query> m_shapeRows;
    // Parts read for pages shown, the most recently used first, and the part
    // read ahead (dropped, and so cancelled, with the preview).
    std::list<WorkerRows> m_held;
    WorkerRows m_ahead;
    int m_lastPageRow = -1; // the rows of the last page made
    int m_lastPageEnd = -1;
    int m_workersAhead = 0;
    int m_nextWorker = -1;
    QTimer m_readAhead;
};
