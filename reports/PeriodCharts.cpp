/*
 * Builds the three period charts: each month's good pieces stacked by group with the month's money
 * as a line, earnings as horizontal bars per worker, and the share of rejects per type as lines.
 * Series, axes and text items are created with the chart as their owner, so the returned chart
 * holds all of them. Each chart gets a TipSource child, named "tipSource", holding a function that
 * turns a point in chart coordinates into a tooltip. tipAt finds that child by name, so a caller
 * can ask for a tip without knowing which chart it holds. Shared helpers format amounts with
 * grouped thousands, cycle through twelve colours and build the month and value axes.
 */
#include "reports/PeriodCharts.h"

#include "rules/Format.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QGraphicsSimpleTextItem>
#include <QHorizontalBarSeries>
#include <QLineF>
#include <QLineSeries>
#include <QPen>
#include <QStackedBarSeries>
#include <QValueAxis>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace period_charts {

namespace {

// Pieces are whole numbers; money and percentages below both use two decimals.
QString piecesText(double pieces)
{
    return groupedAmountText(pieces, 0) + QStringLiteral(" шт.");
}

QString moneyText(double money)
{
    return groupedAmountText(money, 2) + QStringLiteral(" р.");
}

QString percentText(double percent)
{
    return groupedAmountText(percent, 2) + QStringLiteral(" %");
}

// Colours far enough apart that a dozen groups or types stay told apart.
QColor seriesColour(qsizetype index)
{
    static const std::array<QColor, 12> colours{
        QColor(31, 119, 180), QColor(255, 127, 14), QColor(44, 160, 44),  QColor(148, 103, 189),
        QColor(140, 86, 75),  QColor(227, 119, 194), QColor(127, 127, 127), QColor(188, 189, 34),
        QColor(23, 190, 207), QColor(174, 199, 232), QColor(255, 187, 120), QColor(152, 223, 138)};
    // Colours repeat after twelve; for example, index 13 gets the same colour as index 1.
    return colours[size_t(index) % colours.size()];
}

// How to tell the figure under a point of a chart, kept with the chart.
class TipSource : public QObject
{
public:
    using Text = std::function<QString(const QPointF&)>;
    // The chart is the parent, so the source is destroyed with the chart; the object name is what
    // tipAt looks for.
    TipSource(QChart* chart, Text text) : QObject(chart), m_text(std::move(text))
    {
        setObjectName(QStringLiteral("tipSource"));
    }
    QString at(const QPointF& point) const { return m_text(point); }

private:
    Text m_text;
};

// A point or a line's figure counts as under the pointer this near, in pixels.
constexpr double kNear = 8.0;

std::unique_ptr<QChart> newChart(const QString& title)
{
    auto chart = std::make_unique<QChart>();
    chart->setTitle(title);
    QFont titleFont = chart->titleFont();
    titleFont.setBold(true);
    // The title is bold and 1.3 times its default size.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    chart->setTitleFont(titleFont);
    // Axis numbers in the workstation's form, thousands grouped.
    chart->setLocalizeNumbers(true);
    chart->setLocale(groupedNumberLocale());
    chart->legend()->setAlignment(Qt::AlignBottom);
    return chart;
}

QBarCategoryAxis* monthAxis(QChart& chart, const std::vector<QDate>& months)
{
    auto* axis = new QBarCategoryAxis(&chart);
    QStringList names;
    for (const QDate& month : months)
        names << monthName(month);
    axis->append(names);
    axis->setTitleText(QStringLiteral("Месяц"));
    // A year's months side by side would cut their names short.
    if (months.size() > 6)
        axis->setLabelsAngle(-45);
    chart.addAxis(axis, Qt::AlignBottom);
    return axis;
}

// A value axis from 0 with room above the largest value; whole numbers
// unless the values are small.
QValueAxis* valueAxis(QChart& chart, const QString& title, double largest, Qt::Alignment side,
                      const QString& labelFormat = QStringLiteral("%.0f"), double headroom = 1.1)
{
    auto* axis = new QValueAxis(&chart);
    axis->setTitleText(title);
    axis->setLabelFormat(labelFormat);
    // For example, a largest value of 950 gives a top of 1045, which applyNiceNumbers then rounds
    // out. A largest value of 0 or below gives the range 0 to 1, so the axis never has zero span.
    axis->setRange(0.0, largest > 0.0 ? largest * headroom : 1.0);
    axis->applyNiceNumbers();
    chart.addAxis(axis, side);
    return axis;
}

} // namespace

