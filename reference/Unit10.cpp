/*
 * Builds and runs the operation-and-price dialog. addOperation and changeOperation each run a
 * prepare step, which sets the mode through openFor and resets or fills the fields and ids, then
 * return runModal's result. The "..." buttons fill the read-only product and type fields, and
 * their ids, from the product and operation type lists' picks. Button1Click gathers the ids, the
 * kind and the lowest price into an OperationEntry and hands store a save that takes the session.
 */
#include "Unit10.h"

#include "Unit3.h"
#include "Unit8.h"
#include "data/Unit6.h"
#include "rules/Format.h"
#include "rules/InputText.h"
#include "rules/ReferenceData.h"
#include "ui/Controls.h"
#include "ui/FormFont.h"
#include "ui/HandlerGuard.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TForm10* Form10 = nullptr;

TForm10::TForm10(QWidget* parent)
    : ReferenceEditor(parent)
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
    // The combo's index is the stored kind number: Button1Click hands currentIndex straight over
    // as kind.
    ComboBox1->addItems({productKindName(0), productKindName(1)});
    ComboBox1->setEditable(false);
    placeControl<QLabel>(GroupBox1, "Label4", 280, 78, 60, 17, QStringLiteral("min Цена"));
    Edit3 = placeControl<QLineEdit>(GroupBox1, "Edit3", 340, 75, 74, 21);

    Button1 = placeControl<QPushButton>(this, "Button1", 302, 130, 75, 25, QStringLiteral("Записать"));
    Button1->setDefault(true);
    Button2 = placeControl<QPushButton>(this, "Button2", 388, 130, 75, 25, QStringLiteral("Отмена"));

    connect(Button3, &QPushButton::clicked, this, guarded(this, &TForm10::pickProduct));
    connect(Button4, &QPushButton::clicked, this, guarded(this, &TForm10::pickOperationType));
    connect(Button1, &QPushButton::clicked, this, guarded(this, &TForm10::Button1Click));
    connect(Button2, &QPushButton::clicked, this, guarded([this] { Button2Click(); }));

}

void TForm10::pickProduct()
{
    // A list closed without a pick gives nothing, so the field and productId keep their last
    // values.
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
    // In add mode the id is 0, so a new operation is stored; in change mode it is the operationId
    // that prepareChange set. minPrice goes over as the field's raw text.
    const OperationEntry operation{.id = Tag == AddMode ? 0 : operationId,
                                   .productId = productId,
                                   .typeId = operationTypeId,
                                   .kind = ComboBox1->currentIndex(),
                                   .minPrice = Edit3->text()};
    store([&operation](const Session& session) { return Operations(DataModule6->ADO_DB).save(session, operation); });
}

std::optional<int> TForm10::addOperation(const Session& session)
{
    prepareNewOperation(session);
    return runModal();
}

std::optional<int> TForm10::changeOperation(const Session& session, const ShownOperation& operation)
{
    prepareChange(session, operation);
    return runModal();
}

void TForm10::prepareNewOperation(const Session& session)
{
    // The same dialog object serves every opening, so each field and id is reset here rather than
    // left from the last one.
    openFor(session, AddMode);
    Edit1->clear();
    Edit2->clear();
    ComboBox1->setCurrentIndex(0);
    Edit3->clear();
    // A change disables the price field, so a new operation has to enable it again.
    Edit3->setEnabled(true);
    setWindowTitle(QStringLiteral("Заведение новой цены за операцию"));
    // All three ids start at 0, so a save without both picks hands over id 0 for the product or
    // the type.
    productId = 0;
    operationTypeId = 0;
    operationId = 0;
}

void TForm10::prepareChange(const Session& session, const ShownOperation& operation)
{
    openFor(session, ChangeMode);
    setWindowTitle(QStringLiteral("Изменение данных о цене за операцию"));
    Edit1->setText(trimmedInput(operation.mark));
    Edit2->setText(trimmedInput(operation.typeName));
    // Any kind other than 0 shows as index 1; for example, kind 2 is shown as the second entry and
    // would be saved back as 1.
    ComboBox1->setCurrentIndex(operation.kind == 0 ? 0 : 1);
    // The price belongs to the rate levels, which are not changed here.
    Edit3->setEnabled(false);
    // The ids come from the shown row, so a save without a new pick keeps the operation's product
    // and type.
    productId = operation.productId;
    operationTypeId = operation.typeId;
    operationId = operation.id;
}
