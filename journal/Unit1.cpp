#include "Unit1.h"

#include "app/WindowRegistry.h"
#include "data/Unit6.h"
#include "Unit11.h"
#include "Unit24.h"
#include "data/Query.h"
#include "rules/DaysOff.h"
#include "rules/Format.h"
#include "rules/MonthClose.h"
#include "rules/RuleRefusal.h"
#include "rules/ShiftAcceptance.h"
#include "rules/ShiftRecords.h"
#include "rules/ShiftTotals.h"
#include "rules/InputText.h"
#include "ui/DBGrid.h"
#include "ui/DatePicker.h"
#include "ui/Controls.h"
#include "ui/FormFont.h"
#include "ui/HandlerGuard.h"
#include "ui/MessageBox.h"
#include "ui/ShowModal.h"
#include "ui/WaitCursor.h"

#include <QApplication>
#include <QVariantList>
#include <QMouseEvent>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QHeaderView>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

TForm1* Form1 = nullptr;

namespace {

const QColor selectedShiftColor(0, 128, 0);
const QColor dayOffColor(255, 0, 0);
const QColor acceptedColor(0, 128, 0);
const QColor notAcceptedColor(255, 0, 0);

// Runs a change of the shift's records and reads the shift again, also when
// the change failed (a record deleted elsewhere leaves the list); the change's
// error is the one reported.
template <typename Fn>
void rereadAfter(Query& query, Fn&& change)
{
    try {
        change();
    } catch (...) {
        try {
            query.refresh();
        } catch (...) {
        }
        throw;
    }
    query.refresh();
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

template <typename Menu>
QAction* addMenuItem(Menu* menu, const char* name, const QString& caption)
{
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

} // namespace

TForm1::TForm1(QWidget* parent)
    : TabelForm(parent)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Табель"));
    setFont(formFont());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    buildMenu(layout);

    auto* client = new QWidget(this);
    client->setFixedSize(1284, 585);
    layout->addWidget(client);

    placeShiftControls(client);
    buildGrid(client);
    colourGrid();
    placeButtons(client);
    bindKeys();
    startTimers();
    connectHandlers();
}

// The main menu: the reference lists, the timesheet, the reports, the deleted records, the exit.
void TForm1::buildMenu(QVBoxLayout* layout)
{
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    layout->setMenuBar(MainMenu1);
    N2 = MainMenu1->addMenu(QStringLiteral("Справочники"));
    N2->setObjectName(QStringLiteral("N2"));
    N1 = addMenuItem(N2, "N1", QStringLiteral("Рабочие"));
    N3 = addMenuItem(N2, "N3", QStringLiteral("Изделия"));
    N3->setEnabled(false);
    N6 = addMenuItem(N2, "N6", QStringLiteral("Операции"));
    N4 = addMenuItem(N2, "N4", QStringLiteral("Цены"));
    N8 = addMenuItem(N2, "N8", QStringLiteral("Внеурочное"));
    N13 = addMenuItem(N2, "N13", QStringLiteral("Календарь"));
    N11 = addMenuItem(MainMenu1, "N11", QStringLiteral("Табель по времени"));
    N14 = addMenuItem(MainMenu1, "N14", QStringLiteral("Закрытие месяца"));
    N7 = MainMenu1->addMenu(QStringLiteral("Отчеты"));
    N7->setObjectName(QStringLiteral("N7"));
    N10 = addMenuItem(N7, "N10", QStringLiteral("Сводные отчеты"));
    N15 = addMenuItem(MainMenu1, "N15", QStringLiteral("Удалённые записи"));
    N5 = addMenuItem(MainMenu1, "N5", QStringLiteral("Выход"));
}

// The shift buttons, the date and the day-off box above the grid.
void TForm1::placeShiftControls(QWidget* client)
{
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
    Label2 = placeControl<QLabel>(client, "Label2", 645, 8, 250, 17, QStringLiteral("Месяц закрыт"));
    Label2->setFont(formFont(true));
    Label2->setStyleSheet(QStringLiteral("color: %1;").arg(dayOffColor.name()));
    Label2->hide();
}

void TForm1::buildGrid(QWidget* client)
{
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
        {QStringLiteral("ok"), QStringLiteral("OK"), 37, Qt::AlignCenter, true, QColor(),
         [](const QVariant& mark) { return ShiftRecords::acceptanceText(mark.toString()); }},
        {QStringLiteral("vvod"), QStringLiteral("Заведен"), 72, Qt::AlignCenter},
    });
    DBGrid2->setQuery(&shiftQuery(1));
}

