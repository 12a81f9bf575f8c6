/*
 * Shows the pages of a PageSource stacked vertically with gaps between them and paints only the
 * sheets that cross the part being repainted. Pages are asked of the source on demand, and the
 * last few made are kept in a list ordered by most recent use. The zoom is either fitted to the
 * viewport's width or whole page, recomputed on show and resize, or custom, stepped by zoomIn and
 * zoomOut. Every zoom change keeps the same page at the top. Scrolling and zooming emit
 * currentPageChanged only when the top page number really changes.
 */
#include "reports/engine/PageView.h"

#include "reports/engine/PagePainter.h"
#include "ui/ErrorReport.h"

#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <exception>

namespace report {

namespace {

constexpr double kMmPerInch = 25.4;
constexpr int kGapPx = 12;
constexpr size_t kKeptPages = 12;
constexpr double kZoomStep = 1.25;
constexpr double kMinZoom = 0.1;
constexpr double kMaxZoom = 8.0;

} // namespace

PageView::PageView(const PageSource& pages, QWidget* parent)
    : QAbstractScrollArea(parent), m_pages(pages)
{
    setObjectName(QStringLiteral("pageView"));
    // The viewport is filled grey, so the white sheets and their shadows stand out.
    viewport()->setAutoFillBackground(true);
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Window, QColor(128, 128, 128));
    viewport()->setPalette(palette);
    setFocusPolicy(Qt::StrongFocus);
}

QSizeF PageView::pageSizePx() const
{
    const QSizeF paper = m_pages.pageSetup().paperMm();
    // Pixels come from the screen's dpi: A4 at 96 dpi is about 794 × 1123 px at zoom 1, and zoom 2
    // doubles both.
    const double dotsPerMm = logicalDpiX() / kMmPerInch;
    return paper * dotsPerMm * m_zoom;
}

double PageView::pitch() const
{
    return pageSizePx().height() + kGapPx;
}

int PageView::currentPage() const
{
    if (pageCount() == 0)
        return 0;
    const QScrollBar* bar = verticalScrollBar();
    // Scrolled to the end, the last page is the one being read even when
    // it cannot come up to the top.
    if (bar->maximum() > 0 && bar->value() >= bar->maximum())
        return pageCount();
    // Each page takes pitch() pixels of scroll, and the gap is added before dividing. With pitch
    // 1135 and value 1130, int(1142 / 1135) + 1 gives page 2, whose sheet starts 17 px below the
    // view's top.
    return std::clamp(int((bar->value() + kGapPx) / pitch()) + 1, 1, pageCount());
}

void PageView::setCurrentPage(int number)
{
    if (pageCount() == 0)
        return;
    number = std::clamp(number, 1, pageCount());
    // Scrolls so that page n's top gap sits at the view's top. For example, page 3 with pitch 1135
    // goes to value 2270.
    verticalScrollBar()->setValue(int(std::lround((number - 1) * pitch())));
}

void PageView::setZoomMode(ZoomMode mode)
{
    m_mode = mode;
    // For Custom, applyFit() leaves the zoom as it is; the fit modes compute it at once.
    applyFit();
}

void PageView::zoomIn()
{
    m_mode = ZoomMode::Custom;
    setZoom(m_zoom * kZoomStep);
}

void PageView::zoomOut()
{
    m_mode = ZoomMode::Custom;
    setZoom(m_zoom / kZoomStep);
}

void PageView::applyFit()
{
    if (m_mode == ZoomMode::Custom)
        return;
    // Only the room inside a gap on each side counts. Fit to width uses the width ratio alone, so
    // a page may be taller than the view; fit in view takes the smaller of both ratios. For
    // example, a viewport 800 px wide gives 776 / 794 ≈ 0.977 for A4 at 96 dpi.
    const QSizeF paper = m_pages.pageSetup().paperMm() * (logicalDpiX() / kMmPerInch);
    const QSize room = viewport()->size() - QSize(2 * kGapPx, 2 * kGapPx);
    // Before the viewport has a usable size, the zoom is left unchanged.
    if (paper.isEmpty() || room.width() <= 0 || room.height() <= 0)
        return;
    double zoom = room.width() / paper.width();
    if (m_mode == ZoomMode::FitInView)
        zoom = std::min(zoom, room.height() / paper.height());
    setZoom(zoom);
}

