/*
 * Asks the installed handler for a save path when one is set, else the standard save dialog; the
 * scoped handler swaps itself in and restores the previous one.
 */
#include "SaveFileName.h"

#include <QFileDialog>

#include <utility>

namespace {

SaveFileNameHandler& handler()
{
    static SaveFileNameHandler current;
    return current;
}

} // namespace

QString chooseSaveFileName(QWidget* parent, const QString& caption, const QString& proposedPath,
                           const QString& filter)
{
    if (handler()) {
        // Called through a copy, so a handler that replaces the installed one mid-call still runs
        // to its end.
        const SaveFileNameHandler current = handler();
        return current({caption, proposedPath, filter});
    }
    return QFileDialog::getSaveFileName(parent, caption, proposedPath, filter);
}

ScopedSaveFileNameHandler::ScopedSaveFileNameHandler(SaveFileNameHandler newHandler)
    : m_previous(std::exchange(handler(), std::move(newHandler)))
{
}

ScopedSaveFileNameHandler::~ScopedSaveFileNameHandler()
{
    handler() = std::move(m_previous);
}
