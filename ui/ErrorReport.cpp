#include "ErrorReport.h"

#include "MessageBox.h"
#include "data/DbError.h"
#include "data/Unit6.h"
#include "rules/RuleRefusal.h"

#include <QScopedValueRollback>

namespace {

bool& connectionMessageOnScreen()
{
    static bool shown = false;
    return shown;
}

void reportDbError(const DbError& error)
{
    // The user stopped waiting for a read: the window stays as it was, nothing to say.
    if (error.kind() == DbError::Kind::Cancelled)
        return;
    if (error.isConnectionFailure()) {
        if (connectionMessageOnScreen())
            return;
        const QScopedValueRollback onScreen(connectionMessageOnScreen(), true);
        const QString caption = error.kind() == DbError::Kind::Unreachable ? QStringLiteral("Ошибка!") : QStringLiteral("Ошибка");
        // The driver's words (often English) only in the details.
        const QString details = error.message().contains(error.driverText()) ? QString() : error.driverText();
        messageBox(error.message(), caption, MessageOk | MessageIconStop, details);
        return;
    }
    // A rule of the data (a duplicate, a row still in use, a row gone) reads as the windows' refusals do.
    if (error.kind() == DbError::Kind::RowGone || error.message() != error.driverText()) {
        showRefusal(error.message());
        return;
    }
    messageBox(error.message(), QStringLiteral("Табель"), MessageOk | MessageIconStop);
}

} // namespace

void reportException(std::exception_ptr error)
{
    QString text;
    try {
        std::rethrow_exception(error);
    } catch (const DbError& e) {
        reportDbError(e);
        return;
    } catch (const RuleRefusal& e) {
        showRefusal(e.message());
        return;
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
    }
    messageBox(text, QStringLiteral("Табель"), MessageOk | MessageIconStop);
}

bool connectionMessageShown()
{
    return connectionMessageOnScreen();
}

void showRefusalsOf(TDataModule6& module, const QObject* context)
{
    QObject::connect(&module, &TDataModule6::refusal, context, [](const QString& message) { showRefusal(message); });
}

TabelApplication::TabelApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

bool TabelApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        reportException(std::current_exception());
        return false;
    }
}
