#include "Startup.h"
#include "ui/ErrorReport.h"

int main(int argc, char** argv)
{
    TabelApplication app(argc, argv);
    return runTabel(QApplication::arguments().mid(1));
}