QString tipAt(const QChart& chart, const QPointF& point)
{
    // The search goes through all descendants. A chart without a source gives an empty tip.
    const auto* source = dynamic_cast<const TipSource*>(chart.findChild<QObject*>(QStringLiteral("tipSource")));
    return source != nullptr ? source->at(point) : QString();
}

QString chartTitle(const QString& name, const QString& shown)
{
    // An empty shown gives the name alone; otherwise a space separates the name from shown.
    return shown.isEmpty() ? name : name + u' ' + shown;
}

QString restNote(const EarningsByWorker& figures)
{
    if (!figures.rest)
        return {};
    // Russian plural of "рабочий" after a number.
    const int count = figures.rest->workers;
    // For example, 21 gives "рабочий", while 11 and 5 give "рабочих".
    const QString workers = count % 10 == 1 && count % 100 != 11 ? QStringLiteral("рабочий") : QStringLiteral("рабочих");
    return QStringLiteral("%1: %2 %3, %4")
        .arg(figures.rest->name, groupedAmountText(double(count), 0), workers, groupedAmountText(figures.rest->money, 2));
}

QString groupName(const QString& group)
{
    // A blank or all-space group becomes "без группы"; any other name is kept untrimmed.
    return group.trimmed().isEmpty() ? QStringLiteral("без группы") : group;
}

std::unique_ptr<QChart> outputChart(const OutputByMonth& figures, const QString& shown)
{
    std::unique_ptr<QChart> chart = newChart(chartTitle(QString::fromUtf16(kOutputName), shown));
    auto* bars = new QStackedBarSeries(chart.get());
    // Each month's total across its groups, which is the height of the stack, sets the top of the
    // left axis.
    std::vector<double> monthPieces(figures.months.size(), 0.0);
    for (qsizetype group = 0; group < figures.groups.size(); ++group) {
        const QString name = groupName(figures.groups[group]);
        auto* set = new QBarSet(name, bars);
        set->setColor(seriesColour(group));
        set->setBorderColor(seriesColour(group).darker(120));
        for (size_t month = 0; month < figures.months.size(); ++month) {
            // goodPieces is indexed by group, then by month, so it needs a row for each group and
            // a value for each month.
            const qint64 pieces = figures.goodPieces[group][month];
            set->append(double(pieces));
            monthPieces[month] += double(pieces);
        }
        bars->append(set);
    }
    chart->addSeries(bars);

    auto* money = new QLineSeries(chart.get());
    money->setName(QStringLiteral("Сумма, р."));
    money->setPointsVisible(true);
    money->setPen(QPen(QColor(192, 0, 0), 2.5));
    for (size_t month = 0; month < figures.months.size(); ++month)
        money->append(double(month), figures.money[month]);
    chart->addSeries(money);
    QChart* owner = chart.get();
    // figures is captured by value, so the tip keeps its own copy. owner stays valid because the
    // source is the chart's child.
    new TipSource(owner, [owner, bars, money, figures](const QPointF& at) -> QString {
        // The money's points first: they are drawn over the bars.
        for (size_t month = 0; month < figures.months.size(); ++month) {
            const QPointF point = owner->mapToPosition(QPointF(double(month), figures.money[month]), money);
            if (QLineF(point, at).length() <= kNear)
                return QStringLiteral("Сумма за %1: %2").arg(monthName(figures.months[month]), moneyText(figures.money[month]));
        }
        const QPointF value = owner->mapToValue(at, bars);
        const long month = std::lround(value.x());
        // The month is the nearest category. For example, with a bar width of 0.5, an x of 2.3 is
        // 0.3 from month 2, more than 0.25, so there is no tip.
        if (month < 0 || month >= long(figures.months.size()) || std::fabs(value.x() - double(month)) > bars->barWidth() / 2.0)
            return {};
        double below = 0.0;
        // Groups stack from the bottom in the order they were added. For example, with 30 pieces
        // then 20, a y of 35 falls in the second group. Groups with no pieces draw nothing and are
        // skipped.
        for (qsizetype group = 0; group < figures.groups.size(); ++group) {
            const double pieces = double(figures.goodPieces[group][size_t(month)]);
            if (pieces > 0.0 && value.y() >= below && value.y() < below + pieces)
                return QStringLiteral("%1, %2: %3")
                    .arg(groupName(figures.groups[group]), monthName(figures.months[size_t(month)]), piecesText(pieces));
            below += pieces;
        }
        return {};
    });

    QBarCategoryAxis* months = monthAxis(*chart, figures.months);
    bars->attachAxis(months);
    money->attachAxis(months);
    // No months gives 0, and so an axis from 0 to 1.
    const double mostPieces = monthPieces.empty() ? 0.0 : *std::max_element(monthPieces.begin(), monthPieces.end());
    bars->attachAxis(valueAxis(*chart, QStringLiteral("Годные изделия, шт."), mostPieces, Qt::AlignLeft));
    const double mostMoney = figures.money.empty() ? 0.0 : *std::max_element(figures.money.begin(), figures.money.end());
    // Money gets its own axis on the right, scaled to the largest month.
    money->attachAxis(valueAxis(*chart, QStringLiteral("Сумма, р."), mostMoney, Qt::AlignRight));
    return chart;
}

