/*
 * Turns a report definition and its source rows into pages. Compiler parses each element's
 * expression and checks its fields against the source. PageBuilder walks the rows in order: it
 * opens and closes groups when their break values change, feeds running sums, and prints bands
 * downwards until one does not fit, which starts a new page. In counting mode the same walk draws
 * nothing but notes a Checkpoint, the state before each page's breaking row, so any one page can
 * later be laid out again from its checkpoint. PageLayout::Impl counts pages from all rows at
 * once, from rows fed in parts, or from a shape of all rows in timed slices, and makes any page on
 * demand.
 */
#include "reports/engine/Paginator.h"

#include "reports/engine/Expression.h"
#include "reports/engine/NumberMask.h"
#include "reports/engine/ReportDefinition.h"
#include "reports/engine/ReportError.h"
#include "reports/engine/ReportSource.h"

#include <QHash>

#include <QElapsedTimer>

#include <algorithm>
#include <climits>
#include <exception>
#include <optional>

namespace report {

namespace {

// A millionth of a millimetre absorbs rounding in summed heights, so a band that fits exactly does
// not break the page.
constexpr double kTolerance = 1e-6;

// An element with its expression parsed and its sums running.
struct CompiledElement
{
    const ReportElement* element = nullptr;
    std::optional<Expression> expression; // none for labels
    std::optional<NumberMask> mask;
};

struct CompiledBand
{
    const ReportBand* band = nullptr;
    std::vector<CompiledElement> elements;
    std::vector<CompiledBand> children;
    const CompiledBand* keepWith = nullptr;

    // The space print() reserves for a band: its own height plus all its descendants. For example,
    // a 10 mm band with children of 5 mm and 3 mm needs 18 mm.
    double heightWithChildren() const
    {
        double height = band->heightMm;
        for (const CompiledBand& child : children)
            height += child.heightWithChildren();
        return height;
    }
};

// open is true between a group's header and its footer; lastBreakValue is compared against the
// next row's break value.
struct CompiledGroup
{
    std::optional<Expression> breakExpression;
    CompiledBand header;
    std::optional<CompiledBand> footer;
    bool repeatOnEveryPage = false;
    bool open = false;
    Value lastBreakValue;
};

// Parses every expression of a definition and checks it against the source.
class Compiler
{
public:
    Compiler(const ReportDefinition& definition, const ReportSource& source)
        : m_definition(definition), m_source(source) {}

    // A field missing from the source is refused while compiling, with the field and the
    // expression named, before any page is laid out.
    Expression expression(const QString& text) const
    {
        Expression parsed = Expression::parse(text, m_definition.sourceName);
        for (const QString& field : parsed.fieldNames()) {
            if (!m_source.hasField(field))
                throw ReportError(QStringLiteral("В данных отчета нет поля «%1» (выражение «%2»)")
                                      .arg(field, text));
        }
        return parsed;
    }

    CompiledBand band(const ReportBand& band) const
    {
        CompiledBand compiled;
        compiled.band = &band;
        for (const ReportElement& element : band.elements)
            compiled.elements.push_back(this->element(element));
        for (const ReportBand& child : band.children)
            compiled.children.push_back(this->band(child));
        return compiled;
    }

private:
    CompiledElement element(const ReportElement& element) const
    {
        CompiledElement compiled;
        compiled.element = &element;
        switch (element.kind) {
        case ElementKind::Label:
            break;
        case ElementKind::DataField:
        case ElementKind::Expression:
            compiled.expression = expression(element.text);
            break;
        case ElementKind::PageNumber:
            // Page number elements evaluate a parsed PAGENUMBER expression, so they share the
            // evaluation and mask handling of other elements.
            compiled.expression = Expression::parse(QStringLiteral("PAGENUMBER"));
            break;
        }
        // A bad mask throws ReportError from the NumberMask constructor here, during compiling.
        if (!element.mask.isEmpty())
            compiled.mask.emplace(element.mask);
        return compiled;
    }

