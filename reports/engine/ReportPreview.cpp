#include "reports/engine/ReportPreview.h"

#include "reports/engine/PagePainter.h"

#include <QAction>
#include <QPrintPreviewWidget>

namespace report {

ReportPreview::ReportPreview(const PreparedReport& report, QWidget* parent)
    : m_report(report), m_printer(QPrinter::HighResolution), m_dialog(&m_printer, parent)
{
    m_printer.setFullPage(true);
    m_printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4),
                                        report.page.orientation == Orientation::Portrait
                                            ? QPageLayout::Portrait
                                            : QPageLayout::Landscape,
                                        QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    m_dialog.setWindowTitle(QStringLiteral("Предварительный просмотр"));
    m_dialog.setWindowState(m_dialog.windowState() | Qt::WindowMaximized);
    QObject::connect(&m_dialog, &QPrintPreviewDialog::paintRequested, &m_dialog,
                     [this](QPrinter* printer) { (void)PagePainter::print(m_report, *printer); });

    // The toolbar's fit buttons are the dialog's own; pressing the right one
    // keeps them in step with the zoom.
    const bool wholePage = report.previewZoom == PreviewZoom::WholePage;
    const QString fitAction = wholePage ? QStringLiteral("fitPageAction")
                                        : QStringLiteral("fitWidthAction");
    if (auto* action = m_dialog.findChild<QAction*>(fitAction))
        action->trigger();
    if (auto* preview = m_dialog.findChild<QPrintPreviewWidget*>())
        preview->setZoomMode(wholePage ? QPrintPreviewWidget::FitInView
                                       : QPrintPreviewWidget::FitToWidth);
}

} // namespace report
