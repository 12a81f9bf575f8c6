#pragma once

#include "reports/engine/PreparedReport.h"

#include <functional>
#include <memory>
#include <optional>

namespace report {

class ReportSource;
struct ReportDefinition;

// Lays the definition's bands out over every row of the source, page after
// page. Even without rows the result has one page, with its page footer.
// Throws ReportError for a malformed expression or mask, a field the source
// lacks or a keep-together link to a band that does not exist.
PreparedReport paginate(const ReportDefinition& definition, const ReportSource& source);

// A report laid out once without drawing, to count its pages and note where
// each begins (the row, the groups and the running totals); a page's draw
// items are made again, the same as paginate() makes them, when it is asked
// for. A year's report of thousands of pages so costs a few bytes a page.
// The definition and the source must outlive it and keep their rows.
// Throws ReportError as paginate() does.
class PageLayout final : public PageSource
{
public:
    // Adds the next part of the rows at the source's end; false once no more rows come.
    using RowFeed = std::function<bool()>;

    // The pages of rows not yet read, counted from their groups: one row of
    // `rows` for each row of the report, with the real values of the groups'
    // break expressions, and the summed fields adding up over each innermost
    // group to what the real rows add up to (the group's sums on its first
    // row, zero on the others). Bands must not grow with their values, and
    // every SUM must start again at group footers or never (no page sums).
    // `read` makes the report's rows first..last (0-based, of the whole
    // report) readable through the layout's source before a page is made.
    struct RowShape
    {
        const ReportSource* rows = nullptr;
        std::function<void(int first, int last)> read;
    };
    // Reads the shape of all rows, when counting goes on after the first
    // page. Without wait it only starts the reading, or looks whether it is
    // done: nothing yet while the rows are still read (it is asked again);
    // with wait it returns the shape. Throws when the shape cannot be read.
    using ShapeFeed = std::function<std::optional<RowShape>(bool wait)>;

    PageLayout(const ReportDefinition& definition, const ReportSource& source);
    // Rows that come in parts: the source holds the first part; the feed adds
    // the others, each after the last, as countMore() asks. Parts are laid out
    // one after another as one walk over all rows, so every page is the same
    // as with all rows at once. Counts parts until the first page is whole.
    PageLayout(const ReportDefinition& definition, const ReportSource& source, RowFeed feed);
    // The same, but the pages after the first are counted from the rows'
    // shape, and each page is made from its own rows, read when it is asked
    // for: from the start of the group its first row is in, with the running
    // totals the shape gave that point. While shown, the shape is read in the
    // background and laid out in slices of a few milliseconds.
    PageLayout(const ReportDefinition& definition, const ReportSource& source, RowFeed feed, ShapeFeed shape);
    ~PageLayout() override;
    PageLayout(const PageLayout&) = delete;
    PageLayout& operator=(const PageLayout&) = delete;

    QString documentTitle() const override;
    QString documentPeriod() const override;
    PageSetup pageSetup() const override;
    PreviewZoom previewZoom() const override;
    int pageCount() const override;
    Page page(int index) const override;
    bool complete() const override;
    void countMore() const override;
    void countWhileShown() const override;
    bool awaitingRows() const override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace report
