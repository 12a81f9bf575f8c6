/*
 * Builds report definitions in a few calls and flattens a paginated report back into plain lists,
 * so engine tests can state layouts and expected output as data. band, group and sum fill the
 * structs the paginator reads. bandSequence, textsOf and pagesOf walk the PreparedReport pages in
 * order to list what was printed. samePage compares two pages field by field.
 */
#pragma once

#include "reports/engine/PreparedReport.h"
#include "reports/engine/ReportDefinition.h"

#include <QStringList>

// Small builders and readers for engine tests: definitions as data in,
// pages as data out.
namespace kit {

// An omitted element list gives an empty band, which the tests use to take up height with nothing
// drawn.
inline report::ReportBand band(const QString& name, double heightMm,
                               std::vector<report::ReportElement> elements = {})
{
    report::ReportBand result;
    result.name = name;
    result.heightMm = heightMm;
    result.elements = std::move(elements);
    return result;
}

// Without a footer argument the group prints only its header; the pagination tests give an empty
// break expression to a group that should open once before the data and close once after it.
inline report::ReportGroup group(const QString& breakExpression, report::ReportBand header,
                                 std::optional<report::ReportBand> footer = std::nullopt)
{
    report::ReportGroup result;
    result.breakExpression = breakExpression;
    result.header = std::move(header);
    result.footer = std::move(footer);
    return result;
}

// resetAfterPrint decides whether the running sum restarts after its band prints it, as per-group
// subtotals do, or keeps growing for grand totals; an empty mask prints the plain number.
inline report::ReportElement sum(const QString& name, const QString& expression, bool reset,
                                 const QString& mask = {})
{
    report::ReportElement element = report::ReportElement::expression(name, expression, 100, 40);
    element.resetAfterPrint = reset;
    element.mask = mask;
    return element;
}

// "name" for every band printed, pages separated by "|".
inline QStringList bandSequence(const report::PreparedReport& prepared)
{
    QStringList sequence;
    for (const report::Page& page : prepared.pages) {
        // The separator goes only between pages, so a one-page report yields no "|" at all.
        if (!sequence.isEmpty())
            sequence << QStringLiteral("|");
        for (const report::PlacedBand& band : page.bands)
            sequence << band.name;
    }
    return sequence;
}

// The texts an element printed, in order, over all pages.
inline QStringList textsOf(const report::PreparedReport& prepared, const QString& element)
{
    QStringList texts;
    for (const report::Page& page : prepared.pages) {
        for (const report::DrawItem& item : page.items) {
            // Only Text items count, so fills and lines are skipped; an element that printed on
            // several pages gives its texts in page order.
            if (item.kind == report::DrawItem::Kind::Text && item.element == element)
                texts << item.text;
        }
    }
    return texts;
}

// Pages (1-based) on which a band was printed, once per printing.
inline QList<int> pagesOf(const report::PreparedReport& prepared, const QString& band)
{
    QList<int> pages;
    for (const report::Page& page : prepared.pages) {
        for (const report::PlacedBand& placed : page.bands) {
            // A band printed twice on one page adds that page number twice.
            if (placed.name == band)
                pages << page.number;
        }
    }
    return pages;
}

// Two pages alike in every placed band and every draw item.
inline bool samePage(const report::Page& left, const report::Page& right)
{
    // A different page number or band or item count differs at once. Otherwise bands and items are
    // compared index by index, so the same content in another order counts as different.
    // Coordinates are compared with exact equality, not a tolerance.
    if (left.number != right.number || left.bands.size() != right.bands.size()
        || left.items.size() != right.items.size())
        return false;
    for (size_t i = 0; i < left.bands.size(); ++i) {
        const report::PlacedBand& a = left.bands[i];
        const report::PlacedBand& b = right.bands[i];
        if (a.name != b.name || a.topMm != b.topMm || a.heightMm != b.heightMm || a.row != b.row)
            return false;
    }
    for (size_t i = 0; i < left.items.size(); ++i) {
        const report::DrawItem& a = left.items[i];
        const report::DrawItem& b = right.items[i];
        if (a.kind != b.kind || a.rectMm != b.rectMm || a.lineMm != b.lineMm || a.lineStyle != b.lineStyle
            || a.color != b.color || a.text != b.text || a.font != b.font || a.alignment != b.alignment
            || a.band != b.band || a.element != b.element)
            return false;
    }
    return true;
}

} // namespace kit
