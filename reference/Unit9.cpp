#include "Unit9.h"

#include "data/Unit6.h"
#include "ui/Controls.h"
#include "ui/FieldLimit.h"
#include "ui/FormFont.h"
#include "ui/HandlerGuard.h"
#include "rules/InputText.h"
#include "ui/MessageBox.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>

TForm9* Form9 = nullptr;

namespace {

// The longest name accounts_dep.vid_oper.vid holds.
constexpr int maxNameLength = 50;

} // namespace

TForm9::TForm9(QWidget* parent)
    : TabelForm(parent)
{
    setObjectName(QStringLiteral("Form9"));
    setFont(formFont());
    setFixedSize(418, 92);

    GroupBox1 = placeControl<QGroupBox>(this, "GroupBox1", 8, 4, 402, 52);
    GroupBox1->setTitle(QStringLiteral("Вид операции"));
    placeControl<QLabel>(GroupBox1, "Label1", 12, 25, 62, 17, QStringLiteral("Операция"));
    Edit1 = placeControl<QLineEdit>(GroupBox1, "Edit1", 80, 22, 310, 22);

    Button1 = placeControl<QPushButton>(this, "Button1", 248, 62, 75, 25, QStringLiteral("Записать"));
    Button1->setDefault(true);
    Button2 = placeControl<QPushButton>(this, "Button2", 332, 62, 75, 25, QStringLiteral("Отмена"));

    connect(Button1, &QPushButton::clicked, this, guarded(this, &TForm9::Button1Click));
    connect(Button2, &QPushButton::clicked, this, guarded(this, &TForm9::Button2Click));
}

void TForm9::FormActivate()
{
    Edit1->setFocus();
}

void TForm9::Button1Click()
{
    const QString name = trimmedInput(Edit1->text());
    if (name.isEmpty()) {
        showRefusal(QStringLiteral("Все поля должны быть заполнены!"));
        return;
    }
    if (refuseLongerThanColumn(name, QStringLiteral("Операция"), maxNameLength))
        return;
    Query& types = DataModule6->Vid_oper;
    // Compared upper-cased on the server, as the unique index on upper(vid) compares them.
    QString sql = QStringLiteral("select count(*) as cnt from accounts_dep.vid_oper where upper(vid)=upper(:vid)");
    QVariantHash params{{QStringLiteral("vid"), name}};
    if (Tag != AddMode) {
        sql += QStringLiteral(" and id<>:id");
        params.insert(QStringLiteral("id"), types.asInt(QStringLiteral("id")));
    }
    if (DataModule6->CheckDuplicate(sql, QStringLiteral("Такая операция уже заведена!"), params))
        return;

    if (Tag == AddMode)
        types.append();
    else
        types.edit();
    // A refused write must not leave the list half-edited.
    auto cancelUnlessPosted = qScopeGuard([&types] { types.cancel(); });
    types.setField(QStringLiteral("vid"), name);
    types.post();
    cancelUnlessPosted.dismiss();
    accept();
}

void TForm9::Button2Click()
{
    reject();
}

void TForm9::prepareNewType()
{
    Edit1->clear();
    setWindowTitle(QStringLiteral("Заведение нового вида операций"));
    Tag = AddMode;
}

void TForm9::prepareRename(const QString& name)
{
    setWindowTitle(QStringLiteral("Изменение данных вида операции"));
    Tag = ChangeMode;
    Edit1->setText(trimmedInput(name));
}