    const ReportDefinition& m_definition;
    const ReportSource& m_source;
};

QString formatValue(const Value& value, const std::optional<NumberMask>& mask,
                    const QString& decimalPoint)
{
    // The mask applies only when the value converts to a number; a text value under mask "0.00" is
    // shown as plain text.
    if (mask) {
        if (const std::optional<Decimal> number = value.toNumber())
            return mask->format(*number, decimalPoint);
    }
    return value.toPlainText(decimalPoint);
}

// The saved copy of a CompiledGroup's open flag and last break value.
struct GroupState
{
    bool open = false;
    Value lastBreakValue;
};

// Where a page begins: the state before the row whose printing started it
// (row -1: the report's start; the row count: the closing bands).
struct Checkpoint
{
    int row = -1;
    int pageNumber = 1;
    double y = 0.0;
    double bodyTop = 0.0;
    std::vector<GroupState> groups;
    // One vector per entry of m_summing, each holding that expression's totals, one per SUM.
    std::vector<std::vector<Decimal>> sums; // of the summing expressions, in order
};

// Walks the rows, prints bands in report order and breaks pages. Besides
// laying out every page it can count the pages without drawing (noting where
// each begins) and lay out one page again from where it begins.
class PageBuilder
{
public:
    PageBuilder(const ReportDefinition& definition, const ReportSource& source)
        : m_definition(definition), m_source(source), m_decimalPoint(Value::localDecimalPoint())
    {
        // Compiling in the constructor makes definition errors throw before any layout starts.
        compile();
        m_result.documentTitle = definition.documentTitle;
        m_result.documentPeriod = definition.documentPeriod;
        m_result.page = definition.page;
        m_result.previewZoom = definition.previewZoom;
        m_context.source = &source;
    }

    PreparedReport run()
    {
        // m_wanted is 0 here, so every page is drawn and stored in m_result.
        layOut(nullptr);
        return std::move(m_result);
    }

    // The pages' count is the number of checkpoints, one per page.
    std::vector<Checkpoint> count()
    {
        beginCount();
        countRows();
        endCount();
        return std::move(m_checkpoints);
    }

    // Counting in parts: the rows the source has now, then those added since,
    // then the closing bands, as one walk over the rows.
    void beginCount()
    {
        // The first checkpoint and the first group start are both the report's start, row -1. What
        // follows repeats the start of layOut(), title included, but m_counting keeps it from
        // drawing.
        m_counting = true;
        m_rowCount = 0;
        m_checkpoints.clear();
        m_checkpoints.push_back(Checkpoint());
        save(m_rowStart, -1);
        m_checkpoints.back() = m_rowStart;
        m_groupStart = m_rowStart;
        m_groupStarts.assign(1, m_groupStart);
        restart();
        startPage(1);
        if (m_title)
            print(*m_title);
    }

    // Up to row `until` (exclusive) of the source, for counting in slices.
    void countRows(int until = INT_MAX)
    {
        // Rows added later are not this part's.
        const int rows = std::min(until, m_source.rowCount());
        // The loop starts at the rows already counted, so each call continues where the last one
        // stopped, and m_rowCount only grows.
        for (int row = m_rowCount; row < rows; ++row)
            printRow(row);
        m_rowCount = std::max(m_rowCount, rows);
    }

    void endCount()
    {
        // With no rows, groups without a break expression are opened anyway, so their headers and
        // footers still print. layOut() does the same at 893.
        if (m_rowCount == 0) {
            for (CompiledGroup& group : m_groups) {
                if (!group.breakExpression)
                    openGroup(group);
            }
        }
        closeAndFinish();
        m_counting = false;
    }

    const std::vector<Checkpoint>& checkpoints() const { return m_checkpoints; }
    // For each page, the state before the first row of the group its first
    // row is in (its innermost group): there a group's sums are whole.
    const std::vector<Checkpoint>& groupStarts() const { return m_groupStarts; }
    int rowsCounted() const { return m_rowCount; }
    // The rows a re-layout may walk: those counted so far.
    void limitRows(int rows) { m_rowCount = rows; }

