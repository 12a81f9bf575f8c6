/*
 * Builds the operation type list over DataModule6->Vid_oper, filtered and picked by "vid", with
 * one grid column and the filter field hidden. Adding and renaming go through Form9, which returns
 * the stored type's id. The list is reread on that id only when Form9 returns one. Deletion goes
 * through OperationTypes::remove and keeps the row number.
 */
#include "Unit8.h"

#include "Unit9.h"
#include "data/Unit6.h"
#include "rules/ReferenceData.h"
#include "app/WindowRegistry.h"
#include "ui/DBGrid.h"
#include "ui/HandlerGuard.h"
#include "rules/InputText.h"
#include "ui/MessageBox.h"
#include "ui/ShowModal.h"

#include <QLineEdit>
#include <QPushButton>

TForm8* Form8 = nullptr;

TForm8::TForm8(QWidget* parent)
    : ReferenceList(DataModule6->Vid_oper,
                    {.filterField = QStringLiteral("vid"),
                     .pickField = QStringLiteral("vid"),
                     .pickNeedsRow = false,
                     .filterOnlyWhileShown = true},
                    parent)
{
    setObjectName(QStringLiteral("Form8"));
    setWindowTitle(QStringLiteral("Виды операций"));
    setFixedSize(340, 576);

    DBGrid1->setColumns({{QStringLiteral("VID"), QStringLiteral("Операции"), 309}});
    Edit1->hide();
    // The history is in the grid's context menu and on Ctrl+H, as in the workers list.
    offerRowHistory(HistorySubject::OperationType);
    setLayout(gridFilterAndButtons());

    connect(Button1, &QPushButton::clicked, this, guarded(this, &TForm8::Button1Click));
    connect(Button3, &QPushButton::clicked, this, guarded(this, &TForm8::Button3Click));
}

void TForm8::Button1Click()
{
    // addType yields nothing when the editor is left unsaved, and then the list is not reread.
    if (const std::optional<int> added = Form9->addType(session()))
        rereadOn(*added);
}

void TForm8::changeCurrentRow()
{
    // The current row's id and name go to Form9, and on a save the list is reread standing on the
    // returned id.
    if (const std::optional<int> renamed =
            Form9->renameType(session(), query().asInt(QStringLiteral("id")), query().asString(QStringLiteral("vid"))))
        rereadOn(*renamed);
}

void TForm8::showRowHistory()
{
    // For example, id 7 with vid " X " gives the caption "Вид операции № 7: X".
    const int id = query().asInt(QStringLiteral("id"));
    showHistoryOf(id,
                  QStringLiteral("Вид операции № %1: %2").arg(id).arg(trimmedInput(query().asString(QStringLiteral("vid")))));
}

void TForm8::Button3Click()
{
    // The list stays on the row number it stood on, as after the list's own deletions.
    deleteCurrentRow(QStringLiteral("Удалить вид операции?"),
                     [](const Session& session, int id) { OperationTypes(DataModule6->ADO_DB).remove(session, id); },
                     RowAfterReread::SameNumber);
}
