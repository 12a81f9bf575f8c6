#pragma once

#include "BuildStamp.h"
#include "journal/AccessRole.h"
#include "ui/TabelForm.h"

#include <optional>

class QLineEdit;
class QPushButton;
class QTimer;
class TForm1;
class TForm18;

// The sign-in window: the password alone chooses the access role. It is the
// application's main window; the journal runs modally over it.
class TForm23 : public TabelForm
{
    Q_OBJECT

public:
    explicit TForm23(QWidget* parent = nullptr);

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

    // The role of a trimmed password; none for a wrong one.
    static std::optional<AccessRole> roleForPassword(const QString& password);
    // Disables what the role may not use in the journal (and later windows).
    static void applyAccessRole(TForm1& journal, AccessRole role);
    // In the summary reports: the shift master and the warehouse keep only the
    // detailed product report; the warehouse sees finished products only.
    static void applyAccessRole(TForm18& reports, AccessRole role);

Q_SIGNALS:
    // The program must end now (outdated build, or its timer ran out).
    void terminateRequested();
};

extern TForm23* Form23;
