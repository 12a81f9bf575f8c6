#pragma once

#include "ui/TabelForm.h"

class QLineEdit;

// The operation and price dialog. So far it holds what its picks from the
// product list and the operation type list bring back; the rest of the dialog
// comes with the operations list.
class TForm10 : public TabelForm
{
    Q_OBJECT

public:
    explicit TForm10(QWidget* parent = nullptr);

    QLineEdit* Edit1; // "Марка изделия", filled by the product pick
    QLineEdit* Edit2; // "Операция", filled by the operation type pick

    int productId = 0;
    int operationTypeId = 0;

    // Open the list in pick mode and take over what was picked; closing the
    // list without a pick leaves the fields as they were.
    void pickProduct();
    void pickOperationType();
};

extern TForm10* Form10;
