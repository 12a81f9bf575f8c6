/*
 * Builds the operation list over DataModule6->Oper and keeps a separate query, XLS_Rep, for the
 * spreadsheet export; the add, delete, export and history buttons run through guarded handlers. In
 * pick mode, pickOperation shows the list, finds the picked row again in Oper and assembles an
 * OperationPick with its prices and text. Adding and changing go through Form10, and the list is
 * reread from its first row only when Form10 returns true. Deletion goes through
 * Operations::remove.
 */
#include "Unit4.h"

#include "Unit10.h"
#include "app/WindowRegistry.h"
#include "data/ProductKindNames.h"
#include "data/Unit6.h"
#include "rules/ReferenceData.h"
#include "rules/Format.h"
#include "ui/Controls.h"
#include "ui/DBGrid.h"
#include "ui/ExportProgress.h"
#include "ui/HandlerGuard.h"
#include "rules/InputText.h"
#include "ui/MessageBox.h"
#include "ui/ShowModal.h"
#include "ui/WaitCursor.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

TForm4* Form4 = nullptr;

TForm4::TForm4(QWidget* parent)
    : ReferenceList(DataModule6->Oper,
                    {.filterField = QStringLiteral("marka"),
                     .pickField = QStringLiteral("marka"),
                     .filterOnlyWhileShown = true,
                     .closeQueryAfterPick = false,
                     .blankFilterShowsAll = true},
                    parent),
      XLS_Rep(DataModule6->ADO_DB)
{
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("Операции"));
    setFixedSize(865, 476);

    // The export statement joins operations to products and operation types, takes the kind name
    // from productKindNameSql over naimen, and orders by mark, type and operation name; its lines
    // are joined with newlines.
    XLS_Rep.setText(QStringList{
        QStringLiteral("select izdel.MARKA, vid_oper.VID, oper.NAIMEN,(SELECT %1) as nmn, oper.CENA_new as cena, oper.id, oper.i_id,").arg(productKindNameSql(QStringLiteral("naimen"))),
        QStringLiteral(" oper.VID as oper_vid from accounts_dep.OPER,accounts_dep.IZDEL,accounts_dep.VID_OPER where OPER.i_id=IZDEL.id "),
        QStringLiteral("and oper.vid=vid_oper.id order by izdel.marka, vid_oper.vid, oper.naimen"),
    }.join(u'\n'));

    // The mark column is as wide as 50 characters of the grid's font.
    const int markWidth = QFontMetrics(DBGrid1->font()).horizontalAdvance(u'0') * 50 + 4;
    DBGrid1->setColumns({
        {QStringLiteral("MARKA"), QStringLiteral("Марка"), markWidth},
        {QStringLiteral("VID"), QStringLiteral("Операция"), 243},
        {QStringLiteral("cena"), QStringLiteral("Цена (мин.)"), 74},
        {QStringLiteral("nmn"), QStringLiteral("Вид"), 139},
        {QStringLiteral("norma"), QStringLiteral("Нормы (шт.)"), 76},
        {QStringLiteral("id"), QStringLiteral("id"), 64, Qt::AlignLeft, false},
        {QStringLiteral("i_id"), QStringLiteral("i_id"), 64, Qt::AlignLeft, false},
        {QStringLiteral("oper_vid"), QStringLiteral("oper_vid"), 64, Qt::AlignLeft, false},
    });

    // Both buttons are created at 0,0 because the layout built below decides where they end up.
    Button5 = placeControl<QPushButton>(this, "Button5", 0, 0, 75, 25, QStringLiteral("Excel"));
    Button6 = placeControl<QPushButton>(this, "Button6", 0, 0, 75, 25, QStringLiteral("История"));
    offerRowHistory(HistorySubject::Operation, Button6);
    Edit1->setFixedWidth(321);
    // The grid on top; below it the buttons, the filter field and, at the right edge, "Выход".
    auto* strip = new QHBoxLayout;
    strip->setContentsMargins(6, 0, 6, 5);
    for (QWidget* control : {static_cast<QWidget*>(Button1), static_cast<QWidget*>(Button2),
                             static_cast<QWidget*>(Button3), static_cast<QWidget*>(Button5),
                             static_cast<QWidget*>(Button6), static_cast<QWidget*>(Edit1)})
        strip->addWidget(control);
    strip->addStretch();
    strip->addWidget(Button4);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(DBGrid1);
    layout->addLayout(strip);

    connect(Button1, &QPushButton::clicked, this, guarded(this, &TForm4::Button1Click));
    connect(Button3, &QPushButton::clicked, this, guarded(this, &TForm4::Button3Click));
    connect(Button5, &QPushButton::clicked, this, guarded(this, &TForm4::Button5Click));
    connect(Button6, &QPushButton::clicked, this, guarded(this, &TForm4::Button6Click));
}

