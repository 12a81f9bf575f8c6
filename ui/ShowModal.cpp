/*
 * Opens each modal dialog with exec, or, while a scoped handler is installed, shows it without
 * blocking and hands it to that handler; the scope swaps the one static handler in and restores
 * the previous one.
 */
#include "ShowModal.h"

#include <QCoreApplication>
#include <QDialog>

namespace {

ShowModalHandler& handler()
{
    static ShowModalHandler current;
    return current;
}

} // namespace

int showModal(QDialog& dialog)
{
    if (!handler())
        return dialog.exec();

    // Preset so that a handler that never sets a result yields Rejected.
    dialog.setResult(QDialog::Rejected);
    dialog.show();
    QCoreApplication::processEvents();
    // Copy: the handler may open further dialogs and install handlers of its own.
    const ShowModalHandler current = handler();
    current(dialog);
    if (dialog.isVisible())
        dialog.done(QDialog::Rejected);
    return dialog.result();
}

ScopedShowModalHandler::ScopedShowModalHandler(ShowModalHandler newHandler)
    : m_previous(std::exchange(handler(), std::move(newHandler)))
{
}

ScopedShowModalHandler::~ScopedShowModalHandler()
{
    handler() = std::move(m_previous);
}
