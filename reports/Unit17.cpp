/*
 * Defines the product report that PeriodLayout reads and previews. productSummaryReport lays out
 * one group per product name with its mass and piece subtotals, detail lines for kind, operation,
 * colour, mass and count, and grand totals at the end. productSummarySql gives the rows, and
 * TForm17 passes both to PeriodLayout.
 */
#include "reports/Unit17.h"

#include "reports/LayoutKit.h"
#include "rules/PeriodSums.h"

TForm17* Form17 = nullptr;

namespace {

const QColor kGroupGrey(224, 224, 224);

report::ReportDefinition productSummaryReport()
{
    using layout::Cell;
    layout::PeriodReport parts;
    parts.sourceName = QStringLiteral("t_Report");
    parts.documentTitle = QStringLiteral("Отчет по продукции");
    parts.captions = {Cell::caption(QStringLiteral("QRLabel2"), QStringLiteral("Коробки"), 136.3),
                      Cell::caption(QStringLiteral("QRLabel3"), QStringLiteral("Количество"), 165.1)};

    report::ReportGroup productGroup = layout::valueGroup(
        QStringLiteral("QRGroup3"), QStringLiteral("nom"), QStringLiteral("QRDBText1"),
        QStringLiteral("nom"), kGroupGrey, QStringLiteral("QRBand4"),
        {Cell::total(QStringLiteral("QRExpr3"), QStringLiteral("sum(mass)"), 133.6),
         Cell::total(QStringLiteral("QRExpr4"), QStringLiteral("sum(kolvo)"), 163.0)});
    productGroup.header.keepWithBand = QStringLiteral("QRBand4");
    parts.groups = {productGroup};

    parts.detail = {
        layout::expression(QStringLiteral("QRExpr1"), layout::productKindExpression(), 13.2, 40.0),
        layout::field(QStringLiteral("QRDBText2"), QStringLiteral("vid"), 54.8, 36.2, Qt::AlignHCenter),
        layout::expression(QStringLiteral("QRExpr2"), layout::colourExpression(), 92.6, 39.4),
        layout::field(QStringLiteral("QRDBText3"), QStringLiteral("mass"), 133.6, 19.3, Qt::AlignHCenter),
        layout::field(QStringLiteral("QRDBText4"), QStringLiteral("kolvo"), 163.0, 23.5, Qt::AlignHCenter),
    };

    parts.grandTotals = {
        Cell::caption(QStringLiteral("QRLabel4"), QStringLiteral("Итого:"), 106.4),
        Cell::total(QStringLiteral("QRExpr5"), QStringLiteral("sum(mass)"), 131.2, QStringLiteral("#0")),
        Cell::total(QStringLiteral("QRExpr6"), QStringLiteral("sum(kolvo)"), 160.9),
    };
    return parts.definition();
}

QString productSummarySql()
{
    using namespace period_sums;
    // mass is the product's unit mass times its good pieces, rounded to two places per line: a
    // unit mass of 0.25 with 40 pieces gives 10.00. Because izdel.massa is in the grouping,
    // products that share a name but differ in mass stay on separate lines. Ordering by nom alone
    // brings each product's lines together for its group.
    return QStringLiteral(
        "select %1::numeric as kolvo, vid_oper.vid, izdel.nom, oper.naimen, color, "
        "round((izdel.massa*%1)::numeric,2) as mass from %2 where %3 and %4 "
        "group by izdel.nom,color, oper.naimen, vid_oper.vid, izdel.massa order by izdel.nom")
        .arg(goodPieces(), recordTables(), recordJoins(), inPeriod());
}

} // namespace

TForm17::TForm17(QWidget* parent)
    : PeriodLayout(QStringLiteral("Form17"), productSummaryReport(), productSummarySql(), parent)
{
}
