#include "WholeFile.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace {

// Less than this free in the folder: the disk is what failed.
constexpr qint64 kNearlyFull = 1024 * 1024;

} // namespace

WholeFile::WholeFile(const QString& path)
    : m_path(path), m_file(path)
{
    // Not written through the target's own place: the rename makes it whole at once.
    m_file.setDirectWriteFallback(false);
    m_file.open(QIODevice::WriteOnly);
}

bool WholeFile::commit(bool written)
{
    if (!m_file.isOpen())
        return false;
    if (!written || m_file.error() != QFileDevice::NoError || m_file.size() == 0) {
        m_file.cancelWriting();
        m_file.commit(); // removes the temporary file
        return false;
    }
    return m_file.commit();
}

QString WholeFile::failureText(const QString& path)
{
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    QString reason = QStringLiteral("ошибка записи");
    const QFileInfo folderInfo(folder);
    const QStorageInfo storage(folder);
    if (!folderInfo.isDir())
        reason = QStringLiteral("папка не найдена");
    else if (storage.isValid() && storage.isReadOnly())
        reason = QStringLiteral("диск только для чтения");
    else if (!folderInfo.isWritable() || (target.exists() && !target.isWritable()))
        reason = QStringLiteral("нет прав на запись");
    else if (storage.isValid() && storage.bytesAvailable() < kNearlyFull)
        reason = QStringLiteral("нет места на диске");
    return QStringLiteral("Не удалось сохранить файл %1: %2").arg(QDir::toNativeSeparators(path), reason);
}
