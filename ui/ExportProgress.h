#pragma once

#include "rules/TableExport.h"

#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>


// "Выгрузка: k из N" with "Отменить" (or Esc) while an export writes its rows;
// it appears only when the export lasts. While it is up, the windows keep
// painting and only it takes clicks and keys. Other long work in steps names
// itself instead of "Выгрузка".
class ExportProgress
{
public:
    explicit ExportProgress(QWidget* parent, const QString& work = QStringLiteral("Выгрузка"));
    ~ExportProgress();
    ExportProgress(const ExportProgress&) = delete;
    ExportProgress& operator=(const ExportProgress&) = delete;

    // Tells the rows written; whether to go on (false once the user cancelled).
    // The window goes away once all are written.
    bool update(int written, int total);
    bool cancelled() const { return m_cancelled || m_dialog.wasCanceled(); }

    // The progress an export hands TableExport: this window, and when a
    // button is given its caption "Excel (k из N)", drawn at once, while the
    // rows are written; then the button reads as it did before.
    TableExport::Progress tracker(QPushButton* caption = nullptr);

private:
    void done();

    static constexpr int kShowAfterMs = 500;
    QString m_work;
    QProgressDialog m_dialog;
    // The export's hourglass is lifted while the window is up, so that it
    // shows the window can be pressed.
    bool m_arrow = false;
    bool m_cancelled = false;
    QPointer<QPushButton> m_caption;
    QString m_idleCaption;
};
