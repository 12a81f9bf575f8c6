/*
 * Creates every window of the application in a fixed order and keeps each in an owning pointer
 * while also publishing it through its global. It then puts the window openers into the registry
 * and wires the sign-in window to the journal's periodic version check and to ending the program.
 * The destructor removes the openers first. It then clears each global before destroying its
 * window, finishing with Form23 and then Form1, the first two created.
 */
#include "AppWindows.h"

#include "Unit23.h"
#include "WindowRegistry.h"
#include "data/Unit6.h"
#include "ui/ErrorReport.h"
#include "ui/HandlerGuard.h"
#include "history/HistoryOpeners.h"
#include "history/Unit25.h"
#include "history/Unit29.h"
#include "journal/Unit1.h"
#include "journal/Unit11.h"
#include "journal/Unit24.h"
#include "reference/ReferenceOpeners.h"
#include "reference/Unit10.h"
#include "reference/Unit2.h"
#include "reference/Unit3.h"
#include "reference/Unit4.h"
#include "reference/Unit5.h"
#include "reference/Unit8.h"
#include "reference/Unit9.h"
#include "reports/ReportOpeners.h"
#include "reports/Unit15.h"
#include "reports/Unit16.h"
#include "reports/Unit17.h"
#include "reports/Unit18.h"
#include "reports/Unit20.h"
#include "reports/Unit21.h"
#include "reports/Unit26.h"
#include "reports/Unit27.h"
#include "reference/Unit28.h"
#include "timesheet/TimesheetOpeners.h"
#include "timesheet/Unit19.h"
#include "timesheet/Unit30.h"

#include <QCoreApplication>

namespace {

// The global is assigned only after the window's constructor has returned, so during its own
// construction a window cannot be reached through its global.
template <typename Form>
void create(std::unique_ptr<Form>& owner, Form*& global)
{
    owner = std::make_unique<Form>();
    global = owner.get();
}

template <typename Form>
void destroy(std::unique_ptr<Form>& owner, Form*& global)
{
    // The global is cleared before the window is destroyed, so anything that reaches it while the
    // destructor runs finds null rather than a dying object.
    global = nullptr;
    owner.reset();
}

} // namespace

AppWindows::AppWindows()
{
    create(m_form1, Form1);
    create(m_form23, Form23);
    create(m_form2, Form2);
    create(m_form3, Form3);
    create(m_form4, Form4);
    create(m_form5, Form5);
    create(m_form8, Form8);
    create(m_form9, Form9);
    create(m_form10, Form10);
    create(m_form11, Form11);
    create(m_form24, Form24);
    create(m_form18, Form18);
    create(m_form19, Form19);
    create(m_form21, Form21);
    create(m_form15, Form15);
    create(m_form16, Form16);
    create(m_form17, Form17);
    create(m_form20, Form20);
    create(m_form26, Form26);
    create(m_form25, Form25);
    create(m_form27, Form27);
    create(m_form28, Form28);
    create(m_form29, Form29);
    create(m_form30, Form30);

    // The four groups fill one set of openers, and ScopedOpeners swaps that set into the registry
    // for the life of this object.
    windows::Openers openers;
    addReferenceOpeners(openers);
    addHistoryOpeners(openers);
    addTimesheetOpeners(openers);
    addReportOpeners(openers);
    m_openers.emplace(std::move(openers));

    showRefusalsOf(*DataModule6, Form23);
    // Each versionCheckDue from the journal runs the sign-in window's check through runPeriodic on
    // the shared connection. With Form23 as context, Qt drops the connection once Form23 is
    // destroyed.
    QObject::connect(Form1, &TForm1::versionCheckDue, Form23,
                     [] { runPeriodic(DataModule6->ADO_DB, [] { Form23->VersionCheck(); }); });
    // Exiting with 0 makes the running QApplication::exec return, which ends the run in runTabel.
    QObject::connect(Form23, &TForm23::terminateRequested, Form23, [] { QCoreApplication::exit(0); });
}

AppWindows::~AppWindows()
{
    // The registry gets its previous set back before any window goes, so no opener can hand out a
    // window that is being destroyed.
    m_openers.reset();
    destroy(m_form30, Form30);
    destroy(m_form29, Form29);
    destroy(m_form28, Form28);
    destroy(m_form26, Form26);
    destroy(m_form27, Form27);
    destroy(m_form25, Form25);
    destroy(m_form20, Form20);
    destroy(m_form17, Form17);
    destroy(m_form16, Form16);
    destroy(m_form15, Form15);
    destroy(m_form21, Form21);
    destroy(m_form19, Form19);
    destroy(m_form18, Form18);
    destroy(m_form24, Form24);
    destroy(m_form11, Form11);
    destroy(m_form10, Form10);
    destroy(m_form9, Form9);
    destroy(m_form8, Form8);
    destroy(m_form5, Form5);
    destroy(m_form4, Form4);
    destroy(m_form3, Form3);
    destroy(m_form2, Form2);
    destroy(m_form23, Form23);
    destroy(m_form1, Form1);
}
