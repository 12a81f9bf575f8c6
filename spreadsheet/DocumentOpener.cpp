/*
 * Sends every document opening to one process-wide handler when one is installed, and otherwise to
 * the desktop's default program. The scoped class swaps its handler in and restores the previous
 * one when destroyed, so installations nest.
 */
#include "DocumentOpener.h"

#include <QDesktopServices>
#include <QUrl>

#include <utility>

namespace {

OpenDocumentHandler& handler()
{
    static OpenDocumentHandler current;
    return current;
}

} // namespace

bool openDocument(const QString& path)
{
    if (handler())
        return handler()(path);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

ScopedOpenDocumentHandler::ScopedOpenDocumentHandler(OpenDocumentHandler newHandler)
    : m_previous(std::exchange(handler(), std::move(newHandler)))
{
}

ScopedOpenDocumentHandler::~ScopedOpenDocumentHandler()
{
    handler() = std::move(m_previous);
}