void TForm1::colourGrid()
{
    // A role that may not use the grid still reads it: dark text, not grey.
    QPalette readable = DBGrid2->palette();
    for (const QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        readable.setColor(QPalette::Disabled, role, readable.color(QPalette::Active, role));
    DBGrid2->setPalette(readable);
    DBGrid2->setCellStyleHook([this](int row, const GridColumn& column, CellStyle& style) {
        if (column.field != u"ok" || !DBGrid2->query())
            return;
        const QString mark = DBGrid2->query()->valueAt(row, QStringLiteral("ok")).toString();
        const bool accepted = ShiftRecords::isAccepted(mark);
        style.bold = true;
        style.foreground = accepted ? acceptedColor : notAcceptedColor;
    });
}

void TForm1::placeButtons(QWidget* client)
{
    Button1 = placeControl<QPushButton>(client, "Button1", 6, 557, 75, 25, QStringLiteral("Добавить"));
    Button2 = placeControl<QPushButton>(client, "Button2", 112, 557, 75, 25, QStringLiteral("Изменить"));
    Button3 = placeControl<QPushButton>(client, "Button3", 233, 557, 75, 25, QStringLiteral("Удалить"));
    Button8 = placeControl<QPushButton>(client, "Button8", 531, 557, 75, 25, QStringLiteral("Обновить"));
    Button4 = placeControl<QPushButton>(client, "Button4", 1195, 557, 75, 25, QStringLiteral("Выход"));
    Button10 = placeControl<QPushButton>(client, "Button10", 320, 557, 75, 25, QStringLiteral("Бригада"));
    Button10->hide(); // shown to the roles that add records
    Button9 = placeControl<QPushButton>(client, "Button9", 637, 557, 105, 25, QStringLiteral("История записи"));
    Button11 = placeControl<QPushButton>(client, "Button11", 752, 557, 90, 25, QStringLiteral("Принять все"));
    Button11->setToolTip(QStringLiteral("Принять все непринятые записи смены (запись принимается и отменяется пробелом или Enter)"));
    Label1 = placeControl<QLabel>(client, "Label1", 850, 561, 338, 17);
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (QPushButton* button : {Button1, Button2, Button3, Button8, Button4, Button10, Button9, Button11})
        button->setAutoDefault(false);
}

void TForm1::bindKeys()
{
    // The keys of the two ways of entering records, from anywhere in the
    // journal; a button the role may not use ignores its key.
    const auto keyFor = [this](QPushButton* button, Action action, const QKeySequence& key, const QString& tip) {
        auto* shortcut = new QShortcut(key, this);
        connect(shortcut, &QShortcut::activated, this, guarded([this, button, action] { commandKey(button, action); }));
        button->setToolTip(tip);
    };
    keyFor(Button1, Action::AddRecord, QKeySequence(Qt::Key_Insert), QStringLiteral("Добавить (Insert)"));
    keyFor(Button10, Action::AddRecord, QKeySequence(Qt::CTRL | Qt::Key_B), QStringLiteral("Записи бригады за смену (Ctrl+B)"));

    // The current record's history: the button, the grid's context menu and Ctrl+H anywhere in the window.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    N12 = addMenuItem(PopupMenu1, "N12", QStringLiteral("История записи"));
    N12->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    addAction(N12);
    DBGrid2->setContextMenuPolicy(Qt::CustomContextMenu);
}

void TForm1::startTimers()
{
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(30000);
    connect(Timer1, &QTimer::timeout, this, guarded(this, &TForm1::Timer1Timer));
    Timer1->start();
}

void TForm1::connectHandlers()
{
    const QList<QRadioButton*> shiftButtons{RadioButton1, RadioButton2, RadioButton3, RadioButton4};
    for (int shift = 1; shift <= 4; ++shift)
        connect(shiftButtons[shift - 1], &QRadioButton::clicked, this, guarded([this, shift] { RadioButtonClick(shift); }));
    connect(DateT, &DatePicker::calendarClosed, this, guarded(this, &TForm1::DateTChange));
    connect(DateT, &DatePicker::enterPressed, this, guarded(this, &TForm1::DateTChange));
    // The box shows the calendar's state; a person's click asks to change it.
    connect(CBox1, &QCheckBox::toggled, this, [this](bool dayOff) { markWidget(CBox1, dayOff ? dayOffColor : QColor(), dayOff); });
    connect(CBox1, &QCheckBox::clicked, this, guarded(this, &TForm1::CBox1Click));
    connect(Button1, &QPushButton::clicked, this, guarded(this, &TForm1::Button1Click));
    connect(Button2, &QPushButton::clicked, this, guarded(this, &TForm1::Button2Click));
    connect(Button3, &QPushButton::clicked, this, guarded(this, &TForm1::Button3Click));
    connect(Button10, &QPushButton::clicked, this, guarded(this, &TForm1::Button10Click));
    connect(Button11, &QPushButton::clicked, this, guarded(this, &TForm1::Button11Click));
    // Space or Enter on a row does what a double click does; the totals follow the rows shown.
    DBGrid2->installEventFilter(this);
    for (int shift = 1; shift <= 4; ++shift) {
        Query* query = &shiftQuery(shift);
        connect(query, &Query::rowsChanged, this, [this, query] {
            if (DBGrid2->query() == query)
                showTotals();
        });
        // A stored record's row alone: the totals follow it without adding up the shift again.
        connect(query, &Query::rowAboutToBeRemoved, this, [this, query](int row) { countRow(*query, row, false); });
        connect(query, &Query::rowInserted, this, [this, query](int row) { countRow(*query, row, true); });
    }
    // The viewport, not a cell signal: a double click counts wherever it lands in the rows.
    DBGrid2->viewport()->installEventFilter(this);
    connect(Button8, &QPushButton::clicked, this, guarded(this, &TForm1::Button8Click));
    connect(Button4, &QPushButton::clicked, this, guarded(this, &TForm1::Button4Click));
    connect(Button9, &QPushButton::clicked, this, guarded(this, &TForm1::N12Click));
    connect(N12, &QAction::triggered, this, guarded(this, &TForm1::N12Click));
    connect(DBGrid2, &QWidget::customContextMenuRequested, this, guarded(this, &TForm1::DBGrid2ContextPopup));
    connect(N1, &QAction::triggered, this, guarded(this, &TForm1::N1Click));
    connect(N6, &QAction::triggered, this, guarded(this, &TForm1::N6Click));
    connect(N4, &QAction::triggered, this, guarded(this, &TForm1::N4Click));
    connect(N13, &QAction::triggered, this, guarded(this, &TForm1::N13Click));
    connect(N11, &QAction::triggered, this, guarded(this, &TForm1::N11Click));
    connect(N14, &QAction::triggered, this, guarded(this, &TForm1::N14Click));
    connect(N10, &QAction::triggered, this, guarded(this, &TForm1::N10Click));
    connect(N15, &QAction::triggered, this, guarded(this, &TForm1::N15Click));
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
    showMonthState();
}

void TForm1::FormActivate()
{
    DateT->setDate(today());
    reopenShiftQueries();
    showDayOff();
}

void TForm1::DateTChange()
{
    const WaitCursor wait;
    reopenShiftQueries();
    showDayOff();
    DBGrid2->setFocus();
}

void TForm1::showDayOff()
{
    setDayOff(DaysOffCalendar(DataModule6->ADO_DB).isDayOff(DateT->date()));
}

// A day of a closed month reads as closed: the mark beside the date, the
// commands that would write disabled, the acceptance double click idle.
void TForm1::showMonthState()
{
    m_monthRefusal = MonthClose(DataModule6->ADO_DB).refusalFor(m_shownDate);
    Label2->setVisible(m_monthRefusal.has_value());
    Label2->setToolTip(m_monthRefusal.value_or(QString()));
    enableWriteCommands();
}

void TForm1::enableWriteCommands()
{
    const bool open = !m_monthRefusal;
    Button1->setEnabled(open && m_session.may(Action::AddRecord));
    Button10->setEnabled(open && m_session.may(Action::AddRecord));
    Button2->setEnabled(open && m_session.may(Action::ChangeRecord));
    Button3->setEnabled(open && m_session.may(Action::DeleteRecord));
    Button11->setEnabled(open && m_session.may(Action::AcceptRecord));
}

void TForm1::commandKey(QPushButton* button, Action action)
{
    if (!button->isVisible() || !m_session.may(action))
        return;
    if (m_monthRefusal)
        throw RuleRefusal(*m_monthRefusal);
    if (button->isEnabled())
        button->click();
}

void TForm1::selectShift(int shift)
{
    shiftButton(shift)->setChecked(true);
    RadioButtonClick(shift);
}

void TForm1::RadioButtonClick(int shift)
{
    if (!shiftButton(shift)->isChecked())
        return;
    // A shift already shown keeps its grid; its totals follow its rows.
    const bool shown = DBGrid2->query() == &shiftQuery(shift);
    if (!shown)
        DBGrid2->setQuery(&shiftQuery(shift));
    styleShiftButtons(shift);
    shiftNumber = shift;
    if (!shown)
        showTotals();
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
    CBox1->setChecked(dayOff); // its colour follows
}

// Ticking or clearing the box marks the journal's date in the calendar of
// every workstation, once confirmed; the box then shows what the calendar says.
void TForm1::CBox1Click()
{
    const QDate day = DateT->date();
    const bool dayOff = CBox1->isChecked();
    DaysOffCalendar calendar(DataModule6->ADO_DB);
    const auto showCalendar = [&] { setDayOff(calendar.isDayOff(day)); };
    if (!m_session.may(Action::EditReference)) {
        showCalendar();
        return;
    }
    const QString question = dayOff ? QStringLiteral("Отметить %1 как выходной для всех рабочих мест?")
                                    : QStringLiteral("Отметить %1 как рабочий день для всех рабочих мест?");
    if (messageBox(question.arg(dateText(day)), QStringLiteral("Выходной"), MessageYesNo | MessageIconQuestion) != AnswerYes) {
        showCalendar();
        return;
    }
    try {
        calendar.setDayOff(m_session, day, dayOff, dayOff ? calendar.holidayName(day) : QString());
    } catch (...) {
        showCalendar();
        throw;
    }
    showCalendar();
    if (windows::repricingOffer(m_session, day))
        reopenShiftQueries();
}

void TForm1::applySession(const Session& session)
{
    m_session = session;
    Button10->setVisible(session.may(Action::AddRecord));
    enableWriteCommands();
    N2->menuAction()->setEnabled(session.may(Action::EditReference));
    N11->setEnabled(session.may(Action::OpenTimesheet));
    N15->setEnabled(session.may(Action::UndoChange));
    N14->setEnabled(session.may(Action::CloseMonth));
    Button9->setEnabled(session.may(Action::RowHistory));
    N12->setEnabled(session.may(Action::RowHistory));
    // The day-off box only shows the calendar to the roles that may not change it.
    const bool marksDays = session.may(Action::EditReference);
    CBox1->setAttribute(Qt::WA_TransparentForMouseEvents, !marksDays);
    CBox1->setFocusPolicy(marksDays ? Qt::StrongFocus : Qt::NoFocus);
    const bool browse = session.may(Action::BrowseJournal);
    for (QWidget* control : QList<QWidget*>{RadioButton1, RadioButton2, RadioButton3, RadioButton4, CBox1, Button8,
                                            DBGrid2, DateT})
        control->setEnabled(browse);
    shiftNumber = 1;
    // Every record is listed, accepted or not.
    for (int shift = 1; shift <= 4; ++shift)
        shiftQuery(shift).setParam(QStringLiteral("ok"), QStringLiteral("ta"));
}

int TForm1::rowAt(const QPoint& viewportPos) const
{
    const QModelIndex index = DBGrid2->indexAt(viewportPos);
    return index.isValid() ? index.row() : -1;
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == DBGrid2 && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        const bool toggles = key->key() == Qt::Key_Space || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (toggles && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            runGuarded([this] { DBGrid2DblClick(); });
            return true;
        }
    }
    if (watched == DBGrid2->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        // Only a double click on a row of a usable grid counts, and it acts on that row.
        const int row = rowAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        if (DBGrid2->isEnabled() && row >= 0) {
            runGuarded([this, row] {
                shiftQuery(shiftNumber).setRecNo(row + 1);
                DBGrid2DblClick();
            });
        }
        return true;
    }
    return TabelForm::eventFilter(watched, event);
}

