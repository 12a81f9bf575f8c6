/*
 * Builds and runs the worker editor. Three queries over the department, staff position and role
 * tables feed the drop-down lookup lists. Each opening sets the mode, reads the lists again and
 * fills the name, and the opening returns runModal's result. Button1Click gathers the id, the name
 * and the department into a WorkerEntry and passes its save to store. The constructor also routes
 * the wheel events of every child through the window, so turning the wheel anywhere steps
 * whichever lookup list has the focus.
 */
#include "Unit2.h"

#include "LookupList.h"
#include "data/Unit6.h"
#include "rules/InputText.h"
#include "rules/ReferenceData.h"
#include "ui/Controls.h"
#include "ui/FormFont.h"
#include "ui/HandlerGuard.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWheelEvent>

TForm2* Form2 = nullptr;

TForm2::TForm2(QWidget* parent)
    : ReferenceEditor(parent),
      Departments(DataModule6->ADO_DB),
      Staffpos(DataModule6->ADO_DB),
      Roles(DataModule6->ADO_DB)
{
    setObjectName(QStringLiteral("Form2"));
    setFont(formFont());
    setFixedSize(418, 192);

    // The queries only get their text here; they are read through the lookup lists' reread before
    // each opening.
    Departments.setText(QStringLiteral("select id, id_branch, s_code, s_caption, s_description, id_parent from cmn_department.department order by id"));
    Staffpos.setText(QStringLiteral("select id, id_department, s_code, s_caption, d_begin, d_end, s_description from hrms_staffpos.staffpos order by id"));
    Roles.setText(QStringLiteral("select id, s_name, s_caption, d_begin, d_end, b_active from adm_role.roles order by id"));

    GroupBox1 = placeControl<QGroupBox>(this, "GroupBox1", 8, 4, 402, 146);
    GroupBox1->setTitle(QStringLiteral("Данные о работнике"));
    const auto label = [this](const char* name, int top, const QString& caption) {
        placeControl<QLabel>(GroupBox1, name, 12, top + 3, 96, 17, caption);
    };
    label("Label1", 22, QStringLiteral("ФИО"));
    label("Label2", 52, QStringLiteral("Подразделение"));
    label("Label3", 82, QStringLiteral("Должность"));
    label("Label4", 112, QStringLiteral("Роль"));

    Edit1 = placeControl<QLineEdit>(GroupBox1, "Edit1", 112, 22, 278, 22);
    // Each lookup keys its rows by id and shows s_caption from its own query, set in the same
    // column as the name field.
    const auto lookup = [this](const char* name, Query& source, int top) {
        auto* list = new LookupList(source, QStringLiteral("id"), QStringLiteral("s_caption"), GroupBox1);
        list->setObjectName(QString::fromLatin1(name));
        list->setGeometry(112, top, 278, 22);
        return list;
    };
    LCB_department = lookup("LCB_department", Departments, 52);
    LCB_staffpos = lookup("LCB_staffpos", Staffpos, 82);
    LCB_roles = lookup("LCB_roles", Roles, 112);

    Button1 = placeControl<QPushButton>(this, "Button1", 248, 158, 75, 25, QStringLiteral("Записать"));
    Button1->setDefault(true);
    Button2 = placeControl<QPushButton>(this, "Button2", 332, 158, 75, 25, QStringLiteral("Отмена"));

    connect(Button1, &QPushButton::clicked, this, guarded(this, &TForm2::Button1Click));
    connect(Button2, &QPushButton::clicked, this, guarded([this] { Button2Click(); }));

    // The wheel acts wherever the mouse is over the window, not only over the list it steps.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
}

void TForm2::RereadLookups()
{
    for (LookupList* list : {LCB_staffpos, LCB_roles, LCB_department})
        list->reread();
}

std::optional<int> TForm2::addWorker(const Session& session)
{
    prepareNewWorker(session);
    return runModal();
}

