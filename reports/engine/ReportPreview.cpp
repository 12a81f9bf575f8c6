#include "reports/engine/ReportPreview.h"

#include "reports/engine/PagePainter.h"
#include "ui/DocumentFileName.h"
#include "reports/engine/PageView.h"
#include "ui/HandlerGuard.h"
#include "ui/MessageBox.h"
#include "rules/ProgressPace.h"
#include "ui/SaveFileName.h"
#include "ui/ShowModal.h"
#include "ui/WaitCursor.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPdfWriter>
#include "ui/WholeFile.h"
#include <QPrintDialog>
#include <QPixmap>
#include <QProgressDialog>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QStandardPaths>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace report {

namespace {

constexpr int kPdfDotsPerInch = 1200;
// From the first page painted to the counting of the other pages.
constexpr int kCountingAfterMs = 100;
// How often the counting looks whether rows read in the background are in.
constexpr int kAwaitingRowsMs = 20;

// The pictures of Qt's own preview window, which the preview's users know.
// The picture is read through QPixmap::load, which shares one pixmap per file
// through QPixmapCache: the icon then keeps the same key every opening. An icon
// read from its file anew gets a new key each time, and the pixmaps drawn from
// it (normal, disabled) pile up in QPixmapCache under keys never asked again,
// each holding its picture: some 25 kB more with every preview opened. The
// style's save picture is taken as a pixmap for the same reason.
QIcon qtPreviewIcon(const char* name)
{
    QPixmap picture;
    picture.load(QStringLiteral(":/qt-project.org/dialogs/qprintpreviewdialog/images/%1-24.png")
                     .arg(QLatin1String(name)));
    return QIcon(picture);
}

} // namespace

namespace {

// "Страница n из N" with "Отменить" while pages go to the printer or a file;
// it appears only when the work lasts (a year's report takes a minute).
class PageProgress
{
public:
    PageProgress(QWidget* parent, const QString& title, int total)
        : m_dialog(QString(), QStringLiteral("Отменить"), 0, total, parent)
    {
        m_dialog.setObjectName(QStringLiteral("PageProgress"));
        m_dialog.setWindowTitle(title);
        m_dialog.setWindowModality(Qt::ApplicationModal);
        m_dialog.setMinimumDuration(kShowAfterMs);
        m_dialog.setAutoClose(false);
        m_dialog.setAutoReset(false);
    }

    PagePainter::Progress callback()
    {
        return [this](int done, int total) {
            if (m_pace.due() || done == total) {
                m_dialog.setLabelText(QStringLiteral("Страница %1 из %2").arg(done).arg(total));
                m_dialog.setValue(done); // modal: lets the window paint and "Отменить" be pressed
            }
            return !m_dialog.wasCanceled();
        };
    }
    bool cancelled() const { return m_dialog.wasCanceled(); }

private:
    static constexpr int kShowAfterMs = 500;
    QProgressDialog m_dialog;
    ProgressPace m_pace;
};

} // namespace

bool savePdf(const PageSource& pages, const QString& path, const PagePainter::Progress& progress)
{
    countAll(pages);
    // QPdfWriter reports no write errors: the file is made whole, or not at all.
    WholeFile file(path);
    if (!file.isOpen())
        return false;
    bool printed = false;
    {
        QPdfWriter writer(&file.device());
        writer.setResolution(kPdfDotsPerInch);
        writer.setTitle(QStringList{pages.documentTitle(), pages.documentPeriod()}.join(u' ').trimmed());
        writer.setCreator(QStringLiteral("Табель"));
        printed = PagePainter::print(pages, writer, progress);
    }
    return file.commit(printed);
}

QString proposedPdfPath(const QString& title, const QString& period, const QDate& date)
{
    const QString name = suggestedFileName(title.trimmed().isEmpty() ? QStringLiteral("Отчет") : title, period,
                                           date.toString(QStringLiteral("yyyy-MM-dd")), QStringLiteral("pdf"));
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QDir(documents).filePath(name);
}

