/*
 * Binds a definition to its rows and makes pages. prepare() builds a PageLayout from whichever of
 * the feed and the shape are set. prepared() expands that layout into a cached PreparedReport.
 * preview() hands the cached pages, or else the layout, to the hook or the window. Each preview
 * uses up the prepare before it.
 */
#include "reports/engine/Report.h"

#include "reports/engine/Paginator.h"
#include "reports/engine/ReportError.h"
#include "reports/engine/ReportPreview.h"

#include <QApplication>

namespace report {

void Report::prepare()
{
    if (m_source == nullptr)
        throw ReportError(QStringLiteral("Отчету не заданы данные"));
    // Cleared first, so a PageLayout constructor that throws leaves no pages of an earlier
    // prepare.
    m_prepared.reset();
    m_layout.reset();
    if (m_rowFeed && m_rowShape)
        m_layout = std::make_unique<PageLayout>(m_definition, *m_source, m_rowFeed, m_rowShape);
    else if (m_rowFeed)
        m_layout = std::make_unique<PageLayout>(m_definition, *m_source, m_rowFeed);
    else
        m_layout = std::make_unique<PageLayout>(m_definition, *m_source);
    // Lets setRowFeed() discard only a layout that reads through the feed.
    m_layoutFed = bool(m_rowFeed);
    m_isPrepared = true;
}

void Report::setRowFeed(PageLayout::RowFeed feed)
{
    m_rowFeed = std::move(feed);
    if (!m_rowFeed)
        m_rowShape = nullptr;
    // Pages made from a feed read rows that are gone with it.
    if (!m_rowFeed && m_layout && m_layoutFed) {
        m_layout.reset();
        m_prepared.reset();
        m_isPrepared = false;
    }
}

const PreparedReport& Report::prepared() const
{
    if (!m_prepared) {
        PreparedReport all;
        all.documentTitle = m_definition.documentTitle;
        all.page = m_definition.page;
        all.previewZoom = m_definition.previewZoom;
        if (m_layout) {
            countAll(*m_layout);
            const int count = m_layout->pageCount();
            all.pages.reserve(size_t(count));
            for (int i = 0; i < count; ++i)
                all.pages.push_back(m_layout->page(i));
        }
        m_prepared = std::move(all);
    }
    return *m_prepared;
}

void Report::preview(QWidget* parent)
{
    if (!m_isPrepared)
        prepare();
    // The next preview without a prepare() lays the current rows out anew.
    m_isPrepared = false;
    // Pages already expanded by prepared() are shown from the cache; held lives to the function's
    // end, which keeps the reference in pages valid.
    const std::optional<StoredPages> held = m_prepared ? std::optional<StoredPages>(std::in_place, *m_prepared)
                                                       : std::nullopt;
    const PageSource& pages = held ? static_cast<const PageSource&>(*held) : *m_layout;
    if (m_previewHook) {
        m_previewHook(pages);
        return;
    }
    ReportPreview window(pages, parent ? parent : QApplication::activeWindow());
    window.exec();
}

} // namespace report