    // Lays out again from the checkpoint on, keeping only page number.
    Page relayOut(const Checkpoint& from, int number)
    {
        // m_wanted limits drawing to that page, and finishPage() sets m_stop once the page is
        // captured, so the walk ends there.
        m_wanted = number;
        m_stop = false;
        m_captured = Page();
        layOut(&from);
        m_wanted = 0;
        return std::move(m_captured);
    }

private:
    void layOut(const Checkpoint* from)
    {
        // -1 means a builder that was never limited: it walks every row the source has now.
        const int rows = m_rowCount >= 0 ? m_rowCount : m_source.rowCount();
        int firstRow = 0;
        if (from == nullptr || from->row < 0) {
            restart();
            startPage(1);
            if (m_title)
                print(*m_title);
            if (rows == 0) {
                for (CompiledGroup& group : m_groups) {
                    if (!group.breakExpression)
                        openGroup(group);
                }
            }
        } else {
            // A checkpoint holds the state before its row, with the previous page still open.
            // Printing that row again breaks the page at the same point: the previous page
            // finishes undrawn, and page number + 1 begins. For the closing checkpoint, row equals
            // the row count, the loop does not run, and only the closing bands are printed again.
            restore(*from);
            firstRow = from->row;
        }
        for (int row = firstRow; row < rows && !m_stop; ++row)
            printRow(row);
        if (m_stop)
            return;
        closeAndFinish();
    }

    // After the last row: the groups' footers, the summary, the last page.
    void closeAndFinish()
    {
        // Pages broken by the closing bands get a checkpoint whose row is the row count.
        if (m_counting)
            save(m_rowStart, m_rowCount >= 0 ? m_rowCount : m_source.rowCount());
        // Groups are closed innermost first, so each footer prints inside its enclosing group.
        for (auto group = m_groups.rbegin(); group != m_groups.rend(); ++group) {
            if (group->open)
                closeGroup(*group);
        }
        if (m_summary)
            print(*m_summary);
        if (!m_stop)
            finishPage();
    }

    // The state before anything is printed.
    void restart()
    {
        for (CompiledGroup& group : m_groups) {
            group.open = false;
            // Clearing the break values makes the first row count as a change for every group.
            group.lastBreakValue = Value();
        }
        for (Expression* expression : m_summing)
            expression->resetSums();
        m_context.row = -1;
        // Pages left from an earlier run() are cleared.
        m_result.pages.clear();
    }

    // Reuses the vectors of the target, so that noting the state before every
    // row allocates nothing once the first row is done.
    void save(Checkpoint& target, int row) const
    {
        // The page number saved is that of the page open before the row, not of the page the row
        // may start.
        target.row = row;
        target.pageNumber = m_page.number;
        target.y = m_y;
        target.bodyTop = m_bodyTop;
        target.groups.resize(m_groups.size());
        for (size_t i = 0; i < m_groups.size(); ++i) {
            target.groups[i].open = m_groups[i].open;
            target.groups[i].lastBreakValue = m_groups[i].lastBreakValue;
        }
        target.sums.resize(m_summing.size());
        for (size_t i = 0; i < m_summing.size(); ++i) {
            const std::vector<Decimal>& sums = m_summing[i]->sums();
            target.sums[i].assign(sums.begin(), sums.end());
        }
    }

    void restore(const Checkpoint& from)
    {
        for (size_t i = 0; i < m_groups.size(); ++i) {
            m_groups[i].open = from.groups[i].open;
            m_groups[i].lastBreakValue = from.groups[i].lastBreakValue;
        }
        for (size_t i = 0; i < m_summing.size(); ++i)
            m_summing[i]->restoreSums(from.sums[i]);
        // The page is left empty: it is the previous page, which is finished without drawing when
        // the row breaks it again.
        m_page = Page();
        m_page.number = from.pageNumber;
        m_context.pageNumber = from.pageNumber;
        // Footers printed before the first row of the walk read the row before the checkpoint. For
        // example, a closing checkpoint at row 100 evaluates with row 99, as the footers did while
        // counting.
        m_context.row = from.row > 0 ? from.row - 1 : -1;
        m_y = from.y;
        m_bodyTop = from.bodyTop;
    }