QStringList workerNames(const EarningsByWorker& figures)
{
    QStringList names;
    for (const WorkerEarnings& worker : figures.shown) {
        // Each name is counted against all shown workers. For example, two workers named "Иванов"
        // become "Иванов (№ 12)" and so on, with 0 when a worker has no id.
        const bool namesake = std::count_if(figures.shown.begin(), figures.shown.end(), [&](const WorkerEarnings& other) {
                                  return other.name == worker.name;
                              }) > 1;
        names << (namesake ? QStringLiteral("%1 (№ %2)").arg(worker.name).arg(worker.workerId.value_or(0)) : worker.name);
    }
    // The rest comes last, after the shown workers.
    if (figures.rest)
        names << figures.rest->name;
    return names;
}

std::unique_ptr<QChart> earningsChart(const EarningsByWorker& figures, const QString& shown)
{
    std::unique_ptr<QChart> chart = newChart(chartTitle(QString::fromUtf16(kEarningsName), shown));
    chart->legend()->hide();
    std::vector<WorkerEarnings> bars = figures.shown;
    QStringList names = workerNames(figures);
    // The rest is not a bar, so its name is dropped. The names and bars are reversed together, so
    // names[i] stays with bars[i].
    if (figures.rest)
        names.removeLast();
    // The axis lists from the bottom up: the largest earnings on top.
    std::reverse(bars.begin(), bars.end());
    std::reverse(names.begin(), names.end());

    auto* series = new QHorizontalBarSeries(chart.get());
    auto* set = new QBarSet(QStringLiteral("Заработок, р."), series);
    for (const WorkerEarnings& bar : bars)
        set->append(bar.money);
    series->append(set);
    chart->addSeries(series);

    auto* workers = new QBarCategoryAxis(chart.get());
    workers->append(names);
    chart->addAxis(workers, Qt::AlignLeft);
    series->attachAxis(workers);
    double most = 0.0;
    for (const WorkerEarnings& bar : bars)
        most = std::max(most, bar.money);
    // Room on the right for the amounts written at the ends of the bars.
    series->attachAxis(valueAxis(*chart, QStringLiteral("Сумма, р."), most, Qt::AlignBottom, QStringLiteral("%.0f"), 1.3));

    // Each bar labelled with its amount, placed again whenever the plot moves.
    std::vector<QGraphicsSimpleTextItem*> labels;
    for (const WorkerEarnings& bar : bars) {
        // No position is set here; place sets it once the plot area is laid out.
        auto* label = new QGraphicsSimpleTextItem(groupedAmountText(bar.money, 2), chart.get());
        label->setZValue(10);
        labels.push_back(label);
    }
    QChart* owner = chart.get();
    new TipSource(owner, [owner, series, bars, names](const QPointF& at) -> QString {
        const QPointF value = owner->mapToValue(at, series);
        const long index = std::lround(value.y());
        // The pointer must be within half a bar's width of a bar and between 0 and that bar's
        // amount. For example, for a bar of 5000, a value x of 5200 gives no tip.
        if (index < 0 || index >= long(bars.size()) || std::fabs(value.y() - double(index)) > series->barWidth() / 2.0
            || value.x() < 0.0 || value.x() > bars[size_t(index)].money)
            return {};
        return QStringLiteral("%1: %2").arg(names[index], moneyText(bars[size_t(index)].money));
    });
    // labels[i] belongs to bars[i], which sits at category i. The label starts 4 px past the bar's
    // end and is centred on it vertically.
    const auto place = [owner, series, labels, bars] {
        for (size_t i = 0; i < labels.size(); ++i) {
            const QPointF end = owner->mapToPosition(QPointF(bars[i].money, double(i)), series);
            labels[i]->setPos(end.x() + 4.0, end.y() - labels[i]->boundingRect().height() / 2.0);
        }
    };
    // The chart is the connection's context, so the connection ends with the chart.
    QObject::connect(owner, &QChart::plotAreaChanged, owner, place);

    // The rest, apart from the bars, above the plot on the right.
    const QString note = restNote(figures);
    if (!note.isEmpty()) {
        auto* rest = new QGraphicsSimpleTextItem(note, owner);
        rest->setZValue(10);
        QObject::connect(owner, &QChart::plotAreaChanged, owner, [rest](const QRectF& plot) {
            const QRectF box = rest->boundingRect();
            // The note ends at the plot's right edge and sits 4 px above its top.
            rest->setPos(plot.right() - box.width(), plot.top() - box.height() - 4.0);
        });
    }
    return chart;
}

