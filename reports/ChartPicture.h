#pragma once

#include <QSize>
#include <QString>

class QChart;
class QPagedPaintDevice;

// A chart as it is on screen, written out: scaled to the target whole, its
// proportions kept, text and lines as they are drawn (vector on paper and PDF).
namespace chart_picture {

// A PNG image of the given size in pixels, white behind the chart. False when
// the file cannot be written.
bool savePng(QChart& chart, const QString& path, const QSize& size);
// One landscape A4 page, the document named by title. False when the file
// cannot be written.
bool savePdf(QChart& chart, const QString& path, const QString& title);
// The chart on one page of a printer (or any paged device) already set up.
bool print(QChart& chart, QPagedPaintDevice& device);

} // namespace chart_picture
