/*
 * Builds the layout of the changes report and feeds it rows of change lines that are read in
 * parts. changesReport defines a title heading, a group that repeats the column captions on every
 * page and ends with the count of changes, a group that breaks on change_id and prints each
 * change's line, a detail band for each of its texts, and a page number at the foot of each page.
 * ChangeLinesSource answers the layout's field reads from a ChangeLineList it does not own.
 * showChanges reads the first changes, hands the layout a feed that reads further parts while
 * pages are counted, and previews. When it returns, it swaps in an empty list before dropping the
 * lines.
 */
#include "reports/Unit27.h"

#include "data/Unit6.h"
#include "reports/LayoutKit.h"

#include <QScopeGuard>

#include <malloc.h>

TForm27* Form27 = nullptr;

namespace {

const QColor kCaptionGrey(220, 220, 220);
const QColor kChangeGrey(239, 239, 239);

// Left edges of the columns in millimetres; each cell ends one millimetre before the next column's
// edge, and the last cell ends at kRightMm.
constexpr double kWhenMm = 0.0;
constexpr double kWhoMm = 29.0;
constexpr double kSubjectMm = 76.0;
constexpr double kWorkerMm = 113.0;
constexpr double kActionMm = 171.0;
constexpr double kRightMm = 190.0;

report::ReportDefinition changesReport()
{
    report::ReportDefinition definition;
    definition.sourceName = QStringLiteral("Changes");
    definition.documentTitle = QStringLiteral("Изменения за период");

    report::ReportBand title;
    title.name = QStringLiteral("QRBand1");
    title.heightMm = 7.0;
    report::ReportElement heading = layout::label(QStringLiteral("QRLabel1"), QString(), 0.0, kRightMm,
                                                  Qt::AlignLeft, true);
    heading.font.setPointSize(10);
    title.elements.push_back(std::move(heading));
    definition.title = std::move(title);

    // The column captions on every page, the number of changes at the end.
    report::ReportGroup whole;
    whole.repeatOnEveryPage = true;
    whole.header.name = QStringLiteral("QRGroup1");
    whole.header.heightMm = 5.0;
    whole.header.background = kCaptionGrey;
    whole.header.edges = report::Edges::all(report::LineStyle::Solid);
    whole.header.elements = layout::CellRow{{layout::Cell::caption(QStringLiteral("QRLabel2"), QStringLiteral("Когда"), kWhenMm),
                                             layout::Cell::caption(QStringLiteral("QRLabel3"), QStringLiteral("Кто"), kWhoMm),
                                             layout::Cell::caption(QStringLiteral("QRLabel4"), QStringLiteral("Запись"), kSubjectMm),
                                             layout::Cell::caption(QStringLiteral("QRLabel5"), QStringLiteral("Рабочий"), kWorkerMm),
                                             layout::Cell::caption(QStringLiteral("QRLabel6"), QStringLiteral("Действие"), kActionMm)},
                                            kRightMm, 60.0, {}, false}
                                .elements();
    report::ReportBand total;
    total.name = QStringLiteral("QRBand2");
    total.heightMm = 5.5;
    total.background = kCaptionGrey;
    total.edges = report::Edges::all(report::LineStyle::Solid);
    // sum(first) counts changes, because first is 1 only on a change's first line: a change of
    // three lines and one of two add 1+0+0+1+0 = 2.
    total.elements = layout::CellRow{{layout::Cell::caption(QStringLiteral("QRLabel7"), QStringLiteral("Изменений:"), 0.0),
                                      layout::Cell::total(QStringLiteral("QRExpr1"), QStringLiteral("sum(first)"), 30.0)},
                                     kRightMm, 60.0, {}, false}
                         .elements();
    whole.footer = std::move(total);
    definition.groups.push_back(std::move(whole));

    // One change: its line, then its texts.
    report::ReportGroup change;
    // A new header prints each time change_id differs from the row before, so each change gets one
    // header line over its texts.
    change.breakExpression = QStringLiteral("change_id");
    change.header.name = QStringLiteral("QRGroup2");
    change.header.heightMm = 4.6;
    change.header.background = kChangeGrey;
    change.header.edges.top = report::LineStyle::Dotted;
    change.header.keepWithBand = QStringLiteral("QRBand5");
    // A change that goes on over a page break is named again on the new page.
    change.repeatOnEveryPage = true;
    // A bold field cell from left to right, less a one-millimetre gap: the who column runs from 29
    // to 76 and so is 46 mm wide.
    const auto cell = [](const char* name, const char* field, double left, double right) {
        report::ReportElement element = layout::field(QString::fromLatin1(name), QString::fromLatin1(field), left,
                                                      right - left - 1.0);
        element.font = layout::reportFont(true);
        return element;
    };
    change.header.elements = {cell("QRDBText1", "when_text", kWhenMm, kWhoMm),
                              cell("QRDBText2", "who", kWhoMm, kSubjectMm),
                              cell("QRDBText3", "subject", kSubjectMm, kWorkerMm),
                              cell("QRDBText4", "worker", kWorkerMm, kActionMm),
                              cell("QRDBText5", "action", kActionMm, kRightMm)};
    definition.groups.push_back(std::move(change));

    // This name is the one the change header's keepWithBand refers to.
    definition.detail.name = QStringLiteral("QRBand5");
    definition.detail.heightMm = 4.2;
    definition.detail.elements = {
        layout::field(QStringLiteral("QRDBText6"), QStringLiteral("text"), 6.0, kRightMm - 6.0)};

    report::ReportBand pageFooter;
    pageFooter.name = QStringLiteral("QRBand6");
    pageFooter.heightMm = 5.0;
    pageFooter.elements.push_back(
        report::ReportElement::pageNumber(QStringLiteral("QRSysData1"), 176.2, 13.8, Qt::AlignLeft));
    pageFooter.elements.back().font = layout::reportFont();
    definition.pageFooter = std::move(pageFooter);
    return definition;
}

} // namespace

