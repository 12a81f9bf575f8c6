#include "Unit8.h"

#include "Unit9.h"
#include "data/Unit6.h"
#include "history/Unit25.h"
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
    offerRowHistory();
    setLayout(gridFilterAndButtons());

    connect(Button1, &QPushButton::clicked, this, guarded(this, &TForm8::Button1Click));
    connect(Button3, &QPushButton::clicked, this, guarded(this, &TForm8::Button3Click));
}

void TForm8::Button1Click()
{
    Form9->prepareNewType();
    showModal(*Form9);
}

void TForm8::changeCurrentRow()
{
    Form9->prepareRename(query().asString(QStringLiteral("vid")));
    showModal(*Form9);
}

void TForm8::showRowHistory()
{
    const int id = query().asInt(QStringLiteral("id"));
    Form25->showHistory(session(), HistorySubject::OperationType, id,
                        QStringLiteral("Вид операции № %1: %2").arg(id).arg(trimmedInput(query().asString(QStringLiteral("vid")))));
}

void TForm8::Button3Click()
{
    if (query().isEmpty())
        return;
    if (!confirmDeletion(QStringLiteral("Удалить вид операции?")))
        return;
    // Operations name their type by id alone: without it they would drop out
    // of the price list, the journal and the reports.
    if (DataModule6->CheckDuplicate(
            QStringLiteral("select count(*) as cnt from accounts_dep.oper where vid=:id"),
            QStringLiteral("Вид операции нельзя удалить: он используется в операциях."),
            {{QStringLiteral("id"), query().asInt(QStringLiteral("id"))}}))
        return;
    query().remove();
}
