/*
 * Connects the data module with the connection the command line names and runs the application
 * around it. The module lives on the stack for the whole run and is published through DataModule6.
 * The windows are created after a successful connection, and the sign-in window is shown only once
 * the message loop is running.
 */
#include "Startup.h"

#include "AppWindows.h"
#include "data/ConnectionString.h"
#include "Unit23.h"
#include "data/Unit6.h"
#include "rules/WorkstationIdentity.h"
#include "ui/ErrorReport.h"
#include "ui/MessageBox.h"
#include "ui/ServerWaitWindow.h"

#include <QScopeGuard>
#include <QTimer>

bool connectDatabase(TDataModule6& module, const QStringList& arguments)
{
    try {
        // Closed first so that a new connection string can be set; any std::exception from here
        // on, including from applying the workstation identity, ends in the message and false.
        module.ADO_DB.close();
        module.ADO_DB.setConnectionString(connectionStringFromArguments(arguments));
        module.ADO_DB.open();
        WorkstationIdentity().applyTo(module.ADO_DB);
        return true;
    } catch (const std::exception&) {
        messageBox(QStringLiteral("Подключение к БД отсутсвует!!!"), QStringLiteral("Ошибка!"), MessageOk | MessageIconStop);
        return false;
    }
}

int runTabel(const QStringList& arguments)
{
    try {
        TDataModule6 dataModule;
        DataModule6 = &dataModule;
        // Declared after the module, so it runs before the module is destroyed, on every exit
        // including an exception.
        const auto forgetModule = qScopeGuard([] { DataModule6 = nullptr; });
        if (!connectDatabase(dataModule, arguments))
            return 0;
        installServerWait(dataModule.ADO_DB);
        // Destroyed before the guard and the module, so the windows go while DataModule6 still
        // points at a live module.
        const AppWindows windows;
        // The sign-in window is shown once the message loop runs, so that a version
        // check that ends the program can stop the loop.
        QTimer::singleShot(0, Form23, [] { Form23->show(); });
        QApplication::exec();
    } catch (...) {
        // Any exception is reported, and 0 is still returned.
        reportException(std::current_exception());
    }
    return 0;
}
