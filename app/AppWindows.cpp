#include "AppWindows.h"

#include "Unit23.h"
#include "journal/Unit1.h"

#include <QCoreApplication>

AppWindows::AppWindows()
{
    m_form1 = std::make_unique<TForm1>();
    Form1 = m_form1.get();
    m_form23 = std::make_unique<TForm23>();
    Form23 = m_form23.get();

    QObject::connect(Form1, &TForm1::versionCheckDue, Form23, &TForm23::VersionCheck);
    QObject::connect(Form23, &TForm23::terminateRequested, Form23, [] { QCoreApplication::exit(0); });
}

AppWindows::~AppWindows()
{
    Form23 = nullptr;
    m_form23.reset();
    Form1 = nullptr;
    m_form1.reset();
}
