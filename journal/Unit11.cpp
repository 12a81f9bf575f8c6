#include "Unit11.h"

#include "Unit1.h"
#include "data/Query.h"
#include "data/Unit6.h"
#include "reference/Unit4.h"
#include "reference/Unit5.h"
#include "ui/AmountText.h"
#include "ui/Controls.h"
#include "ui/DatePicker.h"
#include "ui/DigitEdit.h"
#include "ui/FormFont.h"
#include "ui/HandlerGuard.h"
#include "ui/InputText.h"
#include "ui/MessageBox.h"

#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <limits>

TForm11* Form11 = nullptr;

namespace {

bool needsColour(const QString& operationText)
{
    return operationText.toUpper().contains(QStringLiteral("КРАСКА"));
}

// The largest value each number field's column holds.
struct NumberField
{
    const char* name;
    qlonglong max;
};
constexpr NumberField quantityField{"Кол-во", std::numeric_limits<qint32>::max()};
constexpr NumberField rejectsField{"Брак", std::numeric_limits<qint16>::max()};
// Hours go on into the timesheet, whose day cells are small integers.
constexpr NumberField hoursField{"Время", std::numeric_limits<qint16>::max()};
constexpr NumberField colourField{"Цвет", std::numeric_limits<qint32>::max()};

} // namespace

TForm11::TForm11(QWidget* parent)
    : TabelForm(parent), SmenaIU(DataModule6->ADO_DB)
{
    setObjectName(QStringLiteral("Form11"));
    setFont(formFont());
    setFixedSize(782, 123);

    GroupBox1 = placeControl<QGroupBox>(this, "GroupBox1", 4, 0, 774, 88);
    GroupBox1->setTitle(QStringLiteral("Закрыто мастером"));
    GroupBox1->setFont(formFont(true));
    const auto label = [this](const char* name, int left, int top, int width, const QString& caption) {
        auto* l = placeControl<QLabel>(GroupBox1, name, left, top, width, 17, caption);
        l->setFont(formFont(true));
        return l;
    };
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
    Edit6->setText(QStringLiteral("0"));
    Edit4->setText(QStringLiteral("0"));

    Button1 = placeControl<QPushButton>(this, "Button1", 618, 94, 75, 25, QStringLiteral("Запись"));
    Button2 = placeControl<QPushButton>(this, "Button2", 700, 94, 75, 25, QStringLiteral("Отмена"));
    Button1->setDefault(true);
    Button3->setAutoDefault(false);
    Button4->setAutoDefault(false);
    Button2->setAutoDefault(false);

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
    for (QObject* watched : {static_cast<QObject*>(Edit1), static_cast<QObject*>(Edit2),
                             static_cast<QObject*>(Edit3), static_cast<QObject*>(Edit6)})
        watched->installEventFilter(this);
}

bool TForm11::eventFilter(QObject* watched, QEvent* event)
{
    // A click in "ФИО" or "Операция" picks as the buttons beside them do.
    if (event->type() == QEvent::MouseButtonPress && (watched == Edit1 || watched == Edit2)) {
        runGuarded([&] { watched == Edit1 ? Button3Click() : Button4Click(); });
        return true;
    }
    if (event->type() == QEvent::FocusOut && (watched == Edit3 || watched == Edit6))
        runGuarded([this] { Edit6Exit(); });
    return TabelForm::eventFilter(watched, event);
}

void TForm11::FormActivate()
{
    Button3->setFocus();
}

void TForm11::prepareNewRecord(const QDate& day)
{
    DTimeP->setDate(day);
    for (QLineEdit* edit : {static_cast<QLineEdit*>(Edit1), Edit2, static_cast<QLineEdit*>(Edit3),
                            static_cast<QLineEdit*>(Edit5)})
        edit->clear();
    Edit4->setText(QStringLiteral("0"));
    Edit6->setText(QStringLiteral("0"));
    setWindowTitle(QStringLiteral("Заведение новой позиции"));
    Tag = AddMode;
    m_recordId = 0;
}

