#pragma once

#include "ui/TabelForm.h"

class QLineEdit;

// The shift record editor. So far it holds what the worker list hands over;
// the rest of the editor comes with the record commands.
class TForm11 : public TabelForm
{
    Q_OBJECT

public:
    explicit TForm11(QWidget* parent = nullptr);

    QLineEdit* Edit1; // "ФИО", filled by the worker pick

    int workerId = 0;
};

extern TForm11* Form11;
