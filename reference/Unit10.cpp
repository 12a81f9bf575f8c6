#include "Unit10.h"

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
