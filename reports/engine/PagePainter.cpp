/*
 * Draws prepared pages, which are laid out in millimetres, on Qt paint devices. MmScale turns
 * millimetre geometry into dots from the device's logical resolution, and paint() draws one page's
 * fill, text and line items in their stored order. print() sets zero-margin A4 paper, paints each
 * page of a PageSource on its own sheet and reports progress after each one. render() paints one
 * page onto a white image the size of the paper.
 */
#include "reports/engine/PagePainter.h"

#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrinter>

namespace report {

namespace {

constexpr double kMmPerInch = 25.4;
constexpr double kLineWidthMm = 0.2;

// Millimetres to the device's dots.
class MmScale
{
public:
    // At 96 dpi a millimetre is 96 / 25.4 ≈ 3.78 dots, so 210 mm becomes about 794 dots.
    explicit MmScale(const QPaintDevice& device)
        : m_x(device.logicalDpiX() / kMmPerInch), m_y(device.logicalDpiY() / kMmPerInch) {}

    QRectF rect(const QRectF& mm) const
    {
        return {mm.x() * m_x, mm.y() * m_y, mm.width() * m_x, mm.height() * m_y};
    }
    QLineF line(const QLineF& mm) const
    {
        return {mm.x1() * m_x, mm.y1() * m_y, mm.x2() * m_x, mm.y2() * m_y};
    }
    // Lengths with no direction, such as line widths, use the horizontal scale.
    double length(double mm) const { return mm * m_x; }

private:
    double m_x;
    double m_y;
};

QPageLayout a4Layout(const PageSetup& setup)
{
    // Margins are part of the band layout itself, so the sheet has none of its own.
    return QPageLayout(QPageSize(QPageSize::A4),
                       setup.orientation == Orientation::Portrait ? QPageLayout::Portrait
                                                                  : QPageLayout::Landscape,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

} // namespace

void PagePainter::paint(QPainter& painter, const Page& page)
{
    const MmScale scale(*painter.device());
    // The painter's state is saved here and restored at the end, so the caller gets the painter
    // back as it was.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    for (const DrawItem& item : page.items) {
        switch (item.kind) {
        case DrawItem::Kind::Fill:
            painter.fillRect(scale.rect(item.rectMm), item.color);
            break;
        case DrawItem::Kind::Text: {
            const QRectF rect = scale.rect(item.rectMm);
            painter.save();
            // A text longer than its element is cut at the element's edge
            // rather than running over its neighbour.
            painter.setClipRect(rect, Qt::IntersectClip);
            painter.setFont(item.font);
            painter.setPen(item.color);
            painter.drawText(rect, int(item.alignment) | Qt::TextSingleLine, item.text);
            painter.restore();
            break;
        }
        case DrawItem::Kind::Line: {
            // 0.2 mm is about 0.76 dots at 96 dpi, so the pen is raised to one dot; at 1200 dpi
            // the same line is about 9.4 dots wide.
            QPen pen(item.color, std::max(1.0, scale.length(kLineWidthMm)));
            pen.setStyle(item.lineStyle == LineStyle::Dotted ? Qt::DotLine : Qt::SolidLine);
            pen.setCapStyle(Qt::FlatCap);
            painter.setPen(pen);
            painter.drawLine(scale.line(item.lineMm));
            break;
        }
        }
    }
    painter.restore();
}

bool PagePainter::print(const PageSource& pages, QPagedPaintDevice& device, const Progress& progress)
{
    // With full page on, the printer's origin is the paper's corner, which matches the zero
    // margins of a4Layout and the paper-relative positions of the items.
    if (auto* printer = dynamic_cast<QPrinter*>(&device))
        printer->setFullPage(true);
    device.setPageLayout(a4Layout(pages.pageSetup()));
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    const int count = pages.pageCount();
    for (int i = 0; i < count; ++i) {
        // begin() already opened the first sheet, so only the later pages need newPage().
        if (i > 0)
            device.newPage();
        paint(painter, pages.page(i));
        // The callback is told after each page how many pages are painted, e.g. (3, 10) after the
        // third of ten pages.
        if (progress && !progress(i + 1, count)) {
            // On a stop, a printer job is aborted; other devices just end painting, and the result
            // is false in both cases.
            if (auto* printer = dynamic_cast<QPrinter*>(&device))
                printer->abort();
            painter.end();
            return false;
        }
    }
    return painter.end();
}

QImage PagePainter::render(const Page& page, const PageSetup& setup, int dotsPerInch)
{
    const QSizeF paper = setup.paperMm();
    // The size comes from paper millimetres: 210 mm at 150 dpi is 210 / 25.4 × 150 ≈ 1240 pixels.
    QImage image(qRound(paper.width() / kMmPerInch * dotsPerInch),
                 qRound(paper.height() / kMmPerInch * dotsPerInch), QImage::Format_RGB32);
    // The image records its resolution in dots per metre (150 dpi ≈ 5906). QImage reports this
    // back as its logical dpi, so paint() scales millimetres to the requested resolution.
    const int dotsPerMeter = qRound(dotsPerInch / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(Qt::white);
    QPainter painter(&image);
    paint(painter, page);
    return image;
}

} // namespace report
