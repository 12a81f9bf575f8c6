/*
 * Renders a chart into a PNG image, a PDF file or a paged device that is already set up. All three
 * go through paint, which draws only the chart's part of its scene into a target rectangle,
 * keeping its proportions. savePdf writes its one page by calling print with a PDF writer. Both
 * savers write through a WholeFile and hand the drawing's success to commit, whose result they
 * return.
 */
#include "reports/ChartPicture.h"

#include "ui/WholeFile.h"

#include <QChart>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

namespace chart_picture {

namespace {

// A chart that is not in a scene draws nothing.
void paint(QChart& chart, QPainter& painter, const QRectF& target)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QGraphicsScene* scene = chart.scene();
    if (scene == nullptr)
        return;
    scene->render(&painter, target, chart.sceneBoundingRect(), Qt::KeepAspectRatio);
}

} // namespace

bool savePng(QChart& chart, const QString& path, const QSize& size)
{
    if (size.isEmpty() || chart.scene() == nullptr)
        return false;
    // The image's pixels start out undefined, so the white fill is what lies behind and around the
    // chart.
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        // The painter lives only inside this block, so it has finished with the image before the
        // image is saved.
        QPainter painter(&image);
        paint(chart, painter, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    WholeFile file(path);
    // True only when the file opened, the PNG was written and commit succeeded.
    return file.isOpen() && file.commit(image.save(&file.device(), "PNG"));
}

bool print(QChart& chart, QPagedPaintDevice& device)
{
    if (chart.scene() == nullptr)
        return false;
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    // Only the size of the paintable rectangle is used, in device pixels at the device's own DPI.
    const QRect page = device.pageLayout().paintRectPixels(device.logicalDpiX());
    paint(chart, painter, QRectF(0, 0, page.width(), page.height()));
    return painter.end();
}

bool savePdf(QChart& chart, const QString& path, const QString& title)
{
    // QPdfWriter reports no write errors: the file is made whole, or not at all.
    WholeFile file(path);
    if (!file.isOpen())
        return false;
    bool printed = false;
    {
        // The writer lives only inside this block, so it is gone before commit.
        QPdfWriter writer(&file.device());
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("Табель"));
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10),
                                         QPageLayout::Millimeter));
        printed = print(chart, writer);
    }
    return file.commit(printed);
}

} // namespace chart_picture
