#pragma once

#include "rules/ChartFigures.h"

#include <QString>

#include <memory>

class QChart;

// The three charts of a period, made from their figures: Russian titles and
// axes, figures in the program's grouped form, and a tooltip with the exact
// figure under the pointer.
namespace period_charts {

// Good pieces by month stacked by product group, the money as a line on a
// second axis.
std::unique_ptr<QChart> outputChart(const OutputByMonth& figures);
// The largest earnings as labelled horizontal bars, the largest on top, the
// rest as one bar "прочие".
std::unique_ptr<QChart> earningsChart(const EarningsByWorker& figures);
// The reject share of each operation type by month, one line a type.
std::unique_ptr<QChart> rejectsChart(const RejectsByType& figures);

// What the bars and the axis call a worker: his name, with his number when a
// namesake is shown as well.
QStringList workerNames(const EarningsByWorker& figures);
// A product group with an empty name.
QString groupName(const QString& group);

} // namespace period_charts