ReportPreview::ReportPreview(const PageSource& pages, QWidget* parent)
    : m_pages(pages), m_dialog(parent)
{
    m_dialog.setObjectName(QStringLiteral("ReportPreview"));
    m_dialog.setWindowTitle(QStringLiteral("Предварительный просмотр"));
    m_dialog.setWindowFlags(m_dialog.windowFlags() | Qt::WindowMinMaxButtonsHint);

    m_view = new PageView(pages, &m_dialog);
    m_view->setZoomMode(pages.previewZoom() == PreviewZoom::WholePage ? PageView::ZoomMode::FitInView
                                                                      : PageView::ZoomMode::FitToWidth);
    buildToolBar();
    auto* layout = new QVBoxLayout(&m_dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolBar);
    layout->addWidget(m_view, 1);
    // The keys work on the pages from the start, not on the toolbar's page number.
    m_view->setFocus();

    // The size of the screen as well: without a window manager to maximise
    // it (a kiosk or a virtual display) the preview would open tiny.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        m_dialog.resize(screen->availableGeometry().size());
    m_dialog.setWindowState(m_dialog.windowState() | Qt::WindowMaximized);
    showPageNumber(1);

    // The first pages are there; the rest are counted part after part
    // between the user's own actions, which the window keeps answering,
    // from a moment after the first page is on screen.
    if (!pages.complete()) {
        m_counting = new QTimer(&m_dialog);
        m_counting->setObjectName(QStringLiteral("pageCounting"));
        m_counting->setInterval(0);
        QObject::connect(m_counting, &QTimer::timeout, &m_dialog, [this] { countNextPart(); });
        QObject::connect(
            m_view, &PageView::painted, m_counting,
            [this] { QTimer::singleShot(kCountingAfterMs, m_counting, [this] { m_counting->start(); }); },
            Qt::SingleShotConnection);
    }
}

void ReportPreview::countNextPart()
{
    if (m_pages.complete()) {
        m_counting->stop();
        return;
    }
    // A part that cannot be read ends the counting: the pages counted stay.
    const int before = m_pages.pageCount();
    bool failed = true;
    runGuarded([&] {
        m_pages.countWhileShown();
        failed = false;
    });
    if (failed || m_pages.complete())
        m_counting->stop();
    else
        m_counting->setInterval(m_pages.awaitingRows() ? kAwaitingRowsMs : 0);
    if (m_pages.pageCount() != before || !m_counting->isActive())
        pagesCounted();
}

void ReportPreview::pagesCounted()
{
    showPageCount();
    m_view->pagesAdded();
    if (m_lastPageWhenCounted && m_pages.complete()) {
        m_lastPageWhenCounted = false;
        m_view->setCurrentPage(m_pages.pageCount());
    }
}

void ReportPreview::goToLastPage()
{
    // While the pages are counted the window keeps answering: the last page
    // counted now, the last of all once they are.
    if (!m_pages.complete() && m_counting != nullptr && m_counting->isActive())
        m_lastPageWhenCounted = true;
    else
        countAllPages();
    m_view->setCurrentPage(m_pages.pageCount());
}

void ReportPreview::countAllPages()
{
    if (m_pages.complete())
        return;
    const WaitCursor wait;
    const auto shown = qScopeGuard([this] { pagesCounted(); });
    countAll(m_pages);
}

// "/ N", or "/ …" while the pages are still being counted.
void ReportPreview::showPageCount()
{
    const int count = m_pages.pageCount();
    m_pageRange->setTop(std::max(1, count));
    m_pageCount->setText(m_pages.complete() ? QStringLiteral(" / %1 ").arg(count) : QStringLiteral(" / … "));
}

ReportPreview::~ReportPreview() = default;

