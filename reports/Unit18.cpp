#include "reports/Unit18.h"

#include "data/QueryFilter.h"
#include "data/Unit6.h"
#include "reports/Unit16.h"
#include "reports/Unit17.h"
#include "reports/Unit20.h"
#include "reports/Unit21.h"
#include "reports/engine/Report.h"
#include "ui/ProgressPace.h"
#include "ui/DatePicker.h"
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
#include <QVBoxLayout>

#include <cmath>

TForm18* Form18 = nullptr;

namespace {

constexpr int kAllKinds = 0;
constexpr int kFinishedProducts = 1;
constexpr int kSignificantDigits = 15;

// Closes a report's query however the report ends, so the next run reads afresh.
class ClosesQuery
{
public:
    explicit ClosesQuery(Query& query) : m_query(query) {}
    ~ClosesQuery() { m_query.close(); }
    ClosesQuery(const ClosesQuery&) = delete;
    ClosesQuery& operator=(const ClosesQuery&) = delete;

private:
    Query& m_query;
};

// The shortest form of a number with at most 15 significant digits, never
// in exponent form, with the workstation's decimal separator: the text the
// spreadsheet writer takes for a number cell.
QString generalNumber(double value)
{
    QString text = QString::number(value, 'g', kSignificantDigits);
    if (text.contains(u'e')) {
        const double rounded = text.toDouble();
        const int magnitude = rounded == 0.0 ? 0 : int(std::floor(std::log10(std::abs(rounded))));
        text = QString::number(rounded, 'f', std::max(0, kSignificantDigits - 1 - magnitude));
        if (text.contains(u'.')) {
            while (text.endsWith(u'0'))
                text.chop(1);
            if (text.endsWith(u'.'))
                text.chop(1);
        }
    }
    return text.replace(u'.', QLocale().decimalPoint());
}

QString operationText(const QString& operation, int colour)
{
    if (colour <= 0)
        return operation;
    if (colour == 1)
        return operation + QStringLiteral(" (грунт)");
    return operation + QStringLiteral(" (цвет: %1)").arg(colour);
}

QString progressCaption(int written, int total)
{
    return QStringLiteral("Excel (%1 из %2)").arg(written).arg(total);
}

QPushButton* addButton(QWidget* parent, QLayout* layout, const char* name, const QString& caption)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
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

    RadioGroup1 = new RadioGroup(QStringLiteral("Вид продукции"),
                                 {QStringLiteral("Все"), QStringLiteral("Готовая продукция"), QStringLiteral("Заготовки")},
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
        for (QWidget* child : group->findChildren<QWidget*>())
            child->setFont(formFont());
    }

    Button4 = addButton(this, column, "Button4", QStringLiteral("Отчет по рабочим"));
    Button2 = addButton(this, column, "Button2", QStringLiteral("Отчет по продукции"));
    Button1 = addButton(this, column, "Button1", QStringLiteral("Детальный отчет по рабочим"));
    Button3 = addButton(this, column, "Button3", QStringLiteral("Детальный отчет по продукции"));
    Button6 = addButton(this, column, "Button6", progressCaption(0, 0));
    Button5 = addButton(this, column, "Button5", QStringLiteral("Выход")); // Esc closes the dialog as well

    // Periods from a day to years: planned for each period, not once for all.
    XLS_Rep.setPlanEachRun(true);
    XLS_Rep.setText(QStringLiteral(
        "select sum(smena.kol_vo-smena.brak)::numeric as kolvo, vid_oper.vid, izdel.nom, oper.naimen, color,"
        "izdel.massa*sum(smena.kol_vo-smena.brak) as mass "
        "from accounts_dep.smena,accounts_dep.izdel,accounts_dep.vid_oper, accounts_dep.oper "
        "where izdel.id=smena.i_id and vid_oper.id=oper.vid and oper.id=smena.o_id "
        "and smena.data<:data2 and smena.data>=:data1 "
        "group by izdel.nom,color, oper.naimen, vid_oper.vid, izdel.massa order by izdel.nom"));

    connect(Button4, &QPushButton::clicked, this, guarded(this, &TForm18::Button4Click));
    connect(Button2, &QPushButton::clicked, this, guarded(this, &TForm18::Button2Click));
    connect(Button1, &QPushButton::clicked, this, guarded(this, &TForm18::Button1Click));
    connect(Button3, &QPushButton::clicked, this, guarded(this, &TForm18::Button3Click));
    connect(Button6, &QPushButton::clicked, this, guarded(this, &TForm18::Button6Click));
    connect(Button5, &QPushButton::clicked, this, guarded(this, &TForm18::Button5Click));
}

std::pair<QDate, QDate> TForm18::previousMonth(const QDate& today)
{
    const QDate thisMonth(today.year(), today.month(), 1);
    return {thisMonth.addMonths(-1), thisMonth};
}