    // Items are made for every page, or in a re-layout for the wanted page only.
    bool drawing() const { return !m_counting && (m_wanted == 0 || m_page.number == m_wanted); }

    void compile()
    {
        const Compiler compiler(m_definition, m_source);
        if (m_definition.title)
            m_title = compiler.band(*m_definition.title);
        m_groups.reserve(m_definition.groups.size());
        for (const ReportGroup& group : m_definition.groups) {
            CompiledGroup& compiled = m_groups.emplace_back();
            if (!group.breakExpression.trimmed().isEmpty())
                compiled.breakExpression = compiler.expression(group.breakExpression);
            compiled.header = compiler.band(group.header);
            if (group.footer)
                compiled.footer = compiler.band(*group.footer);
            compiled.repeatOnEveryPage = group.repeatOnEveryPage;
        }
        m_detail = compiler.band(m_definition.detail);
        if (m_definition.summary)
            m_summary = compiler.band(*m_definition.summary);
        if (m_definition.pageFooter)
            m_pageFooter = compiler.band(*m_definition.pageFooter);
        // Linking runs only after every band has its final place, because it stores pointers to
        // them.
        linkBands();
    }

    template<typename Visit>
    void forEachBand(Visit visit)
    {
        // The lambda passes itself along so it can recurse into child bands.
        const auto walk = [&](auto& self, CompiledBand& band) -> void {
            visit(band);
            for (CompiledBand& child : band.children)
                self(self, child);
        };
        if (m_title)
            walk(walk, *m_title);
        for (CompiledGroup& group : m_groups) {
            walk(walk, group.header);
            if (group.footer)
                walk(walk, *group.footer);
        }
        walk(walk, m_detail);
        if (m_summary)
            walk(walk, *m_summary);
        if (m_pageFooter)
            walk(walk, *m_pageFooter);
    }

    // Everything is in place now, so pointers into the compiled bands stay valid.
    void linkBands()
    {
        QHash<QString, const CompiledBand*> byName;
        forEachBand([&](CompiledBand& band) {
            // Two bands with the same name keep only the later one for keepWithBand lookups.
            byName.insert(band.band->name, &band);
            for (CompiledElement& element : band.elements) {
                // This walk fixes the order of m_summing, and with it the order of
                // Checkpoint::sums; restart(), save() and restore() all rely on it.
                if (element.expression && element.expression->hasSums())
                    m_summing.push_back(&*element.expression);
            }
        });
        forEachBand([&](CompiledBand& band) {
            const QString& target = band.band->keepWithBand;
            if (target.isEmpty())
                return;
            band.keepWith = byName.value(target);
            if (band.keepWith == nullptr)
                throw ReportError(QStringLiteral("Полоса «%1» связана с несуществующей полосой «%2»")
                                      .arg(band.band->name, target));
        });
    }

    void printRow(int row)
    {
        if (m_counting)
            save(m_rowStart, row);
        m_context.row = row;
        std::vector<Value> breakValues(m_groups.size());
        // On row 0 every group counts as changed, so all open; on later rows the search starts
        // from none.
        size_t firstChanged = row == 0 ? 0 : m_groups.size();
        for (size_t i = 0; i < m_groups.size(); ++i) {
            if (!m_groups[i].breakExpression)
                continue;
            breakValues[i] = m_groups[i].breakExpression->evaluate(m_context);
            // Only the outermost changed group is noted, and every group inside it is treated as
            // changed too. With groups region and city, a new city alone closes and reopens city
            // only; a new region closes and reopens both.
            if (row > 0 && firstChanged == m_groups.size()
                && !Value::equal(breakValues[i], m_groups[i].lastBreakValue))
                firstChanged = i;
        }
        if (m_counting && firstChanged < m_groups.size())
            m_groupStart = m_rowStart;

        // Footers still belong to the previous row's groups, inner ones first.
        m_context.row = row - 1;
        // i-- > firstChanged counts down from the innermost group to firstChanged. Groups without
        // a break expression are never closed here.
        for (size_t i = m_groups.size(); i-- > firstChanged;) {
            if (m_groups[i].breakExpression && m_groups[i].open)
                closeGroup(m_groups[i]);
        }
        m_context.row = row;
        // Headers open outermost first. Groups still open, those without a break expression, keep
        // their state, but their last break value is still updated.
        for (size_t i = firstChanged; i < m_groups.size(); ++i) {
            if (!m_groups[i].open)
                openGroup(m_groups[i]);
            m_groups[i].lastBreakValue = breakValues[i];
        }

        // Sums are added before the detail band prints, so a SUM in the detail includes its own
        // row. Group footers printed above hold only earlier rows.
        for (Expression* expression : m_summing)
            expression->accumulate(m_context);
        print(m_detail);
    }

