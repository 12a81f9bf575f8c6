#pragma once

#include "rules/ChartFigures.h"

#include <QString>

#include <memory>

class QChart;
class QPointF;

// The three charts of a period, made from their figures: Russian titles and
// axes, figures in the program's grouped form, and a tooltip with the exact
// figure under the pointer.
namespace period_charts {

// The charts' names; a chart's title is its name followed by what it shows
// (the period and the kind of product), so that a saved or printed chart
// says it.
inline constexpr char16_t kOutputName[] = u"Выпуск по месяцам";
inline constexpr char16_t kEarningsName[] = u"Заработок по рабочим";
inline constexpr char16_t kRejectsName[] = u"Доля брака по видам операций";
QString chartTitle(const QString& name, const QString& shown);

// Good pieces by month stacked by product group, the money as a line on a
// second axis.
std::unique_ptr<QChart> outputChart(const OutputByMonth& figures, const QString& shown = {});
// The largest earnings as labelled horizontal bars, the largest on top. The
// rest are not a bar, which would dwarf the named ones, but a note beneath
// (restNote).
std::unique_ptr<QChart> earningsChart(const EarningsByWorker& figures, const QString& shown = {});
// The reject share of each operation type by month, one line a type.
std::unique_ptr<QChart> rejectsChart(const RejectsByType& figures, const QString& shown = {});

// The exact figure under a point of one of these charts (in the chart's own
// coordinates), for the tooltip; empty over no bar or point. Worked out from
// the point itself, not from the chart's hover signals, which did not arrive
// on an X display without a window manager.
QString tipAt(const QChart& chart, const QPointF& point);

// "прочие: 30 рабочих, 2 736 498,46"; empty when every worker has a bar.
QString restNote(const EarningsByWorker& figures);

// What the bars and the axis call a worker: his name, with his number when a
// namesake is shown as well.
QStringList workerNames(const EarningsByWorker& figures);
// A product group with an empty name.
QString groupName(const QString& group);

} // namespace period_charts
