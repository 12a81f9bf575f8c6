#pragma once

#include "reports/engine/Paginator.h"
#include "reports/engine/PreparedReport.h"
#include "reports/engine/ReportDefinition.h"

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace report {

class ReportSource;

// A report definition bound to its rows: prepare lays it out on pages,
// preview shows them. The report holds a few bytes a page and makes a page
// when it is looked at (see PageLayout), so its rows must stay as they are
// until it has been shown (or its pages taken with prepared()).
class Report
{
public:
    // Receives the pages in place of the built-in preview window: the
    // application shows them its own way, tests capture them.
    using PreviewHook = std::function<void(const PageSource&)>;

    Report() = default;
    explicit Report(ReportDefinition definition) : m_definition(std::move(definition)) {}

    ReportDefinition& definition() { return m_definition; }
    const ReportDefinition& definition() const { return m_definition; }

    // The rows to print; not owned, must outlive the report's use.
    void setSource(const ReportSource* source) { m_source = source; }
    // Rows that come in parts: the source holds the first when prepare() is
    // called, the feed adds the next at its end (see PageLayout). The preview
    // then shows the first pages at once and counts the rest while shown.
    // Kept until it is set again; an empty feed: all rows are in the source,
    // and pages made from the feed that was are forgotten.
    void setRowFeed(PageLayout::RowFeed feed);
    // With a row feed: the pages after the first counted from the rows'
    // shape instead of their rows (see PageLayout::RowShape). Kept, and
    // dropped, with the feed.
    void setRowShape(PageLayout::ShapeFeed shape) { m_rowShape = std::move(shape); }

    // Lays the current rows out on pages. Throws ReportError.
    void prepare();
    // Every page of the last prepare at once, made on the first call from the
    // rows as they are then and kept until the next prepare.
    const PreparedReport& prepared() const;
    int pageCount() const { return m_layout ? m_layout->pageCount() : 0; }

    // Shows the pages of the last prepare and returns when the preview window
    // is closed. Pages are shown once: without a prepare since the last
    // preview the current rows are laid out anew, so a report started again
    // after its query was reread never shows the rows of an earlier run.
    void preview(QWidget* parent = nullptr);
    void setPreviewHook(PreviewHook hook) { m_previewHook = std::move(hook); }

private:
    ReportDefinition m_definition;
    const ReportSource* m_source = nullptr;
    PageLayout::RowFeed m_rowFeed;
    PageLayout::ShapeFeed m_rowShape;
    std::unique_ptr<PageLayout> m_layout;
    bool m_layoutFed = false;
    mutable std::optional<PreparedReport> m_prepared;
    bool m_isPrepared = false;
    PreviewHook m_previewHook;
};

} // namespace report
