#include "Unit5.h"

#include "LookupList.h"
#include "Unit2.h"
#include "app/WindowRegistry.h"
#include "data/Unit6.h"
#include "rules/ReferenceData.h"
#include "ui/DBGrid.h"
#include "ui/HandlerGuard.h"
#include "rules/InputText.h"
#include "ui/MessageBox.h"
#include "ui/ShowModal.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TForm5* Form5 = nullptr;

TForm5::TForm5(QWidget* parent)
    : ReferenceList(DataModule6->Workers,
                    {.filterField = QStringLiteral("fio"), .pickField = QStringLiteral("fio")},
                    parent)
{
    setObjectName(QStringLiteral("Form5"));
    setWindowTitle(QStringLiteral("Список рабочих"));
    setFixedSize(641, 550);

    DBGrid1->setColumns({
        {QStringLiteral("fio"), QStringLiteral("ФИО"), 300},
        {QStringLiteral("s_staffpos_hl"), QStringLiteral("Подразделение"), 300},
    });
    Edit1->setFixedWidth(241);
    // No room for another button beside the filter: the history is in the grid's context menu.
    offerRowHistory(HistorySubject::Worker);
    // The grid fills the window; below it the buttons, the filter field and, at the right edge, "Выход".
    auto* strip = new QHBoxLayout;
    strip->setContentsMargins(6, 0, 6, 5);
    strip->addWidget(Button1);
    strip->addWidget(Button2);
    strip->addWidget(Button3);
    strip->addSpacing(40);
    strip->addWidget(Edit1);
    strip->addStretch();
    strip->addWidget(Button4);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(DBGrid1);
    layout->addLayout(strip);

    connect(Button1, &QPushButton::clicked, this, guarded(this, &TForm5::Button1Click));
    connect(Button3, &QPushButton::clicked, this, guarded(this, &TForm5::Button3Click));
}

void TForm5::Button1Click()
{
    Form2->addWorker(session());
    // Saved or not, the list shows what is stored now, from its first row.
    reread(RowAfterReread::First);
}

void TForm5::changeCurrentRow()
{
    Form2->changeWorker(session(), query().asInt(QStringLiteral("id")), query().asString(QStringLiteral("fio")),
                        query().asString(QStringLiteral("s_staffpos_hl")));
    reread(RowAfterReread::SameNumber);
}

void TForm5::Button3Click()
{
    deleteCurrentRow(QStringLiteral("Удалить работника?"),
                     [](const Session& session, int id) { Workers(DataModule6->ADO_DB).remove(session, id); },
                     RowAfterReread::SameNumber);
}

void TForm5::showRowHistory()
{
    const int id = query().asInt(QStringLiteral("id"));
    showHistoryOf(id,
                  QStringLiteral("Работник № %1: %2").arg(id).arg(trimmedInput(query().asString(QStringLiteral("fio")))));
}
