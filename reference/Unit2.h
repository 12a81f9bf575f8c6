#pragma once

#include "data/Command.h"
#include "data/Query.h"
#include "ui/TabelForm.h"

class LookupList;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The worker editor: adds a worker or changes the name and department of one.
// The worker list sets the caption, the mode and the worker before showing it.
class TForm2 : public TabelForm
{
    Q_OBJECT

public:
    static constexpr int AddMode = 1;
    static constexpr int ChangeMode = 2;

    explicit TForm2(QWidget* parent = nullptr);

    QGroupBox* GroupBox1;
    QLineEdit* Edit1; // "ФИО"
    LookupList* LCB_department;
    LookupList* LCB_staffpos;
    LookupList* LCB_roles;
    QPushButton* Button1; // "Записать"
    QPushButton* Button2; // "Отмена"

    // The worker being changed.
    int workerId = 0;

    // Executes the editor's inserts and updates.
    Command cmd_person;
    Query Departments;
    Query Staffpos;
    Query Roles;

    // The lookup tables are read again before each opening, so the lists show current data.
    void RereadLookups();

    // The opening commands of the worker list: the caption, the mode and the fields.
    void prepareNewWorker();
    void prepareChange(int worker, const QString& name, const QString& department);

    void FormActivate() override;
    void Button1Click();
    void Button2Click();
    // The wheel steps through the focused drop-down list; false when no list has the focus.
    bool FormMouseWheelDown();
    bool FormMouseWheelUp();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    bool stepFocusedLookup(Qt::Key key);
    bool turnWheel(const QWheelEvent& event);
};

extern TForm2* Form2;
