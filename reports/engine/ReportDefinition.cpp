/*
 * Builds report elements through one helper and finds bands and elements by name. Lookups walk the
 * top-level bands in a fixed order: title, each group's header then its footer, detail, summary,
 * page footer. Within each, they go depth-first into children and return the first match, so with
 * duplicate names the earliest in that walk wins and a missing name gives nullptr. The non-const
 * overloads reuse the const search.
 */
#include "reports/engine/ReportDefinition.h"

namespace report {

namespace {

ReportElement makeElement(ElementKind kind, const QString& name, const QString& text,
                          double leftMm, double widthMm, Qt::Alignment alignment)
{
    ReportElement element;
    element.name = name;
    element.kind = kind;
    element.text = text;
    element.leftMm = leftMm;
    element.widthMm = widthMm;
    element.alignment = alignment;
    return element;
}

// Checks the band itself before its children, in their order, so a parent with the same name as
// one of its children is the one found.
const ReportBand* findBand(const ReportBand& band, const QString& name)
{
    if (band.name == name)
        return &band;
    for (const ReportBand& child : band.children) {
        if (const ReportBand* found = findBand(child, name))
            return found;
    }
    return nullptr;
}

// Every element of the band is checked before any child is entered.
const ReportElement* findElement(const ReportBand& band, const QString& name)
{
    for (const ReportElement& element : band.elements) {
        if (element.name == name)
            return &element;
    }
    for (const ReportBand& child : band.children) {
        if (const ReportElement* found = findElement(child, name))
            return found;
    }
    return nullptr;
}

// Calls visit on every top-level band until it returns something.
template<typename Result, typename Visit>
const Result* firstOf(const ReportDefinition& definition, Visit visit)
{
    // Groups add their header and footer together: with groups A and B, A's footer is searched
    // before B's header.
    std::vector<const ReportBand*> bands;
    if (definition.title)
        bands.push_back(&*definition.title);
    for (const ReportGroup& group : definition.groups) {
        bands.push_back(&group.header);
        if (group.footer)
            bands.push_back(&*group.footer);
    }
    // The detail band is not optional and is always searched.
    bands.push_back(&definition.detail);
    if (definition.summary)
        bands.push_back(&*definition.summary);
    if (definition.pageFooter)
        bands.push_back(&*definition.pageFooter);
    for (const ReportBand* band : bands) {
        if (const Result* found = visit(*band))
            return found;
    }
    return nullptr;
}

} // namespace

ReportElement ReportElement::label(const QString& name, const QString& text, double leftMm,
                                   double widthMm, Qt::Alignment alignment)
{
    return makeElement(ElementKind::Label, name, text, leftMm, widthMm, alignment);
}

ReportElement ReportElement::dataField(const QString& name, const QString& field, double leftMm,
                                       double widthMm, Qt::Alignment alignment)
{
    // For a data field, text holds the field's name rather than printed words.
    return makeElement(ElementKind::DataField, name, field, leftMm, widthMm, alignment);
}

ReportElement ReportElement::expression(const QString& name, const QString& expression,
                                        double leftMm, double widthMm, Qt::Alignment alignment)
{
    return makeElement(ElementKind::Expression, name, expression, leftMm, widthMm, alignment);
}

ReportElement ReportElement::pageNumber(const QString& name, double leftMm, double widthMm,
                                        Qt::Alignment alignment)
{
    // A page number has no text of its own.
    return makeElement(ElementKind::PageNumber, name, QString(), leftMm, widthMm, alignment);
}

const ReportBand* ReportDefinition::band(const QString& name) const
{
    return firstOf<ReportBand>(*this, [&](const ReportBand& band) { return findBand(band, name); });
}

ReportBand* ReportDefinition::band(const QString& name)
{
    // *this is non-const here, so removing the const added by the const search reaches a band that
    // is itself non-const.
    return const_cast<ReportBand*>(std::as_const(*this).band(name));
}

const ReportElement* ReportDefinition::element(const QString& name) const
{
    return firstOf<ReportElement>(*this,
                                  [&](const ReportBand& band) { return findElement(band, name); });
}

ReportElement* ReportDefinition::element(const QString& name)
{
    return const_cast<ReportElement*>(std::as_const(*this).element(name));
}

} // namespace report