// After the editor or the crew stored records the journal stays where the
// foreman works: the date and shift of the records stored, the first one
// current. On the date it already shows only the stored records' rows are
// read again (the rest of the shifts stay as read; rows entered elsewhere
// come with the next reading of the day); another date is read whole.
void TForm1::showStored(const QList<int>& recordIds)
{
    // The place and its shift's keys in one statement: a save waits for the server as few times as it can.
    const std::optional<TDataModule6::StoredRecord> place = DataModule6->storedRecord(recordIds.front());
    if (!place) {
        FormActivate(); // deleted meanwhile on another workstation
        return;
    }
    DateT->setDate(place->day);
    if (place->day != m_shownDate) {
        selectShift(place->shift);
        reopenShiftQueries();
        showDayOff();
    } else {
        const QVariantList keys(recordIds.begin(), recordIds.end());
        for (int shift = 1; shift <= 4; ++shift) {
            if (shift == place->shift || shiftQuery(shift).holdsAny(QStringLiteral("id"), keys))
                DataModule6->rereadSmenaRows(shift, recordIds, *place);
        }
        selectShift(place->shift);
    }
    shiftQuery(shiftNumber).locate(QStringLiteral("id"), recordIds.front());
}

void TForm1::Button1Click()
{
    const RecordPlace place{DateT->date(), shiftNumber, CBox1->isChecked(), today()};
    const std::optional<int> stored = Form11->addRecord(m_session, place);
    if (stored)
        showStored({*stored});
    else
        FormActivate();
}

