/*
 * Runs paginate on small definitions and checks the laid-out pages: which bands print, in what
 * order, on which rows and pages, where they sit in millimetres, and what texts and draw items
 * they yield. Each test builds a ReportDefinition with the kit builders, fills a MemorySource and
 * paginates once. It then reads the result back through bandSequence, textsOf and pagesOf, or by
 * walking the pages directly. Expected positions follow from the page size, the 10 mm margin seen
 * in the asserted coordinates and the band heights. Broken definitions are expected to throw
 * ReportError from paginate.
 */
#include "ReportTestKit.h"

#include "reports/engine/MemorySource.h"
#include "rules/Format.h"
#include "reports/engine/Paginator.h"
#include "reports/engine/ReportError.h"

#include <QLocale>
#include <QTest>

using report::MemorySource;
using report::PreparedReport;
using report::ReportDefinition;
using report::ReportElement;
using report::ReportError;

namespace {

// This column serves both as a group break field and as detail data across several tests.
const QString kField = QStringLiteral("fio");

// Page footer with the page number, as every layout has one.
report::ReportBand pageFooter(double heightMm = 5)
{
    // The footer's only element is the page number, which the tests read as PageNo texts to check
    // that each page carries its own number.
    return kit::band(QStringLiteral("Footer"), heightMm,
                     {ReportElement::pageNumber(QStringLiteral("PageNo"), 170, 20, Qt::AlignRight)});
}

MemorySource numberedRows(int count)
{
    MemorySource rows({kField, QStringLiteral("n")});
    for (int i = 0; i < count; ++i)
        rows.addRow({QStringLiteral("Рабочий %1").arg(i / 10), i});
    return rows;
}

} // namespace

class PaginationTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    }

    // Worker, then product group, as in the report by workers: headers outer
    // to inner, footers inner to outer, each footer with its group's subtotal.
    void twoLevelGroupsWithSubtotalsAndGrandTotal()
    {
        MemorySource rows({QStringLiteral("fio"), QStringLiteral("nom"), QStringLiteral("summa")});
        rows.addRow({QStringLiteral("Антонов"), QStringLiteral("Хомуты"), 0.1});
        rows.addRow({QStringLiteral("Антонов"), QStringLiteral("Хомуты"), 0.2});
        rows.addRow({QStringLiteral("Антонов"), QStringLiteral("Профили"), 0.7});
        // Borisov's single amount is 1.005, which the #0.00 masks round to 1,01 while the unmasked
        // summary keeps 2,005.
        rows.addRow({QStringLiteral("Борисов"), QStringLiteral("Профили"), 1.005});

        ReportDefinition definition;
        definition.sourceName = QStringLiteral("t_Report");
        // A zero-height title holding a label is expected to print nothing: Title is absent from
        // the band sequence and its Unseen text never appears.
        definition.title = kit::band(QStringLiteral("Title"), 0,
                                     {ReportElement::label(QStringLiteral("Unseen"), QStringLiteral("x"), 0, 10)});
        report::ReportBand header = kit::band(QStringLiteral("Head"), 8,
                                              {ReportElement::label(QStringLiteral("Caption"), QStringLiteral("Отчет"), 0, 100)});
        // A child band prints right after its parent, as Spacer follows Head.
        header.children.push_back(kit::band(QStringLiteral("Spacer"), 0.5));
        // With an empty break expression the outermost group opens once before the first row, and
        // its footer prints once after the last worker footer. Its sum does not reset, so it
        // totals every row.
        definition.groups.push_back(kit::group(
            QString(), header,
            kit::band(QStringLiteral("Total"), 5, {kit::sum(QStringLiteral("GrandSum"), QStringLiteral("sum(summa)"), false, QStringLiteral("#0.00"))})));
        // Groups are listed from outer to inner, and each breaks when its expression changes
        // between rows. Its footer sum resets after printing, so each worker starts again from
        // zero.
        definition.groups.push_back(kit::group(
            QStringLiteral("t_Report.fio"),
            kit::band(QStringLiteral("Worker"), 5, {ReportElement::dataField(QStringLiteral("WorkerName"), QStringLiteral("fio"), 0, 60)}),
            kit::band(QStringLiteral("WorkerTotal"), 5, {kit::sum(QStringLiteral("WorkerSum"), QStringLiteral("sum(summa)"), true, QStringLiteral("#0.00"))})));
        // The product group nests inside the worker group. A worker change therefore closes and
        // reopens it even when the product name repeats, as Профили does across the two workers.
        definition.groups.push_back(kit::group(
            QStringLiteral("t_Report.nom"),
            kit::band(QStringLiteral("Product"), 5, {ReportElement::dataField(QStringLiteral("ProductName"), QStringLiteral("nom"), 0, 60)}),
            kit::band(QStringLiteral("ProductTotal"), 5, {kit::sum(QStringLiteral("ProductSum"), QStringLiteral("SUM(summa)"), true, QStringLiteral("#0.00"))})));
        definition.detail = kit::band(QStringLiteral("Detail"), 4.2,
                                      {ReportElement::dataField(QStringLiteral("Money"), QStringLiteral("summa"), 150, 30)});
        definition.summary = kit::band(QStringLiteral("Summary"), 5,
                                       {kit::sum(QStringLiteral("SummarySum"), QStringLiteral("sum(summa)"), false)});
        definition.pageFooter = pageFooter();

        const PreparedReport prepared = report::paginate(definition, rows);

        QCOMPARE(kit::bandSequence(prepared),
                 QStringList({"Head", "Spacer", "Worker", "Product", "Detail", "Detail", "ProductTotal",
                              "Product", "Detail", "ProductTotal", "WorkerTotal",
                              "Worker", "Product", "Detail", "ProductTotal", "WorkerTotal",
                              "Total", "Summary", "Footer"}));
        QCOMPARE(kit::textsOf(prepared, QStringLiteral("Unseen")), QStringList());
        QCOMPARE(kit::textsOf(prepared, QStringLiteral("WorkerName")), QStringList({"Антонов", "Борисов"}));
        QCOMPARE(kit::textsOf(prepared, QStringLiteral("ProductName")),
                 QStringList({"Хомуты", "Профили", "Профили"}));
        // Subtotals traced: 0.1 + 0.2 = 0,30, then 0,70 and 1.005 = 1,01. The workers give 0.1 +
        // 0.2 + 0.7 = 1,00 and 1,01, and the grand total 2.005 rounds to 2,01 under the mask.
        QCOMPARE(kit::textsOf(prepared, QStringLiteral("ProductSum")), QStringList({"0,30", "0,70", "1,01"}));
        QCOMPARE(kit::textsOf(prepared, QStringLiteral("WorkerSum")), QStringList({"1,00", "1,01"}));
        QCOMPARE(kit::textsOf(prepared, QStringLiteral("GrandSum")), QStringList({"2,01"}));
        QCOMPARE(kit::textsOf(prepared, QStringLiteral("SummarySum")), QStringList({"2,005"}));

        // A footer is evaluated on the last row of its group, a header on the first.
        const report::Page& page = prepared.pages.front();
        QList<int> workerTotalRows;
        QList<int> workerRows;
        for (const report::PlacedBand& band : page.bands) {
            if (band.name == u"WorkerTotal")
                workerTotalRows << band.row;
            if (band.name == u"Worker")
                workerRows << band.row;
        }
        // Worker headers fall on rows 0 and 3 and worker footers on rows 2 and 3; row 3 is both
        // first and last for the single-row second worker.
        QCOMPARE(workerRows, QList<int>({0, 3}));
        QCOMPARE(workerTotalRows, QList<int>({2, 3}));
    }

    // A group header linked to its footer moves to the next page when the two
    // no longer fit together; unlinked, it stays. Body ends at 287 - 5 = 282 mm.
    void keepTogetherMovesGroupToNextPage_data()
    {
        QTest::addColumn<double>("titleHeight");
        QTest::addColumn<bool>("linked");
        // The single worker row makes one group, so the title height alone decides where its
        // header and footer land.
        QTest::addColumn<int>("headerPage");

        // The title takes 10..10+t; header and footer are 10 mm each.
        QTest::newRow("both fit, linked") << 252.0 << true << 1;
        // A 252 mm title ends at 262, so the header takes 262..272 and the footer 272..282, ending
        // exactly at the limit. A 256 mm title ends at 266: the header takes 266..276 and the
        // footer would need 276..286, past 282. Linked, the header moves to page 2; unlinked, it
        // stays on page 1.
        QTest::newRow("only the header fits, linked") << 256.0 << true << 2;
        QTest::newRow("only the header fits, unlinked") << 256.0 << false << 1;
    }

    // A field printed without a mask reads as valueText, which the grids'
    // cells and the editors' fields read the same value with (the engine keeps
    // six decimals, which every amount the program stores fits).
    void printedValuesReadAsEverywhereElse()
    {
        // The values mix whole numbers, a sum with binary error (0.1 + 0.2), a long fraction, a
        // negative, a small fraction, a four-decimal value and a date, so both the number and the
        // date paths are compared.
        const QVariantList values{10.0, 12.5, 0.1 + 0.2, 1234567.125, -3.75, 0.0001, 1.2346, QDate(2026, 3, 1)};
        MemorySource rows({QStringLiteral("v")});
        for (const QVariant& value : values)
            rows.addRow({value});
        ReportDefinition definition;
        definition.detail = kit::band(QStringLiteral("Detail"), 5,
                                      {report::ReportElement::dataField(QStringLiteral("V"), QStringLiteral("v"), 0, 40)});
        // There is one detail row per value, so printed texts line up with values by index; the
        // size check first makes sure no value was dropped as empty.
        const QStringList printed = kit::textsOf(report::paginate(definition, rows), QStringLiteral("V"));
        QCOMPARE(printed.size(), values.size());
        for (int i = 0; i < values.size(); ++i) {
            const QVariant& value = values[i];
            QCOMPARE(printed[i], valueText(value));
            // Dates are compared with dateText and everything else with amountText of its double
            // value.
            QCOMPARE(printed[i], value.typeId() == QMetaType::QDate ? dateText(value.toDate()) : amountText(value.toDouble()));
        }
    }

    void keepTogetherMovesGroupToNextPage()
    {
        QFETCH(double, titleHeight);
        QFETCH(bool, linked);
        QFETCH(int, headerPage);

        MemorySource rows({kField});
        rows.addRow({QStringLiteral("Антонов")});
        ReportDefinition definition;
        definition.title = kit::band(QStringLiteral("Title"), titleHeight);
        report::ReportBand header = kit::band(QStringLiteral("GroupHead"), 10);
        if (linked)
            header.keepWithBand = QStringLiteral("GroupFoot");
        definition.groups.push_back(kit::group(kField, header, kit::band(QStringLiteral("GroupFoot"), 10)));
        // A zero-height detail adds no space, so only the title, header and footer decide the fit.
        definition.detail = kit::band(QStringLiteral("Detail"), 0);
        definition.pageFooter = pageFooter();

        const PreparedReport prepared = report::paginate(definition, rows);

        QCOMPARE(kit::pagesOf(prepared, QStringLiteral("GroupHead")), QList<int>{headerPage});
        QCOMPARE(kit::pagesOf(prepared, QStringLiteral("Title")), QList<int>{1});
        // Every page, including a second page created when the header moves, gets its page footer.
        QCOMPARE(kit::pagesOf(prepared, QStringLiteral("Footer")).size(), int(prepared.pages.size()));
        if (headerPage == 2) {
            // A band that moves starts the new page at its top margin.
            QCOMPARE(prepared.pages[1].bands.front().name, QStringLiteral("GroupHead"));
            // 10 mm is the top margin, so nothing from page 1 is carried above the moved header.
            QCOMPARE(prepared.pages[1].bands.front().topMm, 10.0);
        }
    }

    // Many rows over several pages: every row once, in order, no band below
    // the page footer, the footer with its own page number at the bottom of
    // each page, and the column header repeated only where asked.
    void pagesCarryFooterNumberAndRepeatedHeader_data()
    {
        QTest::addColumn<bool>("repeatHeader");
        QTest::newRow("header on every page") << true;
        QTest::newRow("header once") << false;
    }

    void pagesCarryFooterNumberAndRepeatedHeader()
    {
        QFETCH(bool, repeatHeader);

        const int rowCount = 100;
        const MemorySource rows = numberedRows(rowCount);
        ReportDefinition definition;
        // Landscape makes the page 210 mm tall, as footerTop below assumes.
        definition.page.orientation = report::Orientation::Landscape;
        report::ReportGroup header = kit::group(QString(), kit::band(QStringLiteral("Head"), 6.6));
        // Without repetition the header group prints only on page 1; with it, the header opens
        // every page.
        header.repeatOnEveryPage = repeatHeader;
        definition.groups.push_back(header);
        definition.detail = kit::band(QStringLiteral("Detail"), 6.4,
                                      {ReportElement::dataField(QStringLiteral("N"), QStringLiteral("n"), 0, 20)});
        definition.pageFooter = pageFooter(7);

        const PreparedReport prepared = report::paginate(definition, rows);

        QVERIFY(prepared.pages.size() > 2);
        // Page height 210, minus the 10 mm bottom margin, minus the 7 mm footer, puts the footer
        // top at 193 mm.
        const double footerTop = 210.0 - 10.0 - 7.0;
        QList<int> printedRows;
        for (const report::Page& page : prepared.pages) {
            // Pages are stored contiguously, so the pointer difference gives the zero-based index.
            const int index = int(&page - prepared.pages.data());
            QCOMPARE(page.number, index + 1);
            QCOMPARE(page.bands.back().name, QStringLiteral("Footer"));
            QCOMPARE(page.bands.back().topMm, footerTop);
            const bool expectHead = repeatHeader || page.number == 1;
            QCOMPARE(page.bands.front().name == u"Head", expectHead);
            for (const report::PlacedBand& band : page.bands) {
                if (band.name == u"Detail") {
                    printedRows << band.row;
                    // The 1e-9 allowance absorbs floating error from adding 6.4 mm heights over
                    // and over.
                    QVERIFY(band.topMm + band.heightMm <= footerTop + 1e-9);
                }
            }
            QStringList pageNumber;
            for (const report::DrawItem& item : page.items) {
                if (item.element == u"PageNo")
                    pageNumber << item.text;
            }
            // Each page must have exactly one PageNo text, equal to that page's number.
            QCOMPARE(pageNumber, QStringList{QString::number(page.number)});
        }
        QList<int> expectedRows;
        for (int row = 0; row < rowCount; ++row)
            expectedRows << row;
        QCOMPARE(printedRows, expectedRows);
        // The first page holds as many rows as fit between header and footer.
        const int firstPageRows = int((footerTop - 10.0 - 6.6) / 6.4);
        QCOMPARE(kit::pagesOf(prepared, QStringLiteral("Detail")).count(1), firstPageRows);
    }

    void emptySourceGivesOnePage()
    {
        // The source has columns but no rows.
        const MemorySource rows({kField, QStringLiteral("summa")});
        ReportDefinition definition;
        definition.groups.push_back(kit::group(
            QString(), kit::band(QStringLiteral("Head"), 8),
            kit::band(QStringLiteral("Total"), 5, {kit::sum(QStringLiteral("GrandSum"), QStringLiteral("sum(summa)"), false, QStringLiteral("#0.00"))})));
        definition.groups.push_back(kit::group(kField, kit::band(QStringLiteral("Worker"), 5),
                                               kit::band(QStringLiteral("WorkerTotal"), 5)));
        definition.detail = kit::band(QStringLiteral("Detail"), 4.2);
        definition.pageFooter = pageFooter();

        const PreparedReport prepared = report::paginate(definition, rows);

        // With no rows the outermost group still prints its header and footer, but the worker
        // group and the detail band print nothing.
        QCOMPARE(kit::bandSequence(prepared), QStringList({"Head", "Total", "Footer"}));
        QCOMPARE(kit::textsOf(prepared, QStringLiteral("PageNo")), QStringList{"1"});
        // The grand total over no rows prints as zero through the mask.
        QCOMPARE(kit::textsOf(prepared, QStringLiteral("GrandSum")), QStringList{"0,00"});
    }

    // Draw items carry the band's fill, the element's box and the edge lines.
    void drawItemsFollowTheDefinition()
    {
        MemorySource rows({kField});
        // The name is far wider than its 20 mm column, yet the test expects a single text item in
        // the element's box, with the band keeping its 6.4 mm height.
        rows.addRow({QStringLiteral("Очень длинная фамилия, которая не помещается в колонку")});
        ReportDefinition definition;
        definition.detail = kit::band(QStringLiteral("Detail"), 6.4,
                                      {ReportElement::dataField(QStringLiteral("Name"), kField, 5, 20, Qt::AlignHCenter)});
        definition.detail.background = QColor(224, 224, 224);
        definition.detail.edges.top = report::LineStyle::Dotted;
        definition.detail.elements.front().edges.right = report::LineStyle::Solid;

        const PreparedReport prepared = report::paginate(definition, rows);
        QCOMPARE(prepared.pages.size(), size_t(1));
        const std::vector<report::DrawItem>& items = prepared.pages.front().items;
        // The expected order is band fill, element text, element edge lines, then band edge lines.
        QCOMPARE(items.size(), size_t(4));

        QCOMPARE(items[0].kind, report::DrawItem::Kind::Fill);
        // The fill spans from the 10 mm left margin to 200 mm and covers the band's full 6.4 mm
        // height.
        QCOMPARE(items[0].rectMm, QRectF(10, 10, 190, 6.4));
        QCOMPARE(items[0].color, QColor(224, 224, 224));

        QCOMPARE(items[1].kind, report::DrawItem::Kind::Text);
        // The element's left offset of 5 is measured from the band, so its box starts at 15 mm;
        // vertical centring is added to the requested horizontal alignment.
        QCOMPARE(items[1].rectMm, QRectF(15, 10, 20, 6.4));
        QCOMPARE(items[1].alignment, Qt::AlignHCenter | Qt::AlignVCenter);

        QCOMPARE(items[2].kind, report::DrawItem::Kind::Line);
        // The right edge sits at 15 + 20 = 35 mm and spans the band's height, from 10 to 16.4.
        QCOMPARE(items[2].lineMm, QLineF(35, 10, 35, 16.4));
        QCOMPARE(items[2].lineStyle, report::LineStyle::Solid);

        // The band's top edge runs across the same width as the fill, at the band's top.
        QCOMPARE(items[3].lineMm, QLineF(10, 10, 200, 10));
        QCOMPARE(items[3].lineStyle, report::LineStyle::Dotted);
    }

    void rejectsBrokenDefinitions_data()
    {
        QTest::addColumn<QString>("detailField");
        QTest::addColumn<QString>("keepWith");
        // marka is not a column of the source, so the data field has nothing to bind to.
        QTest::newRow("unknown field") << "marka" << "";
        // keepWithBand names a band that the definition does not contain.
        QTest::newRow("link to a missing band") << "fio" << "QRBand9";
    }

    void rejectsBrokenDefinitions()
    {
        QFETCH(QString, detailField);
        QFETCH(QString, keepWith);
        MemorySource rows({kField});
        ReportDefinition definition;
        definition.detail = kit::band(QStringLiteral("Detail"), 5,
                                      {ReportElement::dataField(QStringLiteral("F"), detailField, 0, 20)});
        definition.detail.keepWithBand = keepWith;
        // Both errors are expected from paginate even though the source has no rows.
        QVERIFY_THROWS_EXCEPTION(ReportError, report::paginate(definition, rows));
    }
};

QTEST_MAIN(PaginationTest)
#include "tst_engine_pagination.moc"
