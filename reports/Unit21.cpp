/*
 * Defines the product detail report: a layout grouped by nom, with totals of rejects, mass, pieces
 * and money for each group and for all rows, and the query that feeds it. The constructor hands
 * both to PeriodLayout, which does the reading and printing.
 */
#include "reports/Unit21.h"

#include "reports/LayoutKit.h"
#include "rules/PeriodSums.h"

TForm21* Form21 = nullptr;

namespace {

const QColor kGroupGrey(224, 224, 224);

report::ReportDefinition productDetailReport()
{
    using layout::Cell;
    layout::PeriodReport parts;
    parts.sourceName = QStringLiteral("i_Report");
    parts.documentTitle = QStringLiteral("Детальный отчет по продукции");
    parts.captions = {Cell::caption(QStringLiteral("QRLabel2"), QStringLiteral("Брак"), 124.4),
                      Cell::caption(QStringLiteral("QRLabel3"), QStringLiteral("Коробки"), 134.9),
                      Cell::caption(QStringLiteral("QRLabel4"), QStringLiteral("Кол-во"), 153.5),
                      Cell::caption(QStringLiteral("QRLabel5"), QStringLiteral("Сумма"), 173.8)};

    // Rows are grouped on nom: the header shows the group's nom, and band QRBand4 sums rejects,
    // mass, pieces and money for it.
    report::ReportGroup productGroup = layout::valueGroup(
        QStringLiteral("QRGroup3"), QStringLiteral("nom"), QStringLiteral("QRDBText1"),
        QStringLiteral("nom"), kGroupGrey, QStringLiteral("QRBand4"),
        {Cell::total(QStringLiteral("QRExpr3"), QStringLiteral("sum(brk)"), 124.4),
         Cell::total(QStringLiteral("QRExpr4"), QStringLiteral("sum(mass)"), 132.8, QStringLiteral("#0.00")),
         Cell::total(QStringLiteral("QRExpr5"), QStringLiteral("sum(kolvo)"), 152.1),
         Cell::total(QStringLiteral("QRExpr6"), QStringLiteral("sum(summa)"), 169.9, QStringLiteral("#0.00"))});
    productGroup.header.keepWithBand = QStringLiteral("QRBand4");
    parts.groups = {productGroup};

    parts.detail = {
        layout::field(QStringLiteral("QRDBText2"), QStringLiteral("marka"), 1.1, 52.1),
        layout::field(QStringLiteral("QRDBText3"), QStringLiteral("vid"), 52.9, 27.8),
        layout::field(QStringLiteral("QRDBText4"), QStringLiteral("color"), 81.2, 16.7, Qt::AlignHCenter),
        layout::expression(QStringLiteral("QRExpr1"), layout::productKindExpression(), 99.5, 27.0),
        layout::field(QStringLiteral("QRDBText5"), QStringLiteral("brk"), 125.4, 6.6, Qt::AlignHCenter),
        layout::field(QStringLiteral("QRDBText6"), QStringLiteral("mass"), 133.6, 18.8, Qt::AlignHCenter),
        layout::field(QStringLiteral("QRDBText7"), QStringLiteral("kolvo"), 152.1, 16.7, Qt::AlignHCenter),
        layout::field(QStringLiteral("QRDBText8"), QStringLiteral("summa"), 169.9, 19.1, Qt::AlignHCenter,
                      QStringLiteral("#0.000")),
    };

    // The grand totals sum the same four columns over all rows.
    parts.grandTotals = {
        Cell::caption(QStringLiteral("QRLabel6"), QStringLiteral("Итого:"), 99.7),
        Cell::total(QStringLiteral("QRExpr7"), QStringLiteral("sum(brk)"), 124.4),
        Cell::total(QStringLiteral("QRExpr8"), QStringLiteral("sum(mass)"), 132.8),
        Cell::total(QStringLiteral("QRExpr9"), QStringLiteral("sum(kolvo)"), 152.1),
        Cell::total(QStringLiteral("QRExpr10"), QStringLiteral("sum(summa)"), 169.9, QStringLiteral("#0.00")),
    };
    return parts.definition();
}

QString productDetailSql()
{
    using namespace period_sums;
    // The order begins with izdel.nom so each group's rows come together under one header. %1
    // fills both kolvo and mass, and mass is rounded to two places per row, so group and grand
    // totals add the rounded values.
    return QStringLiteral(
        "select izdel.marka, vid_oper.vid vid, oper.naimen, izdel.nom, %1::numeric as kolvo, "
        "%2 as brk, %3 as summa, color, round((izdel.massa*%1)::numeric,2) as mass "
        "from %4 where %5 and %6 "
        "group by izdel.nom, marka, vid_oper.vid, oper.naimen, color,massa "
        "order by izdel.nom,marka, vid_oper.vid, oper.naimen")
        .arg(pieces(), rejects(), money(), recordTables(), recordJoins(), inPeriod());
}

} // namespace

// The layout and query are handed to PeriodLayout under the name Form21; nothing else is set here.
TForm21::TForm21(QWidget* parent)
    : PeriodLayout(QStringLiteral("Form21"), productDetailReport(), productDetailSql(), parent)
{
}
