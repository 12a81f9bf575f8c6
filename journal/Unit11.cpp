/*
 * A modal dialog for entering a new shift record or changing an existing one. addRecord and
 * changeRecord first fill the form for the given place and session, then run it. They return the
 * id handed back by the save on "Запись", or nothing if the dialog is cancelled. The worker and
 * the operation come from pick windows, and their ids are kept beside the read-only texts. The
 * final price is recomputed from the operation, the record's date and the place's shift, and the
 * sum is recomputed from quantity, rejects and that price. A date in a closed month disables
 * "Запись" until the date changes.
 */
#include "Unit11.h"

#include "data/Query.h"
#include "app/WindowRegistry.h"
#include "data/Unit6.h"
#include "rules/Format.h"
#include "rules/MonthClose.h"
#include "rules/PiecePrice.h"
#include "rules/ShiftRecords.h"
#include "ui/Controls.h"
#include "ui/DatePicker.h"
#include "ui/DigitEdit.h"
#include "ui/FormFont.h"
#include "ui/HandlerGuard.h"
#include "rules/InputText.h"
#include "ui/MessageBox.h"
#include "ui/ShowModal.h"

#include <QEvent>
#include <QKeyEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TForm11* Form11 = nullptr;

// The layout is fixed-size. Each field goes into GroupBox1 at its given coordinates, and signals
// are connected only once every control exists.
TForm11::TForm11(QWidget* parent)
    : TabelForm(parent)
{
    setObjectName(QStringLiteral("Form11"));
    setFont(formFont());
    setFixedSize(782, 123);

    GroupBox1 = placeControl<QGroupBox>(this, "GroupBox1", 4, 0, 774, 88);
    GroupBox1->setTitle(QStringLiteral("Закрыто мастером"));
    GroupBox1->setFont(formFont(true));
    // The label is returned so that Label6 can be kept and enabled together with the colour field.
    const auto label = [this](const char* name, int left, int top, int width, const QString& caption) {
        auto* l = placeControl<QLabel>(GroupBox1, name, left, top, width, 17, caption);
        l->setFont(formFont(true));
        return l;
    };
    // The control's type comes from the member it fills, so each field is created as the type its
    // member is declared with.
    const auto field = [this]<typename Edit>(Edit*& edit, const char* name, int left, int top, int width) {
        edit = placeControl<Edit>(GroupBox1, name, left, top, width, 21);
        edit->setFont(formFont());
    };
    const auto shown = [](QLineEdit* edit) {
        // Filled by the program, never typed, and skipped by Tab.
        edit->setReadOnly(true);
        edit->setFocusPolicy(Qt::NoFocus);
    };

    // Row 1: the worker and the operation, each with its pick button.
    label("Label1", 8, 22, 30, QStringLiteral("ФИО"));
    field(Edit1, "Edit1", 40, 20, 288);
    Button3 = placeControl<QPushButton>(GroupBox1, "Button3", 330, 19, 23, 23, QStringLiteral("..."));
    label("Label2", 362, 22, 60, QStringLiteral("Операция"));
    field(Edit2, "Edit2", 424, 20, 306);
    Button4 = placeControl<QPushButton>(GroupBox1, "Button4", 732, 19, 23, 23, QStringLiteral("..."));
    shown(Edit1);
    shown(Edit2);

    // Row 2: quantity, hours, colour, date, rejects, the prices and the sum.
    label("Label3", 8, 55, 44, QStringLiteral("Кол-во"));
    field(Edit3, "Edit3", 54, 53, 57);
    label("Label4", 118, 55, 38, QStringLiteral("Время"));
    field(Edit6, "Edit6", 158, 53, 25);
    Label6 = label("Label6", 192, 55, 30, QStringLiteral("Цвет"));
    field(Edit5, "Edit5", 224, 53, 49);
    label("Label5", 282, 55, 30, QStringLiteral("Дата"));
    DTimeP = placeControl<DatePicker>(GroupBox1, "DTimeP", 314, 53, 95, 21);
    DTimeP->setFont(formFont());
    label("Label7", 418, 55, 32, QStringLiteral("Брак"));
    field(Edit4, "Edit4", 452, 53, 22);
    label("Label8", 484, 44, 64, QStringLiteral("Цена база"));
    field(Edit8, "Edit8", 550, 42, 49);
    label("Label9", 484, 66, 64, QStringLiteral("Цена итог"));
    field(Edit7, "Edit7", 550, 64, 49);
    label("Label10", 610, 55, 44, QStringLiteral("Сумма"));
    field(Edit9, "Edit9", 656, 53, 60);
    for (QLineEdit* edit : {Edit8, Edit7, Edit9})
        shown(edit);
    // Hours and rejects start at 0, not empty, so they are numbers before they are ever typed.
    Edit6->setText(QStringLiteral("0"));
    Edit4->setText(QStringLiteral("0"));

    Label11 = placeControl<QLabel>(this, "Label11", 8, 98, 600, 17);
    Label11->setStyleSheet(QStringLiteral("color: #ff0000;"));
    Label11->setWordWrap(false);
    Button1 = placeControl<QPushButton>(this, "Button1", 618, 94, 75, 25, QStringLiteral("Запись"));
    Button2 = placeControl<QPushButton>(this, "Button2", 700, 94, 75, 25, QStringLiteral("Отмена"));
    // Only "Запись" is default, so Enter in a field presses it. The pick buttons are not
    // auto-default, so Enter on them reaches the event filter and opens their list instead.
    Button1->setDefault(true);
    Button3->setAutoDefault(false);
    Button4->setAutoDefault(false);
    Button2->setAutoDefault(false);

    // Edit1, Edit2 and the three shown fields take no focus, so the chain starts at the worker
    // pick and skips them.
    setTabOrder(Button3, Button4);
    setTabOrder(Button4, Edit3);
    setTabOrder(Edit3, Edit6);
    setTabOrder(Edit6, Edit5);
    setTabOrder(Edit5, DTimeP);
    setTabOrder(DTimeP, Edit4);
    setTabOrder(Edit4, Button1);
    setTabOrder(Button1, Button2);

    connect(Button1, &QPushButton::clicked, this, guarded(this, &TForm11::Button1Click));
    connect(Button2, &QPushButton::clicked, this, guarded(this, &TForm11::Button2Click));
    connect(Button3, &QPushButton::clicked, this, guarded(this, &TForm11::Button3Click));
    connect(Button4, &QPushButton::clicked, this, guarded(this, &TForm11::Button4Click));
    // The price follows the record's own date, and so does the refusal of a
    // closed month's date; the sum follows every digit typed.
    connect(DTimeP, &QDateEdit::dateChanged, this, guarded(this, &TForm11::showPrices));
    connect(DTimeP, &QDateEdit::dateChanged, this, guarded(this, &TForm11::showMonthState));
    connect(Edit3, &QLineEdit::textChanged, this, guarded(this, &TForm11::showAmount));
    connect(Edit4, &QLineEdit::textChanged, this, guarded(this, &TForm11::showAmount));
    // These controls pass their events here first: clicks on the two read-only texts, keys on the
    // pick buttons and the date, and focus loss on quantity and hours.
    for (QObject* watched : {static_cast<QObject*>(Edit1), static_cast<QObject*>(Edit2),
                             static_cast<QObject*>(Edit3), static_cast<QObject*>(Edit6),
                             static_cast<QObject*>(Button3), static_cast<QObject*>(Button4),
                             static_cast<QObject*>(DTimeP)})
        watched->installEventFilter(this);
    // The date's own text field gets the keys when the system focuses it.
    if (auto* dateText = DTimeP->findChild<QLineEdit*>())
        dateText->installEventFilter(this);
}

