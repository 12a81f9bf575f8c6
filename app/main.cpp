#include "Startup.h"
#include "ui/ErrorReport.h"
#include "ui/QtTranslations.h"

int main(int argc, char** argv)
{
    TabelApplication app(argc, argv);
    installQtRussian(app);
    return runTabel(QApplication::arguments().mid(1));
}
