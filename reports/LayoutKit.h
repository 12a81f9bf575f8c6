#pragma once

#include "reports/engine/ReportDefinition.h"
#include "rules/Session.h"

#include <QDate>

#include <QFont>
#include <QString>

#include <vector>

class Query;
class QWidget;

namespace report {
class Report;
}

// Pieces the printed layouts share: fonts, the recurring expressions, rows of
// totals placed by their left edge, the frame of the period reports, and the
// way their preview is shown.
namespace layout {

// "Готовая продукция" for kind 0, "Заготовки" for every other kind.
QString productKindExpression();
// " (грунт)" for colour 1, " (RAL: n)" above 1, one blank otherwise.
QString colourExpression();

// Arial 8 pt, or the closest font this machine has (with Cyrillic glyphs).
QFont reportFont(bool bold = false);

report::ReportElement label(const QString& name, const QString& text, double leftMm,
                            double widthMm, Qt::Alignment alignment = Qt::AlignLeft,
                            bool bold = false);
report::ReportElement field(const QString& name, const QString& field, double leftMm,
                            double widthMm, Qt::Alignment alignment = Qt::AlignLeft,
                            const QString& mask = {});
report::ReportElement expression(const QString& name, const QString& expression, double leftMm,
                                 double widthMm, Qt::Alignment alignment = Qt::AlignLeft,
                                 const QString& mask = {});

// A bold item known by its left edge only (captions, totals).
struct Cell
{
    QString name;
    report::ElementKind kind = report::ElementKind::Label;
    QString text; // label text or expression
    double leftMm = 0.0;
    QString mask;

    static Cell caption(const QString& name, const QString& text, double leftMm)
    {
        return {name, report::ElementKind::Label, text, leftMm, {}};
    }
    static Cell total(const QString& name, const QString& expression, double leftMm,
                      const QString& mask = {})
    {
        return {name, report::ElementKind::Expression, expression, leftMm, mask};
    }
};

// Left-aligned bold elements, each reaching to the next one's left edge (or
// the right edge), at most maxWidthMm wide.
struct CellRow
{
    std::vector<Cell> cells;
    double rightEdgeMm = 190.0;
    double maxWidthMm = 60.0;
    QColor background; // of each element; invalid: the band's
    bool resetAfterPrint = false;

    std::vector<report::ReportElement> elements() const;
};

// The frame of the four period reports, in printing order: the empty title
// band QRBand1; the report header QRGroup1 with the title QRLabel1 and the
// captions, the spacer QRChildBand1 under it and the grand total QRBand2 as
// its footer; the given groups around the detail band QRBand5; and the page
// footer QRBand6 with the page number.
struct PeriodReport
{
    QString sourceName;
    QString documentTitle; // the document's name, for the file a PDF is saved to
    double headerHeightMm = 6.0;
    std::vector<Cell> captions;
    std::vector<report::ReportGroup> groups; // outer first
    std::vector<report::ReportElement> detail;
    std::vector<Cell> grandTotals;

    report::ReportDefinition definition() const;
};

// A group header showing the group's value in bold at the left edge, with
// its footer of subtotals (reset after printing) on light grey.
report::ReportGroup valueGroup(const QString& headerName, const QString& breakExpression,
                               const QString& valueElementName, const QString& field,
                               const QColor& background, const QString& footerName,
                               const std::vector<Cell>& subtotals);

// The preview goes through showModal, like every modal window of the program.
void previewThroughShowModal(report::Report& report);

// What a summary window hands a period layout: the period (from the first
// day up to, not including, the last), the title and the kind of product.
struct PeriodRequest
{
    QDate from;
    QDate to;
    QString title;
    ProductKind kind = ProductKind::All;
    QString period; // as the name of a saved file reads it: "01.02.2026-01.03.2026"
};

// Reads the layout's rows for a request afresh (the period as date-time
// parameters data1 and data2, the kind as a filter on "naimen"), writes the
// title, lays the pages out and previews them; the rows are closed again
// however the preview ends, so the next run reads its own period.
void previewPeriod(Query& rows, report::Report& report, report::ReportElement& title, const PeriodRequest& request,
                   QWidget* parent);
// The period and the kind alone, for a query that is not printed (the summary workbook).
void setPeriodAndKind(Query& rows, const PeriodRequest& request);

} // namespace layout
