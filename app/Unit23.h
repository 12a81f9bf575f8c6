#pragma once

#include "BuildStamp.h"
#include "rules/Session.h"
#include "ui/TabelForm.h"

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// The sign-in window: the password alone chooses the access role. It is the
// application's main window; the journal runs modally over it.
class TForm23 : public TabelForm
{
    Q_OBJECT

public:
    explicit TForm23(QWidget* parent = nullptr);

    QLabel* Label1; // "Пароль"
    QLineEdit* Edit1;
    QPushButton* Button1;
    QPushButton* Button2;
    QTimer* Timer1;

    // The stamp compared with the database; tests set older and newer ones.
    BuildStamp buildStamp = programBuildStamp();

    void FormActivate() override;
    void Button1Click();
    void Button2Click();
    void Timer1Timer();
    // Runs at activation and every 30 seconds from the journal's timer.
    void VersionCheck();

    // The session of the last sign-in; none before it or after a wrong password.
    const std::optional<Session>& session() const { return m_session; }

Q_SIGNALS:
    // The program must end now (outdated build, or its timer ran out).
    void terminateRequested();

private:
    std::optional<Session> m_session;
};

extern TForm23* Form23;
