#pragma once

#include "data/Command.h"
#include "ui/TabelForm.h"

class Query;

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

// The operation and price dialog: a new operation with its lowest rate, or a
// change of an operation's product, type and kind. The operations list sets
// the caption, the mode and the fields before showing it; the product and the
// type come from their lists' picks.
class TForm10 : public TabelForm
{
    Q_OBJECT

public:
    static constexpr int AddMode = 1;
    static constexpr int ChangeMode = 2;

    explicit TForm10(QWidget* parent = nullptr);

    QGroupBox* GroupBox1;
    QLineEdit* Edit1;     // "Марка изделия", filled by the product pick
    QPushButton* Button3; // "..." beside it: the product list
    QLineEdit* Edit2;     // "Операция", filled by the operation type pick
    QPushButton* Button4; // "..." beside it: the operation type list
    QComboBox* ComboBox1; // "Вид": index 0 "Готовая продукция", 1 "Заготовки"
    QLineEdit* Edit3;     // "min Цена", new operations only
    QPushButton* Button1; // "Записать"
    QPushButton* Button2; // "Отмена"

    int productId = 0;
    int operationTypeId = 0;
    // The operation a change applies to.
    int operationId = 0;

    // The first rate level of a new operation: its "min Цена".
    Command Norm_ins;

    // Open the list in pick mode and take over what was picked; closing the
    // list without a pick leaves the fields as they were.
    void pickProduct();
    void pickOperationType();

    // The opening commands of the operations list: the caption, the mode and the fields.
    void prepareNewOperation();
    // From the operations list's current row.
    void prepareChange(const Query& oper);

    void FormActivate() override;
    void Button1Click();
    void Button2Click();
};

extern TForm10* Form10;
