/*
 * Builds the small operation type editor, with a name field and save and cancel buttons. addType
 * and renameType each prepare the window through openFor with a mode, then run it modally and
 * return what runModal yields. Saving passes an id and the typed name to OperationTypes::save
 * through store.
 */
#include "Unit9.h"

#include "data/Unit6.h"
#include "rules/InputText.h"
#include "rules/ReferenceData.h"
#include "ui/Controls.h"
#include "ui/FormFont.h"
#include "ui/HandlerGuard.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TForm9* Form9 = nullptr;

TForm9::TForm9(QWidget* parent)
    : ReferenceEditor(parent)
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
    // Cancel goes through a lambda rather than a member pointer, but it is still wrapped by
    // guarded.
    connect(Button2, &QPushButton::clicked, this, guarded([this] { Button2Click(); }));
}

void TForm9::FormActivate()
{
    Edit1->setFocus();
}

void TForm9::Button1Click()
{
    // Tag is compared with AddMode, the mode passed to openFor. In add mode 0 is sent whatever
    // typeId holds; otherwise the id kept by prepareRename is sent.
    const int type = Tag == AddMode ? 0 : typeId;
    // The name is sent as typed: prepareRename trims the shown name, but nothing here trims the
    // edited text.
    const QString name = Edit1->text();
    store([&](const Session& session) { return OperationTypes(DataModule6->ADO_DB).save(session, type, name); });
}

std::optional<int> TForm9::addType(const Session& session)
{
    prepareNewType(session);
    return runModal();
}

std::optional<int> TForm9::renameType(const Session& session, int type, const QString& name)
{
    prepareRename(session, type, name);
    return runModal();
}

void TForm9::prepareNewType(const Session& session)
{
    openFor(session, AddMode);
    Edit1->clear();
    setWindowTitle(QStringLiteral("Заведение нового вида операций"));
    // typeId is reset so that a rename opened earlier leaves no id behind.
    typeId = 0;
}

void TForm9::prepareRename(const Session& session, int type, const QString& name)
{
    openFor(session, ChangeMode);
    setWindowTitle(QStringLiteral("Изменение данных вида операции"));
    // The stored name is trimmed before it is shown, so the field starts without surrounding
    // spaces.
    Edit1->setText(trimmedInput(name));
    typeId = type;
}
