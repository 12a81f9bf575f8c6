#pragma once

#include "reports/engine/PreparedReport.h"
#include "reports/engine/ReportDefinition.h"

#include <functional>

class QWidget;

namespace report {

class ReportSource;

// A report definition bound to its rows: prepare lays it out on pages,
// preview shows them.
class Report
{
public:
    // Receives the pages in place of the built-in preview window: the
    // application shows them its own way, tests capture them.
    using PreviewHook = std::function<void(const PreparedReport&)>;

    Report() = default;
    explicit Report(ReportDefinition definition) : m_definition(std::move(definition)) {}

    ReportDefinition& definition() { return m_definition; }
    const ReportDefinition& definition() const { return m_definition; }

    // The rows to print; not owned, must outlive the report's use.
    void setSource(const ReportSource* source) { m_source = source; }

    // Lays the current rows out on pages. Throws ReportError.
    void prepare();
    const PreparedReport& prepared() const { return m_prepared; }
    int pageCount() const { return int(m_prepared.pages.size()); }

    // Shows the pages of the last prepare and returns when the preview window
    // is closed. Pages are shown once: without a prepare since the last
    // preview the current rows are laid out anew, so a report started again
    // after its query was reread never shows the rows of an earlier run.
    void preview(QWidget* parent = nullptr);
    void setPreviewHook(PreviewHook hook) { m_previewHook = std::move(hook); }

private:
    ReportDefinition m_definition;
    const ReportSource* m_source = nullptr;
    PreparedReport m_prepared;
    bool m_isPrepared = false;
    PreviewHook m_previewHook;
};

} // namespace report
