#pragma once

#include "reports/engine/PreparedReport.h"

#include <QPrintPreviewDialog>
#include <QPrinter>

class QWidget;

namespace report {

// The preview window of a prepared report: paging, zoom and printing (the
// print dialog also offers a PDF file). Opens maximised, zoomed to the page
// width or to the whole page as the report asks.
class ReportPreview
{
public:
    explicit ReportPreview(const PreparedReport& report, QWidget* parent = nullptr);
    ReportPreview(const ReportPreview&) = delete;
    ReportPreview& operator=(const ReportPreview&) = delete;

    QPrintPreviewDialog& dialog() { return m_dialog; }
    // Shows the window modally; returns when the user closes it.
    int exec() { return m_dialog.exec(); }

private:
    const PreparedReport& m_report;
    QPrinter m_printer;
    QPrintPreviewDialog m_dialog;
};

} // namespace report
