#include "reports/Unit20.h"

#include "reports/LayoutKit.h"
#include "rules/PeriodSums.h"

TForm20* Form20 = nullptr;

namespace {

const QColor kGroupGrey(224, 224, 224);

report::ReportDefinition workerDetailReport()
{
    using layout::Cell;
    layout::PeriodReport parts;
    parts.sourceName = QStringLiteral("w_Report");
    parts.documentTitle = QStringLiteral("Детальный отчет по рабочим");
    parts.captions = {Cell::caption(QStringLiteral("QRLabel2"), QStringLiteral("Брак"), 124.1),
                      Cell::caption(QStringLiteral("QRLabel3"), QStringLiteral("Количество"), 133.3),
                      Cell::caption(QStringLiteral("QRLabel4"), QStringLiteral("Сумма"), 157.4)};

    report::ReportGroup worker = layout::valueGroup(
        QStringLiteral("QRGroup3"), QStringLiteral("w_id"), QStringLiteral("QRDBText1"),
        QStringLiteral("fio"), kGroupGrey, QStringLiteral("QRBand4"),
        {Cell::total(QStringLiteral("QRExpr3"), QStringLiteral("sum(brk)"), 128.3),
         Cell::total(QStringLiteral("QRExpr4"), QStringLiteral("sum(kolvo)"), 145.5),
         Cell::total(QStringLiteral("QRExpr5"), QStringLiteral("sum(summa)"), 169.9, QStringLiteral("#0.00"))});
    worker.header.keepWithBand = QStringLiteral("QRBand4");
    parts.groups = {worker};

    parts.detail = {
        layout::field(QStringLiteral("QRDBText2"), QStringLiteral("marka"), 0.3, 41.0),
        layout::field(QStringLiteral("QRDBText3"), QStringLiteral("vid"), 42.9, 29.1, Qt::AlignHCenter),
        layout::field(QStringLiteral("QRDBText4"), QStringLiteral("color"), 73.6, 16.1, Qt::AlignHCenter),
        layout::expression(QStringLiteral("QRExpr1"), layout::productKindExpression(), 91.3, 29.9),
        layout::field(QStringLiteral("QRDBText5"), QStringLiteral("brk"), 128.1, 9.0, Qt::AlignHCenter),
        layout::field(QStringLiteral("QRDBText6"), QStringLiteral("kolvo"), 146.3, 17.5, Qt::AlignHCenter),
        layout::field(QStringLiteral("QRDBText7"), QStringLiteral("summa"), 169.9, 19.6, Qt::AlignHCenter,
                      QStringLiteral("#0.00")),
    };

    parts.grandTotals = {
        Cell::caption(QStringLiteral("QRLabel5"), QStringLiteral("Итого:"), 106.1),
        Cell::total(QStringLiteral("QRExpr6"), QStringLiteral("sum(brk)"), 132.0),
        Cell::total(QStringLiteral("QRExpr7"), QStringLiteral("sum(kolvo)"), 145.0),
        Cell::total(QStringLiteral("QRExpr8"), QStringLiteral("sum(summa)"), 165.9, QStringLiteral("#0.00")),
    };
    return parts.definition();
}

// The rows of the period; of some workers only, when "workers" is given
// (an array of their numbers, see PeriodLayout::readInWorkerParts).
QString workerDetailSql(bool someWorkers = false)
{
    using namespace period_sums;
    return QStringLiteral(
        "select smena.w_id, s_caption fio, izdel.marka, vid_oper.vid, oper.naimen, %1::numeric as kolvo, "
        "%2 as brk, %3 as summa, color, sum(prize*(kol_vo-brak)*cena/100) as s_prize "
        "from %4,%5 where %6 and %7 and %8%9 "
        "group by smena.w_id, fio, marka, vid_oper.vid, oper.naimen, color "
        "order by fio, smena.w_id, marka, vid_oper.vid, oper.naimen, color")
        .arg(pieces(), rejects(), money(), workerTable(), recordTables(), workerJoin(), recordJoins(),
             inPeriod(), someWorkers ? QStringLiteral(" and smena.w_id = any(cast(:workers as integer[]))") : QString());
}

// For each worker with rows, in the report's order: how many rows it prints
// and their sums (see PeriodLayout::WorkerParts). Its rows are its distinct
// groups of product, operation type, kind and colour; those are counted by
// numbers that stand for the texts the report groups by (equal texts, equal
// numbers), which the server hashes faster than the texts and without the
// money summed for each. The sums are the worker's records' own.
QString workerShapeSql(bool ofKind)
{
    using namespace period_sums;
    const QString kind = ofKind ? QStringLiteral(" and oper.naimen=:naimen") : QString();
    return QStringLiteral(
        "with product as (select id, dense_rank() over (order by marka) as r from accounts_dep.izdel), "
        "operation as (select oper.id, dense_rank() over (order by vid_oper.vid, oper.naimen) as r "
        "from accounts_dep.oper, accounts_dep.vid_oper where vid_oper.id=oper.vid%1), "
        "counts as (select w_id, fio, count(*) as row_count from (select distinct smena.w_id, person.s_caption fio, "
        "product.r as product, operation.r as operation, smena.color from %2, accounts_dep.smena, product, operation "
        "where %3 and product.id=smena.i_id and operation.id=smena.o_id and %4) detail group by w_id, fio), "
        "sums as (select smena.w_id, s_caption fio, %5::numeric as kolvo, %6 as brk, %7 as summa "
        "from %2,%8 where %3 and %9 and %4%1 group by smena.w_id, fio) "
        "select counts.w_id, row_count, brk, kolvo, summa from counts join sums on sums.w_id=counts.w_id "
        "and sums.fio is not distinct from counts.fio order by counts.fio, counts.w_id")
        .arg(kind, workerTable(), workerJoin(), inPeriod(), pieces(), rejects(), money(), recordTables(), recordJoins());
}

// The workers with records in the period, in the order the report prints
// them: the names sorted first, so that the first few are found without
// looking at the records of all.
QString workersOfPeriodSql()
{
    using namespace period_sums;
    return QStringLiteral(
        "select w_id from (select person.s_code::integer as w_id, person.s_caption as fio from %1 "
        "order by person.s_caption, person.s_code::integer offset 0) person "
        "where exists (select 1 from accounts_dep.smena where smena.w_id=person.w_id and %2) "
        "order by fio, w_id")
        .arg(workerTable(), inPeriod());
}

} // namespace

TForm20::TForm20(QWidget* parent)
    : PeriodLayout(QStringLiteral("Form20"), workerDetailReport(), workerDetailSql(), parent)
{
    readInWorkerParts({workersOfPeriodSql(), workerDetailSql(true), workerShapeSql(false), workerShapeSql(true),
                       {QStringLiteral("brk"), QStringLiteral("kolvo"), QStringLiteral("summa")}});
}
