/*
 * Builds the report definitions the printed layouts share and runs a period report's preview. The
 * element helpers give each label, field or expression the report font. CellRow turns cells known
 * only by their left edge into elements with widths. PeriodReport::definition and valueGroup
 * assemble bands from those rows. previewPeriod reopens the query with the period and kind, writes
 * the title, and then prepares and previews the report.
 */
#include "reports/LayoutKit.h"

#include "data/ProductKindNames.h"
#include "data/Query.h"
#include "data/QueryFilter.h"
#include "reports/engine/Report.h"
#include "reports/engine/ReportPreview.h"
#include "ui/FormFont.h"
#include "ui/ShowModal.h"

#include <QApplication>
#include <QScopeGuard>

namespace layout {

namespace {

// Right edge of the caption and total rows, and the title's full width when there are no captions.
constexpr double kPrintableWidthMm = 190.0;
const QColor kReportHeaderGrey(244, 244, 244);
const QColor kSubtotalGrey(239, 239, 239);
const QColor kGrandTotalGrey(220, 220, 220);

// Takes the element by value and returns the copy with the font set.
report::ReportElement withFont(report::ReportElement element, bool bold)
{
    element.font = reportFont(bold);
    return element;
}

} // namespace

QString productKindExpression()
{
    // Kind 0 gives the finished product's name; for example, naimen 1 gives the blanks' name.
    return QStringLiteral("IF(naimen=0,'%1','%2')").arg(finishedProductName(), blanksName());
}

QString colourExpression()
{
    // Colour 0 or below gives one blank, 1 gives " (грунт)", and for example 7 gives " (RAL: "
    // followed by STR(7) and ")".
    return QStringLiteral("if(color>0,if(color=1,' (грунт)',' (RAL: '+STR(color)+')'),' ')");
}

QFont reportFont(bool bold)
{
    return designFont(QStringLiteral("Arial"), 8, bold);
}

report::ReportElement label(const QString& name, const QString& text, double leftMm,
                            double widthMm, Qt::Alignment alignment, bool bold)
{
    return withFont(report::ReportElement::label(name, text, leftMm, widthMm, alignment), bold);
}

report::ReportElement field(const QString& name, const QString& field, double leftMm,
                            double widthMm, Qt::Alignment alignment, const QString& mask)
{
    report::ReportElement element =
        withFont(report::ReportElement::dataField(name, field, leftMm, widthMm, alignment), false);
    // The mask is set after the font, on the copy withFont returned.
    element.mask = mask;
    return element;
}

report::ReportElement expression(const QString& name, const QString& expression, double leftMm,
                                 double widthMm, Qt::Alignment alignment, const QString& mask)
{
    report::ReportElement element = withFont(
        report::ReportElement::expression(name, expression, leftMm, widthMm, alignment), false);
    element.mask = mask;
    return element;
}

std::vector<report::ReportElement> CellRow::elements() const
{
    std::vector<report::ReportElement> result;
    for (size_t i = 0; i < cells.size(); ++i) {
        const Cell& cell = cells[i];
        // Each cell ends where the next begins, and the last one ends at rightEdgeMm, so cells
        // must come in order of leftMm. For example, cells at 100 and 130 with the edge at 190
        // give widths 30 and 60.
        const double next = i + 1 < cells.size() ? cells[i + 1].leftMm : rightEdgeMm;
        report::ReportElement element;
        element.name = cell.name;
        element.kind = cell.kind;
        element.text = cell.text;
        element.leftMm = cell.leftMm;
        // The cap matters for the last cell. For example, a cell at 100 with the edge at 190 would
        // reach 90 mm but is cut to 60.
        element.widthMm = std::min(next - cell.leftMm, maxWidthMm);
        element.font = reportFont(true);
        element.background = background;
        element.mask = cell.mask;
        // Only expression cells get the flag; labels have no value to reset.
        element.resetAfterPrint = resetAfterPrint && cell.kind == report::ElementKind::Expression;
        result.push_back(std::move(element));
    }
    return result;
}

report::ReportGroup valueGroup(const QString& headerName, const QString& breakExpression,
                               const QString& valueElementName, const QString& field,
                               const QColor& background, const QString& footerName,
                               const std::vector<Cell>& subtotals)
{
    report::ReportGroup group;
    group.breakExpression = breakExpression;
    group.header.name = headerName;
    group.header.heightMm = 5.0;
    group.header.background = background;
    // The group's value is a bold field 120 mm wide at the left edge.
    report::ReportElement value =
        report::ReportElement::dataField(valueElementName, field, 0.0, 120.0, Qt::AlignLeft);
    value.font = reportFont(true);
    group.header.elements.push_back(std::move(value));

    report::ReportBand footer;
    footer.name = footerName;
    footer.heightMm = 5.0;
    footer.background = kSubtotalGrey;
    // The subtotals reset after printing, unlike the grand totals.
    footer.elements = CellRow{subtotals, kPrintableWidthMm, 60.0, {}, true}.elements();
    group.footer = std::move(footer);
    return group;
}

report::ReportDefinition PeriodReport::definition() const
{
    report::ReportDefinition result;
    result.sourceName = sourceName;
    result.documentTitle = documentTitle;

    report::ReportBand title;
    title.name = QStringLiteral("QRBand1");
    result.title = std::move(title);

    report::ReportGroup reportHeader;
    reportHeader.header.name = QStringLiteral("QRGroup1");
    reportHeader.header.heightMm = headerHeightMm;
    reportHeader.header.background = kReportHeaderGrey;
    // The title stops 1 mm before the first caption; for example, a first caption at 120 gives a
    // title 119 mm wide.
    const double titleWidth = captions.empty() ? kPrintableWidthMm : captions.front().leftMm - 1.0;
    reportHeader.header.elements.push_back(
        label(QStringLiteral("QRLabel1"), QString(), 0.0, titleWidth, Qt::AlignLeft, true));
    // Captions sit on white and are at most 20 mm wide, so a long caption is cut off.
    for (report::ReportElement& caption : CellRow{captions, kPrintableWidthMm, 20.0, Qt::white, false}.elements())
        reportHeader.header.elements.push_back(std::move(caption));
    report::ReportBand spacer;
    spacer.name = QStringLiteral("QRChildBand1");
    spacer.heightMm = 0.5;
    reportHeader.header.children.push_back(std::move(spacer));

    report::ReportBand grandTotal;
    grandTotal.name = QStringLiteral("QRBand2");
    grandTotal.heightMm = 5.5;
    grandTotal.background = kGrandTotalGrey;
    grandTotal.edges = report::Edges::all(report::LineStyle::Solid);
    // Grand totals keep accumulating over the whole report (resetAfterPrint is false), framed on
    // every side.
    grandTotal.elements = CellRow{grandTotals, kPrintableWidthMm, 60.0, {}, false}.elements();
    reportHeader.footer = std::move(grandTotal);

    result.groups.push_back(std::move(reportHeader));
    // The given groups come after the report header, in the order given, so the first one listed
    // is the outermost.
    for (const report::ReportGroup& group : groups)
        result.groups.push_back(group);

    result.detail.name = QStringLiteral("QRBand5");
    result.detail.heightMm = 4.2;
    result.detail.elements = detail;

    report::ReportBand pageFooter;
    pageFooter.name = QStringLiteral("QRBand6");
    pageFooter.heightMm = 5.0;
    pageFooter.elements.push_back(
        report::ReportElement::pageNumber(QStringLiteral("QRSysData1"), 176.2, 13.8, Qt::AlignLeft));
    pageFooter.elements.back().font = reportFont();
    result.pageFooter = std::move(pageFooter);
    return result;
}

void previewThroughShowModal(report::Report& report)
{
    // The hook takes the report's preview over: a ReportPreview parented to the active window,
    // shown through showModal, lasting until the dialog is closed.
    report.setPreviewHook([](const report::PageSource& pages) {
        report::ReportPreview preview(pages, QApplication::activeWindow());
        showModal(preview.dialog());
    });
}

void setPeriodAndKind(Query& rows, const PeriodRequest& request)
{
    // Both ends of the period are passed as midnight of their day.
    rows.setParam(QStringLiteral("data1"), QDateTime(request.from, QTime(0, 0)));
    rows.setParam(QStringLiteral("data2"), QDateTime(request.to, QTime(0, 0)));
    // For all kinds the filter is switched off rather than changed; otherwise Finished filters
    // naimen to 0 and every other kind to 1.
    if (request.kind == ProductKind::All) {
        rows.setFiltered(false);
        return;
    }
    rows.setFilter(QueryFilter::equals(QStringLiteral("naimen"), request.kind == ProductKind::Finished ? 0 : 1));
    rows.setFiltered(true);
}

void previewPeriod(Query& rows, report::Report& report, report::ReportElement& title, const PeriodRequest& request,
                   QWidget* parent)
{
    // The query is closed first, so opening it again reads with the new parameters and filter.
    rows.close();
    setPeriodAndKind(rows, request);
    // The guard closes the rows on every way out, including when prepare or preview throws.
    const auto closeRows = qScopeGuard([&rows] { rows.close(); });
    rows.open();
    // The title is written before prepare, so the laid-out pages carry it.
    title.text = request.title;
    // The layout's own name and the period: two periods never share a file name.
    report.definition().documentPeriod = request.period;
    report.prepare();
    report.preview(parent);
}

} // namespace layout
