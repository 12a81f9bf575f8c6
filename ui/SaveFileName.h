#pragma once

#include <QString>

#include <functional>

class QWidget;

// Asks where to save a file, proposing a full path; returns the chosen path,
// or an empty text when the user cancelled. A test installs a handler that
// answers instead of a person.
QString chooseSaveFileName(QWidget* parent, const QString& caption, const QString& proposedPath,
                           const QString& filter);

struct SaveFileNameRequest
{
    QString caption;
    QString proposedPath;
    QString filter;
};

using SaveFileNameHandler = std::function<QString(const SaveFileNameRequest&)>;

class ScopedSaveFileNameHandler
{
public:
    explicit ScopedSaveFileNameHandler(SaveFileNameHandler handler);
    ~ScopedSaveFileNameHandler();
    ScopedSaveFileNameHandler(const ScopedSaveFileNameHandler&) = delete;
    ScopedSaveFileNameHandler& operator=(const ScopedSaveFileNameHandler&) = delete;

private:
    SaveFileNameHandler m_previous;
};
