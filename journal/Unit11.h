#pragma once

#include "ui/TabelForm.h"

class QLineEdit;

// The shift record editor. So far it holds what its pick from the worker list
// brings back; the rest of the editor comes with the record commands.
class TForm11 : public TabelForm
{
    Q_OBJECT

public:
    explicit TForm11(QWidget* parent = nullptr);

    QLineEdit* Edit1; // "ФИО", filled by the worker pick

    int workerId = 0;

    // Opens the worker list in pick mode and takes over the picked worker;
    // closing the list without a pick keeps the previous worker.
    void pickWorker();
};

extern TForm11* Form11;
