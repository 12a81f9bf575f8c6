#pragma once

#include "reports/engine/PreparedReport.h"

#include <QAbstractScrollArea>

#include <list>
#include <utility>

namespace report {

// The pages of a report one under the other, as on the paper, zoomed. Only
// the pages in view are asked of the source and painted, and the last few are
// kept: a report of thousands of pages opens and turns as fast as one of ten.
class PageView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    enum class ZoomMode { FitToWidth, FitInView, Custom };

    explicit PageView(const PageSource& pages, QWidget* parent = nullptr);

    const PageSource& pages() const { return m_pages; }
    int pageCount() const { return m_pages.pageCount(); }
    // 1-based: the page at the top of the view.
    int currentPage() const;
    void setCurrentPage(int number);

    ZoomMode zoomMode() const { return m_mode; }
    void setZoomMode(ZoomMode mode);
    // Screen pixels per paper pixel at the screen's resolution.
    double zoomFactor() const { return m_zoom; }
    void zoomIn();
    void zoomOut();

    // More pages were counted (rows that come in parts): the view reaches them.
    void pagesAdded();

    // How many pages were made for painting so far (the kept ones are not made again).
    int pagesMade() const { return m_pagesMade; }

Q_SIGNALS:
    void currentPageChanged(int number);
    // Pages were painted.
    void painted();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void showEvent(QShowEvent* event) override;

private:
    QSizeF pageSizePx() const; // one page at the current zoom
    double pitch() const;      // from one page's top to the next
    void applyFit();
    void setZoom(double zoom);
    void updateScrollBars();
    const Page& page(int index);
    void reportCurrentPage();

    const PageSource& m_pages;
    ZoomMode m_mode = ZoomMode::FitToWidth;
    double m_zoom = 1.0;
    int m_lastReported = 0;
    int m_pagesMade = 0;
    std::list<std::pair<int, Page>> m_kept; // most recently used first
};

} // namespace report
