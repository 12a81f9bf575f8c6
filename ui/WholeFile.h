#pragma once

#include <QSaveFile>
#include <QString>

// A file saved as a whole or not at all: written into a temporary file in
// the target's folder, checked, and renamed over the target only when
// complete. A failure leaves no partial file, and a file of that name
// already there stays as it was.
class WholeFile
{
public:
    explicit WholeFile(const QString& path);

    // Where the content goes (opened for writing by the constructor).
    QIODevice& device() { return m_file; }
    bool isOpen() const { return m_file.isOpen(); }

    // Flushes, checks and renames over the target; false (nothing left
    // behind) when anything went wrong, written was false included.
    bool commit(bool written);

    // What the user reads when saving failed: "Не удалось сохранить файл …:
    // нет места на диске", or another reason.
    QString failureText() const { return failureText(m_path); }
    static QString failureText(const QString& path);

private:
    QString m_path;
    QSaveFile m_file;
};
