#include "Unit1.h"

#include "data/Unit6.h"
#include "Unit11.h"
#include "reference/Unit4.h"
#include "reference/Unit5.h"
#include "reference/Unit8.h"
#include "timesheet/Unit19.h"
#include "reports/Unit18.h"
#include "ui/DBGrid.h"
#include "ui/DatePicker.h"
#include "ui/Controls.h"
#include "ui/FormFont.h"
#include "ui/HandlerGuard.h"
#include "ui/MessageBox.h"
#include "ui/ShowModal.h"
#include "ui/WaitCursor.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

TForm1* Form1 = nullptr;

namespace {

const QColor selectedShiftColor(0, 128, 0);
const QColor dayOffColor(255, 0, 0);
const QColor acceptedColor(0, 128, 0);
const QColor notAcceptedColor(255, 0, 0);

bool isWeekend(const QDate& date)
{
    return date.dayOfWeek() == Qt::Saturday || date.dayOfWeek() == Qt::Sunday;
}

// Background and weight of a check box or radio button that marks a state.
// A style sheet, because the platform style paints these buttons without
// their palette's background.
void markWidget(QWidget* widget, const QColor& background, bool bold)
{
    widget->setStyleSheet(background.isValid()
        ? QStringLiteral("background-color: %1;").arg(background.name())
        : QString());
    QFont font = widget->font();
    font.setBold(bold);
    widget->setFont(font);
}

} // namespace