void TForm1::Button10Click()
{
    const RecordPlace place{DateT->date(), shiftNumber, CBox1->isChecked(), today()};
    const std::vector<int> stored = Form24->enterCrew(m_session, place);
    if (!stored.empty())
        showStored(QList<int>(stored.begin(), stored.end()));
    else
        FormActivate();
}

void TForm1::Button2Click()
{
    const Query& query = shiftQuery(shiftNumber);
    if (query.isEmpty())
        return;
    JournalRecord record;
    record.id = query.asInt(QStringLiteral("id"));
    record.workerId = query.asInt(QStringLiteral("w_id"));
    record.workerName = query.asString(QStringLiteral("fio"));
    record.productId = query.asInt(QStringLiteral("i_id"));
    record.operationId = query.asInt(QStringLiteral("o_id"));
    record.typeName = trimmedInput(query.asString(QStringLiteral("vid")));
    record.operationText = trimmedInput(query.asString(QStringLiteral("marka"))) + QStringLiteral("; ") + record.typeName
                           + QStringLiteral("; ") + productKindName(query.asInt(QStringLiteral("naimen")));
    record.price = query.asDouble(QStringLiteral("cena"));
    record.day = query.asDate(QStringLiteral("data"));
    record.quantity = query.asString(QStringLiteral("kol_vo"));
    record.rejects = query.asString(QStringLiteral("brak"));
    record.hours = QString::number(query.asInt(QStringLiteral("time")));
    record.colour = query.asString(QStringLiteral("color"));
    const RecordPlace place{DateT->date(), shiftNumber, CBox1->isChecked(), today()};
    const std::optional<int> stored = Form11->changeRecord(m_session, place, record);
    if (stored)
        showStored({*stored});
    else
        FormActivate();
}

