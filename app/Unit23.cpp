#include "Unit23.h"

#include "VersionCheck.h"
#include "data/Unit6.h"
#include "journal/Unit1.h"
#include "reports/Unit18.h"
#include "ui/DBGrid.h"
#include "ui/DatePicker.h"
#include "ui/Controls.h"
#include "ui/FormFont.h"
#include "ui/HandlerGuard.h"
#include "ui/InputText.h"
#include "ui/MessageBox.h"
#include "ui/RadioGroup.h"
#include "ui/ShowModal.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

TForm23* Form23 = nullptr;

TForm23::TForm23(QWidget* parent)
    : TabelForm(parent)
{
    setObjectName(QStringLiteral("Form23"));
    setWindowTitle(QStringLiteral("Авторизация"));
    setFont(formFont());
    setFixedSize(330, 44);

    Edit1 = placeControl<QLineEdit>(this, "Edit1", 8, 10, 121, 21);
    Edit1->setEchoMode(QLineEdit::Password);
    Edit1->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    Button1 = placeControl<QPushButton>(this, "Button1", 152, 8, 75, 25, QStringLiteral("Вход"));
    Button1->setDefault(true);
    Button2 = placeControl<QPushButton>(this, "Button2", 248, 8, 75, 25, QStringLiteral("Отмена"));
    Button2->setAutoDefault(false);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(5000);

    connect(Button1, &QPushButton::clicked, this, guarded(this, &TForm23::Button1Click));
    connect(Button2, &QPushButton::clicked, this, guarded(this, &TForm23::Button2Click));
    connect(Timer1, &QTimer::timeout, this, guarded(this, &TForm23::Timer1Timer));
}

void TForm23::FormActivate()
{
    VersionCheck();
    setWindowTitle(QStringLiteral("Авторизация (build: %1.%2)").arg(buildStamp.date).arg(buildStamp.time));
}

void TForm23::VersionCheck()
{
    Form1->buildDate = buildStamp.date;
    Form1->buildTime = buildStamp.time;
    if (checkVersion(DataModule6->ADO_DB, buildStamp) == VersionVerdict::ProgramOutdated) {
        Timer1->start();
        showRefusal(QStringLiteral("Версия программы не соответсвует БД! Запустите программу через 5 мин."));
        Q_EMIT terminateRequested();
    }
}

std::optional<AccessRole> TForm23::roleForPassword(const QString& password)
{
    if (password == u"ledgro")
        return AccessRole::ReadOnly;
    if (password == u"forelap")
        return AccessRole::ShiftMaster;
    if (password == u"storq")
        return AccessRole::Warehouse;
    if (password == u"63570284" || password == u"8604")
        return AccessRole::Administrator;
    return std::nullopt;
}

void TForm23::applyAccessRole(TForm1& journal, AccessRole role)
{
    journal.role = role;
    if (role == AccessRole::Administrator || role == AccessRole::None)
        return;
    // Every restricted role loses the changes of records and the reference data.
    journal.Button2->setEnabled(false);
    journal.Button3->setEnabled(false);
    journal.N2->menuAction()->setEnabled(false);
    journal.N11->setEnabled(false);
    if (role != AccessRole::ShiftMaster)
        journal.Button1->setEnabled(false);
    if (role == AccessRole::ReadOnly) {
        const QList<QWidget*> controls{
            journal.RadioButton1, journal.RadioButton2, journal.RadioButton3, journal.RadioButton4,
            journal.CBox1,        journal.Button8,      journal.DBGrid2,      journal.DateT};
        for (QWidget* control : controls)
            control->setEnabled(false);
    }
}

void TForm23::applyAccessRole(TForm18& reports, AccessRole role)
{
    if (role != AccessRole::ShiftMaster && role != AccessRole::Warehouse)
        return;
    for (QPushButton* button : {reports.Button1, reports.Button2, reports.Button4, reports.Button6})
        button->setEnabled(false);
    if (role == AccessRole::Warehouse) {
        reports.RadioGroup1->setItemIndex(1);
        reports.RadioGroup1->setEnabled(false);
    }
}

void TForm23::Button1Click()
{
    const QString password = trimmedInput(Edit1->text());
    Form1->shiftNumber = 1;
    Form1->signInText = password;
    const std::optional<AccessRole> role = roleForPassword(password);
    if (!role) {
        showRefusal(QStringLiteral("Введены неверные данные."));
        return;
    }
    applyAccessRole(*Form1, *role);
    applyAccessRole(*Form18, *role);
    for (int shift = 1; shift <= 4; ++shift)
        DataModule6->smenaQuery(shift).setParam(QStringLiteral("ok"), QStringLiteral("ta"));
    hide();
    showModal(*Form1);
    close();
}

void TForm23::Button2Click()
{
    close();
}

void TForm23::Timer1Timer()
{
    Q_EMIT terminateRequested();
}