bool TForm11::eventFilter(QObject* watched, QEvent* event)
{
    // A click in "ФИО" or "Операция" picks as the buttons beside them do.
    if (event->type() == QEvent::MouseButtonPress && (watched == Edit1 || watched == Edit2)) {
        // The press is consumed so the read-only field does nothing of its own with it.
        runGuarded([&] { watched == Edit1 ? Button3Click() : Button4Click(); });
        return true;
    }
    // Enter or F4 on a pick button opens its list; elsewhere Enter is "Запись".
    if (event->type() == QEvent::KeyPress && (watched == Button3 || watched == Button4)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_F4) {
            static_cast<QPushButton*>(watched)->click();
            return true;
        }
    }
    // Tab leaves the date for the next field at once, not for the date's next part.
    if (event->type() == QEvent::KeyPress && (watched == DTimeP || watched->parent() == DTimeP)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            // Plain Tab moves forward; Backtab or Shift+Tab moves back.
            focusNextPrevChild(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
            return true;
        }
    }
    // The focus loss is not consumed, so the field still handles it normally after the empty
    // values are filled with 0.
    if (event->type() == QEvent::FocusOut && (watched == Edit3 || watched == Edit6))
        runGuarded([this] { Edit6Exit(); });
    return TabelForm::eventFilter(watched, event);
}