void TForm11::prepareChange(const Query& record)
{
    setWindowTitle(QStringLiteral("Изменение данных о позиции"));
    Tag = ChangeMode;
    m_recordId = record.asInt(QStringLiteral("id"));
    finalPrice = record.asDouble(QStringLiteral("cena"));
    Edit7->setText(amountText(roundAmount(finalPrice)));
    Edit9->setText(amountText(roundAmount(record.asDouble(QStringLiteral("kol_vo")) * finalPrice)));
    DTimeP->setDate(record.asDate(QStringLiteral("data")));
    Edit1->setText(trimmedInput(record.asString(QStringLiteral("fio"))));
    const QString type = trimmedInput(record.asString(QStringLiteral("vid")));
    Edit2->setText(trimmedInput(record.asString(QStringLiteral("marka"))) + QStringLiteral("; ") + type
                   + QStringLiteral("; ") + productKindName(record.asInt(QStringLiteral("naimen"))));
    Edit3->setText(trimmedInput(record.asString(QStringLiteral("kol_vo"))));
    Edit4->setText(trimmedInput(record.asString(QStringLiteral("brak"))));
    workerId = record.asInt(QStringLiteral("w_id"));
    productId = record.asInt(QStringLiteral("i_id"));
    operationId = record.asInt(QStringLiteral("o_id"));
    Edit6->setText(QString::number(record.asInt(QStringLiteral("time"))));
    m_originalWorkerId = workerId;
    m_originalDate = DTimeP->date();
    enableColourFor(type);
    if (Edit5->isEnabled())
        Edit5->setText(record.asString(QStringLiteral("color")));
    // The foreman sees the same three amounts as when entering the record.
    showBasePrice();
}

void TForm11::enableColourFor(const QString& operationText)
{
    const bool painted = needsColour(operationText);
    if (!painted)
        Edit5->clear();
    Edit5->setEnabled(painted);
    Label6->setEnabled(painted);
}

void TForm11::showBasePrice()
{
    Query& control = DataModule6->Control;
    control.close();
    control.setText(QStringLiteral("select round(min(price)::numeric, 4) as cena from accounts_dep.norm where o_id=:o_id"));
    control.setParam(QStringLiteral("o_id"), operationId);
    control.open();
    Edit8->setText(control.isNull(QStringLiteral("cena")) ? QString()
                                                          : amountText(roundAmount(control.asDouble(QStringLiteral("cena")))));
    control.close();
}

void TForm11::Edit6Exit()
{
    if (Edit6->text().isEmpty())
        Edit6->setText(QStringLiteral("0"));
    if (Edit3->text().isEmpty())
        Edit3->setText(QStringLiteral("0"));
    Edit7->setText(amountText(roundAmount(finalPrice)));
    Edit9->setText(amountText(roundAmount(Edit3->text().toDouble() * finalPrice)));
}

void TForm11::Button3Click()
{
    if (const std::optional<PickResult> worker = Form5->showAsPick()) {
        Edit1->setText(worker->text);
        workerId = worker->id;
    }
}

void TForm11::Button4Click()
{
    if (const std::optional<OperationPick> pick = Form4->pickOperation(Form1->priceContext(), Tag == AddMode ? 0 : operationId)) {
        productId = pick->productId;
        operationId = pick->operationId;
        finalPrice = pick->price;
        Edit2->setText(pick->text);
    }
    enableColourFor(Edit2->text());
    Edit6Exit();
    showBasePrice();
}

bool TForm11::fieldsAreComplete() const
{
    const auto empty = [](const QLineEdit* edit) { return trimmedInput(edit->text()).isEmpty(); };
    return !(empty(Edit1) || empty(Edit2) || empty(Edit3) || empty(Edit4)
             || (needsColour(Edit2->text()) && empty(Edit5)) || empty(Edit6));
}

bool TForm11::numbersFitTheirColumns() const
{
    const std::pair<const DigitEdit*, NumberField> fields[] = {
        {Edit3, quantityField}, {Edit4, rejectsField}, {Edit6, hoursField}, {Edit5, colourField}};
    for (const auto& [edit, field] : fields) {
        const QString text = trimmedInput(edit->text());
        // Typing and pasting let only digits in; whatever else got there is not a number.
        if (!std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
            showRefusal(QStringLiteral("В поле «%1» можно вводить только цифры!").arg(QString::fromUtf8(field.name)));
            return false;
        }
        bool ok = true;
        if (!text.isEmpty() && (text.toLongLong(&ok) > field.max || !ok)) {
            showRefusal(QStringLiteral("Слишком большое число в поле «%1»: не больше %2.")
                            .arg(QString::fromUtf8(field.name))
                            .arg(field.max));
            return false;
        }
    }
    if (trimmedInput(Edit4->text()).toLongLong() > trimmedInput(Edit3->text()).toLongLong()) {
        showRefusal(QStringLiteral("Брак не может быть больше количества!"));
        return false;
    }
    return true;
}

