#pragma once

#include "ReferenceEditor.h"

#include <optional>

class QGroupBox;
class QLineEdit;
class QPushButton;

// The operation type editor: adds a type or renames one, through the rules.
// The type list opens it and gets back the type's id.
class TForm9 : public ReferenceEditor
{
    Q_OBJECT

public:
    explicit TForm9(QWidget* parent = nullptr);

    QGroupBox* GroupBox1;
    QLineEdit* Edit1;     // "Операция"
    QPushButton* Button1; // "Записать"
    QPushButton* Button2; // "Отмена"

    // The type renamed.
    int typeId = 0;

    // The opening commands of the type list: the id of the type stored,
    // nothing when the editor was left without saving.
    std::optional<int> addType(const Session& session);
    std::optional<int> renameType(const Session& session, int type, const QString& name);
    // Their first steps: the caption, the mode and the name.
    void prepareNewType(const Session& session);
    void prepareRename(const Session& session, int type, const QString& name);

    void FormActivate() override;
    void Button1Click();
};

extern TForm9* Form9;
