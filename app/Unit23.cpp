/*
 * Sign-in window with a password field, a sign-in button and a cancel button. At each activation
 * it checks the build against the database; an outdated build is refused and the program is asked
 * to end, and a 5-second timer asks again. A good password yields a session, which is applied to
 * the connection's identity and then to the journal. The journal then runs modally, and the
 * sign-in window closes when the journal returns.
 */
#include "Unit23.h"

#include "RoleSignIn.h"
#include "VersionCheck.h"
#include "data/Connection.h"
#include "data/Unit6.h"
#include "journal/Unit1.h"
#include "ui/Controls.h"
#include "ui/FormFont.h"
#include "ui/HandlerGuard.h"
#include "rules/InputText.h"
#include "rules/WorkstationIdentity.h"
#include "ui/MessageBox.h"
#include "ui/ShowModal.h"

#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

TForm23* Form23 = nullptr;

TForm23::TForm23(QWidget* parent)
    : TabelForm(parent)
{
    setObjectName(QStringLiteral("Form23"));
    setWindowTitle(QStringLiteral("Авторизация"));
    setFont(formFont());
    setFixedSize(390, 44);

    Label1 = placeControl<QLabel>(this, "Label1", 8, 13, 52, 17, QStringLiteral("Пароль"));
    Edit1 = placeControl<QLineEdit>(this, "Edit1", 64, 10, 121, 21);
    Label1->setBuddy(Edit1);
    Edit1->setEchoMode(QLineEdit::Password);
    Edit1->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    Button1 = placeControl<QPushButton>(this, "Button1", 208, 8, 75, 25, QStringLiteral("Вход"));
    // Enter presses Button1, and Button2 has auto-default off, so it does not take over Enter when
    // it has focus.
    Button1->setDefault(true);
    Button2 = placeControl<QPushButton>(this, "Button2", 304, 8, 75, 25, QStringLiteral("Отмена"));
    Button2->setAutoDefault(false);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Started only for an outdated build; each timeout asks again for the program to end.
    Timer1->setInterval(5000);

    connect(Button1, &QPushButton::clicked, this, guarded(this, &TForm23::Button1Click));
    connect(Button2, &QPushButton::clicked, this, guarded(this, &TForm23::Button2Click));
    connect(Timer1, &QTimer::timeout, this, guarded(this, &TForm23::Timer1Timer));
}

void TForm23::FormActivate()
{
    VersionCheck();
    // The stamp shown is date.time; for example, 12 Dec 2026 16:44:05 gives "build:
    // 20261212.60245" (16·3600 + 44·60 + 5).
    setWindowTitle(QStringLiteral("Авторизация (build: %1.%2)").arg(buildStamp.date).arg(buildStamp.time));
}

void TForm23::VersionCheck()
{
    // The timer is started before the refusal and the request to end, so the request is repeated
    // every 5 seconds if the first one does not end the program.
    if (checkVersion(DataModule6->ADO_DB, buildStamp) == VersionVerdict::ProgramOutdated) {
        Timer1->start();
        showRefusal(QStringLiteral("Версия программы не соответсвует БД! Запустите программу через 5 мин."));
        Q_EMIT terminateRequested();
    }
}

void TForm23::Button1Click()
{
    const QString password = trimmedInput(Edit1->text());
    Connection& connection = DataModule6->ADO_DB;
    // On a database with role logins the server judges the password; otherwise Session::signIn
    // chooses the role from the password alone.
    if (RoleSignIn::databaseUsesRoleLogins(connection)) {
        // The server decides: the program's own login may do nothing but this.
        const RoleSignIn::Outcome outcome = RoleSignIn::signIn(connection, password);
        m_session = outcome.session;
        // The server's own reason is shown only when no login got in; a plain wrong password falls
        // through to the generic message below.
        if (!m_session && !outcome.serverRefusal.isEmpty()) {
            showRefusal(QStringLiteral("Сервер базы данных не впустил: ") + outcome.serverRefusal);
            return;
        }
    } else {
        m_session = Session::signIn(password);
    }
    // Reached with no session in either path: a wrong or empty password.
    if (!m_session) {
        showRefusal(QStringLiteral("Введены неверные данные."));
        return;
    }
    // What the user changes from now on is recorded with the role.
    WorkstationIdentity().applyTo(DataModule6->ADO_DB, *m_session);
    // The journal applies the session and hands it on to the windows it opens.
    Form1->applySession(*m_session);
    // Hidden while the journal runs modally; when showModal returns, closing this main window ends
    // the session.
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
