#pragma once

#include "ReferenceList.h"
#include "data/Command.h"

// The worker list: workers are added, changed and deleted here (list mode),
// and the shift record editor picks its worker here (pick mode).
class TForm5 : public ReferenceList
{
    Q_OBJECT

public:
    explicit TForm5(QWidget* parent = nullptr);

    void Button1Click();
    void Button3Click();

    // The list's own deletions; the editor writes through its own command.
    Command cmd_delete;

protected:
    void changeCurrentRow() override;
    // The worker's changes ("История" of the grid's context menu, Ctrl+H).
    void showRowHistory() override;

private:
    // Reads the list again and goes back to a row number (the last row when fewer are left).
    void rerunAt(int recNo);
};

extern TForm5* Form5;
