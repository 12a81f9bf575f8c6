#pragma once

#include "ReferenceEditor.h"
#include "data/Query.h"

#include <optional>

class LookupList;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The worker editor: adds a worker or changes the name and department of one,
// through the rules. The worker list opens it and gets back the worker's id.
class TForm2 : public ReferenceEditor
{
    Q_OBJECT

public:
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

    Query Departments;
    Query Staffpos;
    Query Roles;

    // The lookup tables are read again before each opening, so the lists show current data.
    void RereadLookups();

    // The opening commands of the worker list: the id of the worker stored,
    // nothing when the editor was left without saving.
    std::optional<int> addWorker(const Session& session);
    std::optional<int> changeWorker(const Session& session, int worker, const QString& name, const QString& department);
    // Their first steps: the caption, the mode and the fields.
    void prepareNewWorker(const Session& session);
    void prepareChange(const Session& session, int worker, const QString& name, const QString& department);

    void FormActivate() override;
    void Button1Click();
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
