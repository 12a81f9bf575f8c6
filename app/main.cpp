/*
 * Sets TZ before anything reads the time, then creates the application with Russian Qt texts and
 * runs it.
 */
#include "Startup.h"
#include "SystemTimeZone.h"
#include "ui/ErrorReport.h"
#include "ui/QtTranslations.h"

int main(int argc, char** argv)
{
    nameSystemTimeZone();
    TabelApplication app(argc, argv);
    installQtRussian(app);
    return runTabel(QApplication::arguments().mid(1));
}
