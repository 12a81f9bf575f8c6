#pragma once

#include "ReferenceEditor.h"

#include <QString>

#include <optional>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

// An operation as its list shows it, handed to the dialog for a change.
struct ShownOperation
{
    int id = 0;
    int productId = 0;
    int typeId = 0;
    int kind = 0; // "naimen"
    QString mark;
    QString typeName;
};

// The operation and price dialog: a new operation with its lowest rate, or a
// change of an operation's product, type and kind, stored through the rules.
// The operations list opens it and gets back the operation's id; the product
// and the type come from their lists' picks.
class TForm10 : public ReferenceEditor
{
    Q_OBJECT

public:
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

    // Open the list in pick mode and take over what was picked; closing the
    // list without a pick leaves the fields as they were.
    void pickProduct();
    void pickOperationType();

    // The opening commands of the operations list: the id of the operation
    // stored, nothing when the dialog was left without saving.
    std::optional<int> addOperation(const Session& session);
    std::optional<int> changeOperation(const Session& session, const ShownOperation& operation);
    // Their first steps: the caption, the mode and the fields.
    void prepareNewOperation(const Session& session);
    void prepareChange(const Session& session, const ShownOperation& operation);

    void FormActivate() override;
    void Button1Click();
};

extern TForm10* Form10;
