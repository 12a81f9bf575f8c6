#pragma once

#include "ReferenceList.h"

// The operation type list: types are added, renamed and deleted here (list
// mode), and the operation and price dialog picks a type here (pick mode).
class TForm8 : public ReferenceList
{
    Q_OBJECT

public:
    explicit TForm8(QWidget* parent = nullptr);

    void Button1Click();
    void Button3Click();

protected:
    void changeCurrentRow() override;
    void showRowHistory() override;
};

extern TForm8* Form8;