void TForm11::FormActivate()
{
    // Every activation starts at the worker pick, the first field in the tab chain.
    Button3->setFocus();
}

std::optional<int> TForm11::addRecord(const Session& session, const RecordPlace& place)
{
    prepareNewRecord(session, place);
    return runModal();
}

std::optional<int> TForm11::changeRecord(const Session& session, const RecordPlace& place, const JournalRecord& record)
{
    prepareChange(session, place, record);
    return runModal();
}

// m_stored is cleared first, so cancelling or closing the window returns nothing. Only
// Button1Click sets it.
std::optional<int> TForm11::runModal()
{
    m_stored.reset();
    showModal(*this);
    return m_stored;
}

void TForm11::prepareNewRecord(const Session& session, const RecordPlace& place)
{
    m_session = session;
    m_place = place;
    // Id 0 marks a record not yet stored.
    m_recordId = 0;
    workerId = operationId = productId = 0;
    finalPrice = 0;
    // Setting the date fires dateChanged, which runs showPrices and showMonthState. operationId is
    // already 0 here, so the prices come out empty.
    DTimeP->setDate(place.day);
    for (QLineEdit* edit : {static_cast<QLineEdit*>(Edit1), Edit2, static_cast<QLineEdit*>(Edit3),
                            static_cast<QLineEdit*>(Edit5)})
        edit->clear();
    Edit4->setText(QStringLiteral("0"));
    Edit6->setText(QStringLiteral("0"));
    enableColourFor(QString());
    showMonthState();
    setWindowTitle(QStringLiteral("Заведение новой позиции"));
    // Tag decides which record id Button1Click sends and whether the operation pick is given the
    // current operation.
    Tag = AddMode;
}

void TForm11::prepareChange(const Session& session, const RecordPlace& place, const JournalRecord& record)
{
    m_session = session;
    m_place = place;
    setWindowTitle(QStringLiteral("Изменение данных о позиции"));
    Tag = ChangeMode;
    m_recordId = record.id;
    // setDate below fires dateChanged. With operationId 0, showPrices prices nothing instead of
    // using an id left over from the previous record.
    operationId = 0; // no price until the record's fields are all in place
    DTimeP->setDate(record.day);
    Edit1->setText(trimmedInput(record.workerName));
    Edit2->setText(record.operationText);
    Edit3->setText(trimmedInput(record.quantity));
    Edit4->setText(trimmedInput(record.rejects));
    workerId = record.workerId;
    productId = record.productId;
    operationId = record.operationId;
    Edit6->setText(trimmedInput(record.hours));
    enableColourFor(record.typeName);
    // enableColourFor has just cleared and disabled Edit5 if the operation needs no colour, so a
    // stored colour is only shown for painted operations.
    if (Edit5->isEnabled())
        Edit5->setText(record.colour);
    // The foreman sees the same three amounts as when entering the record:
    // the price the record is stored with when "Запись" is pressed.
    showPrices();
    showMonthState();
}

// A date in a closed month cannot be stored: said at once, and "Запись"
// (Enter included) does nothing until the date is changed.
void TForm11::showMonthState()
{
    // refusalFor gives the reason text when the date's month is closed, and nothing otherwise.
    const std::optional<QString> refusal = MonthClose(DataModule6->ADO_DB).refusalFor(DTimeP->date());
    Label11->setText(refusal.value_or(QString()));
    Label11->setToolTip(refusal.value_or(QString()));
    // A disabled default button also ignores Enter, so nothing can be stored while the refusal
    // stands.
    Button1->setEnabled(!refusal);
}

void TForm11::enableColourFor(const QString& operationText)
{
    // A colour left over from a painted operation is cleared here, so it is not sent with one that
    // needs none.
    const bool painted = ShiftRecords::needsColour(operationText);
    if (!painted)
        Edit5->clear();
    Edit5->setEnabled(painted);
    Label6->setEnabled(painted);
}

