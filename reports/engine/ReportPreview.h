#pragma once

#include "reports/engine/PreparedReport.h"

#include <QDate>
#include <QPrintPreviewDialog>
#include <QPrinter>

class QAction;
class QWidget;

namespace report {

// Writes the pages into a PDF file with the painter of the preview and the
// printer (vector text, the same pages). False when the file cannot be written.
[[nodiscard]] bool savePdf(const PreparedReport& report, const QString& path);

// "<title> <period>.pdf" in the user's documents folder, or "<title> <date>.pdf"
// for a report of no period (see suggestedFileName).
QString proposedPdfPath(const QString& title, const QString& period, const QDate& date);

// The preview window of a prepared report: paging, zoom, printing and
// "Сохранить в PDF". Opens maximised, zoomed to the page width or to the whole
// page as the report asks.
class ReportPreview
{
public:
    explicit ReportPreview(const PreparedReport& report, QWidget* parent = nullptr);
    ReportPreview(const ReportPreview&) = delete;
    ReportPreview& operator=(const ReportPreview&) = delete;

    QPrintPreviewDialog& dialog() { return m_dialog; }
    // Shows the window modally; returns when the user closes it.
    int exec() { return m_dialog.exec(); }

    // The toolbar's "Сохранить в PDF", beside print.
    QAction* savePdfAction() const { return m_savePdf; }
    // Asks for the file (proposing the report's title and its period, or today's date) and
    // writes it; a file that cannot be written is refused with a message.
    void SavePdfClick();

private:
    void addSavePdfAction();

    const PreparedReport& m_report;
    QPrinter m_printer;
    QPrintPreviewDialog m_dialog;
    QAction* m_savePdf = nullptr;
};

} // namespace report
