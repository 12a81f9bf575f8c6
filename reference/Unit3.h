#pragma once

#include "ReferenceList.h"

// The product list: the operation and price dialog picks its product here.
// Products come from outside the program, so the list only ever picks.
class TForm3 : public ReferenceList
{
    Q_OBJECT

public:
    explicit TForm3(QWidget* parent = nullptr);
};

extern TForm3* Form3;
