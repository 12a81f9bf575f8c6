#pragma once

#include "rules/Session.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class Connection;

// The period and kind of product the charts are drawn for, as the summary
// reports window chose them: records on or after "с" and before "по".
struct ChartPeriod
{
    QDate from;
    QDate to;
    ProductKind kind = ProductKind::All;
};

// The months a period touches, each as its first day: from the month of "с"
// to the month of the day before "по"; none when "по" is not after "с".
std::vector<QDate> periodMonths(const QDate& from, const QDate& to);
// A month as a chart's axis names it: "янв. 2026", "март 2026".
QString monthName(const QDate& month);

// Good pieces by month and product group, and the money they earned.
struct OutputByMonth
{
    std::vector<QDate> months;
    QStringList groups;                            // groups with records in the period, by name
    std::vector<std::vector<qint64>> goodPieces;   // [group][month]
    std::vector<double> money;                     // [month], all groups together
};

// One bar of the earnings: a worker, or the workers after the first ones.
struct WorkerEarnings
{
    std::optional<int> workerId; // none for the rest
    QString name;
    double money = 0.0;
    int workers = 1;
};

struct EarningsByWorker
{
    static constexpr int kShown = 20;
    std::vector<WorkerEarnings> shown;  // the largest earnings first, at most kShown
    std::optional<WorkerEarnings> rest; // everybody after them, when anybody is
};

struct RejectCount
{
    qint64 rejects = 0;
    qint64 pieces = 0; // rejects included
    double sharePercent() const { return pieces == 0 ? 0.0 : 100.0 * double(rejects) / double(pieces); }
};

// Rejects by operation type and month; a month in which a type has no
// records has no count.
struct RejectsByType
{
    std::vector<QDate> months;
    QStringList types; // types with records in the period, by name
    std::vector<std::vector<std::optional<RejectCount>>> counts; // [type][month]
};

// Reads the figures behind the charts. Each is one statement that sums in
// the database, out of the same pieces as the period reports (PeriodSums).
class ChartFigures
{
public:
    explicit ChartFigures(Connection& connection) : m_connection(connection) {}

    OutputByMonth output(const ChartPeriod& period) const;
    EarningsByWorker earnings(const ChartPeriod& period) const;
    RejectsByType rejects(const ChartPeriod& period) const;

    // The statements, for the benchmark's floor.
    static QString outputStatement(ProductKind kind);
    static QString earningsStatement(ProductKind kind);
    static QString rejectsStatement(ProductKind kind);

private:
    Connection& m_connection;
};