QPrinter& ReportPreview::printer()
{
    // Made when first needed: the first printer of the process loads the
    // print system (some 80 ms), which a preview only looked at never needs.
    if (!m_printer) {
        m_printer.emplace(QPrinter::HighResolution);
        m_printer->setFullPage(true);
        m_printer->setPageLayout(QPageLayout(QPageSize(QPageSize::A4),
                                             m_pages.pageSetup().orientation == Orientation::Portrait
                                                 ? QPageLayout::Portrait
                                                 : QPageLayout::Landscape,
                                             QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
        // The print dialog proposes its file from this name: the report and its period.
        m_printer->setDocName(
            QFileInfo(proposedPdfPath(m_pages.documentTitle(), m_pages.documentPeriod(), QDate::currentDate()))
                .completeBaseName());
    }
    return *m_printer;
}

QAction* ReportPreview::addAction(const QString& name, const QString& tip, const QIcon& icon)
{
    auto* action = m_toolBar->addAction(icon, tip);
    action->setObjectName(name);
    action->setToolTip(tip);
    return action;
}

void ReportPreview::buildToolBar()
{
    m_toolBar = new QToolBar(&m_dialog);
    m_toolBar->setIconSize(QSize(24, 24));

    auto* fitWidth = addAction(QStringLiteral("fitWidthAction"), QStringLiteral("По ширине страницы"),
                               qtPreviewIcon("zoom-fit-width"));
    auto* fitPage = addAction(QStringLiteral("fitPageAction"), QStringLiteral("Страница целиком"),
                              qtPreviewIcon("zoom-fit-page"));
    fitWidth->setCheckable(true);
    fitPage->setCheckable(true);
    fitWidth->setChecked(m_view->zoomMode() == PageView::ZoomMode::FitToWidth);
    fitPage->setChecked(m_view->zoomMode() == PageView::ZoomMode::FitInView);
    QObject::connect(fitWidth, &QAction::triggered, &m_dialog, [this, fitWidth, fitPage] {
        m_view->setZoomMode(PageView::ZoomMode::FitToWidth);
        fitWidth->setChecked(true);
        fitPage->setChecked(false);
    });
    QObject::connect(fitPage, &QAction::triggered, &m_dialog, [this, fitWidth, fitPage] {
        m_view->setZoomMode(PageView::ZoomMode::FitInView);
        fitWidth->setChecked(false);
        fitPage->setChecked(true);
    });
    auto* zoomIn = addAction(QStringLiteral("zoomInAction"), QStringLiteral("Увеличить"), qtPreviewIcon("zoom-in"));
    auto* zoomOut = addAction(QStringLiteral("zoomOutAction"), QStringLiteral("Уменьшить"), qtPreviewIcon("zoom-out"));
    const auto custom = [fitWidth, fitPage] {
        fitWidth->setChecked(false);
        fitPage->setChecked(false);
    };
    zoomIn->setShortcuts(QKeySequence::ZoomIn);
    zoomOut->setShortcuts(QKeySequence::ZoomOut);
    QObject::connect(zoomIn, &QAction::triggered, &m_dialog, [this, custom] { m_view->zoomIn(); custom(); });
    QObject::connect(zoomOut, &QAction::triggered, &m_dialog, [this, custom] { m_view->zoomOut(); custom(); });
    m_toolBar->addSeparator();

    auto* first = addAction(QStringLiteral("firstPageAction"), QStringLiteral("Первая страница"), qtPreviewIcon("go-first"));
    auto* previous = addAction(QStringLiteral("prevPageAction"), QStringLiteral("Предыдущая страница"),
                               qtPreviewIcon("go-previous"));
    m_pageNumber = new QLineEdit(m_toolBar);
    m_pageNumber->setObjectName(QStringLiteral("pageNumberEdit"));
    m_pageNumber->setToolTip(QStringLiteral("Номер страницы"));
    m_pageRange = new QIntValidator(1, std::max(1, m_pages.pageCount()), m_pageNumber);
    m_pageNumber->setValidator(m_pageRange);
    m_pageNumber->setAlignment(Qt::AlignRight);
    m_pageNumber->setFixedWidth(m_pageNumber->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 12);
    m_toolBar->addWidget(m_pageNumber);
    m_pageCount = new QLabel(m_toolBar);
    m_pageCount->setObjectName(QStringLiteral("pageCountLabel"));
    m_toolBar->addWidget(m_pageCount);
    showPageCount();
    auto* next = addAction(QStringLiteral("nextPageAction"), QStringLiteral("Следующая страница"), qtPreviewIcon("go-next"));
    auto* last = addAction(QStringLiteral("lastPageAction"), QStringLiteral("Последняя страница"), qtPreviewIcon("go-last"));
    // Page Up and Page Down scroll the view a screen at a time (the view's own
    // keys); Home and End go to the first and the last page, as in a document.
    first->setShortcuts({QKeySequence(Qt::Key_Home), QKeySequence(Qt::CTRL | Qt::Key_Home)});
    last->setShortcuts({QKeySequence(Qt::Key_End), QKeySequence(Qt::CTRL | Qt::Key_End)});
    previous->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageUp));
    next->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageDown));
    QObject::connect(first, &QAction::triggered, &m_dialog, [this] { m_view->setCurrentPage(1); });
    QObject::connect(previous, &QAction::triggered, &m_dialog, [this] { m_view->setCurrentPage(m_view->currentPage() - 1); });
    QObject::connect(next, &QAction::triggered, &m_dialog, [this] { m_view->setCurrentPage(m_view->currentPage() + 1); });
    QObject::connect(last, &QAction::triggered, &m_dialog, guarded([this] { goToLastPage(); }));
    QObject::connect(m_pageNumber, &QLineEdit::editingFinished, &m_dialog, [this] { goToTypedPage(); });
    QObject::connect(m_view, &PageView::currentPageChanged, &m_dialog, [this](int number) { showPageNumber(number); });
    m_toolBar->addSeparator();

    auto* pageSetup = addAction(QStringLiteral("pageSetupAction"), QStringLiteral("Параметры страницы"),
                                qtPreviewIcon("page-setup"));
    QObject::connect(pageSetup, &QAction::triggered, &m_dialog, guarded([this] { PageSetupClick(); }));
    auto* print = addAction(QStringLiteral("printAction"), QStringLiteral("Печать"), qtPreviewIcon("printer"));
    print->setShortcuts(QKeySequence::Print);
    QObject::connect(print, &QAction::triggered, &m_dialog, guarded([this] { PrintClick(); }));

    // Saving comes right after printing, its caption beside the icon so that
    // it reads as a command.
    m_savePdf = addAction(QStringLiteral("savePdfAction"), QStringLiteral("Сохранить в PDF"),
                          QIcon(m_dialog.style()->standardPixmap(QStyle::SP_DialogSaveButton, nullptr, &m_dialog)));
    QObject::connect(m_savePdf, &QAction::triggered, &m_dialog, guarded([this] { SavePdfClick(); }));
    if (auto* button = qobject_cast<QToolButton*>(m_toolBar->widgetForAction(m_savePdf)))
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