TForm27::TForm27(QWidget* parent)
    : TabelForm(parent)
    , QuickRep1(changesReport())
    , QRLabel1(*QuickRep1.definition().element(QStringLiteral("QRLabel1")))
{
    setObjectName(QStringLiteral("Form27"));
    layout::previewThroughShowModal(QuickRep1);
}

bool ChangeLinesSource::hasField(const QString& field) const
{
    static const QStringList fields{QStringLiteral("change_id"), QStringLiteral("first"), QStringLiteral("when_text"),
                                    QStringLiteral("who"),       QStringLiteral("subject"), QStringLiteral("worker"),
                                    QStringLiteral("action"),    QStringLiteral("text")};
    return fields.contains(field, Qt::CaseInsensitive);
}

QVariant ChangeLinesSource::value(int row, const QString& field) const
{
    // Rows outside the list read as null for every field.
    if (row < 0 || row >= m_lines.count())
        return {};
    if (field.compare(QLatin1String("first"), Qt::CaseInsensitive) == 0)
        return m_lines.opensChange(row) ? 1 : 0;
    // The layout counts its pages by these two, without the lines' texts.
    if (field.compare(QLatin1String("change_id"), Qt::CaseInsensitive) == 0)
        return m_lines.changeIdAt(row);
    // Only the other fields need the whole line; it is fetched once per row and reused while the
    // band reads the rest of that row's fields.
    if (row != m_cachedRow) {
        m_cached = m_lines.at(row);
        m_cachedRow = row;
    }
    const QString name = field.toLower();
    if (name == u"change_id")
        return m_cached.changeId;
    if (name == u"when_text")
        return m_cached.when;
    if (name == u"who")
        return m_cached.who;
    if (name == u"subject")
        return m_cached.subject;
    if (name == u"worker")
        return m_cached.worker;
    if (name == u"action")
        return m_cached.action;
    if (name == u"text")
        return m_cached.text;
    // Unknown fields read as null.
    return {};
}

int ChangeLinesSource::rowsAlike(int row, const QStringList& fields) const
{
    // Only change_id and first are known to repeat across a change's lines; asking about any other
    // field gives just the row itself.
    for (const QString& field : fields) {
        if (field.compare(QLatin1String("change_id"), Qt::CaseInsensitive) != 0
            && field.compare(QLatin1String("first"), Qt::CaseInsensitive) != 0)
            return 1;
    }
    // A change's first line has first = 1 and its later lines have 0, so it matches only itself;
    // from a later line, the rest of its change match, as many as linesLeftInChange reports.
    if (row < 0 || row >= m_lines.count() || m_lines.opensChange(row))
        return 1;
    return m_lines.linesLeftInChange(row);
}

namespace {

// Enough changes for the first page, then parts that are counted in a
// fraction of a second each, so the preview stays responsive while it counts.
constexpr int kFirstChanges = 64;
constexpr int kPartChanges = 2048;

const ChangeLines kNoLines;

// A year's list frees tens of MiB in many blocks once counted (the parts
// read, the arrays outgrown) and once closed: the C library keeps what is
// freed for later allocations, and would keep it while the program runs.
void giveBackFreedMemory()
{
    // A pad of zero keeps no spare memory at the top of the heap when glibc's allocator returns
    // freed memory to the system.
    malloc_trim(0);
}

} // namespace

void TForm27::showChanges(ChangesRequest request, QWidget* parent)
{
    // Reads through the data module's connection under the request's session and filter; the
    // request is taken by value, so both are moved in.
    m_lines = std::make_unique<ChangeLinesInParts>(DataModule6->ADO_DB, std::move(request.session),
                                                   std::move(request.filter));
    // readMore tells whether changes remain beyond those read; only the first page's worth is read
    // before the preview opens.
    const bool more = m_lines->readMore(kFirstChanges);
    // The source keeps a reference to the lines, so m_lines must outlive it; the guard below keeps
    // that order when letting go.
    m_source = std::make_unique<ChangeLinesSource>(*m_lines);
    QuickRep1.setSource(m_source.get());
    // A long period's lines are not kept once the preview is closed.
    const auto letGo = qScopeGuard([this] {
        QuickRep1.setRowFeed({});
        m_source = std::make_unique<ChangeLinesSource>(kNoLines);
        QuickRep1.setSource(m_source.get());
        QuickRep1.prepare(); // no pages of the lines let go
        m_lines.reset();
        giveBackFreedMemory();
    });
    // When every change is already read, no feed is set and the layout counts pages from the rows
    // in hand.
    if (more) {
        // The raw pointer stays valid because the guard clears this feed before it resets m_lines.
        QuickRep1.setRowFeed([lines = m_lines.get()] {
            const bool more = lines->readMore(kPartChanges);
            // Once the last part is read, the buffers used while reading have been freed, so their
            // memory is handed back at once.
            if (!more)
                giveBackFreedMemory();
            return more;
        });
    }
    // The title and period go into the definition before prepare lays out the pages that print
    // them.
    QRLabel1.text = request.title;
    QuickRep1.definition().documentPeriod = request.period;
    QuickRep1.prepare();
    QuickRep1.preview(parent);
}