    void openGroup(CompiledGroup& group)
    {
        print(group.header);
        group.open = true;
    }

    void closeGroup(CompiledGroup& group)
    {
        if (group.footer)
            print(*group.footer);
        group.open = false;
    }

    // Prints a band with its children, on a new page when they (and the band
    // it is kept with) do not fit in what is left of this one.
    void print(CompiledBand& band)
    {
        double needed = band.heightWithChildren();
        // Room for the band it is kept with is reserved as well, so the two start on the same
        // page; that band is not printed here.
        if (band.keepWith)
            needed += band.keepWith->heightWithChildren();
        const bool pageHasBody = m_y > m_bodyTop + kTolerance;
        // Only a page whose body already holds a band breaks, so a band taller than the body
        // prints on an empty page instead of breaking page after page. With the body ending at 250
        // mm, y at 240 and a 15 mm band, 255 > 250 starts a new page.
        if (pageHasBody && m_y + needed > bodyBottom() + kTolerance)
            newPage();
        drawWithChildren(band);
    }

    void drawWithChildren(CompiledBand& band)
    {
        drawBand(band, m_y);
        // y advances whether or not the band is drawn, so counting and drawing break at the same
        // places.
        m_y += band.band->heightMm;
        for (CompiledBand& child : band.children)
            drawWithChildren(child);
    }

    double bodyBottom() const
    {
        // The page footer's full height is kept free at the bottom of the printable area.
        const double footer = m_pageFooter ? m_pageFooter->heightWithChildren() : 0.0;
        return m_definition.page.printableMm().bottom() - footer;
    }

    void startPage(int number)
    {
        m_page = Page();
        m_page.number = number;
        m_context.pageNumber = number;
        m_y = m_definition.page.printableMm().top();
        for (CompiledGroup& group : m_groups) {
            // The headers of open groups marked to repeat go at the top of each page. The body
            // starts below them, so the headers alone do not count as body for print().
            if (group.open && group.repeatOnEveryPage)
                drawWithChildren(group.header);
        }
        m_bodyTop = m_y;
    }

    void finishPage()
    {
        if (m_pageFooter) {
            // The page footer sits at a fixed place at the bottom of the body, not right after the
            // last band.
            m_y = bodyBottom();
            drawWithChildren(*m_pageFooter);
        }
        if (m_counting)
            return;
        if (m_wanted == 0) {
            m_result.pages.push_back(std::move(m_page));
        } else if (m_page.number == m_wanted) {
            // Capturing the wanted page stops the walk in layOut() and closeAndFinish().
            m_captured = std::move(m_page);
            m_stop = true;
        }
    }

    void newPage()
    {
        // The number is read before finishPage() moves m_page away.
        const int next = m_page.number + 1;
        finishPage();
        if (m_counting) {
            // The new page begins at the state before the row whose band did not fit.
            m_checkpoints.push_back(m_rowStart);
            m_groupStarts.push_back(m_groupStart);
        }
        startPage(next);
    }

    void drawBand(CompiledBand& compiled, double top)
    {
        const ReportBand& band = *compiled.band;
        // A band of zero height or less draws nothing and is not recorded on the page.
        if (band.heightMm <= 0.0)
            return;
        if (!drawing()) {
            // Not drawn, but its totals start again as when it is.
            for (CompiledElement& element : compiled.elements) {
                if (element.expression && element.element->resetAfterPrint)
                    element.expression->resetSums();
            }
            return;
        }
        const QRectF printable = m_definition.page.printableMm();
        const QRectF bandRect(printable.left(), top, printable.width(), band.heightMm);
        // The page records each drawn band with its place and the row it was printed for.
        m_page.bands.push_back({band.name, top, band.heightMm, m_context.row});

        if (band.background.isValid())
            addFill(bandRect, band.background, band.name, QString());
        for (CompiledElement& element : compiled.elements)
            drawElement(element, bandRect, band.name);
        addEdges(bandRect, band.edges, band.name, QString());
    }

