/*
 * Defines the worker report that PeriodLayout reads and previews. workerSummaryReport describes
 * the bands through layout::PeriodReport: a group per worker, keyed on w_id, holding a group per
 * product with subtotals, and a grand total at the end. workerSummarySql gives the statement whose
 * rows feed those bands, and TForm16 only passes both to PeriodLayout.
 */
#include "reports/Unit16.h"

#include "reports/LayoutKit.h"
#include "rules/PeriodSums.h"

TForm16* Form16 = nullptr;

namespace {

const QColor kGroupGrey(224, 224, 224);

report::ReportDefinition workerSummaryReport()
{
    using layout::Cell;
    layout::PeriodReport parts;
    parts.sourceName = QStringLiteral("t_Report");
    parts.documentTitle = QStringLiteral("Отчет по рабочим");
    parts.headerHeightMm = 4.2;

    // The group breaks on w_id but shows fio, so two namesakes still get separate blocks and
    // totals.
    report::ReportGroup worker = layout::valueGroup(
        QStringLiteral("QRGroup2"), QStringLiteral("t_Report.w_id"), QStringLiteral("QRDBText1"),
        QStringLiteral("fio"), kGroupGrey, QStringLiteral("QRBand3"),
        {Cell::total(QStringLiteral("QRExpr5"), QStringLiteral("sum(summa)"), 163.0, QStringLiteral("#0.00"))});
    // A solid line under each worker's total closes that worker's block.
    worker.footer->edges.bottom = report::LineStyle::Solid;

    report::ReportGroup productGroup = layout::valueGroup(
        QStringLiteral("QRGroup3"), QStringLiteral("t_Report.nom"), QStringLiteral("QRDBText2"),
        QStringLiteral("nom"), Qt::white, QStringLiteral("QRBand4"),
        {Cell::total(QStringLiteral("QRExpr3"), QStringLiteral("sum(kolvo)"), 137.8),
         Cell::total(QStringLiteral("QRExpr4"), QStringLiteral("sum(summa)"), 163.0, QStringLiteral("#0.000"))});
    productGroup.header.keepWithBand = QStringLiteral("QRBand4");
    parts.groups = {worker, productGroup};

    parts.detail = {
        layout::expression(QStringLiteral("QRExpr1"), layout::productKindExpression(), 13.2, 42.1),
        layout::field(QStringLiteral("QRDBText3"), QStringLiteral("vid"), 56.9, 43.1, Qt::AlignHCenter),
        layout::expression(QStringLiteral("QRExpr2"), layout::colourExpression(), 101.6, 34.7),
        layout::field(QStringLiteral("QRDBText4"), QStringLiteral("kolvo"), 137.8, 19.3, Qt::AlignHCenter),
        layout::field(QStringLiteral("QRDBText5"), QStringLiteral("summa"), 163.0, 23.5, Qt::AlignHCenter,
                      QStringLiteral("#0.000")),
    };

    parts.grandTotals = {
        Cell::caption(QStringLiteral("QRLabel2"), QStringLiteral("Итого:"), 137.8),
        Cell::total(QStringLiteral("QRExpr6"), QStringLiteral("sum(summa)"), 160.9, QStringLiteral("#0.00")),
    };
    return parts.definition();
}

QString workerSummarySql()
{
    using namespace period_sums;
    // Grouping by worker, product, operation, kind and colour gives one line per such combination,
    // so each detail line is already a sum. Ordering by fio, then w_id, then nom keeps each
    // worker's rows together, and within them each product's, as the two nested groups require.
    return QStringLiteral(
        "select smena.w_id, person.s_caption fio, %1::numeric as kolvo, %2 as summa, vid_oper.vid, izdel.nom, "
        "oper.naimen, color from %3,%4 where %5 and %6 and %7 "
        "group by smena.w_id, fio, izdel.nom, oper.naimen, vid_oper.vid, color order by fio, smena.w_id, izdel.nom")
        .arg(goodPieces(), money(), workerTable(), recordTables(), workerJoin(), recordJoins(),
        inPeriod());
}

} // namespace

TForm16::TForm16(QWidget* parent)
    : PeriodLayout(QStringLiteral("Form16"), workerSummaryReport(), workerSummarySql(), parent)
{
}