void TForm1::Button3Click()
{
    Query& query = shiftQuery(shiftNumber);
    if (query.isEmpty())
        return;
    const int id = query.asInt(QStringLiteral("id"));
    if (!confirmDeletion(QStringLiteral("Удалить позицию из списка?"))) {
        query.refresh();
        return;
    }
    rereadAfter(query, [&] { ShiftRecords(DataModule6->ADO_DB).remove(m_session, id); });
}

void TForm1::DBGrid2DblClick()
{
    // The shift master enters records but does not accept them, and nobody
    // changes a mark in a closed month: nothing happens.
    if (!m_session.may(Action::AcceptRecord) || m_monthRefusal)
        return;
    Query& query = shiftQuery(shiftNumber);
    if (query.isEmpty())
        return;
    const int recNo = query.recNo();
    rereadAfter(query, [&] {
        ShiftRecords(DataModule6->ADO_DB).toggleAcceptance(m_session, query.asInt(QStringLiteral("id")),
                                                          query.asString(QStringLiteral("ok")));
    });
    if (!query.isEmpty())
        query.setRecNo(recNo);
}

// Every record of the shift shown that is not accepted yet and of a kind the
// role sees, after the user agreed to their number and amount.
void TForm1::Button11Click()
{
    Query& query = shiftQuery(shiftNumber);
    std::vector<int> shown;
    for (int row = 0; row < query.recordCount(); ++row)
        shown.push_back(query.valueAt(row, QStringLiteral("id")).toInt());
    ShiftAcceptance acceptance(DataModule6->ADO_DB);
    const PendingAcceptance pending = acceptance.pending(m_session, m_shownDate,
                                                         shiftNumber, shown);
    if (pending.count() == 0) {
        messageBox(QStringLiteral("На смене нет непринятых записей."), QStringLiteral("Приёмка"), MessageOk);
        return;
    }
    const QString question = QStringLiteral("Принять все непринятые записи смены: %1 на сумму %2 р.?")
                                 .arg(pending.count())
                                 .arg(groupedAmountText(pending.amount, 2));
    if (messageBox(question, QStringLiteral("Приёмка"), MessageIconQuestion | MessageYesNo) != AnswerYes)
        return;
    const int recNo = query.recNo();
    rereadAfter(query, [&] { acceptance.acceptAll(m_session, pending); });
    if (!query.isEmpty())
        query.setRecNo(recNo);
}

