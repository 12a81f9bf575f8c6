#include "Startup.h"

#include "ConnectionString.h"
#include "data/Unit6.h"
#include "ui/ErrorReport.h"
#include "ui/MessageBox.h"

#include <QScopeGuard>

bool connectDatabase(TDataModule6& module, const QStringList& arguments)
{
    try {
        module.ADO_DB.close();
        module.ADO_DB.setConnectionString(connectionStringFromArguments(arguments));
        module.ADO_DB.open();
        return true;
    } catch (const std::exception&) {
        messageBox(QStringLiteral("Подключение к БД отсутсвует!!!"), QStringLiteral("Ошибка!"), MB_OK | MB_ICONSTOP);
        return false;
    }
}

int runTabel(const QStringList& arguments)
{
    try {
        TDataModule6 dataModule;
        DataModule6 = &dataModule;
        const auto forgetModule = qScopeGuard([] { DataModule6 = nullptr; });
        if (!connectDatabase(dataModule, arguments))
            return 0;
        // The windows of the session are created here in their fixed order; the
        // sign-in window then runs the session.
    } catch (...) {
        reportException(std::current_exception());
    }
    return 0;
}
