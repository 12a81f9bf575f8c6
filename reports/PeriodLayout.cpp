#include "reports/PeriodLayout.h"

#include "data/Unit6.h"

#include <QScopeGuard>
#include <QTimer>

#include <algorithm>

namespace {

// Enough workers for the first page of a month or more (a year's worker
// prints pages, and its records lie spread over the whole table: the fewer
// workers, the sooner the first page), then parts that grow fast until the
// first page is whole (short periods).
constexpr qsizetype kFirstWorkers = 4;
constexpr qsizetype kGrowth = 4;
constexpr qsizetype kMostWorkers = 1024;
// The workers read for a page shown: its own, by key (a few milliseconds).
// Going on page after page without a pause (printing, saving), more and more
// of the next ones with each read; at a reader's pace, the next few are read
// in the background after a pause. A few parts read are kept for going back.
constexpr int kMostWorkersAhead = 64;
constexpr int kWorkersReadAhead = 12;
// The pause after a page was made, going on, before the next workers are read
// in the background: pages made in a row (a page and the next in view, or
// printing) do not start reads that the next page would have to wait for.
constexpr int kReadAheadAfterMs = 120;
constexpr size_t kHeldParts = 8;

} // namespace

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
    m_readAhead.setSingleShot(true);
    m_readAhead.setInterval(kReadAheadAfterMs);
    connect(&m_readAhead, &QTimer::timeout, this, [this] {
        try {
            readAheadOf(m_nextWorker);
        } catch (const DbError&) {
            // Only read ahead: the page that needs the rows reads them itself.
        }
    });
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
        periodWorkers(none, kFirstWorkers);
        Query part(DataModule6->ADO_DB);
        part.setFetchInBlocks(true);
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
    // The first few: a short read by the worker index, its plan the same for
    // any period (kept prepared, no cursor); all of them: planned for the period.
    if (most > 0)
        list.setFetchInBlocks(true);
    else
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
    // Rows by key: one plan for any period, kept prepared, read without a cursor.
    m_rows.setPlanEachRun(false);
    m_rows.setFetchInBlocks(true);
    layout::setPeriodAndKind(m_rows, request);
    m_source.setRows(m_rows, 0);
    m_request = request;
    m_workersAhead = 0;
    m_lastPageRow = -1;
    m_lastPageEnd = -1;
    const auto restore = qScopeGuard([&] {
        m_readAhead.stop();
        QuickRep1.setRowFeed({});
        m_source.setRows(m_rows, 0);
        m_held.clear();
        m_ahead = {};
        m_rows.close();
        m_rows.setText(wholeText);
        m_rows.setFetchInBlocks(false);
        m_rows.setPlanEachRun(true);
        m_shapeRows.reset();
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
        QuickRep1.setRowShape([this, request](bool wait) { return readShape(request, wait); });
    }
    QuickRep1.prepare();
    QuickRep1.preview(parent);
}

std::optional<report::PageLayout::RowShape> PeriodLayout::readShape(const layout::PeriodRequest& request, bool wait)
{
    if (!m_shapeRows) {
        const bool ofKind = request.kind != ProductKind::All;
        m_shapeRows = std::make_unique<Query>(DataModule6->ADO_DB);
        m_shapeRows->setPlanEachRun(true);
        m_shapeRows->setText(ofKind ? m_parts.shapeOfKind : m_parts.shape);
        m_shapeRows->setParam(QStringLiteral("data1"), QDateTime(request.from, QTime(0, 0)));
        m_shapeRows->setParam(QStringLiteral("data2"), QDateTime(request.to, QTime(0, 0)));
        if (ofKind)
            m_shapeRows->setParam(QStringLiteral("naimen"), request.kind == ProductKind::Finished ? 0 : 1);
        m_shapeRows->startOpen();
    }
    bool read = false;
    try {
        read = m_shapeRows->finishOpen(wait);
    } catch (...) {
        m_shapeRows.reset(); // a reading that failed is over
        throw;
    }
    if (!read)
        return std::nullopt;
    const std::unique_ptr<Query> groups = std::move(m_shapeRows);

    auto shape = std::make_unique<WorkerShape>(QStringLiteral("w_id"), m_parts.summed, m_rows.fieldNames());
    const int key = groups->fieldPosition(QStringLiteral("w_id"));
    const int rows = groups->fieldPosition(QStringLiteral("row_count"));
    std::vector<int> summed;
    for (const QString& field : m_parts.summed)
        summed.push_back(groups->fieldPosition(field));
    for (int row = 0; row < groups->recordCount(); ++row) {
        std::vector<QVariant> sums;
        sums.reserve(summed.size());
        for (const int position : summed)
            sums.push_back(groups->valueAt(row, position));
        shape->addWorker(groups->valueAt(row, key).toInt(), groups->valueAt(row, rows).toInt(), std::move(sums));
    }
    m_shape = std::move(shape);
    return report::PageLayout::RowShape{m_shape.get(), [this](int first, int last) { readRows(first, last); }};
}

