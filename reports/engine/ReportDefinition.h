#pragma once

#include <QColor>
#include <QFont>
#include <QSizeF>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

namespace report {

enum class LineStyle { None, Solid, Dotted };

// Lines drawn along the edges of a band or an element.
struct Edges
{
    LineStyle top = LineStyle::None;
    LineStyle bottom = LineStyle::None;
    LineStyle left = LineStyle::None;
    LineStyle right = LineStyle::None;

    static Edges all(LineStyle style) { return {style, style, style, style}; }
    bool operator==(const Edges&) const = default;
};

enum class Orientation { Portrait, Landscape };

// A4 paper with the same margin on every side; all measures in millimetres.
struct PageSetup
{
    Orientation orientation = Orientation::Portrait;
    double marginMm = 10.0;

    QSizeF paperMm() const
    {
        return orientation == Orientation::Portrait ? QSizeF(210.0, 297.0) : QSizeF(297.0, 210.0);
    }
    QRectF printableMm() const
    {
        const QSizeF paper = paperMm();
        return {marginMm, marginMm, paper.width() - 2 * marginMm, paper.height() - 2 * marginMm};
    }
};

enum class ElementKind {
    Label,      // fixed text
    DataField,  // a field of the current row
    Expression, // an expression over the row, with running sums
    PageNumber  // the number of the page it prints on
};

// One printed item of a band. Positions are millimetres from the band's left
// and top edges; a height of 0 reaches down to the band's bottom edge.
struct ReportElement
{
    QString name;
    ElementKind kind = ElementKind::Label;
    QString text; // label text, field name or expression
    double leftMm = 0.0;
    double widthMm = 0.0;
    double topMm = 0.0;
    double heightMm = 0.0;
    Qt::Alignment alignment = Qt::AlignLeft;
    QFont font;
    QColor color = Qt::black;
    QColor background; // invalid: transparent
    Edges edges;
    QString mask; // "#0.00", "#0.000", "#0"; empty: plain form
    // Sums of the expression start again from 0 after each printing (subtotals).
    bool resetAfterPrint = false;

    static ReportElement label(const QString& name, const QString& text, double leftMm,
                               double widthMm, Qt::Alignment alignment = Qt::AlignLeft);
    static ReportElement dataField(const QString& name, const QString& field, double leftMm,
                                   double widthMm, Qt::Alignment alignment = Qt::AlignLeft);
    static ReportElement expression(const QString& name, const QString& expression, double leftMm,
                                    double widthMm, Qt::Alignment alignment = Qt::AlignLeft);
    static ReportElement pageNumber(const QString& name, double leftMm, double widthMm,
                                    Qt::Alignment alignment = Qt::AlignLeft);
};

// A horizontal strip across the printable width.
struct ReportBand
{
    QString name;
    double heightMm = 0.0; // 0: prints nothing (its children still print)
    QColor background;     // invalid: transparent
    Edges edges;
    std::vector<ReportElement> elements;
    // Printed right after this band, in order, kept on the same page with it.
    std::vector<ReportBand> children;
    // Name of a band that must fit on the same page together with this one:
    // when both do not fit in the space left, a new page starts first.
    QString keepWithBand;
};

// A group opens with its header and closes with its footer. With a break
// expression it closes and opens again whenever the expression's value
// changes from one row to the next; without one it spans the whole report.
struct ReportGroup
{
    QString breakExpression;
    ReportBand header;
    std::optional<ReportBand> footer;
    // The header prints again at the top of every page while the group is open.
    bool repeatOnEveryPage = false;
};

enum class PreviewZoom { PageWidth, WholePage };

// A banded report: title, groups from outer to inner around the detail band
// printed once per row, summary, and the page footer at the bottom of every page.
struct ReportDefinition
{
    QString sourceName; // the prefix expressions may put before field names
    QString documentTitle; // the document's name: a PDF's title and the file name proposed for it
    QString documentPeriod; // what it covers ("Март 2026"), in that title and file name; empty: none in particular
    PageSetup page;
    PreviewZoom previewZoom = PreviewZoom::PageWidth;

    std::optional<ReportBand> title;
    std::vector<ReportGroup> groups;
    ReportBand detail;
    std::optional<ReportBand> summary;
    std::optional<ReportBand> pageFooter;

    // Lookup by name through every band and its children; nullptr when absent.
    ReportBand* band(const QString& name);
    const ReportBand* band(const QString& name) const;
    ReportElement* element(const QString& name);
    const ReportElement* element(const QString& name) const;
};

} // namespace report