std::optional<OperationPick> TForm4::pickOperation(const PriceContext& context, int startOperationId)
{
    // oper refers to the list's own query, so the locate and the reads below act on the rows the
    // list shows.
    Query& oper = query();
    // Read afresh: an earlier pick leaves the query open.
    oper.close();
    // The lambda runs on the rows when the list opens: a nonzero startOperationId is located,
    // while 0 leaves the starting row as it is.
    const std::optional<PickResult> picked = showAsPick([startOperationId](Query& rows) {
        if (startOperationId != 0)
            rows.locate(QStringLiteral("id"), startOperationId);
    });
    if (!picked)
        return std::nullopt;
    // The filter is off again: find the picked row among all.
    if (!oper.locate(QStringLiteral("id"), picked->id))
        return std::nullopt;
    OperationPick result;
    result.operationId = picked->id;
    result.productId = oper.asInt(QStringLiteral("i_id"));
    result.basePrice = oper.asDouble(QStringLiteral("cena"));
    // The base price comes from the located row's "cena", and piecePrice turns it into the price
    // for the given context.
    result.price = piecePrice(result.basePrice, context);
    // operationText reads the type and kind from Oper's current row, so it must run while Oper
    // still stands on the picked row.
    result.text = operationText(result.productId);
    return result;
}

QString TForm4::operationText(int productId) const
{
    const Query& oper = query();
    // The mark as the product list has it, read by a statement of the list's own.
    Query product(DataModule6->ADO_DB);
    product.setText(QStringLiteral("select marka from accounts_dep.izdel where id=:id"));
    product.setParam(QStringLiteral("id"), productId);
    product.open();
    const QString mark = trimmedInput(product.asString(QStringLiteral("marka")));
    // For example, mark "M1 ", type " T" and a kind named K give "M1; T; K" after trimming.
    return mark + QStringLiteral("; ") + trimmedInput(oper.asString(QStringLiteral("VID"))) + QStringLiteral("; ")
         + productKindName(oper.asInt(QStringLiteral("NAIMEN")));
}

void TForm4::Button1Click()
{
    // The list is reread only when Form10 reports that an operation was added.
    if (Form10->addOperation(session()))
        reread(RowAfterReread::First);
}

void TForm4::changeCurrentRow()
{
    const Query& oper = query();
    // shown collects the current row's ids, kind, mark and type name for Form10 to edit.
    const ShownOperation shown{.id = oper.asInt(QStringLiteral("id")),
                               .productId = oper.asInt(QStringLiteral("i_id")),
                               .typeId = oper.asInt(QStringLiteral("oper_vid")),
                               .kind = oper.asInt(QStringLiteral("NAIMEN")),
                               .mark = oper.asString(QStringLiteral("MARKA")),
                               .typeName = oper.asString(QStringLiteral("VID"))};
    if (Form10->changeOperation(session(), shown))
        reread(RowAfterReread::First);
}

void TForm4::Button3Click()
{
    deleteCurrentRow(QStringLiteral("Удалить операцию?"),
                     [](const Session& session, int id) { Operations(DataModule6->ADO_DB).remove(session, id); },
                     RowAfterReread::First);
}

void TForm4::Button5Click()
{
    ExcelApplication& excel = Excel;
    const WaitCursor wait;
    // The query is closed and reopened to read afresh, and closeRows closes it again on every
    // return, including when ExcelOpen returns -1.
    XLS_Rep.close();
    XLS_Rep.open();
    const auto closeRows = qScopeGuard([this] { XLS_Rep.close(); });
    if (excel.ExcelOpen(QString()) == -1)
        return;
    excel.setWorkbookTitle(QStringLiteral("Операции"));
    const auto text = [](const QString& value) { return TableCell{value}; };
    const std::vector<TableColumn> columns{
        {text(QStringLiteral("Марка")), [&](const Query& row) { return text(row.asString(QStringLiteral("MARKA"))); }},
        {text(QStringLiteral("Операция")), [&](const Query& row) { return text(row.asString(QStringLiteral("VID"))); }},
        {text(QStringLiteral("Цена")),
         [&](const Query& row) {
             // A null price gives an empty cell rather than an amount of zero.
             return text(row.isNull(QStringLiteral("cena")) ? QString() : amountText(row.asDouble(QStringLiteral("cena"))));
         }},
        {text(QStringLiteral("Вид")),
         [&](const Query& row) { return text(productKindName(row.asInt(QStringLiteral("NAIMEN")))); }},
    };
    // The progress tracker follows writeTable, and the workbook is made visible only after all
    // rows are written.
    ExportProgress progress(this);
    excel.writeTable(XLS_Rep, columns, progress.tracker());
    excel.ExcelVisible(true);
}

void TForm4::Button6Click()
{
    // With no rows listed, the button does nothing.
    if (!query().isEmpty())
        showRowHistory();
}

void TForm4::showRowHistory()
{
    const Query& oper = query();
    const int id = oper.asInt(QStringLiteral("id"));
    // For example, id 12 with mark "M" and type "T" gives "Операция № 12: M; T;" followed by the
    // kind name.
    const QString caption = QStringLiteral("Операция № %1: %2; %3; %4")
                                .arg(id)
                                .arg(trimmedInput(oper.asString(QStringLiteral("MARKA"))),
                                     trimmedInput(oper.asString(QStringLiteral("VID"))),
                                     productKindName(oper.asInt(QStringLiteral("NAIMEN"))));
    showHistoryOf(id, caption);
}