// Pieces, rejects, hours and amount of the rows the grid shows.
void TForm1::showTotals()
{
    const Query* query = DBGrid2->query();
    m_totals = {};
    if (query && query->isActive()) {
        // A busy shift holds thousands of rows: each field's column found once.
        // Each row's "summa" is the record's amount as the rules define it.
        const int quantity = query->fieldPosition(QStringLiteral("kol_vo"));
        const int rejects = query->fieldPosition(QStringLiteral("brak"));
        const int hours = query->fieldPosition(QStringLiteral("time"));
        const int amount = query->fieldPosition(QStringLiteral("summa"));
        for (int row = 0; row < query->recordCount(); ++row) {
            m_totals.addComputed(query->valueAt(row, quantity).toLongLong(), query->valueAt(row, rejects).toLongLong(),
                                 query->valueAt(row, hours).toLongLong(), query->valueAt(row, amount).toDouble());
        }
    }
    showTotalsText();
}

void TForm1::countRow(const Query& query, int row, bool coming)
{
    if (DBGrid2->query() != &query)
        return;
    const qint64 quantity = query.valueAt(row, QStringLiteral("kol_vo")).toLongLong();
    const qint64 rejects = query.valueAt(row, QStringLiteral("brak")).toLongLong();
    const qint64 hours = query.valueAt(row, QStringLiteral("time")).toLongLong();
    const double amount = query.valueAt(row, QStringLiteral("summa")).toDouble();
    if (coming)
        m_totals.addComputed(quantity, rejects, hours, amount);
    else
        m_totals.removeComputed(quantity, rejects, hours, amount);
    showTotalsText();
}

