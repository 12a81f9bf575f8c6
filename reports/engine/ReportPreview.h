#pragma once

#include "reports/engine/PagePainter.h"
#include "reports/engine/PreparedReport.h"

#include <QDate>
#include <QDialog>
#include <QPrinter>

#include <optional>

class QAction;
class QLineEdit;
class QLabel;
class QIntValidator;
class QTimer;
class QToolBar;
class QWidget;

namespace report {

class PageView;

// Writes the pages into a PDF file with the painter of the preview and the
// printer (vector text, the same pages), page after page. False when the
// file cannot be written.
[[nodiscard]] bool savePdf(const PageSource& pages, const QString& path,
                           const PagePainter::Progress& progress = {});

// "<title> <period>.pdf" in the user's documents folder, or "<title> <date>.pdf"
// for a report of no period (see suggestedFileName).
QString proposedPdfPath(const QString& title, const QString& period, const QDate& date);

// The preview window of a report: paging, zoom, page setup, printing and
// "Сохранить в PDF". Opens maximised, zoomed to the page width or to the whole
// page as the report asks. Pages are made only as they come into view, and
// printing sends them one after another.
class ReportPreview
{
public:
    explicit ReportPreview(const PageSource& pages, QWidget* parent = nullptr);
    ReportPreview(const ReportPreview&) = delete;
    ReportPreview& operator=(const ReportPreview&) = delete;
    ~ReportPreview();

    QDialog& dialog() { return m_dialog; }
    PageView& view() { return *m_view; }
    // Shows the window modally; returns when the user closes it.
    int exec() { return m_dialog.exec(); }

    // The toolbar's "Сохранить в PDF", beside print.
    QAction* savePdfAction() const { return m_savePdf; }
    // Asks for the file (proposing the report's title and its period, or today's date) and
    // writes it; a file that cannot be written is refused with a message.
    void SavePdfClick();
    // The printer dialog, then every page on the printer chosen.
    void PrintClick();
    // The page set-up dialog of the printer.
    void PageSetupClick();

private:
    QPrinter& printer();
    QAction* addAction(const QString& name, const QString& tip, const QIcon& icon);
    void buildToolBar();
    void showPageNumber(int number);
    void goToTypedPage();
    void showPageCount();
    // Rows that come in parts: one part counted at a time while the window is shown.
    void countNextPart();
    void countAllPages();
    void pagesCounted();
    void goToLastPage();

    const PageSource& m_pages;
    std::optional<QPrinter> m_printer;
    QDialog m_dialog;
    QToolBar* m_toolBar = nullptr;
    PageView* m_view = nullptr;
    QLineEdit* m_pageNumber = nullptr;
    QIntValidator* m_pageRange = nullptr;
    QLabel* m_pageCount = nullptr;
    QTimer* m_counting = nullptr;
    bool m_lastPageWhenCounted = false;
    QAction* m_savePdf = nullptr;
};

} // namespace report