    void drawElement(CompiledElement& compiled, const QRectF& bandRect, const QString& bandName)
    {
        const ReportElement& element = *compiled.element;
        // An element with no height of its own runs from its top to the band's bottom. For
        // example, in an 8 mm band an element at 2 mm is 6 mm tall.
        const double height = element.heightMm > 0.0 ? element.heightMm
                                                     : bandRect.height() - element.topMm;
        const QRectF rect(bandRect.left() + element.leftMm, bandRect.top() + element.topMm,
                          element.widthMm, height);
        if (element.background.isValid())
            addFill(rect, element.background, bandName, element.name);

        QString text = element.text;
        if (compiled.expression) {
            text = formatValue(compiled.expression->evaluate(m_context), compiled.mask,
                               m_decimalPoint);
            // The total restarts right after being shown, so a footer's sum covers only the rows
            // since it was last printed.
            if (element.resetAfterPrint)
                compiled.expression->resetSums();
        }
        // An empty text adds no text item, but the element's fill and edges are still drawn.
        if (!text.isEmpty()) {
            DrawItem item;
            item.kind = DrawItem::Kind::Text;
            item.rectMm = rect;
            item.color = element.color;
            item.text = text;
            item.font = element.font;
            // The element's horizontal alignment is kept, and the text is always centred
            // vertically.
            item.alignment = (element.alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter;
            item.band = bandName;
            item.element = element.name;
            m_page.items.push_back(std::move(item));
        }
        addEdges(rect, element.edges, bandName, element.name);
    }

    void addFill(const QRectF& rect, const QColor& color, const QString& band, const QString& element)
    {
        DrawItem item;
        item.kind = DrawItem::Kind::Fill;
        item.rectMm = rect;
        item.color = color;
        item.band = band;
        item.element = element;
        m_page.items.push_back(std::move(item));
    }

    void addEdges(const QRectF& rect, const Edges& edges, const QString& band, const QString& element)
    {
        const auto addLine = [&](LineStyle style, QPointF from, QPointF to) {
            if (style == LineStyle::None)
                return;
            DrawItem item;
            item.kind = DrawItem::Kind::Line;
            item.lineMm = QLineF(from, to);
            item.lineStyle = style;
            item.color = Qt::black;
            item.band = band;
            item.element = element;
            m_page.items.push_back(std::move(item));
        };
        // Band edges are added after the elements, so they are painted over them.
        addLine(edges.top, rect.topLeft(), rect.topRight());
        addLine(edges.bottom, rect.bottomLeft(), rect.bottomRight());
        addLine(edges.left, rect.topLeft(), rect.bottomLeft());
        addLine(edges.right, rect.topRight(), rect.bottomRight());
    }

    const ReportDefinition& m_definition;
    const ReportSource& m_source;
    const QString m_decimalPoint;

    std::optional<CompiledBand> m_title;
    std::vector<CompiledGroup> m_groups;
    CompiledBand m_detail;
    std::optional<CompiledBand> m_summary;
    std::optional<CompiledBand> m_pageFooter;
    std::vector<Expression*> m_summing;

    EvalContext m_context;
    PreparedReport m_result;
    Page m_page;
    double m_y = 0.0;
    double m_bodyTop = 0.0;

    bool m_counting = false;
    int m_rowCount = -1; // of the counted layout; -1: the source's
    Checkpoint m_rowStart;
    std::vector<Checkpoint> m_checkpoints;
    Checkpoint m_groupStart;
    std::vector<Checkpoint> m_groupStarts;
    int m_wanted = 0; // 0: every page
    bool m_stop = false;
    Page m_captured;
};

} // namespace

PreparedReport paginate(const ReportDefinition& definition, const ReportSource& source)
{
    return PageBuilder(definition, source).run();
}

struct PageLayout::Impl
{
    Impl(const ReportDefinition& definition, const ReportSource& source)
        : definition(definition), builder(definition, source), whole(builder.count())
    {
    }