void PageView::setZoom(double zoom)
{
    // The top page is read before the zoom changes, because pitch() changes with the zoom and the
    // same scroll value would then point at another page.
    const int current = currentPage();
    // Repeated zoomIn steps of 1.25 stop at 8; repeated zoomOut steps stop at 0.1.
    m_zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    updateScrollBars();
    setCurrentPage(current);
    viewport()->update();
    reportCurrentPage();
}

void PageView::updateScrollBars()
{
    const QSizeF page = pageSizePx();
    // The content is every page with its gap plus one more gap below the last page. The scroll
    // range is that height less what the viewport shows, and never below zero.
    const double height = pageCount() * pitch() + kGapPx;
    const int viewHeight = viewport()->height();
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(height)) - viewHeight));
    verticalScrollBar()->setPageStep(viewHeight);
    // One arrow step scrolls a twentieth of a page, and at least one pixel.
    verticalScrollBar()->setSingleStep(std::max(1, int(page.height() / 20)));
    const int width = int(std::ceil(page.width())) + 2 * kGapPx;
    horizontalScrollBar()->setRange(0, std::max(0, width - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
}

const Page& PageView::page(int index)
{
    // The list holds at most kKeptPages entries, so a linear search is enough.
    const auto kept = std::find_if(m_kept.begin(), m_kept.end(), [index](const auto& entry) { return entry.first == index; });
    if (kept != m_kept.end()) {
        // splice moves the found entry to the front without copying its page, which marks it as
        // most recently used.
        m_kept.splice(m_kept.begin(), m_kept, kept);
        return m_kept.front().second;
    }
    Page made;
    try {
        made = m_pages.page(index);
    } catch (...) {
        // A page whose rows could not be read stays blank; the error is
        // shown once this paint is over, not from within it.
        QTimer::singleShot(0, this, [error = std::current_exception()] { reportException(error); });
    }
    // A blank page left by a failure is kept too, so it is not asked for again until it leaves the
    // list.
    m_kept.emplace_front(index, std::move(made));
    ++m_pagesMade;
    // Past twelve entries, the least recently used page at the back is dropped.
    if (m_kept.size() > kKeptPages)
        m_kept.pop_back();
    return m_kept.front().second;
}

void PageView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const QSizeF size = pageSizePx();
    const double step = pitch();
    const int top = verticalScrollBar()->value();
    // A sheet narrower than the viewport is centred; a wider one starts one gap from the left.
    // Either way it is shifted by the horizontal scroll.
    const double left = std::max<double>(kGapPx, (viewport()->width() - size.width()) / 2.0) - horizontalScrollBar()->value();
    // Only pages from first to last can cross the viewport, going by the scroll value and pitch.
    // With no pages, last is -1 and the loop does not run.
    const int first = std::max(0, int((top - kGapPx) / step));
    const int last = std::min(pageCount() - 1, int((top + viewport()->height()) / step));
    for (int index = first; index <= last; ++index) {
        const QRectF sheet(left, kGapPx + index * step - top, size.width(), size.height());
        // Sheets outside the region being repainted are skipped, so their pages are not made.
        if (!sheet.toAlignedRect().intersects(event->rect()))
            continue;
        painter.fillRect(sheet.translated(3, 3), QColor(64, 64, 64));
        painter.fillRect(sheet, Qt::white);
        painter.save();
        painter.setClipRect(sheet);
        // PagePainter scales millimetres by the viewport's dpi. Translating to the sheet corner
        // and scaling by the zoom makes the page fill exactly pageSizePx().
        painter.translate(sheet.topLeft());
        painter.scale(m_zoom, m_zoom);
        PagePainter::paint(painter, page(index));
        painter.restore();
    }
    Q_EMIT painted();
}

void PageView::pagesAdded()
{
    updateScrollBars();
    viewport()->update();
}

void PageView::reportCurrentPage()
{
    const int current = currentPage();
    if (current != m_lastReported) {
        m_lastReported = current;
        Q_EMIT currentPageChanged(current);
    }
}

void PageView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A custom zoom only needs new scroll ranges. The fit modes recompute the zoom, and setZoom()
    // updates the ranges itself.
    if (m_mode == ZoomMode::Custom)
        updateScrollBars();
    else
        applyFit();
}

void PageView::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    // Only when shown does the viewport have its real size for fitting. The scroll bars are
    // updated again for Custom, or when applyFit() found no room.
    applyFit();
    updateScrollBars();
}

void PageView::scrollContentsBy(int, int)
{
    // Every paint reads the scroll values itself, so a repaint of the viewport takes the place of
    // moving its contents.
    viewport()->update();
    reportCurrentPage();
}

} // namespace report