void TForm18::showForPreviousMonth(const QDate& today)
{
    const auto [from, to] = previousMonth(today);
    DTPicker1->setDate(from);
    DTPicker2->setDate(to);
    showModal(*this);
}

void TForm18::Button4Click()
{
    runPeriodReport(Form16->t_Report, Form16->QuickRep1, Form16->QRLabel1,
                    QStringLiteral("   Отчет по рабочим за период с "));
}

void TForm18::Button2Click()
{
    runPeriodReport(Form17->t_Report, Form17->QuickRep1, Form17->QRLabel1,
                    QStringLiteral("   Отчет по продукции за период с "));
}

void TForm18::Button1Click()
{
    runPeriodReport(Form20->w_Report, Form20->QuickRep1, Form20->QRLabel1,
                    QStringLiteral("   Детальный отчет по рабочим за период с "));
}

void TForm18::Button3Click()
{
    runPeriodReport(Form21->i_Report, Form21->QuickRep1, Form21->QRLabel1,
                    QStringLiteral("   Детальный отчет по продукции за период с "));
}

QString TForm18::periodText(const QString& separator) const
{
    const QString format = QStringLiteral("dd.MM.yyyy");
    return DTPicker1->date().toString(format) + separator + DTPicker2->date().toString(format);
}

// The period as the query's date-time parameters and the product kind as its
// filter; "Все" switches the filter off and leaves it as it was.
void TForm18::setPeriodAndKind(Query& query) const
{
    query.setParam(QStringLiteral("data1"), QDateTime(DTPicker1->date(), QTime(0, 0)));
    query.setParam(QStringLiteral("data2"), QDateTime(DTPicker2->date(), QTime(0, 0)));
    const int kind = RadioGroup1->itemIndex();
    if (kind <= kAllKinds) {
        query.setFiltered(false);
        return;
    }
    query.setFilter(QueryFilter::equals(QStringLiteral("naimen"), kind == kFinishedProducts ? 0 : 1));
    query.setFiltered(true);
}

// Every run reads and lays out the rows afresh, so a second report, or the
// same one after the period changed, shows the rows of its own period.
void TForm18::runPeriodReport(Query& query, report::Report& report, report::ReportElement& title,
                              const QString& titlePrefix)
{
    query.close();
    setPeriodAndKind(query);
    const ClosesQuery closes(query);
    query.open();
    title.text = titlePrefix + periodText(QStringLiteral(" по "));
    report.definition().documentTitle = title.text.trimmed();
    report.prepare();
    report.preview(this);
}

void TForm18::Button6Click()
{
    XLS_Rep.close();
    setPeriodAndKind(XLS_Rep);
    const ClosesQuery closes(XLS_Rep);
    XLS_Rep.open();
    if (Excel.ExcelOpen(QString()) == -1)
        return;
    Excel.setWorkbookTitle(QStringLiteral("Сводный отчет ") + periodText(QStringLiteral("-")));

    const WaitCursor wait;
    const int total = XLS_Rep.recordCount();
    Button6->setText(progressCaption(0, total));
    XLS_Rep.first();
    const QStringList header{QStringLiteral("Наименование"), QStringLiteral("Операция"),
                             QStringLiteral("Вид продукции"), QStringLiteral("Коробки"), QStringLiteral("Кол-во")};
    for (int column = 1; column <= header.size(); ++column)
        Excel.ExcelWrite(1, column, 1, header[column - 1]);

    int row = 2;
    ProgressPace pace;
    while (!XLS_Rep.eof()) {
        Excel.ExcelWrite(1, 1, row, XLS_Rep.asString(QStringLiteral("nom")));
        Excel.ExcelWrite(1, 2, row, operationText(XLS_Rep.asString(QStringLiteral("vid")),
                                                  XLS_Rep.asInt(QStringLiteral("color"))));
        Excel.ExcelWrite(1, 3, row, XLS_Rep.asInt(QStringLiteral("naimen")) == 0 ? QStringLiteral("Готовая продукция")
                                                                                : QStringLiteral("Заготовки"));
        if (!XLS_Rep.isNull(QStringLiteral("mass")))
            Excel.ExcelWrite(1, 4, row, generalNumber(XLS_Rep.asDouble(QStringLiteral("mass"))));
        Excel.ExcelWrite(1, 5, row, QString::number(std::llround(XLS_Rep.asDouble(QStringLiteral("kolvo")))));
        XLS_Rep.next();
        Button6->setText(progressCaption(row - 1, total));
        if (pace.due())
            Button6->repaint();
        ++row;
    }
    Excel.ExcelVisible(true);
}

void TForm18::Button5Click()
{
    close();
}
