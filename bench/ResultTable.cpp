/*
 * Collects benchmark figures by step name and size index and renders them as a Markdown table. add
 * keeps rows in first-seen order with one Figure per size index, and noteLoad keeps the lowest and
 * highest load per size. markdown reads both: a header of sizes, one line per step with floors,
 * floor kind, ratios and growth, then a load line.
 */
#include "ResultTable.h"

#include <algorithm>
#include <iterator>

namespace {

QString number(double value)
{
    // NaN marks a missing figure and shows as a dash. Otherwise fewer decimals are shown as the
    // magnitude grows: 1234.4 gives "1234", 12.34 gives "12.3", 1.234 gives "1.23".
    if (std::isnan(value))
        return QStringLiteral("—");
    if (std::abs(value) >= 100)
        return QString::number(value, 'f', 0);
    if (std::abs(value) >= 10)
        return QString::number(value, 'f', 1);
    return QString::number(value, 'f', 2);
}

} // namespace

void ResultTable::add(const QString& step, int size, double value, double floor, const QString& unit,
                      const QString& detail, const QString& floorKind)
{
    // A row's unit is fixed by its first add. A repeated step and size overwrites that figure.
    auto row = std::find_if(m_rows.begin(), m_rows.end(), [&](const Row& r) { return r.step == step; });
    if (row == m_rows.end()) {
        m_rows.push_back(Row{step, unit, floorKind, {}});
        row = std::prev(m_rows.end());
    }
    // An empty floorKind keeps whatever an earlier call set.
    if (!floorKind.isEmpty())
        row->floorKind = floorKind;
    row->figures[size] = Figure{value, floor, detail};
}

void ResultTable::noteLoad(int size, double load)
{
    // The first load seeds both ends; later loads only widen the range.
    const auto it = m_loads.try_emplace(size, load, load).first;
    it->second.first = std::min(it->second.first, load);
    it->second.second = std::max(it->second.second, load);
}

QString ResultTable::markdown() const
{
    QStringList header{QStringLiteral("step")};
    for (const QString& size : m_sizes)
        header << size;
    header << QStringLiteral("floor") << QStringLiteral("floor is") << QStringLiteral("ratio to floor");
    for (int i = 1; i < m_sizes.size(); ++i)
        header << QStringLiteral("growth %1/%2").arg(m_sizes[i], m_sizes[0]);

    QStringList lines;
    lines << u'|' + header.join(u'|') + u'|';
    lines << u'|' + QStringList(header.size(), QStringLiteral("---")).join(u'|') + u'|';
    for (const Row& row : m_rows) {
        QStringList cells{row.step + QStringLiteral(", ") + row.unit};
        QStringList floors;
        QStringList ratios;
        for (int i = 0; i < m_sizes.size(); ++i) {
            const auto it = row.figures.find(i);
            // A size never added shows dashes through the NaN fields of a default Figure.
            const Figure figure = it == row.figures.end() ? Figure{} : it->second;
            cells << (figure.detail.isEmpty() ? number(figure.value)
                                              : number(figure.value) + QStringLiteral(" (") + figure.detail + u')');
            floors << number(figure.floor);
            // The ratio needs a positive floor.
            ratios << (std::isnan(figure.floor) || figure.floor <= 0 ? QStringLiteral("—")
                                                                       : number(figure.value / figure.floor));
        }
        cells << floors.join(QStringLiteral(" / ")) << (row.floorKind.isEmpty() ? QStringLiteral("—") : row.floorKind)
              << ratios.join(QStringLiteral(" / "));
        const auto first = row.figures.find(0);
        for (int i = 1; i < m_sizes.size(); ++i) {
            const auto it = row.figures.find(i);
            // Growth divides each size's value by the first size's: 30 ms against 12 ms gives
            // "2.50×". It needs both figures and a positive base, and a NaN base fails the > 0
            // test.
            const bool known = first != row.figures.end() && it != row.figures.end() && first->second.value > 0;
            cells << (known ? number(it->second.value / first->second.value) + u'×' : QStringLiteral("—"));
        }
        lines << u'|' + cells.join(u'|') + u'|';
    }
    QStringList loads;
    for (const auto& [size, range] : m_loads)
        loads << QStringLiteral("%1 %2–%3").arg(m_sizes.value(size)).arg(range.first, 0, 'f', 2).arg(range.second, 0, 'f', 2);
    if (!loads.isEmpty())
        lines << QString() << QStringLiteral("Load average (1 min) during the run: ") + loads.join(QStringLiteral(", "));
    return lines.join(u'\n');
}
