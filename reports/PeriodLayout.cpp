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
    if (m_partSql.isEmpty())
        layout::previewPeriod(m_rows, QuickRep1, QRLabel1, request, parent);
    else
        showInWorkerParts(request, parent);
}

void PeriodLayout::readInWorkerParts(const QString& workersSql, const QString& partSql)
{
    m_workersSql = workersSql;
    m_partSql = partSql;
}

namespace {

// Enough workers for the first page of most periods, then parts that grow
// fast: each part reads the period's records of its workers, which lie
// spread over the same pages of the table, so fewer parts read less.
constexpr qsizetype kFirstWorkers = 16;
constexpr qsizetype kGrowth = 4;
constexpr qsizetype kMostWorkers = 1024;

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
    list.setText(most > 0 ? m_workersSql + QStringLiteral(" limit %1").arg(most) : m_workersSql);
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
    m_rows.setText(m_partSql);
    layout::setPeriodAndKind(m_rows, request);
    const auto restore = qScopeGuard([&] {
        QuickRep1.setRowFeed({});
        m_rows.close();
        m_rows.setText(wholeText);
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
    if (more)
        QuickRep1.setRowFeed(readPart);
    QuickRep1.prepare();
    QuickRep1.preview(parent);
}