void TForm11::Button1Click()
{
    if (!fieldsAreComplete()) {
        showRefusal(QStringLiteral("Все поля должны быть заполнены!"));
        return;
    }
    if (!numbersFitTheirColumns())
        return;

    const int shift = Form1->shiftNumber;
    Query& journal = TForm1::shiftQuery(shift);
    const QString colourText = trimmedInput(Edit5->text());
    const int colour = colourText.isEmpty() ? 0 : colourText.toInt();
    const QDate day = DTimeP->date();
    const bool adding = Tag == AddMode;

    QVariantHash key{
        {QStringLiteral("w_id"), workerId}, {QStringLiteral("o_id"), operationId}, {QStringLiteral("i_id"), productId},
        {QStringLiteral("data"), day},      {QStringLiteral("smena"), shift},      {QStringLiteral("color"), colour},
    };
    QString duplicates = QStringLiteral(
        "select count(id) as cnt from accounts_dep.SMENA where w_id=:w_id and o_id=:o_id and i_id=:i_id "
        "and data=:data and smena=:smena and color=:color");
    if (!adding) {
        duplicates += QStringLiteral(" and id<>:id");
        key.insert(QStringLiteral("id"), m_recordId);
    }
    if (DataModule6->CheckDuplicate(duplicates, QStringLiteral("Позиция с такими параметрами уже заведена!"), key))
        return;

    SmenaIU.setText(adding
        ? QStringLiteral("insert into accounts_dep.SMENA(w_id, i_id, o_id, cena, kol_vo, brak, data, smena, color, time, "
                         "vvod, ok, prize, id_doc, id_doc_item, f_gds_qty_use, id_gds_use, id_cons_use) "
                         "values(:w_id, :i_id, :o_id, :cena, :kol_vo, :brak, :data, :smena, :color, :time, "
                         ":vvod, 'no', 0, 0, 0, 0, 0, 0)")
        : QStringLiteral("update accounts_dep.SMENA set w_id=:w_id, i_id=:i_id, o_id=:o_id, cena=:cena, kol_vo=:kol_vo, "
                         "brak=:brak, data=:data, smena=:smena, color=:color, time=:time, vvod=:vvod, prize=0, "
                         "id_doc=0, id_doc_item=0, f_gds_qty_use=0, id_gds_use=0, id_cons_use=0 where id=:id"));
    for (auto it = key.cbegin(); it != key.cend(); ++it)
        SmenaIU.setParam(it.key(), it.value());
    SmenaIU.setParam(QStringLiteral("cena"), roundAmount(finalPrice));
    SmenaIU.setParam(QStringLiteral("kol_vo"), trimmedInput(Edit3->text()).toInt());
    SmenaIU.setParam(QStringLiteral("brak"), trimmedInput(Edit4->text()).toInt());
    SmenaIU.setParam(QStringLiteral("time"), trimmedInput(Edit6->text()).toInt());
    SmenaIU.setParam(QStringLiteral("vvod"), Form1->today());

    // The record and every timesheet cell it touches are stored together or not at all.
    DataModule6->ADO_DB.transaction([&] {
        if (adding)
            SmenaIU.execute();
        else
            SmenaIU.executeOnRow();
        DataModule6->updateTimesheetCell(workerId, shift, day);
        if (!adding && (m_originalWorkerId != workerId || m_originalDate != day))
            DataModule6->updateTimesheetCell(m_originalWorkerId, shift, m_originalDate);
    });

    const int recNo = journal.recNo();
    journal.refresh();
    if (!journal.isEmpty() && recNo >= 1)
        journal.setRecNo(recNo);
    for (Query* timesheet : {&DataModule6->H_Tabel_1, &DataModule6->H_Tabel_2, &DataModule6->H_Tabel_3})
        timesheet->close();
    emptyFields();
    accept();
}

void TForm11::emptyFields()
{
    for (QLineEdit* edit : findChildren<QLineEdit*>(Qt::FindChildrenRecursively)) {
        if (edit->objectName().startsWith(u"Edit"))
            edit->clear();
    }
}

void TForm11::Button2Click()
{
    reject();
}
