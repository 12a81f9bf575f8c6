#pragma once

#include <QString>
#include <QStringList>

#include <cmath>
#include <map>
#include <vector>

// The benchmark's figures: per step and plant size the project's time and the
// floor's, printed as one Markdown table with the ratio to the floor and the
// growth from the first size to each larger one.
class ResultTable
{
public:
    explicit ResultTable(QStringList sizes) : m_sizes(std::move(sizes)) {}

    // value and floor in the step's unit; a floor of NaN means the step has none.
    // detail (rows, pages) is shown beside the value; floorKind says what the floor is.
    void add(const QString& step, int size, double value, double floor = NAN, const QString& unit = QStringLiteral("ms"),
             const QString& detail = {}, const QString& floorKind = {});
    // The system's load average (one minute) seen while a size was measured.
    void noteLoad(int size, double load);

    QString markdown() const;

private:
    struct Figure
    {
        double value = NAN;
        double floor = NAN;
        QString detail;
    };
    struct Row
    {
        QString step;
        QString unit;
        QString floorKind;
        std::map<int, Figure> figures;
    };

    QStringList m_sizes;
    std::vector<Row> m_rows;
    std::map<int, std::pair<double, double>> m_loads; // size -> lowest, highest
};
