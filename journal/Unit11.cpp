#include "Unit11.h"

#include "reference/Unit5.h"
#include "ui/Controls.h"
#include "ui/FormFont.h"

#include <QLineEdit>

TForm11* Form11 = nullptr;

TForm11::TForm11(QWidget* parent)
    : TabelForm(parent)
{
    setObjectName(QStringLiteral("Form11"));
    setFont(formFont());
    // Filled by the worker pick only, never typed.
    Edit1 = placeControl<QLineEdit>(this, "Edit1", 48, 22, 288, 21);
    Edit1->setReadOnly(true);
    Edit1->setFocusPolicy(Qt::NoFocus);
}

void TForm11::pickWorker()
{
    if (const std::optional<PickResult> worker = Form5->showAsPick()) {
        Edit1->setText(worker->text);
        workerId = worker->id;
    }
}
