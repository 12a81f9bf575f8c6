#include "Unit10.h"

#include "Unit3.h"
#include "Unit8.h"
#include "data/Unit6.h"
#include "rules/Format.h"
#include "ui/Controls.h"
#include "ui/FormFont.h"
#include "ui/HandlerGuard.h"
#include "rules/InputText.h"
#include "ui/MessageBox.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>

#include <optional>

TForm10* Form10 = nullptr;

namespace {

// A typed price: digits with at most one decimal point or comma, whatever the
// workstation's separator, rounded to 4 decimals. Nothing when the text is
// not such a number.
std::optional<double> readPrice(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("^(\\d+([.,]\\d*)?|[.,]\\d+)$"));
    const QString trimmed = trimmedInput(text);
    if (!number.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = QLocale::c().toDouble(QString(trimmed).replace(u',', u'.'), &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return roundAmount(value);
}

} // namespace

TForm10::TForm10(QWidget* parent)
    : TabelForm(parent), Norm_ins(DataModule6->ADO_DB)
{
    setObjectName(QStringLiteral("Form10"));
    setFont(formFont());
    setFixedSize(473, 162);

    GroupBox1 = placeControl<QGroupBox>(this, "GroupBox1", 8, 4, 457, 118);
    GroupBox1->setTitle(QStringLiteral("Цена операции"));
    placeControl<QLabel>(GroupBox1, "Label1", 12, 23, 90, 17, QStringLiteral("Марка изделия"));
    Edit1 = placeControl<QLineEdit>(GroupBox1, "Edit1", 104, 20, 310, 21);
    Button3 = placeControl<QPushButton>(GroupBox1, "Button3", 418, 19, 25, 23, QStringLiteral("..."));
    placeControl<QLabel>(GroupBox1, "Label2", 12, 50, 90, 17, QStringLiteral("Операция"));
    Edit2 = placeControl<QLineEdit>(GroupBox1, "Edit2", 104, 47, 310, 21);
    Button4 = placeControl<QPushButton>(GroupBox1, "Button4", 418, 46, 25, 23, QStringLiteral("..."));
    // Filled by the picks and the change command only, never typed.
    for (QLineEdit* edit : {Edit1, Edit2}) {
        edit->setReadOnly(true);
        edit->setFocusPolicy(Qt::NoFocus);
    }
    placeControl<QLabel>(GroupBox1, "Label3", 12, 78, 90, 17, QStringLiteral("Вид"));
    ComboBox1 = placeControl<QComboBox>(GroupBox1, "ComboBox1", 104, 75, 160, 21);
    ComboBox1->addItems({QStringLiteral("Готовая продукция"), QStringLiteral("Заготовки")});
    ComboBox1->setEditable(false);
    placeControl<QLabel>(GroupBox1, "Label4", 280, 78, 60, 17, QStringLiteral("min Цена"));
    Edit3 = placeControl<QLineEdit>(GroupBox1, "Edit3", 340, 75, 74, 21);

    Button1 = placeControl<QPushButton>(this, "Button1", 302, 130, 75, 25, QStringLiteral("Записать"));
    Button1->setDefault(true);
    Button2 = placeControl<QPushButton>(this, "Button2", 388, 130, 75, 25, QStringLiteral("Отмена"));

    connect(Button3, &QPushButton::clicked, this, guarded(this, &TForm10::pickProduct));
    connect(Button4, &QPushButton::clicked, this, guarded(this, &TForm10::pickOperationType));
    connect(Button1, &QPushButton::clicked, this, guarded(this, &TForm10::Button1Click));
    connect(Button2, &QPushButton::clicked, this, guarded(this, &TForm10::Button2Click));

    // Stored with the new operation in one transaction; the operation is found
    // by what makes it unique, since the insert does not return its id.
    Norm_ins.setText(QStringLiteral(
        "insert into accounts_dep.norm(o_id, price) select id, :price from accounts_dep.oper "
        "where vid=:oper_vid and naimen=:naimen and i_id=:i_id"));
}

void TForm10::pickProduct()
{
    if (const std::optional<PickResult> product = Form3->showAsPick()) {
        Edit1->setText(product->text);
        productId = product->id;
    }
}

void TForm10::pickOperationType()
{
    if (const std::optional<PickResult> type = Form8->showAsPick()) {
        Edit2->setText(type->text);
        operationTypeId = type->id;
    }
}

void TForm10::FormActivate()
{
    Button3->setFocus();
}

void TForm10::Button1Click()
{
    const int kind = ComboBox1->currentIndex();
    if (trimmedInput(Edit1->text()).isEmpty() || trimmedInput(Edit2->text()).isEmpty()) {
        showRefusal(QStringLiteral("Все поля должны быть заполнены!"));
        return;
    }
    // An operation is usable only with a rate level, and its first level is this price.
    std::optional<double> price;
    if (Tag == AddMode) {
        if (trimmedInput(Edit3->text()).isEmpty()) {
            showRefusal(QStringLiteral("Все поля должны быть заполнены!"));
            return;
        }
        price = readPrice(Edit3->text());
        if (!price || *price <= 0) {
            showRefusal(QStringLiteral("min Цена должна быть числом больше нуля, например 12,5!"));
            return;
        }
    }

    QString sql = QStringLiteral(
        "select count(*) as cnt from accounts_dep.oper where vid=:oper_vid and naimen=:naimen and i_id=:i_id");
    QVariantHash params{{QStringLiteral("oper_vid"), operationTypeId},
                        {QStringLiteral("naimen"), kind},
                        {QStringLiteral("i_id"), productId}};
    if (Tag != AddMode) {
        sql += QStringLiteral(" and id<>:id");
        params.insert(QStringLiteral("id"), operationId);
    }
    if (DataModule6->CheckDuplicate(sql, QStringLiteral("Операция с такими параметрами уже заведена!"), params))
        return;

    TDataModule6& data = *DataModule6;
    if (Tag == AddMode) {
        data.ADO_DB.transaction([&] {
            data.Oper_ins.setParam(QStringLiteral("oper_vid"), operationTypeId);
            data.Oper_ins.setParam(QStringLiteral("naimen"), kind);
            data.Oper_ins.setParam(QStringLiteral("cena_new"), *price);
            data.Oper_ins.setParam(QStringLiteral("i_id"), productId);
            data.Oper_ins.execute();
            for (const auto& [name, value] : params.asKeyValueRange())
                Norm_ins.setParam(name, value);
            Norm_ins.setParam(QStringLiteral("price"), *price);
            Norm_ins.execute();
        });
    } else {
        data.Oper_ed.setParam(QStringLiteral("oper_vid"), operationTypeId);
        data.Oper_ed.setParam(QStringLiteral("naimen"), kind);
        data.Oper_ed.setParam(QStringLiteral("i_id"), productId);
        data.Oper_ed.setParam(QStringLiteral("id"), operationId);
        data.Oper_ed.executeOnRow();
    }
    data.Oper.close();
    data.Oper.open();
    accept();
}

void TForm10::Button2Click()
{
    reject();
}

void TForm10::prepareNewOperation()
{
    Edit1->clear();
    Edit2->clear();
    ComboBox1->setCurrentIndex(0);
    Edit3->clear();
    Edit3->setEnabled(true);
    setWindowTitle(QStringLiteral("Заведение новой цены за операцию"));
    Tag = AddMode;
}

void TForm10::prepareChange(const Query& oper)
{
    setWindowTitle(QStringLiteral("Изменение данных о цене за операцию"));
    Tag = ChangeMode;
    Edit1->setText(trimmedInput(oper.asString(QStringLiteral("MARKA"))));
    Edit2->setText(trimmedInput(oper.asString(QStringLiteral("VID"))));
    ComboBox1->setCurrentIndex(oper.asInt(QStringLiteral("NAIMEN")) == 0 ? 0 : 1);
    // The price belongs to the rate levels, which are not changed here.
    Edit3->setEnabled(false);
    productId = oper.asInt(QStringLiteral("i_id"));
    operationTypeId = oper.asInt(QStringLiteral("oper_vid"));
    operationId = oper.asInt(QStringLiteral("id"));
}
