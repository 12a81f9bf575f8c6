#pragma once

#include <QString>

#include <functional>

// Opens a saved file with the desktop's program for its kind; false when no
// program could open it.
bool openDocument(const QString& path);

// Tests keep files from being opened: while a handler is installed every
// opening goes to it and its return value is the result.
using OpenDocumentHandler = std::function<bool(const QString& path)>;

class ScopedOpenDocumentHandler
{
public:
    explicit ScopedOpenDocumentHandler(OpenDocumentHandler handler);
    ~ScopedOpenDocumentHandler();
    ScopedOpenDocumentHandler(const ScopedOpenDocumentHandler&) = delete;
    ScopedOpenDocumentHandler& operator=(const ScopedOpenDocumentHandler&) = delete;

private:
    OpenDocumentHandler m_previous;
};
