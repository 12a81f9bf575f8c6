/*
 * Runs the period-report dialog: a product-kind choice and a from/to date pair feed request(),
 * which the report buttons turn into a PeriodRequest for one of four report forms or the chart
 * window. applySession stores the session and enables the controls, and each handler checks the
 * stored session again before acting, so applySession must run before the window is used.
 * Button6Click writes the product summary from XLS_Rep and ChangesExcelClick the change list. Both
 * open the spreadsheet through the shared Excel handle first and make it visible only at the end.
 */
#include "reports/Unit18.h"

#include "app/WindowRegistry.h"
#include "data/Unit6.h"
#include "reports/ChangeFilterBox.h"
#include "reports/Unit16.h"
#include "reports/Unit17.h"
#include "reports/Unit20.h"
#include "reports/Unit21.h"
#include "reports/Unit26.h"
#include "reports/Unit27.h"
#include "rules/Format.h"
#include "rules/MonthClose.h"
#include "rules/PeriodSums.h"
#include "ui/DatePicker.h"
#include "ui/ExportProgress.h"
#include "ui/FormFont.h"
#include "ui/HandlerGuard.h"
#include "ui/RadioGroup.h"
#include "ui/ShowModal.h"
#include "ui/WaitCursor.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

TForm18* Form18 = nullptr;

namespace {

// Item indexes of RadioGroup1; request() reads index 1 as finished products and any higher index
// as blanks.
constexpr int kAllKinds = 0;
constexpr int kFinishedProducts = 1;

// Closes a report's query however the report ends, so the next run reads afresh.
class ClosesQuery
{
public:
    explicit ClosesQuery(Query& query) : m_query(query) {}
    // The destructor also runs when open() or the export throws, or when Button6Click returns
    // after the spreadsheet fails to open.
    ~ClosesQuery() { m_query.close(); }
    ClosesQuery(const ClosesQuery&) = delete;
    ClosesQuery& operator=(const ClosesQuery&) = delete;

private:
    Query& m_query;
};

// A colour of 0 or below leaves the operation bare, 1 adds the primer note and any other adds its
// number: operation X with colour 3 gives "X (цвет: 3)".
QString operationText(const QString& operation, int colour)
{
    if (colour <= 0)
        return operation;
    if (colour == 1)
        return operation + QStringLiteral(" (грунт)");
    return operation + QStringLiteral(" (цвет: %1)").arg(colour);
}

QPushButton* addButton(QWidget* parent, QLayout* layout, const char* name, const QString& caption)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    // Turning autoDefault off keeps a focused button from becoming the dialog's default, so Enter
    // does not press it.
    button->setAutoDefault(false);
    layout->addWidget(button);
    return button;
}

} // namespace

