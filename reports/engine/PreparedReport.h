#pragma once

#include "reports/engine/ReportDefinition.h"

#include <QColor>
#include <QFont>
#include <QLineF>
#include <QRectF>
#include <QString>

#include <vector>

namespace report {

// One thing to draw on a page; coordinates are millimetres from the paper's
// top-left corner.
struct DrawItem
{
    enum class Kind { Fill, Text, Line };

    Kind kind = Kind::Fill;
    QRectF rectMm; // fills and texts; a text never reaches beyond it
    QLineF lineMm; // lines
    LineStyle lineStyle = LineStyle::Solid;
    QColor color;
    QString text;
    QFont font;
    Qt::Alignment alignment;
    QString band;    // the band it belongs to
    QString element; // the element it comes from; empty for the band's own fill and lines
};

// Where a band landed on its page, and for which row (-1: none).
struct PlacedBand
{
    QString name;
    double topMm = 0.0;
    double heightMm = 0.0;
    int row = -1;
};

struct Page
{
    int number = 0;
    std::vector<PlacedBand> bands; // in printing order
    std::vector<DrawItem> items;   // in drawing order
};

// A report laid out on pages, ready to be painted or previewed.
struct PreparedReport
{
    QString documentTitle;
    QString documentPeriod;
    PageSetup page;
    PreviewZoom previewZoom = PreviewZoom::PageWidth;
    std::vector<Page> pages;
};

// The pages of a report as the preview, the printer and PDF take them: one
// at a time, so that a report of thousands of pages never has to be held
// whole (see PageLayout).
class PageSource
{
public:
    virtual ~PageSource() = default;

    virtual QString documentTitle() const = 0;
    virtual QString documentPeriod() const = 0;
    virtual PageSetup pageSetup() const = 0;
    virtual PreviewZoom previewZoom() const = 0;
    virtual int pageCount() const = 0;
    // index is 0-based; the page's number is index + 1.
    virtual Page page(int index) const = 0;

    // Pages whose rows come in parts (see PageLayout): until complete,
    // pageCount() counts the pages laid out so far, at least the first.
    virtual bool complete() const { return true; }
    // Reads the next part of the rows and counts the pages it gives.
    virtual void countMore() const {}
    // One short step of counting while the pages are shown, between the
    // user's actions: it never waits for the server (rows it needs are read
    // in the background, awaitingRows() meanwhile) and lays out only a slice
    // of what has come. Pages whose parts are read quickly just countMore().
    virtual void countWhileShown() const { countMore(); }
    // The last step found the rows it needs still being read: nothing to do
    // until they are in.
    virtual bool awaitingRows() const { return false; }
};

// Counts the pages of every part still to come: the count is final.
inline void countAll(const PageSource& pages)
{
    while (!pages.complete())
        pages.countMore();
}

// Pages already laid out, held whole.
class StoredPages final : public PageSource
{
public:
    explicit StoredPages(const PreparedReport& report) : m_report(report) {}

    QString documentTitle() const override { return m_report.documentTitle; }
    QString documentPeriod() const override { return m_report.documentPeriod; }
    PageSetup pageSetup() const override { return m_report.page; }
    PreviewZoom previewZoom() const override { return m_report.previewZoom; }
    int pageCount() const override { return int(m_report.pages.size()); }
    Page page(int index) const override { return m_report.pages[size_t(index)]; }

private:
    const PreparedReport& m_report;
};

} // namespace report
