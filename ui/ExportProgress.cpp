/*
 * Wraps a modal progress dialog that appears after a delay and can be cancelled. tracker() returns
 * the per-step callback an export calls, which also relabels an optional button. done() hides and
 * resets the dialog and restores that caption and any lifted cursor. It runs on completion and
 * again in the destructor, so repeated calls must do no harm.
 */
#include "ExportProgress.h"

#include <QGuiApplication>
#include <QPushButton>

ExportProgress::ExportProgress(QWidget* parent, const QString& work)
    : m_work(work), m_dialog(QString(), QStringLiteral("Отменить"), 0, 1, parent)
{
    m_dialog.setObjectName(QStringLiteral("ExportProgress"));
    m_dialog.setWindowTitle(QStringLiteral("Табель"));
    m_dialog.setWindowModality(Qt::ApplicationModal);
    m_dialog.setMinimumDuration(kShowAfterMs);
    // Neither auto close nor auto reset, so only done() decides when the dialog leaves.
    m_dialog.setAutoClose(false);
    m_dialog.setAutoReset(false);
}

ExportProgress::~ExportProgress()
{
    done();
}

bool ExportProgress::update(int written, int total)
{
    if (m_dialog.wasCanceled())
        return false;
    // A total of zero still gives a range of 0..1. For example, update(0, 0) sets 0, and since 0
    // >= 0 it closes the window at once.
    m_dialog.setMaximum(std::max(total, 1));
    m_dialog.setLabelText(QStringLiteral("%1: %2 из %3").arg(m_work).arg(written).arg(total));
    m_dialog.setValue(std::min(written, m_dialog.maximum())); // modal once shown: paints and takes "Отменить"
    if (!m_arrow && m_dialog.isVisible() && QGuiApplication::overrideCursor() != nullptr) {
        QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
        m_arrow = true;
    }
    const bool goOn = !m_dialog.wasCanceled();
    if (written >= total) // all written: what follows (saving, opening) is not the export's
        done();
    return goOn;
}

TableExport::Progress ExportProgress::tracker(QPushButton* caption)
{
    // Only the first button given is remembered, so its idle text is the one restored.
    if (caption && !m_caption) {
        m_caption = caption;
        m_idleCaption = caption->text();
    }
    return [this, caption](int written, int total) {
        if (caption) {
            caption->setText(TableExport::progressCaption(written, total));
            caption->repaint();
        }
        return update(written, total);
    };
}

void ExportProgress::done()
{
    // Taken before reset(), which clears the dialog's cancelled flag.
    m_cancelled = m_cancelled || m_dialog.wasCanceled();
    m_dialog.hide();
    m_dialog.reset(); // nor does its timer show it later
    if (m_caption)
        m_caption->setText(m_idleCaption);
    if (m_arrow)
        QGuiApplication::restoreOverrideCursor();
    m_arrow = false;
}