void ReportPreview::showPageNumber(int number)
{
    m_pageNumber->setText(QString::number(number));
}

void ReportPreview::goToTypedPage()
{
    bool ok = false;
    const int number = m_pageNumber->text().toInt(&ok);
    if (ok)
        m_view->setCurrentPage(number);
    showPageNumber(m_view->currentPage());
}

void ReportPreview::PrintClick()
{
    QPrintDialog dialog(&printer(), &m_dialog);
    dialog.setWindowTitle(QStringLiteral("Печать"));
    if (showModal(dialog) != QDialog::Accepted)
        return;
    countAllPages();
    PageProgress progress(&m_dialog, QStringLiteral("Печать"), m_pages.pageCount());
    if (!PagePainter::print(m_pages, printer(), progress.callback()) && !progress.cancelled())
        showRefusal(QStringLiteral("Не удалось напечатать отчет."));
}

void ReportPreview::PageSetupClick()
{
    QPageSetupDialog dialog(&printer(), &m_dialog);
    dialog.setWindowTitle(QStringLiteral("Параметры страницы"));
    showModal(dialog);
}

void ReportPreview::SavePdfClick()
{
    const QString proposed = proposedPdfPath(m_pages.documentTitle(), m_pages.documentPeriod(), QDate::currentDate());
    QDir().mkpath(QFileInfo(proposed).absolutePath());
    QString path = chooseSaveFileName(&m_dialog, QStringLiteral("Сохранить в PDF"), proposed,
                                      QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().compare(u"pdf", Qt::CaseInsensitive) != 0)
        path += QStringLiteral(".pdf");
    countAllPages();
    PageProgress progress(&m_dialog, QStringLiteral("Сохранить в PDF"), m_pages.pageCount());
    if (savePdf(m_pages, path, progress.callback()))
        return;
    // A part of the report is no report: nothing was written.
    if (progress.cancelled())
        return;
    showRefusal(WholeFile::failureText(path));
}

} // namespace report