std::optional<int> TForm2::changeWorker(const Session& session, int worker, const QString& name, const QString& department)
{
    prepareChange(session, worker, name, department);
    return runModal();
}

void TForm2::prepareNewWorker(const Session& session)
{
    openFor(session, AddMode);
    Edit1->clear();
    setWindowTitle(QStringLiteral("Заведение данных нового работника"));
    workerId = 0;
    // Read again after the fields are reset, so a new worker is chosen against the current tables.
    RereadLookups();
}

void TForm2::prepareChange(const Session& session, int worker, const QString& name, const QString& department)
{
    openFor(session, ChangeMode);
    setWindowTitle(QStringLiteral("Изменение данных работника"));
    // Read before the department is chosen: reread may change the items, and findText must search
    // the current ones.
    RereadLookups();
    Edit1->setText(trimmedInput(name));
    // When the department text is not among the list's captions, findText gives -1 and no entry is
    // chosen; Button1Click then leaves the department out.
    workerId = worker;
    // The worker's own department, not whatever the last opening left chosen:
    // saving a corrected name must not move the worker to another department.
    LCB_department->setCurrentIndex(LCB_department->findText(department));
}

void TForm2::FormActivate()
{
    Edit1->setFocus();
}

void TForm2::Button1Click()
{
    WorkerEntry worker;
    // Add mode sends id 0 for a new worker; change mode sends the id that prepareChange set.
    worker.id = Tag == AddMode ? 0 : workerId;
    worker.name = Edit1->text();
    // The worker list shows the department under "Должность", as the list displays
    // it; a change whose list does not know the worker's department keeps it.
    if (Tag == AddMode || LCB_department->currentIndex() >= 0)
        worker.department = LCB_department->currentText();
    store([&worker](const Session& session) { return Workers(DataModule6->ADO_DB).save(session, worker); });
}

bool TForm2::FormMouseWheelDown()
{
    return stepFocusedLookup(Qt::Key_Down);
}

bool TForm2::FormMouseWheelUp()
{
    return stepFocusedLookup(Qt::Key_Up);
}

bool TForm2::stepFocusedLookup(Qt::Key key)
{
    const QList<LookupList*> lists{LCB_department, LCB_staffpos, LCB_roles};
    for (LookupList* list : lists) {
        // Only a list that has the focus and whose drop-down is closed is stepped; with the popup
        // open, false passes the wheel on to the usual handling.
        if (focusWidget() == list && !list->view()->isVisible()) {
            // A synthetic Up or Down key press moves the list by one entry, just as the keyboard
            // would.
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QCoreApplication::sendEvent(list, &press);
            return true;
        }
    }
    return false;
}

bool TForm2::turnWheel(const QWheelEvent& event)
{
    // Called from event delivery: the handlers run inside the guard, and a
    // failed one still counts as handled.
    const int delta = event.angleDelta().y();
    // A turn with no vertical part (a horizontal-only scroll, for example) has delta 0, is not
    // handled, and is passed on.
    bool handled = delta != 0;
    if (delta < 0)
        runGuarded([&] { handled = FormMouseWheelDown(); });
    else if (delta > 0)
        runGuarded([&] { handled = FormMouseWheelUp(); });
    return handled;
}

bool TForm2::eventFilter(QObject* watched, QEvent* event)
{
    // A wheel event on any child goes through turnWheel first; it is consumed only when turnWheel
    // reports it handled, otherwise the child gets it as usual.
    if (event->type() == QEvent::Wheel && turnWheel(static_cast<const QWheelEvent&>(*event)))
        return true;
    return TabelForm::eventFilter(watched, event);
}

void TForm2::wheelEvent(QWheelEvent* event)
{
    // Wheel events that reach the window itself take the same path; an unhandled one goes to the
    // base handler.
    if (!turnWheel(*event))
        TabelForm::wheelEvent(event);
}
