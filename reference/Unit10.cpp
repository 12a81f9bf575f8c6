#include "Unit10.h"

#include "Unit3.h"
#include "Unit8.h"
#include "ui/Controls.h"
#include "ui/FormFont.h"

#include <QLineEdit>

TForm10* Form10 = nullptr;

TForm10::TForm10(QWidget* parent)
    : TabelForm(parent)
{
    setObjectName(QStringLiteral("Form10"));
    setFont(formFont());
    // Filled by the picks only, never typed.
    Edit1 = placeControl<QLineEdit>(this, "Edit1", 112, 22, 300, 21);
    Edit2 = placeControl<QLineEdit>(this, "Edit2", 112, 50, 300, 21);
    for (QLineEdit* edit : {Edit1, Edit2}) {
        edit->setReadOnly(true);
        edit->setFocusPolicy(Qt::NoFocus);
    }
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
