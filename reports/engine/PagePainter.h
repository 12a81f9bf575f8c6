#pragma once

#include "reports/engine/PreparedReport.h"

#include <QImage>

#include <functional>

class QPagedPaintDevice;
class QPainter;

namespace report {

// Draws prepared pages on any paint device. Pages are laid out in
// millimetres; the painter's device resolution turns them into dots, so the
// same pages come out alike on a 96 dpi preview and a 1200 dpi PDF.
class PagePainter
{
public:
    // Paints one page with the paper's top-left corner at the device origin.
    static void paint(QPainter& painter, const Page& page);

    // Sets up A4 paper in the report's orientation on a printer or PDF writer
    // and paints every page on a sheet of its own, one page made at a time.
    // False when the device cannot be painted on (a printer that failed to start).
    // progress, when given, hears of every page painted (done, total) and may
    // stop the printing by returning false; the result is then false too.
    using Progress = std::function<bool(int done, int total)>;
    [[nodiscard]] static bool print(const PageSource& pages, QPagedPaintDevice& device,
                                    const Progress& progress = {});
    [[nodiscard]] static bool print(const PreparedReport& report, QPagedPaintDevice& device)
    {
        return print(StoredPages(report), device);
    }

    // One page as a white image of the whole sheet.
    static QImage render(const Page& page, const PageSetup& setup, int dotsPerInch);
};

} // namespace report