TForm1::TForm1(QWidget* parent)
    : TabelForm(parent), updtOK(DataModule6->ADO_DB)
{
    updtOK.setText(QStringLiteral("update accounts_dep.smena set ok=:ok where id=:id"));
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Табель"));
    setFont(formFont());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    layout->setMenuBar(MainMenu1);
    const auto addItem = [](auto* menu, const char* name, const QString& caption) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    N2 = MainMenu1->addMenu(QStringLiteral("Справочники"));
    N2->setObjectName(QStringLiteral("N2"));
    N1 = addItem(N2, "N1", QStringLiteral("Рабочие"));
    N3 = addItem(N2, "N3", QStringLiteral("Изделия"));
    N3->setEnabled(false);
    N6 = addItem(N2, "N6", QStringLiteral("Операции"));
    N4 = addItem(N2, "N4", QStringLiteral("Цены"));
    N8 = addItem(N2, "N8", QStringLiteral("Внеурочное"));
    N11 = addItem(MainMenu1, "N11", QStringLiteral("Табель по времени"));
    N7 = MainMenu1->addMenu(QStringLiteral("Отчеты"));
    N7->setObjectName(QStringLiteral("N7"));
    N10 = addItem(N7, "N10", QStringLiteral("Сводные отчеты"));
    N5 = addItem(MainMenu1, "N5", QStringLiteral("Выход"));

    auto* client = new QWidget(this);
    client->setFixedSize(1284, 585);
    layout->addWidget(client);

    RadioButton1 = placeControl<QRadioButton>(client, "RadioButton1", 3, 8, 89, 17, QStringLiteral("Смена №1"));
    RadioButton2 = placeControl<QRadioButton>(client, "RadioButton2", 98, 8, 89, 17, QStringLiteral("Смена №2"));
    RadioButton3 = placeControl<QRadioButton>(client, "RadioButton3", 193, 8, 89, 17, QStringLiteral("Смена №3"));
    RadioButton4 = placeControl<QRadioButton>(client, "RadioButton4", 297, 8, 101, 17, QStringLiteral("Переработка"));
    RadioButton1->setChecked(true);
    styleShiftButtons(1);

    DateT = placeControl<DatePicker>(client, "DateT", 404, 3, 121, 22);
    CBox1 = placeControl<QCheckBox>(client, "CBox1", 550, 8, 90, 17, QStringLiteral("Выходной"));
    CBox1->setFont(formFont());
    markWidget(CBox1, {}, false);

    DBGrid2 = placeControl<DBGrid>(client, "DBGrid2", 3, 28, 1281, 523);
    DBGrid2->verticalHeader()->hide();
    DBGrid2->setColumns({
        {QStringLiteral("fio"), QStringLiteral("Фамилия И.О."), 250, Qt::AlignLeft},
        {QStringLiteral("marka"), QStringLiteral("Марка изделия"), 260, Qt::AlignLeft},
        {QStringLiteral("vid"), QStringLiteral("Операция"), 155, Qt::AlignLeft},
        {QStringLiteral("nmn"), QStringLiteral("Вид"), 157, Qt::AlignLeft},
        {QStringLiteral("color"), QStringLiteral("Цвет"), 64, Qt::AlignCenter},
        {QStringLiteral("time"), QStringLiteral("Часы"), 64, Qt::AlignLeft},
        {QStringLiteral("kol_vo"), QStringLiteral("Кол-во"), 57, Qt::AlignLeft},
        {QStringLiteral("brak"), QStringLiteral("Брак"), 49, Qt::AlignLeft},
        {QStringLiteral("summa"), QStringLiteral("Итого (р.)"), 78, Qt::AlignLeft},
        {QStringLiteral("prize"), QStringLiteral("Премия (%)"), 64, Qt::AlignLeft, false},
        {QStringLiteral("ok"), QStringLiteral("OK"), 37, Qt::AlignCenter},
        {QStringLiteral("vvod"), QStringLiteral("Заведен"), 72, Qt::AlignCenter},
    });
    DBGrid2->setQuery(&shiftQuery(1));
    DBGrid2->setCellStyleHook([this](int row, const GridColumn& column, CellStyle& style) {
        if (column.field != u"ok" || !DBGrid2->query())
            return;
        const QString mark = DBGrid2->query()->valueAt(row, QStringLiteral("ok")).toString();
        const bool accepted = mark == u"ok" || mark == u"да";
        style.bold = true;
        style.foreground = accepted ? acceptedColor : notAcceptedColor;
    });

    Button1 = placeControl<QPushButton>(client, "Button1", 6, 557, 75, 25, QStringLiteral("Добавить"));
    Button2 = placeControl<QPushButton>(client, "Button2", 112, 557, 75, 25, QStringLiteral("Изменить"));
    Button3 = placeControl<QPushButton>(client, "Button3", 233, 557, 75, 25, QStringLiteral("Удалить"));
    Button8 = placeControl<QPushButton>(client, "Button8", 531, 557, 75, 25, QStringLiteral("Обновить"));
    Button4 = placeControl<QPushButton>(client, "Button4", 1195, 557, 75, 25, QStringLiteral("Выход"));
    for (QPushButton* button : {Button1, Button2, Button3, Button8, Button4})
        button->setAutoDefault(false);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(30000);
    connect(Timer1, &QTimer::timeout, this, guarded(this, &TForm1::Timer1Timer));
    Timer1->start();

    const QList<QRadioButton*> shiftButtons{RadioButton1, RadioButton2, RadioButton3, RadioButton4};
    for (int shift = 1; shift <= 4; ++shift)
        connect(shiftButtons[shift - 1], &QRadioButton::clicked, this, guarded([this, shift] { RadioButtonClick(shift); }));
    connect(DateT, &DatePicker::calendarClosed, this, guarded(this, &TForm1::DateTChange));
    connect(DateT, &DatePicker::enterPressed, this, guarded(this, &TForm1::DateTChange));
    connect(CBox1, &QCheckBox::toggled, this, guarded(this, &TForm1::CBox1Click));
    connect(Button1, &QPushButton::clicked, this, guarded(this, &TForm1::Button1Click));
    connect(Button2, &QPushButton::clicked, this, guarded(this, &TForm1::Button2Click));
    connect(Button3, &QPushButton::clicked, this, guarded(this, &TForm1::Button3Click));
    // The viewport, not a cell signal: a double click counts wherever it lands in the rows.
    DBGrid2->viewport()->installEventFilter(this);
    connect(Button8, &QPushButton::clicked, this, guarded(this, &TForm1::Button8Click));
    connect(Button4, &QPushButton::clicked, this, guarded(this, &TForm1::Button4Click));
    connect(N1, &QAction::triggered, this, guarded(this, &TForm1::N1Click));
    connect(N6, &QAction::triggered, this, guarded(this, &TForm1::N6Click));
    connect(N4, &QAction::triggered, this, guarded(this, &TForm1::N4Click));
    connect(N11, &QAction::triggered, this, guarded(this, &TForm1::N11Click));
    connect(N10, &QAction::triggered, this, guarded(this, &TForm1::N10Click));
    connect(N5, &QAction::triggered, this, guarded(this, &TForm1::N5Click));
}

Query& TForm1::shiftQuery(int shift)
{
    return DataModule6->smenaQuery(shift);
}

QRadioButton* TForm1::shiftButton(int shift) const
{
    switch (shift) {
    case 2: return RadioButton2;
    case 3: return RadioButton3;
    case 4: return RadioButton4;
    default: return RadioButton1;
    }
}

// Reads the four shifts again. A query that fails keeps showing what it showed.
void TForm1::reopenShiftQueries()
{
    for (int shift = 1; shift <= 4; ++shift) {
        Query& query = shiftQuery(shift);
        query.setParam(QStringLiteral("data"), DateT->date());
        query.refresh();
    }
    m_shownDate = DateT->date();
}

