#pragma once

#include "ui/TabelForm.h"

class QGroupBox;
class QLineEdit;
class QPushButton;

// The operation type editor: adds a type or renames the current row of Vid_oper.
// The type list sets the caption and the mode before showing it.
class TForm9 : public TabelForm
{
    Q_OBJECT

public:
    static constexpr int AddMode = 1;
    static constexpr int ChangeMode = 2;

    explicit TForm9(QWidget* parent = nullptr);

    QGroupBox* GroupBox1;
    QLineEdit* Edit1;     // "Операция"
    QPushButton* Button1; // "Записать"
    QPushButton* Button2; // "Отмена"

    // The opening commands of the type list: the caption, the mode and the name.
    void prepareNewType();
    void prepareRename(const QString& name);

    void FormActivate() override;
    void Button1Click();
    void Button2Click();
};

extern TForm9* Form9;