void TForm11::showPrices()
{
    // A price needs both a picked id and a non-empty operation text. After prepareNewRecord,
    // operationId is 0, so the base price is blank and the final price shows 0.
    const bool picked = operationId != 0 && !trimmedInput(Edit2->text()).isEmpty();
    Connection& connection = DataModule6->ADO_DB;
    // The same operation can have a different price on another date or shift, so date changes
    // re-run this.
    finalPrice = picked ? unitPrice(connection, operationId, DTimeP->date(), m_place.shift) : 0;
    Edit8->setText(picked ? amountText(lowestRate(connection, operationId)) : QString());
    Edit7->setText(amountText(finalPrice));
    showAmount();
}

void TForm11::showAmount()
{
    // Text that is not a whole number, or is empty, counts as 0 (QString::toLongLong). For
    // example, "12 " trims to "12" and counts as 12.
    const auto number = [](const QLineEdit* edit) { return trimmedInput(edit->text()).toLongLong(); };
    Edit9->setText(amountText(recordAmount(number(Edit3), number(Edit4), finalPrice)));
}

// An emptied hours or quantity field goes back to 0 when either field loses focus, and the sum is
// redone.
void TForm11::Edit6Exit()
{
    if (Edit6->text().isEmpty())
        Edit6->setText(QStringLiteral("0"));
    if (Edit3->text().isEmpty())
        Edit3->setText(QStringLiteral("0"));
    showAmount();
}

void TForm11::Button3Click()
{
    // A cancelled pick leaves the worker, its id and the focus as they were.
    if (const std::optional<PickResult> worker = windows::workerPick()) {
        Edit1->setText(worker->text);
        workerId = worker->id;
        Button4->setFocus(); // on to the next field
    }
}

void TForm11::Button4Click()
{
    // The pick uses the place's day-off state and shift. In change mode it also gets the current
    // operation id; in add mode it gets 0.
    const std::optional<OperationPick> pick = windows::operationPick(PriceContext{m_place.dayOff, m_place.shift}, Tag == AddMode ? 0 : operationId);
    if (pick) {
        productId = pick->productId;
        operationId = pick->operationId;
        Edit2->setText(pick->text);
    }
    // These run even when the pick is cancelled, so the colour state, zero defaults and prices
    // match whatever the text now holds.
    enableColourFor(Edit2->text());
    Edit6Exit();
    showPrices();
    // On to the next field, its text selected to be typed over.
    if (pick) {
        Edit3->setFocus(Qt::TabFocusReason);
        Edit3->selectAll();
    }
}

void TForm11::Button1Click()
{
    ShiftRecordEntry entry;
    // In add mode 0 is sent, so the save treats the record as new. In change mode the record's own
    // id is sent.
    entry.recordId = Tag == AddMode ? 0 : m_recordId;
    // An empty text sends id 0, whatever id a pick set earlier. The same holds for the operation
    // below.
    entry.workerId = trimmedInput(Edit1->text()).isEmpty() ? 0 : workerId;
    entry.productId = productId;
    entry.operationId = trimmedInput(Edit2->text()).isEmpty() ? 0 : operationId;
    entry.painting = ShiftRecords::needsColour(Edit2->text());
    entry.day = DTimeP->date();
    entry.shift = m_place.shift;
    entry.quantity = Edit3->text();
    entry.rejects = Edit4->text();
    entry.hours = Edit6->text();
    entry.colour = Edit5->text();
    // The id returned by the save becomes runModal's result. If save throws, the lines after it do
    // not run and the dialog stays open with its fields as they were.
    m_stored = ShiftRecords(DataModule6->ADO_DB).save(m_session, entry, m_place.today);
    emptyFields();
    accept();
}

void TForm11::emptyFields()
{
    // Every line edit in the form whose object name starts with "Edit" is cleared, including the
    // fields nested in GroupBox1.
    for (QLineEdit* edit : findChildren<QLineEdit*>(Qt::FindChildrenRecursively)) {
        if (edit->objectName().startsWith(u"Edit"))
            edit->clear();
    }
}

void TForm11::Button2Click()
{
    // m_stored stays empty, so the caller gets nothing back.
    reject();
}