    Impl(const ReportDefinition& definition, const ReportSource& source, RowFeed rowFeed)
        : definition(definition), builder(definition, source), counter(std::in_place, definition, source),
          feed(std::move(rowFeed)), isComplete(false)
    {
        // Only the rows present now are counted. The feed is asked for more until the first page
        // is finished or the rows end.
        counter->beginCount();
        counter->countRows();
        builder.limitRows(counter->rowsCounted());
        while (pageCount() < 1 && !isComplete)
            countMore();
    }

    Impl(const ReportDefinition& definition, const ReportSource& source, RowFeed rowFeed, ShapeFeed shape)
        : Impl(definition, source, std::move(rowFeed))
    {
        // A shape is asked for only while rows are still coming.
        if (!isComplete)
            shapeFeed = std::move(shape);
    }

    const std::vector<Checkpoint>& checkpoints() const
    {
        // Once the shape has taken over, the row-by-row counter is gone, and the shape's
        // checkpoints give the pages.
        if (shaped && !counter)
            return shaped->checkpoints();
        return counter ? counter->checkpoints() : whole;
    }

    // The page being laid out is not counted until the next one begins.
    int pageCount() const
    {
        const int begun = int(checkpoints().size());
        // While counting, three checkpoints mean two finished pages and one still open; when
        // complete, all three count.
        return isComplete ? begun : begun - 1;
    }

    void countMore()
    {
        if (isComplete)
            return;
        if (shapeError)
            std::rethrow_exception(shapeError);
        if (shapeFeed || shaped) {
            if (!shaped) {
                // countMore() passes true and treats a missing shape as an error;
                // countWhileShown() passes false and waits when none is given.
                const std::optional<RowShape> shape = shapeFeed(true);
                if (!shape)
                    throw ReportError(QStringLiteral("Строки отчета не прочитаны"));
                startShape(*shape);
            }
            countShape(std::nullopt);
            return;
        }
        // The feed tells whether more rows will follow; the counter then counts what the source
        // holds now.
        const bool more = feed();
        counter->countRows();
        if (!more) {
            counter->endCount();
            isComplete = true;
            feed = nullptr;
        }
        builder.limitRows(counter->rowsCounted());
    }

    void countWhileShown()
    {
        // awaiting is set again only while no shape has been given.
        awaiting = false;
        if (isComplete)
            return;
        if (shapeError)
            std::rethrow_exception(shapeError);
        if (!shapeFeed && !shaped) {
            countMore();
            return;
        }
        if (!shaped) {
            std::optional<RowShape> shape = shapeFeed(false);
            if (!shape) {
                awaiting = true;
                return;
            }
            startShape(*shape);
        }
        countShape(kSliceMs);
    }

    // The pages of all rows counted from the rows' shape: the same walk as
    // over the rows read so far, so the pages counted from those stay as
    // they are, and the shape's take over once it has as many.
    void startShape(const RowShape& shape)
    {
        // From here on both feeds are dropped, and counting goes through the shape alone.
        shapeFeed = nullptr;
        feed = nullptr;
        try {
            shaped.emplace(definition, *shape.rows);
            shapeRows = shape.rows;
            readRows = shape.read;
            shaped->beginCount();
            const int total = shapeRows->rowCount();
            // The shape is counted until it has at least as many pages as the counter, or runs out
            // of rows, so the page count does not drop at the switch.
            while (shaped->checkpoints().size() < counter->checkpoints().size() && shaped->rowsCounted() < total)
                shaped->countRows(shaped->rowsCounted() + kSliceRows);
        } catch (...) {
            // The pages counted from the rows read stay; counting ends here.
            shaped.reset();
            shapeError = std::current_exception();
            throw;
        }
        // The builder may now walk all of the shape's rows.
        counter.reset();
        builder.limitRows(shapeRows->rowCount());
    }