void TForm1::showTotalsText()
{
    const ShiftTotals& totals = m_totals;
    Label1->setText(QStringLiteral("Кол-во: %1   Брак: %2   Часы: %3   Сумма: %4")
                        .arg(groupedAmountText(double(totals.pieces), 0), groupedAmountText(double(totals.rejects), 0),
                             groupedAmountText(double(totals.hours), 0), groupedAmountText(totals.amount, 2)));
}

void TForm1::Button8Click()
{
    const WaitCursor wait;
    for (int shift = 1; shift <= 4; ++shift)
        shiftQuery(shift).refresh();
    showMonthState();
}

void TForm1::Button4Click()
{
    close();
}

// The history only reads: the journal stays on its date and record.
void TForm1::N12Click()
{
    const Query& query = shiftQuery(shiftNumber);
    if (query.isEmpty())
        return;
    const int id = query.asInt(QStringLiteral("id"));
    const QString caption = QStringLiteral("Запись № %1: %2, %3, %4")
                                .arg(id)
                                .arg(trimmedInput(query.asString(QStringLiteral("fio"))),
                                     dateText(query.asDate(QStringLiteral("data"))),
                                     shiftButton(shiftNumber)->text());
    // A record taken back to an earlier state: shown as it is now, still current.
    if (windows::history(m_session, HistorySubject::ShiftRecord, id, caption)) {
        reopenShiftQueries();
        shiftQuery(shiftNumber).locate(QStringLiteral("id"), id);
    }
}

// A right click acts on the row under it, as a person expects.
void TForm1::DBGrid2ContextPopup(const QPoint& viewportPos)
{
    const int row = rowAt(viewportPos);
    if (!DBGrid2->isEnabled() || row < 0)
        return;
    shiftQuery(shiftNumber).setRecNo(row + 1);
    PopupMenu1->popup(DBGrid2->viewport()->mapToGlobal(viewportPos));
}

// Coming back from a list counts as an activation: the journal shows today again.
void TForm1::N1Click()
{
    windows::workerList(m_session);
    FormActivate();
}

void TForm1::N6Click()
{
    windows::operationTypeList(m_session);
    FormActivate();
}

void TForm1::N4Click()
{
    windows::operationList(m_session);
    FormActivate();
}

void TForm1::N13Click()
{
    windows::calendar(m_session, DateT->date().year());
    FormActivate();
}

PriceContext TForm1::priceContext() const
{
    return {CBox1->isChecked(), shiftNumber};
}

// The timesheet opens on the journal date's month.
void TForm1::N11Click()
{
    windows::timesheet(DateT->date(), m_session);
    FormActivate();
}

// The reports cover the month before today's, whatever date the journal shows.
void TForm1::N10Click()
{
    windows::summaryReports(today(), m_session);
    FormActivate();
}

// The records deleted in the last month, up to today; the journal's date stays and
// shows what came back.
void TForm1::N15Click()
{
    const QDate day = today();
    windows::deletedRecords(m_session, day.addMonths(-1), day);
    reopenShiftQueries();
}

void TForm1::N14Click()
{
    windows::monthClose(m_session);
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
