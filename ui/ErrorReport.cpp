#include "ErrorReport.h"

#include "MessageBox.h"
#include "data/DbError.h"

void reportException(std::exception_ptr error)
{
    QString text;
    try {
        std::rethrow_exception(error);
    } catch (const DbError& e) {
        text = e.message();
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
    }
    messageBox(text, QStringLiteral("Табель"), MB_OK | MB_ICONSTOP);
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
