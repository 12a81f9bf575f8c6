#pragma once

#include "reports/engine/PreparedReport.h"
#include "reports/engine/ReportDefinition.h"

#include <QStringList>

// Small builders and readers for engine tests: definitions as data in,
// pages as data out.
namespace kit {

inline report::ReportBand band(const QString& name, double heightMm,
                               std::vector<report::ReportElement> elements = {})
{
    report::ReportBand result;
    result.name = name;
    result.heightMm = heightMm;
    result.elements = std::move(elements);
    return result;
}

inline report::ReportGroup group(const QString& breakExpression, report::ReportBand header,
                                 std::optional<report::ReportBand> footer = std::nullopt)
{
    report::ReportGroup result;
    result.breakExpression = breakExpression;
    result.header = std::move(header);
    result.footer = std::move(footer);
    return result;
}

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
            if (placed.name == band)
                pages << page.number;
        }
    }
    return pages;
}

} // namespace kit
