#include "ExportProgress.h"

ExportProgress::ExportProgress(QWidget* parent)
    : m_dialog(QString(), QStringLiteral("Отменить"), 0, 1, parent)
{
    m_dialog.setObjectName(QStringLiteral("ExportProgress"));
    m_dialog.setWindowTitle(QStringLiteral("Табель"));
    m_dialog.setWindowModality(Qt::ApplicationModal);
    m_dialog.setMinimumDuration(kShowAfterMs);
    m_dialog.setAutoClose(false);
    m_dialog.setAutoReset(false);
}

QString ExportProgress::text(int written, int total)
{
    return QStringLiteral("Выгрузка: %1 из %2").arg(written).arg(total);
}

bool ExportProgress::update(int written, int total)
{
    if (m_dialog.wasCanceled())
        return false;
    m_dialog.setMaximum(std::max(total, 1));
    m_dialog.setLabelText(text(written, total));
    m_dialog.setValue(std::min(written, m_dialog.maximum())); // modal once shown: paints and takes "Отменить"
    return !m_dialog.wasCanceled();
}
