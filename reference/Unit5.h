#pragma once

#include "ReferenceList.h"

// The worker list: workers are added, changed and deleted here (list mode),
// and the shift record editor picks its worker here (pick mode).
class TForm5 : public ReferenceList
{
    Q_OBJECT

public:
    explicit TForm5(QWidget* parent = nullptr);

    void Button1Click();
    void Button3Click();

protected:
    void changeCurrentRow() override;
    // The worker's changes ("История" of the grid's context menu, Ctrl+H).
    void showRowHistory() override;
};

extern TForm5* Form5;
