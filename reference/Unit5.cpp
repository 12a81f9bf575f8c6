#include "Unit5.h"

#include "LookupList.h"
#include "Unit2.h"
#include "history/Unit25.h"
#include "data/Unit6.h"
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
                    parent),
      cmd_delete(DataModule6->ADO_DB)
{
    cmd_delete.setText(QStringLiteral("delete from accounts_dep.person where id=:id"));
    setObjectName(QStringLiteral("Form5"));
    setWindowTitle(QStringLiteral("Список рабочих"));
    setFixedSize(641, 550);

    DBGrid1->setColumns({
        {QStringLiteral("fio"), QStringLiteral("ФИО"), 300},
        {QStringLiteral("s_staffpos_hl"), QStringLiteral("Подразделение"), 300},
    });
    Edit1->setFixedWidth(241);
    // No room for another button beside the filter: the history is in the grid's context menu.
    offerRowHistory();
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
    Form2->prepareNewWorker();
    showModal(*Form2);
    query().close();
    query().open();
}

void TForm5::changeCurrentRow()
{
    const int recNo = query().recNo();
    Form2->prepareChange(query().asInt(QStringLiteral("id")), query().asString(QStringLiteral("fio")),
                         query().asString(QStringLiteral("s_staffpos_hl")));
    showModal(*Form2);
    rerunAt(recNo);
}

void TForm5::Button3Click()
{
    if (query().isEmpty())
        return;
    if (!confirmDeletion(QStringLiteral("Удалить работника?")))
        return;
    const int recNo = query().recNo();
    const int id = query().asInt(QStringLiteral("id"));
    // Shift records and timesheet rows name the worker by id alone: without the
    // worker they would drop out of the journal, the timesheet and every report.
    if (DataModule6->CheckDuplicate(
            QStringLiteral("select (select count(*) from accounts_dep.smena where w_id=:id)"
                           " + (select count(*) from accounts_dep.h_tabel where w_id=:id) as cnt"),
            QStringLiteral("Работника нельзя удалить: на него заведены записи в журнале или в табеле по времени."),
            {{QStringLiteral("id"), id}}))
        return;
    cmd_delete.setParam(QStringLiteral("id"), id);
    const bool deleted = cmd_delete.execute() > 0;
    rerunAt(recNo);
    // Another workstation deleted the worker meanwhile: say so, not "done".
    if (!deleted)
        throw Query::rowGoneError();
}

void TForm5::showRowHistory()
{
    const int id = query().asInt(QStringLiteral("id"));
    Form25->showHistory(session(), HistorySubject::Worker, id,
                        QStringLiteral("Работник № %1: %2").arg(id).arg(trimmedInput(query().asString(QStringLiteral("fio")))));
}

void TForm5::rerunAt(int recNo)
{
    query().close();
    query().open();
    if (!query().isEmpty())
        query().setRecNo(recNo);
}
