/*
 * Builds the three chart statements out of the period-report pieces and folds their rows into
 * month-by-month tables. Each reader first derives the period's months with periodMonths, and
 * returns an empty result without querying when there are none. openFor then binds the period's
 * bounds as midnights, and the kind when it matters. Rows come ordered by name and month: a new
 * name starts a new row of the table, and monthIndex places each figure in its column. Earnings
 * instead keeps the ranked first kShown workers and one summary bar for everybody after them.
 */
#include "ChartFigures.h"

#include "PeriodSums.h"
#include "data/Query.h"

#include <QLocale>

#include <cmath>

using namespace period_sums;

namespace {

QString kindCondition(ProductKind kind)
{
    // An All kind adds no condition, so the statement then has no naimen value to set.
    return kind == ProductKind::All ? QString() : QStringLiteral(" and ") + ofKind();
}

// Reads a statement of the charts with the period and the kind as its values.
void openFor(Query& query, const QString& text, const ChartPeriod& period)
{
    query.setPlanEachRun(true);
    query.setText(text);
    query.setParam(QStringLiteral("data1"), QDateTime(period.from, QTime(0, 0)));
    query.setParam(QStringLiteral("data2"), QDateTime(period.to, QTime(0, 0)));
    // The naimen value is 0 for finished products and 1 for any other kind other than All, and is
    // set only when kindCondition put it into the statement.
    if (period.kind != ProductKind::All)
        query.setParam(QStringLiteral("naimen"), period.kind == ProductKind::Finished ? 0 : 1);
    query.open();
}

// The position of a month among the period's months, or -1.
int monthIndex(const std::vector<QDate>& months, const QDate& day)
{
    if (months.empty() || !day.isValid())
        return -1;
    const QDate& first = months.front();
    // Months apart are counted across years: with a first month of November 2025, a day in
    // February 2026 gives 1*12 + (2-11) = 3.
    const int index = (day.year() - first.year()) * 12 + (day.month() - first.month());
    return index >= 0 && index < int(months.size()) ? index : -1;
}

} // namespace

std::vector<QDate> periodMonths(const QDate& from, const QDate& to)
{
    std::vector<QDate> months;
    if (!from.isValid() || !to.isValid() || to <= from)
        return months;
    // "по" itself is excluded, so the last month is that of the day before: from 2026-01-15 to
    // 2026-03-01 gives January and February only.
    const QDate last = to.addDays(-1);
    // Stepping from the first of a month keeps addMonths on day 1, so a short month never shifts
    // the later ones.
    for (QDate month(from.year(), from.month(), 1); month <= last; month = month.addMonths(1))
        months.push_back(month);
    return months;
}

QString monthName(const QDate& month)
{
    return QLocale(QLocale::Russian).standaloneMonthName(month.month(), QLocale::ShortFormat) + u' '
           + QString::number(month.year());
}

QString ChartFigures::outputStatement(ProductKind kind)
{
    return QStringLiteral("select izdel.nom, date_trunc('month', smena.data)::date as month, %1::numeric as kolvo, "
                          "%2 as summa from %3 where %4 and %5%6 group by izdel.nom, 2 order by izdel.nom, 2")
        .arg(goodPieces(), money(), recordTables(), recordJoins(), inPeriod(), kindCondition(kind));
}

QString ChartFigures::earningsStatement(ProductKind kind)
{
    // Namesakes stay apart: a worker is his number, the name only labels him.
    return QStringLiteral("with earned as (select smena.w_id, person.s_caption as fio, %1 as summa, "
                          "row_number() over (order by %1 desc nulls last, person.s_caption, smena.w_id) as place "
                          "from %2,%3 where %4 and %5 and %6%7 group by smena.w_id, person.s_caption) "
                          "select place, w_id, fio, summa, 1 as workers from earned where place<=%8 "
                          "union all select %8+1, null, null, sum(summa), count(*) from earned where place>%8 "
                          "having count(*)>0 order by 1")
        .arg(money(), workerTable(), recordTables(), workerJoin(), recordJoins(), inPeriod(), kindCondition(kind),
             QString::number(EarningsByWorker::kShown));
}

QString ChartFigures::rejectsStatement(ProductKind kind)
{
    return QStringLiteral("select vid_oper.vid, date_trunc('month', smena.data)::date as month, %1 as brk, "
                          "%2 as kolvo from %3 where %4 and %5%6 group by vid_oper.vid, 2 order by vid_oper.vid, 2")
        .arg(period_sums::rejects(), pieces(), recordTables(), recordJoins(), inPeriod(), kindCondition(kind));
}

OutputByMonth ChartFigures::output(const ChartPeriod& period) const
{
    OutputByMonth result;
    result.months = periodMonths(period.from, period.to);
    result.money.assign(result.months.size(), 0.0);
    if (result.months.empty())
        return result;
    Query rows(m_connection);
    openFor(rows, outputStatement(period.kind), period);
    for (rows.first(); !rows.eof(); rows.next()) {
        const QString group = rows.asString(QStringLiteral("nom"));
        // Rows are ordered by group name, so comparing with the last group added is enough to open
        // each group's row of zeros once.
        if (result.groups.isEmpty() || result.groups.back() != group) {
            result.groups << group;
            result.goodPieces.emplace_back(result.months.size(), 0);
        }
        const int month = monthIndex(result.months, rows.asDate(QStringLiteral("month")));
        // A month outside the period's list is skipped, though its group has already been added.
        if (month < 0)
            continue;
        result.goodPieces.back()[month] = std::llround(rows.asDouble(QStringLiteral("kolvo")));
        // Money is summed over every group for the month.
        result.money[month] += rows.asDouble(QStringLiteral("summa"));
    }
    return result;
}

EarningsByWorker ChartFigures::earnings(const ChartPeriod& period) const
{
    EarningsByWorker result;
    if (periodMonths(period.from, period.to).empty())
        return result;
    Query rows(m_connection);
    openFor(rows, earningsStatement(period.kind), period);
    for (rows.first(); !rows.eof(); rows.next()) {
        WorkerEarnings bar;
        bar.money = rows.asDouble(QStringLiteral("summa"));
        bar.workers = rows.asInt(QStringLiteral("workers"));
        // Only the union's summary row has a null w_id, so it becomes the rest bar.
        if (rows.isNull(QStringLiteral("w_id"))) {
            bar.name = QStringLiteral("прочие");
            result.rest = bar;
        } else {
            bar.workerId = rows.asInt(QStringLiteral("w_id"));
            bar.name = rows.asString(QStringLiteral("fio"));
            result.shown.push_back(bar);
        }
    }
    return result;
}

RejectsByType ChartFigures::rejects(const ChartPeriod& period) const
{
    RejectsByType result;
    result.months = periodMonths(period.from, period.to);
    if (result.months.empty())
        return result;
    Query rows(m_connection);
    openFor(rows, rejectsStatement(period.kind), period);
    for (rows.first(); !rows.eof(); rows.next()) {
        const QString type = rows.asString(QStringLiteral("vid"));
        if (result.types.isEmpty() || result.types.back() != type) {
            result.types << type;
            // Counts start as empty optionals, so a month without records for this type keeps no
            // count.
            result.counts.emplace_back(result.months.size());
        }
        const int month = monthIndex(result.months, rows.asDate(QStringLiteral("month")));
        if (month < 0)
            continue;
        result.counts.back()[month] =
            RejectCount{rows.asLongLong(QStringLiteral("brk")), rows.asLongLong(QStringLiteral("kolvo"))};
    }
    return result;
}
