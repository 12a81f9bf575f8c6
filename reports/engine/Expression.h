#pragma once

#include "reports/engine/Decimal.h"
#include "reports/engine/Value.h"

#include <QString>
#include <QStringList>

#include <array>
#include <vector>

namespace report {

class ReportSource;

// What an expression is evaluated against: a row of the source (-1: none)
// and the number of the page being filled.
struct EvalContext
{
    const ReportSource* source = nullptr;
    int row = -1;
    int pageNumber = 1;
};

// A parsed report expression.
//
// Grammar: comparison := sum [("=" | ">") sum]; sum := primary {"+" primary};
// primary := integer | 'text' ('' for a quote) | field | source.field
//          | PAGENUMBER | IF(c, a, b) | STR(x) | SUM(x) | "(" comparison ")".
// Function names and field names are matched regardless of letter case.
//
// Each SUM keeps its own running total, fed by accumulate() once per detail
// row and cleared by resetSums().
class Expression
{
public:
    // sourceName is the only prefix field names may carry ("t_Report.fio").
    // Throws ReportError naming the expression and what is wrong with it.
    static Expression parse(const QString& text, const QString& sourceName = {});

    const QString& text() const { return m_text; }
    // The fields it reads, as written (without prefix).
    QStringList fieldNames() const;

    Value evaluate(const EvalContext& context) const;

    bool hasSums() const { return !m_sums.empty(); }
    void accumulate(const EvalContext& context);
    void resetSums();
    // The running totals, to go back to a point of a layout and on from there.
    const std::vector<Decimal>& sums() const { return m_sums; }
    void restoreSums(const std::vector<Decimal>& sums) { m_sums.assign(sums.begin(), sums.end()); }

private:
    friend class ExpressionParser;

    enum class Op { Constant, Field, PageNumber, Add, Equal, Greater, If, Str, Sum };
    struct Node
    {
        Op op = Op::Constant;
        Value constant;
        QString field;
        std::array<int, 3> args{-1, -1, -1};
        int sumSlot = -1;
    };

    Expression() = default;
    Value evaluateNode(int index, const EvalContext& context) const;

    QString m_text;
    std::vector<Node> m_nodes;
    int m_root = -1;
    std::vector<int> m_sumArguments; // per SUM: the node it adds up
    std::vector<Decimal> m_sums;
};

} // namespace report