void TForm1::FormActivate()
{
    const QDate shown = m_shownDate;
    DateT->setDate(today());
    if (isWeekend(DateT->date()))
        setDayOff(true);
    else if (isWeekend(shown))
        setDayOff(false); // moved off a weekend day (past midnight into Monday), as the calendar would clear it
    reopenShiftQueries();
}

void TForm1::DateTChange()
{
    const WaitCursor wait;
    reopenShiftQueries();
    setDayOff(isWeekend(DateT->date()));
    DBGrid2->setFocus();
}

void TForm1::RadioButtonClick(int shift)
{
    if (!shiftButton(shift)->isChecked())
        return;
    DBGrid2->setQuery(&shiftQuery(shift));
    styleShiftButtons(shift);
    shiftNumber = shift;
}

void TForm1::styleShiftButtons(int selected)
{
    for (int shift = 1; shift <= 4; ++shift) {
        const bool isSelected = shift == selected;
        markWidget(shiftButton(shift), isSelected ? selectedShiftColor : QColor(), isSelected);
    }
}

void TForm1::setDayOff(bool dayOff)
{
    CBox1->setChecked(dayOff); // CBox1Click follows when the state changes
}

void TForm1::CBox1Click()
{
    markWidget(CBox1, CBox1->isChecked() ? dayOffColor : QColor(), CBox1->isChecked());
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == DBGrid2->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        runGuarded([this] { DBGrid2DblClick(); });
        return true;
    }
    return TabelForm::eventFilter(watched, event);
}

void TForm1::Button1Click()
{
    currentQuery = &shiftQuery(shiftNumber);
    Form11->prepareNewRecord(DateT->date());
    showModal(*Form11);
}

void TForm1::Button2Click()
{
    Query& query = shiftQuery(shiftNumber);
    currentQuery = &query;
    if (query.isEmpty())
        return;
    const int recNo = query.recNo();
    Form11->prepareChange(query);
    showModal(*Form11);
    if (!query.isEmpty())
        query.setRecNo(recNo);
}

void TForm1::Button3Click()
{
    Query& query = shiftQuery(shiftNumber);
    if (query.isEmpty())
        return;
    const int id = query.asInt(QStringLiteral("id"));
    const int worker = query.asInt(QStringLiteral("w_id"));
    const QDate day = DateT->date();
    if (!confirmDeletion(QStringLiteral("Удалить позицию из списка?"))) {
        query.refresh();
        return;
    }
    // The record and its timesheet cell change together or not at all.
    bool deleted = false;
    DataModule6->ADO_DB.transaction([&] {
        Command& deletion = DataModule6->DelSmena;
        deletion.setText(QStringLiteral("delete from accounts_dep.smena where id=:id"));
        deletion.setParam(QStringLiteral("id"), id);
        deleted = deletion.execute() > 0;
        if (deleted)
            DataModule6->updateTimesheetCell(worker, shiftNumber, day);
    });
    query.refresh();
    if (!deleted)
        throw Query::rowGoneError();
}

void TForm1::DBGrid2DblClick()
{
    // The shift master enters records but does not accept them.
    if (signInText == u"forelap")
        return;
    Query& query = shiftQuery(shiftNumber);
    currentQuery = &query;
    if (query.isEmpty())
        return;
    const QString mark = query.asString(QStringLiteral("ok"));
    updtOK.setParam(QStringLiteral("id"), query.asInt(QStringLiteral("id")));
    updtOK.setParam(QStringLiteral("ok"), mark != u"да" && mark != u"ok" ? QStringLiteral("ok") : QStringLiteral("no"));
    const int recNo = query.recNo();
    const bool changed = updtOK.execute() > 0;
    query.refresh();
    if (!query.isEmpty())
        query.setRecNo(recNo);
    if (!changed)
        throw Query::rowGoneError();
}

void TForm1::Button8Click()
{
    const WaitCursor wait;
    for (int shift = 1; shift <= 4; ++shift)
        shiftQuery(shift).refresh();
}

void TForm1::Button4Click()
{
    close();
}

// Coming back from a list counts as an activation: the journal shows today again.
void TForm1::N1Click()
{
    Form5->showAsList();
    FormActivate();
}

void TForm1::N6Click()
{
    Form8->showAsList();
    FormActivate();
}

void TForm1::N4Click()
{
    Form4->showAsList();
    FormActivate();
}

PriceContext TForm1::priceContext() const
{
    return {CBox1->isChecked(), shiftNumber};
}

// The timesheet opens on the journal date's month.
void TForm1::N11Click()
{
    Form19->showForMonth(DateT->date());
    FormActivate();
}

// The reports cover the month before today's, whatever date the journal shows.
void TForm1::N10Click()
{
    Form18->showForPreviousMonth(today());
    FormActivate();
}

void TForm1::N5Click()
{
    close();
}

void TForm1::Timer1Timer()
{
    Q_EMIT versionCheckDue();
}
