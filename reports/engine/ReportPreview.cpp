#include "reports/engine/ReportPreview.h"

#include "reports/engine/PagePainter.h"
#include "ui/DocumentFileName.h"
#include "ui/HandlerGuard.h"
#include "ui/MessageBox.h"
#include "ui/SaveFileName.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QPdfWriter>
#include <QPrintPreviewWidget>
#include <QStandardPaths>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

namespace report {

namespace {

constexpr int kPdfDotsPerInch = 1200;

} // namespace

bool savePdf(const PreparedReport& report, const QString& path)
{
    QPdfWriter writer(path);
    writer.setResolution(kPdfDotsPerInch);
    writer.setTitle(QStringList{report.documentTitle, report.documentPeriod}.join(u' ').trimmed());
    writer.setCreator(QStringLiteral("Табель"));
    return PagePainter::print(report, writer);
}

QString proposedPdfPath(const QString& title, const QString& period, const QDate& date)
{
    const QString name = suggestedFileName(title.trimmed().isEmpty() ? QStringLiteral("Отчет") : title, period,
                                           date.toString(QStringLiteral("yyyy-MM-dd")), QStringLiteral("pdf"));
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QDir(documents).filePath(name);
}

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
    // The size of the screen as well: without a window manager to maximise
    // it (a kiosk or a virtual display) the preview would open tiny.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        m_dialog.resize(screen->availableGeometry().size());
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
    addSavePdfAction();
}

void ReportPreview::addSavePdfAction()
{
    m_savePdf = new QAction(m_dialog.style()->standardIcon(QStyle::SP_DialogSaveButton),
                            QStringLiteral("Сохранить в PDF"), &m_dialog);
    m_savePdf->setObjectName(QStringLiteral("savePdfAction"));
    m_savePdf->setToolTip(QStringLiteral("Сохранить в PDF"));
    QObject::connect(m_savePdf, &QAction::triggered, &m_dialog, guarded([this] { SavePdfClick(); }));

    auto* toolbar = m_dialog.findChild<QToolBar*>();
    if (toolbar == nullptr) {
        m_dialog.addAction(m_savePdf);
        return;
    }
    // The print button closes the dialog's toolbar; saving comes right after it,
    // its caption beside the icon so that it reads as a command.
    toolbar->addAction(m_savePdf);
    if (auto* button = qobject_cast<QToolButton*>(toolbar->widgetForAction(m_savePdf)))
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

void ReportPreview::SavePdfClick()
{
    const QString proposed = proposedPdfPath(m_report.documentTitle, m_report.documentPeriod, QDate::currentDate());
    QDir().mkpath(QFileInfo(proposed).absolutePath());
    QString path = chooseSaveFileName(&m_dialog, QStringLiteral("Сохранить в PDF"), proposed,
                                      QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().compare(u"pdf", Qt::CaseInsensitive) != 0)
        path += QStringLiteral(".pdf");
    if (!savePdf(m_report, path))
        showRefusal(QStringLiteral("Не удалось сохранить файл %1.").arg(QDir::toNativeSeparators(path)));
}

} // namespace report
