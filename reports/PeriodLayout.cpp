#include "reports/PeriodLayout.h"

#include "data/Unit6.h"

#include <QScopeGuard>

#include <algorithm>

PeriodLayout::PeriodLayout(const QString& name, report::ReportDefinition bands, const QString& sql, QWidget* parent)
    : TabelForm(parent)
    , QuickRep1(std::move(bands))
    , QRLabel1(*QuickRep1.definition().element(QStringLiteral("QRLabel1")))
    , m_rows(DataModule6->ADO_DB)
{
    setObjectName(name);
    // Periods from a day to years: planned for each period, not once for all.
    m_rows.setPlanEachRun(true);
    m_rows.setText(sql);
    QuickRep1.setSource(&m_source);
    layout::previewThroughShowModal(QuickRep1);
}

void PeriodLayout::showPeriod(const layout::PeriodRequest& request, QWidget* parent)
{
    if (m_parts.rows.isEmpty())
        layout::previewPeriod(m_rows, QuickRep1, QRLabel1, request, parent);
    else
        showInWorkerParts(request, parent);
}

void PeriodLayout::prepareReading()
{
    if (m_parts.rows.isEmpty() || m_rows.isActive())
        return;
    const QDate day = QDate::currentDate();
    const layout::PeriodRequest none{day, day, {}, ProductKind::All, {}};
    try {
        periodWorkers(none, 1);
        Query part(DataModule6->ADO_DB);
        part.setPlanEachRun(true);
        part.setText(m_parts.rows);
        layout::setPeriodAndKind(part, none);
        part.setParam(QStringLiteral("workers"), QStringLiteral("{}"));
        part.open();
    } catch (const std::exception&) {
        // Nothing is lost: the request reads the same statements and reports their failure.
    }
}

void PeriodLayout::readInWorkerParts(WorkerParts parts)
{
    m_parts = std::move(parts);
}

namespace {

// Enough workers for the first page of a month or more (a year's worker
// prints pages, and its records lie spread over the whole table: the fewer
// workers, the sooner the first page), then parts that grow fast until the
// first page is whole (short periods).
constexpr qsizetype kFirstWorkers = 4;
constexpr qsizetype kGrowth = 4;
constexpr qsizetype kMostWorkers = 1024;
// The workers read for a page shown: its own and, when the pages are gone
// through in order (paging on, printing), more and more of the next ones,
// by key: a page's own workers come in a few milliseconds.
constexpr int kMostWorkersAhead = 64;

QString arrayText(const QList<int>& numbers)
{
    QStringList texts;
    texts.reserve(numbers.size());
    for (const int number : numbers)
        texts.append(QString::number(number));
    return u'{' + texts.join(u',') + u'}';
}

} // namespace

QList<int> PeriodLayout::periodWorkers(const layout::PeriodRequest& request, qsizetype most) const
{
    Query list(DataModule6->ADO_DB);
    list.setPlanEachRun(true);
    list.setText(most > 0 ? m_parts.workers + QStringLiteral(" limit %1").arg(most) : m_parts.workers);
    layout::setPeriodAndKind(list, {request.from, request.to, {}, ProductKind::All, {}});
    list.open();
    QList<int> workers;
    workers.reserve(list.recordCount());
    for (int row = 0; row < list.recordCount(); ++row)
        workers.append(list.valueAt(row, QStringLiteral("w_id")).toInt());
    return workers;
}

void PeriodLayout::showInWorkerParts(const layout::PeriodRequest& request, QWidget* parent)
{
    // The first workers at once; the list of all of them with the next part.
    QList<int> workers = periodWorkers(request, kFirstWorkers);
    bool allWorkers = workers.size() < kFirstWorkers;

    const QString wholeText = m_rows.text();
    m_rows.close();
    m_rows.setText(m_parts.rows);
    layout::setPeriodAndKind(m_rows, request);
    m_source.setFirstRow(0);
    m_workersAhead = 0;
    const auto restore = qScopeGuard([&] {
        QuickRep1.setRowFeed({});
        m_rows.close();
        m_rows.setText(wholeText);
        m_source.setFirstRow(0);
        m_shape.reset();
    });
    qsizetype next = 0;
    qsizetype part = kFirstWorkers;
    const auto readPart = [&] {
        if (next > 0 && !allWorkers) {
            workers = periodWorkers(request, 0);
            allWorkers = true;
        }
        const qsizetype count = std::min(part, workers.size() - next);
        m_rows.setParam(QStringLiteral("workers"), arrayText(workers.mid(next, count)));
        if (m_rows.isActive())
            m_rows.appendRows();
        else
            m_rows.open();
        next += count;
        part = std::min(part * kGrowth, kMostWorkers);
        return !allWorkers || next < workers.size();
    };
    const bool more = readPart();
    QRLabel1.text = request.title;
    // The layout's own name and the period: two periods never share a file name.
    QuickRep1.definition().documentPeriod = request.period;
    if (more) {
        QuickRep1.setRowFeed(readPart);
        QuickRep1.setRowShape([this, &request] { return readShape(request); });
    }
    QuickRep1.prepare();
    QuickRep1.preview(parent);
}

report::PageLayout::RowShape PeriodLayout::readShape(const layout::PeriodRequest& request)
{
    const bool ofKind = request.kind != ProductKind::All;
    Query groups(DataModule6->ADO_DB);
    groups.setPlanEachRun(true);
    groups.setFetchInBlocks(true);
    groups.setText(ofKind ? m_parts.shapeOfKind : m_parts.shape);
    groups.setParam(QStringLiteral("data1"), QDateTime(request.from, QTime(0, 0)));
    groups.setParam(QStringLiteral("data2"), QDateTime(request.to, QTime(0, 0)));
    if (ofKind)
        groups.setParam(QStringLiteral("naimen"), request.kind == ProductKind::Finished ? 0 : 1);
    groups.open();

    auto shape = std::make_unique<WorkerShape>(QStringLiteral("w_id"), m_parts.summed, m_rows.fieldNames());
    const int key = groups.fieldPosition(QStringLiteral("w_id"));
    const int rows = groups.fieldPosition(QStringLiteral("row_count"));
    std::vector<int> summed;
    for (const QString& field : m_parts.summed)
        summed.push_back(groups.fieldPosition(field));
    for (int row = 0; row < groups.recordCount(); ++row) {
        std::vector<QVariant> sums;
        sums.reserve(summed.size());
        for (const int position : summed)
            sums.push_back(groups.valueAt(row, position));
        shape->addWorker(groups.valueAt(row, key).toInt(), groups.valueAt(row, rows).toInt(), std::move(sums));
    }
    m_shape = std::move(shape);
    return {m_shape.get(), [this](int first, int last) { readRows(first, last); }};
}

void PeriodLayout::readRows(int first, int last)
{
    const int held = m_source.firstRow();
    if (held <= first && last < held + m_rows.recordCount())
        return;
    const bool onward = held <= first && first < held + m_rows.recordCount();
    m_workersAhead = onward ? std::min(std::max(1, m_workersAhead * 4), kMostWorkersAhead) : 0;
    const int from = m_shape->workerOf(first);
    const int to = std::min(m_shape->workerCount() - 1, m_shape->workerOf(last) + m_workersAhead);
    QList<int> workers;
    for (int worker = from; worker <= to; ++worker)
        workers.append(m_shape->keyOf(worker));
    m_rows.close();
    m_rows.setParam(QStringLiteral("workers"), arrayText(workers));
    m_rows.open();
    m_source.setFirstRow(m_shape->firstRowOf(from));
}