TForm18::TForm18(QWidget* parent)
    : TabelForm(parent), XLS_Rep(DataModule6->ADO_DB)
{
    setObjectName(QStringLiteral("Form18"));
    setWindowTitle(QStringLiteral("Отчеты"));
    setFont(formFont());

    auto* column = new QVBoxLayout(this);
    column->setSizeConstraint(QLayout::SetFixedSize);

    // Item 0 is all kinds; items 1 and 2 take their captions from productKindName, and
    // applySession may select one of them by the enum's own value.
    RadioGroup1 = new RadioGroup(QStringLiteral("Вид продукции"),
                                 {QStringLiteral("Все"), productKindName(0), productKindName(1)},
                                 this);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    RadioGroup1->setItemIndex(kAllKinds);
    column->addWidget(RadioGroup1);

    GroupBox1 = new QGroupBox(QStringLiteral("Период отбора"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* period = new QFormLayout(GroupBox1);
    DTPicker1 = new DatePicker(GroupBox1);
    DTPicker1->setObjectName(QStringLiteral("DTPicker1"));
    DTPicker2 = new DatePicker(GroupBox1);
    DTPicker2->setObjectName(QStringLiteral("DTPicker2"));
    period->addRow(QStringLiteral("с"), DTPicker1);
    period->addRow(QStringLiteral("по"), DTPicker2);
    column->addWidget(GroupBox1);

    // The group captions are bold, their contents not.
    for (QGroupBox* group : {static_cast<QGroupBox*>(RadioGroup1), GroupBox1}) {
        group->setFont(formFont(true));
        // Children inherit the group's bold font unless given one of their own, so each is set
        // back to the plain form font.
        for (QWidget* child : group->findChildren<QWidget*>())
            child->setFont(formFont());
    }

    Button4 = addButton(this, column, "Button4", QStringLiteral("Отчет по рабочим"));
    Button2 = addButton(this, column, "Button2", QStringLiteral("Отчет по продукции"));
    Button1 = addButton(this, column, "Button1", QStringLiteral("Детальный отчет по рабочим"));
    Button3 = addButton(this, column, "Button3", QStringLiteral("Детальный отчет по продукции"));
    Button6 = addButton(this, column, "Button6", QStringLiteral("Excel"));
    Button7 = addButton(this, column, "Button7", QStringLiteral("Графики"));
    GroupBox2 = new ChangeFilterBox(this);
    GroupBox2->setFont(formFont(true));
    for (QWidget* child : GroupBox2->findChildren<QWidget*>())
        child->setFont(formFont());
    column->addWidget(GroupBox2);
    Button5 = addButton(this, column, "Button5", QStringLiteral("Выход")); // Esc closes the dialog as well

    // Periods from a day to years: planned for each period, not once for all.
    XLS_Rep.setPlanEachRun(true);
    // The good-piece expression fills %1 twice, once as kolvo and once multiplied by izdel.massa
    // as mass; the period and kind are set in Button6Click through layout::setPeriodAndKind before
    // each open.
    XLS_Rep.setText(QStringLiteral(
        "select %1::numeric as kolvo, vid_oper.vid, izdel.nom, oper.naimen, color, izdel.massa*%1 as mass "
        "from %2 where %3 and %4 "
        "group by izdel.nom,color, oper.naimen, vid_oper.vid, izdel.massa order by izdel.nom")
                        .arg(period_sums::goodPieces(), period_sums::recordTables(), period_sums::recordJoins(),
                             period_sums::inPeriod()));

    connect(Button4, &QPushButton::clicked, this, guarded(this, &TForm18::Button4Click));
    connect(Button2, &QPushButton::clicked, this, guarded(this, &TForm18::Button2Click));
    connect(Button1, &QPushButton::clicked, this, guarded(this, &TForm18::Button1Click));
    connect(Button3, &QPushButton::clicked, this, guarded(this, &TForm18::Button3Click));
    connect(Button6, &QPushButton::clicked, this, guarded(this, &TForm18::Button6Click));
    connect(Button7, &QPushButton::clicked, this, guarded(this, &TForm18::Button7Click));
    connect(Button5, &QPushButton::clicked, this, guarded(this, &TForm18::Button5Click));
    connect(GroupBox2->Button3, &QPushButton::clicked, this, guarded(this, &TForm18::ChangesClick));
    connect(GroupBox2->Button4, &QPushButton::clicked, this, guarded(this, &TForm18::ChangesExcelClick));
    connect(GroupBox2->Button5, &QPushButton::clicked, this, guarded(this, &TForm18::DeletedClick));
}

std::pair<QDate, QDate> TForm18::previousMonth(const QDate& today)
{
    // Day 15 of a month M gives the first of M-1 and the first of M; in January, addMonths(-1)
    // wraps to December of the year before.
    const QDate thisMonth(today.year(), today.month(), 1);
    return {thisMonth.addMonths(-1), thisMonth};
}

void TForm18::showForPreviousMonth(const QDate& today, const Session& session)
{
    applySession(session);
    const auto [from, to] = previousMonth(today);
    DTPicker1->setDate(from);
    DTPicker2->setDate(to);
    // Once the window is up: the detail report's first page then comes at once on the first click too.
    if (session.may(Action::PeriodReports))
        QTimer::singleShot(0, this, [] {
            if (Form20 != nullptr)
                Form20->prepareReading();
        });
    showModal(*this);
}

void TForm18::applySession(const Session& session)
{
    m_session = session;
    const bool periodReports = session.may(Action::PeriodReports);
    // One permission covers three report buttons, the summary export and the charts; the product
    // detail report, the change box and its undo button each have their own.
    for (QPushButton* button : {Button1, Button2, Button4, Button6, Button7})
        button->setEnabled(periodReports);
    Button3->setEnabled(session.may(Action::ProductDetailReport));
    GroupBox2->setEnabled(session.may(Action::PeriodChanges));
    GroupBox2->Button5->setEnabled(session.may(Action::UndoChange));
    const std::optional<ProductKind> fixedKind = session.fixedProductKind();
    // int(*fixedKind) is used directly as the item index, so the enum's values must match the item
    // order; with a fixed kind the choice is also locked.
    if (fixedKind)
        RadioGroup1->setItemIndex(int(*fixedKind));
    RadioGroup1->setEnabled(!fixedKind);
}

void TForm18::Button4Click()
{
    m_session.require(Action::PeriodReports);
    Form16->showPeriod(request(QStringLiteral("   Отчет по рабочим за период с ")), this);
}

void TForm18::Button2Click()
{
    m_session.require(Action::PeriodReports);
    Form17->showPeriod(request(QStringLiteral("   Отчет по продукции за период с ")), this);
}

void TForm18::Button1Click()
{
    m_session.require(Action::PeriodReports);
    Form20->showPeriod(request(QStringLiteral("   Детальный отчет по рабочим за период с ")), this);
}

void TForm18::Button3Click()
{
    m_session.require(Action::ProductDetailReport);
    Form21->showPeriod(request(QStringLiteral("   Детальный отчет по продукции за период с ")), this);
}

QString TForm18::periodText(const QString& separator) const
{
    // The leading :: calls the free function, which this member of the same name would otherwise
    // hide.
    return ::periodText(DTPicker1->date(), DTPicker2->date(), separator);
}

layout::PeriodRequest TForm18::request(const QString& titlePrefix) const
{
    const int index = RadioGroup1->itemIndex();
    // Index 1 gives finished products, 2 or more gives blanks, and 0 or a negative index gives all
    // kinds.
    const ProductKind kind = index == kFinishedProducts ? ProductKind::Finished
                             : index > kFinishedProducts ? ProductKind::Blanks
                                                         : ProductKind::All;
    // A printed title says when the wages of its period are closed.
    const QString closed = titlePrefix.isEmpty()
        ? QString()
        : MonthClose(DataModule6->ADO_DB).periodNote(DTPicker1->date(), DTPicker2->date());
    // An empty prefix, as the export and the charts pass, skips the month-close lookup; otherwise
    // the title joins the prefix, both dates around " по " and the close note, and the last field
    // is the same period joined by "-".
    return {DTPicker1->date(), DTPicker2->date(), titlePrefix + periodText(QStringLiteral(" по ")) + closed,
            m_session.productKindToRead(kind),
            periodText(QStringLiteral("-"))};
}

void TForm18::Button6Click()
{
    m_session.require(Action::PeriodReports);
    // The query is closed before the period and kind are set, so the new values take effect on the
    // next open.
    XLS_Rep.close();
    layout::setPeriodAndKind(XLS_Rep, request(QString()));
    // The guard is made before open(), so every way out below leaves XLS_Rep closed for the next
    // run.
    const ClosesQuery closes(XLS_Rep);
    XLS_Rep.open();
    // A result of -1 from ExcelOpen ends the export before any row is written.
    if (Excel.ExcelOpen(QString()) == -1)
        return;
    Excel.setWorkbookTitle(QStringLiteral("Сводный отчет"), periodText(QStringLiteral("-")));

    const WaitCursor wait;
    const auto text = [](const QString& value) { return TableCell{value}; };
    const std::vector<TableColumn> columns{
        {text(QStringLiteral("Наименование")), [&](const Query& row) { return text(row.asString(QStringLiteral("nom"))); }},
        {text(QStringLiteral("Операция")),
         [&](const Query& row) {
             return text(operationText(row.asString(QStringLiteral("vid")), row.asInt(QStringLiteral("color"))));
         }},
        {text(QStringLiteral("Вид продукции")),
         [&](const Query& row) {
             return text(productKindName(row.asInt(QStringLiteral("naimen"))));
         }},
        {text(QStringLiteral("Коробки")),
         [&](const Query& row) {
             // A null mass gives an empty cell rather than zero.
             return text(row.isNull(QStringLiteral("mass")) ? QString() : amountText(row.asDouble(QStringLiteral("mass"))));
         }},
        {text(QStringLiteral("Кол-во")),
         [&](const Query& row) { return text(QString::number(std::llround(row.asDouble(QStringLiteral("kolvo"))))); }},
    };
    ExportProgress progress(this);
    // writeTable walks the rows of the open query through the five columns; pieces go through
    // llround, so 12.5 is written as 13 and 12.4 as 12.
    Excel.writeTable(XLS_Rep, columns, progress.tracker(Button6));
    Excel.ExcelVisible(true); // nothing after a cancelled export
}

void TForm18::Button7Click()
{
    m_session.require(Action::PeriodReports);
    // The charts take only the dates and kind from the request, together with the session.
    const layout::PeriodRequest chosen = request(QString());
    Form26->showPeriod({{chosen.from, chosen.to, chosen.kind}, m_session});
}

void TForm18::Button5Click()
{
    close();
}

ChangeLines TForm18::changeLines()
{
    const WaitCursor wait;
    const ChangeFilter filter{DTPicker1->date(), DTPicker2->date(), GroupBox2->table(), GroupBox2->workerId()};
    // A long period's changes take a while to read as texts: said in a window that can stop it.
    ExportProgress progress(this, QStringLiteral("Подготовка списка изменений"));
    // The callback passes each done/total pair to the progress window and returns its answer to
    // the reader.
    return ChangeLines(ChangeHistory(DataModule6->ADO_DB).inPeriod(
        m_session, filter, [&progress](int done, int total) { return progress.update(done, total); }));
}

void TForm18::ChangesClick()
{
    const QString title =
        QStringLiteral("   Изменения за период с ") + periodText(QStringLiteral(" по ")) + GroupBox2->choiceText();
    Form27->showChanges({title, periodText(QStringLiteral("-")), changeLines()}, this);
}

// The period's last day is the day before the second date, as for the changes.
void TForm18::DeletedClick()
{
    const QDate from = DTPicker1->date();
    // max keeps the range from ending before it starts: with both dates on the same day, the
    // second date minus one would fall a day early, so the range becomes that one day.
    windows::deletedRecords(m_session, from, std::max(from, DTPicker2->date().addDays(-1)), GroupBox2->workerId());
}

void TForm18::ChangesExcelClick()
{
    // The lines are read before the spreadsheet opens, so a read that throws opens no workbook.
    const ChangeLines lines = changeLines();
    if (Excel.ExcelOpen(QString()) == -1)
        return;
    Excel.setWorkbookTitle(QStringLiteral("Изменения за период"), periodText(QStringLiteral("-")));
    const WaitCursor wait;
    // The columns of a row read one line, made once.
    int madeRow = -1;
    ChangeLine made;
    const auto line = [&](int row) -> const ChangeLine& {
        if (row != madeRow) {
            // Only the last row is held, so this saves work only while the six columns of one row
            // are asked in turn; a row asked again later is made anew.
            made = lines.at(row);
            madeRow = row;
        }
        return made;
    };
    // field points at one text member of ChangeLine; the cell lambda captures line by reference,
    // so these columns are usable only while this function runs.
    const auto column = [&line](const QString& title, QString ChangeLine::*field) {
        return IndexedColumn{TableCell{title}, [&line, field](int row) {
                                 // Texts stay texts: "OK: no → ok" or a worker named by digits.
                                 return TableCell{line(row).*field, true, true};
                             }};
    };
    const std::vector<IndexedColumn> columns{
        column(QStringLiteral("Когда"), &ChangeLine::when),       column(QStringLiteral("Кто"), &ChangeLine::who),
        column(QStringLiteral("Запись"), &ChangeLine::subject),   column(QStringLiteral("Рабочий"), &ChangeLine::worker),
        column(QStringLiteral("Действие"), &ChangeLine::action), column(QStringLiteral("Изменение"), &ChangeLine::text),
    };
    ExportProgress progress(this);
    // The row count comes from lines, and each cell is asked for by row index through line.
    Excel.writeTable(lines.count(), columns, progress.tracker(GroupBox2->Button4));
    Excel.ExcelVisible(true); // nothing after a cancelled export
}