bool PeriodLayout::holds(const WorkerRows& part, int first, int last) const
{
    return part.rows && m_shape->firstRowOf(part.firstWorker) <= first && last < m_shape->firstRowOf(part.lastWorker + 1);
}

PeriodLayout::WorkerRows PeriodLayout::readWorkers(int firstWorker, int lastWorker, bool inBackground) const
{
    WorkerRows part{std::make_unique<Query>(DataModule6->ADO_DB), firstWorker, lastWorker};
    // One statement for every part, planned once: by key, its plan does not
    // depend on the period as the whole report's does.
    part.rows->setFetchInBlocks(true);
    part.rows->setText(m_parts.rows);
    layout::setPeriodAndKind(*part.rows, m_request);
    QList<int> workers;
    for (int worker = firstWorker; worker <= lastWorker; ++worker)
        workers.append(m_shape->keyOf(worker));
    part.rows->setParam(QStringLiteral("workers"), arrayText(workers));
    if (inBackground)
        part.rows->startOpen();
    else
        part.rows->open();
    return part;
}

void PeriodLayout::readRows(int first, int last)
{
    // The page after the last one made (or the same again).
    const bool onward = m_lastPageRow >= 0 && m_lastPageRow <= first && first <= m_lastPageEnd + 1;
    m_lastPageRow = first;
    m_lastPageEnd = last;
    int nextWorker = -1; // the first worker after the rows now read
    if (last < m_rows.recordCount()) {
        // The first workers' rows, read before the preview opened.
        m_source.setRows(m_rows, 0);
        nextWorker = m_shape->workerOf(std::max(0, m_rows.recordCount() - 1)) + 1;
    } else {
        const auto held = std::ranges::find_if(m_held, [&](const WorkerRows& part) { return holds(part, first, last); });
        if (held != m_held.end()) {
            m_held.splice(m_held.begin(), m_held, held);
        } else if (holds(m_ahead, first, last)) {
            m_ahead.rows->finishOpen(true);
            m_held.push_front(std::move(m_ahead));
            m_ahead = {};
        } else {
            // Somewhere else: what is still read ahead would only delay this (dropped,
            // it is cancelled); what has come in is kept.
            keepOrDropAhead();
            // Going on page after page without a pause (printing, saving), more
            // and more of the next workers with each read.
            m_workersAhead = onward ? std::min(std::max(1, m_workersAhead * 4), kMostWorkersAhead) : 0;
            const int lastWorker = std::min(m_shape->workerCount() - 1, m_shape->workerOf(last) + m_workersAhead);
            m_held.push_front(readWorkers(m_shape->workerOf(first), lastWorker, false));
        }
        if (m_held.size() > kHeldParts)
            m_held.pop_back();
        const WorkerRows& part = m_held.front();
        m_source.setRows(*part.rows, m_shape->firstRowOf(part.firstWorker));
        nextWorker = part.lastWorker + 1;
    }
    // Paging on at a reader's pace: the next workers are read while the page is read.
    m_nextWorker = nextWorker;
    if (onward)
        m_readAhead.start();
    else
        m_readAhead.stop();
}

void PeriodLayout::keepOrDropAhead()
{
    if (!m_ahead.rows)
        return;
    try {
        if (m_ahead.rows->finishOpen(false))
            m_held.push_back(std::move(m_ahead));
    } catch (const DbError&) {
        // Only read ahead: a page that needs these rows reads them again.
    }
    m_ahead = {};
}

void PeriodLayout::readAheadOf(int nextWorker)
{
    if (nextWorker >= m_shape->workerCount())
        return;
    // A page is made from the row before its group's first (the footer of
    // the group before): the part begins with the last worker read.
    const int from = std::max(0, nextWorker - 1);
    const auto startsThere = [from](const WorkerRows& part) { return part.rows && part.firstWorker == from; };
    if (startsThere(m_ahead) || std::ranges::any_of(m_held, startsThere))
        return;
    const int last = std::min(m_shape->workerCount() - 1, nextWorker + kWorkersReadAhead - 1);
    // A part still read ahead elsewhere is no longer wanted: dropped, it is cancelled.
    m_ahead = readWorkers(from, last, true);
}
