#pragma once

#include <QProgressDialog>

// "Выгрузка: k из N" with "Отменить" (or Esc) while an export writes its rows;
// it appears only when the export lasts. While it is up, the windows keep
// painting and only it takes clicks and keys.
class ExportProgress
{
public:
    explicit ExportProgress(QWidget* parent);

    // Tells the rows written; whether to go on (false once the user cancelled).
    bool update(int written, int total);
    bool cancelled() const { return m_dialog.wasCanceled(); }

    // "Выгрузка: k из N"
    static QString text(int written, int total);

private:
    static constexpr int kShowAfterMs = 500;
    QProgressDialog m_dialog;
};