std::unique_ptr<QChart> rejectsChart(const RejectsByType& figures, const QString& shown)
{
    std::unique_ptr<QChart> chart = newChart(chartTitle(QString::fromUtf16(kRejectsName), shown));
    // The month axis comes first, so each line can be attached to it as soon as it is added.
    QBarCategoryAxis* months = monthAxis(*chart, figures.months);
    double most = 0.0;
    std::vector<QLineSeries*> lines;
    for (qsizetype type = 0; type < figures.types.size(); ++type) {
        auto* line = new QLineSeries(chart.get());
        line->setName(figures.types[type]);
        line->setPointsVisible(true);
        line->setPen(QPen(seriesColour(type), 2.0));
        const std::vector<std::optional<RejectCount>>& counts = figures.counts[type];
        for (size_t month = 0; month < counts.size(); ++month) {
            // A month with no count gets no point, and the line runs straight from the month
            // before it to the one after.
            if (!counts[month])
                continue;
            line->append(double(month), counts[month]->sharePercent());
            most = std::max(most, counts[month]->sharePercent());
        }
        chart->addSeries(line);
        line->attachAxis(months);
        lines.push_back(line);
    }
    // The share axis can only be made once every line is built, because its range needs the
    // largest share of all types and months; its labels show one decimal.
    QValueAxis* share = valueAxis(*chart, QStringLiteral("Доля брака, %"), most, Qt::AlignLeft, QStringLiteral("%.1f"), 1.15);
    for (QLineSeries* line : lines)
        line->attachAxis(share);
    QChart* owner = chart.get();
    // lines[type] matches figures.counts[type], one line per type in the same order.
    new TipSource(owner, [owner, lines, figures](const QPointF& at) -> QString {
        // The month's point of a type nearest to the pointer.
        double nearest = kNear;
        QString text;
        for (size_t type = 0; type < lines.size(); ++type) {
            const std::vector<std::optional<RejectCount>>& counts = figures.counts[type];
            for (size_t month = 0; month < counts.size(); ++month) {
                if (!counts[month])
                    continue;
                const RejectCount& count = *counts[month];
                const double distance =
                    QLineF(owner->mapToPosition(QPointF(double(month), count.sharePercent()), lines[type]), at).length();
                if (distance > nearest)
                    continue;
                nearest = distance;
                text = QStringLiteral("%1, %2: брак %3 из %4 (%5)")
                           .arg(figures.types[qsizetype(type)], monthName(figures.months[month]),
                                groupedAmountText(double(count.rejects), 0), piecesText(double(count.pieces)),
                                percentText(count.sharePercent()));
            }
        }
        return text;
    });
    return chart;
}

} // namespace period_charts