    // Lays out the shape's rows for about budgetMs, or all of them.
    void countShape(std::optional<int> budgetMs)
    {
        QElapsedTimer spent;
        spent.start();
        const int total = shapeRows->rowCount();
        try {
            // Between slices of kSliceRows rows the clock is read. Once the budget is spent, the
            // call returns without completing, and the next call resumes from the rows counted.
            while (shaped->rowsCounted() < total) {
                shaped->countRows(shaped->rowsCounted() + kSliceRows);
                if (budgetMs && spent.elapsed() >= *budgetMs)
                    return;
            }
            shaped->endCount();
        } catch (...) {
            // A walk broken off cannot go on: the pages counted so far stay.
            shapeError = std::current_exception();
            throw;
        }
        isComplete = true;
    }

    Page page(int index)
    {
        // Before the shape takes over, a page is laid out from its own checkpoint.
        if (!shaped || counter)
            return builder.relayOut(checkpoints()[size_t(index)], index + 1);
        // From the start of the group the page begins in: its sums are known there.
        const Checkpoint& from = shaped->groupStarts()[size_t(index)];
        const int rows = shapeRows->rowCount();
        if (rows > 0 && readRows) {
            const std::vector<Checkpoint>& pages = shaped->checkpoints();
            // The rows read run from the one before the group start, which the footers there may
            // read, up to the row that starts the next page, or the last row. For example, a group
            // starting at row 40 and a next page starting at row 95 give readRows(39, 95).
            const int last = size_t(index) + 1 < pages.size() ? pages[size_t(index) + 1].row : rows - 1;
            readRows(std::max(0, from.row - 1), std::clamp(last, 0, rows - 1));
        }
        return builder.relayOut(from, index + 1);
    }

    const ReportDefinition& definition;
    PageBuilder builder;                // makes the pages looked at
    std::optional<PageBuilder> counter; // counts the rows' parts as they come
    std::optional<PageBuilder> shaped;  // counted all pages from the rows' shape
    RowFeed feed;
    ShapeFeed shapeFeed;
    std::function<void(int, int)> readRows;
    const ReportSource* shapeRows = nullptr;
    std::vector<Checkpoint> whole;      // the pages of all rows at once
    bool isComplete = true;
    bool awaiting = false;
    std::exception_ptr shapeError;

    // Rows between looks at the clock, and the time a slice lays out while shown.
    static constexpr int kSliceRows = 512;
    static constexpr int kSliceMs = 8;
};

PageLayout::PageLayout(const ReportDefinition& definition, const ReportSource& source)
    : m_impl(std::make_unique<Impl>(definition, source))
{
}

PageLayout::PageLayout(const ReportDefinition& definition, const ReportSource& source, RowFeed feed)
    : m_impl(std::make_unique<Impl>(definition, source, std::move(feed)))
{
}

PageLayout::PageLayout(const ReportDefinition& definition, const ReportSource& source, RowFeed feed, ShapeFeed shape)
    : m_impl(std::make_unique<Impl>(definition, source, std::move(feed), std::move(shape)))
{
}

PageLayout::~PageLayout() = default;

QString PageLayout::documentTitle() const
{
    return m_impl->definition.documentTitle;
}

QString PageLayout::documentPeriod() const
{
    return m_impl->definition.documentPeriod;
}

PageSetup PageLayout::pageSetup() const
{
    return m_impl->definition.page;
}

PreviewZoom PageLayout::previewZoom() const
{
    return m_impl->definition.previewZoom;
}

int PageLayout::pageCount() const
{
    return m_impl->pageCount();
}

Page PageLayout::page(int index) const
{
    // An index outside the pages counted so far gives an empty page.
    if (index < 0 || index >= pageCount())
        return {};
    return m_impl->page(index);
}

bool PageLayout::complete() const
{
    return m_impl->isComplete;
}

void PageLayout::countMore() const
{
    m_impl->countMore();
}

void PageLayout::countWhileShown() const
{
    m_impl->countWhileShown();
}

bool PageLayout::awaitingRows() const
{
    return m_impl->awaiting;
}

} // namespace report
