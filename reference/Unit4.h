#pragma once

#include "rules/Format.h"
#include "rules/PiecePrice.h"
#include "ReferenceList.h"
#include "data/Query.h"
#include "spreadsheet/SpreadsheetWriter.h"

#include <QString>

#include <optional>

class QPushButton;

// The operations with their piece rates ("Цены"). In list mode operations are
// added, changed, deleted and exported to a spreadsheet; in pick mode the shift
// record editor picks the operation of a record and gets it priced.
class TForm4 : public ReferenceList
{
    Q_OBJECT

public:
    explicit TForm4(QWidget* parent = nullptr);

    QPushButton* Button5; // "Excel"
    QPushButton* Button6; // "История": the operation's changes and its rate levels'

    // All operations for the export, those without rate levels too.
    Query XLS_Rep;

    // The spreadsheet handle the export writes through.
    ExcelApplication Excel;

    // Pick mode: shows the list on the operation startOperationId (0, or one
    // no longer listed: the first row) and returns the picked operation priced
    // for the context. Nothing when the list was left without a pick or nothing
    // was listed. Oper stays open on the picked row (or where the list was left),
    // for the editor to read the base price.
    std::optional<OperationPick> pickOperation(const PriceContext& context, int startOperationId = 0);

    void Button1Click();
    void Button3Click();
    void Button5Click();
    void Button6Click();

protected:
    void changeCurrentRow() override;
    void showRowHistory() override;

private:
    // The "Операция" text of the current row of Oper: the product's mark as
    // the product list has it, the type and the kind.
    QString operationText(int productId) const;
};

extern TForm4* Form4;
