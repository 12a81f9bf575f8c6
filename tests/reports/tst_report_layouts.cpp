/*
 * Checks five report layouts against a small fixture database, comparing what each prints with
 * hand-written expectations and with SQL over the same shift and hours tables. initTestCase makes
 * the database, the data module and the layout windows once and seeds people, products,
 * operations, shift records and monthly hours; some later tests add data of their own months,
 * guarded so that repeated data rows insert it only once. Each test calls run, which sets a
 * layout's query parameters, opens it, prepares the report and closes the query. The test then
 * reads the prepared pages back by band and element name with lines, texts and bandSequence. The
 * sql helpers run the reference statements over the same period, with decimal points turned into
 * commas so both sides compare as text.
 */
#include "data/QueryFilter.h"
#include "data/Unit6.h"
#include "reports/Unit15.h"
#include "reports/Unit16.h"
#include "reports/Unit17.h"
#include "reports/Unit20.h"
#include "reports/Unit21.h"
#include "reports/engine/PagePainter.h"
#include "tests/fixture/TestDatabase.h"
#include "tests/fixture/MadeWindow.h"
#include "tests/fixture/WindowSteps.h"
#include "tests/fixture/TestMain.h"
#include "ui/ShowModal.h"

#include <QDir>
#include <QFile>
#include <QPdfWriter>
#include "reports/QueryReportSource.h"
#include "reports/engine/PageView.h"
#include "reports/engine/Paginator.h"
#include "tests/engine/ReportTestKit.h"

#include <QAction>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using report::PreparedReport;

namespace {

// The period is half-open, as in the date-based reference statements (data >= :d1 and data < :d2),
// so the fixture records of 2026-01-31 and 2026-03-01 lie just outside it.
const QDate kFrom(2026, 2, 1);
const QDate kTo(2026, 3, 1);
// Month and year of the hours rows the monthly layout reads; the fixture also holds a March row
// that must not show.
constexpr int kMonth = 2;
constexpr int kYear = 2026;

// For each printing of a band, the texts of the given elements ("" when one
// printed nothing).
QList<QStringList> lines(const PreparedReport& prepared, const QString& band, const QStringList& elements)
{
    // Each printing of the band on each page gives one line, so a band printed three times yields
    // three lines in print order. For each element the page's items are scanned, and the text kept
    // is that of the last text item of this band and element whose top equals this printing's top
    // within 1e-6 mm. This is what tells repeated printings on one page apart. An element whose
    // rectangle starts lower than its band's top is not matched and gives an empty string.
    QList<QStringList> result;
    for (const report::Page& page : prepared.pages) {
        for (const report::PlacedBand& placed : page.bands) {
            if (placed.name != band)
                continue;
            QStringList line;
            for (const QString& element : elements) {
                QString text;
                for (const report::DrawItem& item : page.items) {
                    if (item.kind == report::DrawItem::Kind::Text && item.band == band && item.element == element
                        && qAbs(item.rectMm.top() - placed.topMm) < 1e-6)
                        text = item.text;
                }
                line << text;
            }
            result << line;
        }
    }
    return result;
}

// Single-element form of lines: each line has exactly one entry here, so front() is valid.
QStringList texts(const PreparedReport& prepared, const QString& band, const QString& element)
{
    QStringList result;
    for (const QStringList& line : lines(prepared, band, {element}))
        result << line.front();
    return result;
}

// Band names in print order across all pages; page boundaries are not marked, so checks on page
// breaks look at the pages themselves.
QStringList bandSequence(const PreparedReport& prepared)
{
    QStringList sequence;
    for (const report::Page& page : prepared.pages) {
        for (const report::PlacedBand& band : page.bands)
            sequence << band.name;
    }
    return sequence;
}

// Takes the list by value and sorts it lexicographically, line by line, so two lists compare equal
// whatever order their lines came in; used where the query fixes no order inside a group.
QList<QStringList> sorted(QList<QStringList> list)
{
    std::sort(list.begin(), list.end());
    return list;
}

// Counts page objects in the raw file. Latin-1 decoding keeps one character per byte, and the [^s]
// after /Page skips the /Pages tree node, so a two-page file yields 2. Gives -1 when the file
// cannot be opened, which no page count equals.
int pdfPageCount(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return int(QString::fromLatin1(file.readAll()).count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]"))));
}

// Fills the pattern with each day number from 1 to 31 and joins the results: allDays("d%1", "+")
// gives "d1+d2+...+d31", the sum of a whole hours row.
QString allDays(const QString& pattern, const QString& separator)
{
    QStringList days;
    for (int day = 1; day <= 31; ++day)
        days << pattern.arg(day);
    return days.join(separator);
}

} // namespace

// The five printed layouts on a small plant: what they print against SQL over
// the same shift records, the product kind and colour texts, empty periods,
// PDF output and the preview window.
class ReportLayoutsTest : public QObject
{
    Q_OBJECT

private:
    // module is built from *db, and members are destroyed in reverse order of declaration, so
    // layouts and module go before the database they use.
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<TestDataModule> module;
    // The five layouts, the only windows these tests make.
    struct Layouts
    {
        MadeWindow<TForm15> monthHours{Form15};
        MadeWindow<TForm16> byWorkers{Form16};
        MadeWindow<TForm17> byProducts{Form17};
        MadeWindow<TForm20> workerDetail{Form20};
        MadeWindow<TForm21> productDetail{Form21};
    };
    // Held by pointer so the windows are made in initTestCase, after module exists, and not when
    // the test object is constructed.
    std::unique_ptr<Layouts> layouts;

    // What run needs of one layout: its query, its report, the label that prints the period, and
    // whether the query takes month and year (mnth, yea) instead of a date range (data1, data2).
    struct Layout
    {
        Query* query;
        report::Report* report;
        report::ReportElement* title;
        bool monthly;
    };

    // Maps a form class name to its parts; any name matching none of the first four falls through
    // to TForm21.
    Layout layout(const QString& name)
    {
        if (name == u"TForm15")
            return {&Form15->H_Tabel, &Form15->QuickRep1, &Form15->QRLabel33, true};
        if (name == u"TForm16")
            return {&Form16->t_Report, &Form16->QuickRep1, &Form16->QRLabel1, false};
        if (name == u"TForm17")
            return {&Form17->t_Report, &Form17->QuickRep1, &Form17->QRLabel1, false};
        if (name == u"TForm20")
            return {&Form20->w_Report, &Form20->QuickRep1, &Form20->QRLabel1, false};
        return {&Form21->i_Report, &Form21->QuickRep1, &Form21->QRLabel1, false};
    }

    // Runs a layout the way its callers do: parameters, filter, open, title,
    // prepare, then takes every page before the query closes.
    const PreparedReport& run(const QString& name, QDate from = kFrom, QDate to = kTo,
                              std::optional<QueryFilter> filter = std::nullopt)
    {
        // The query is changed only while closed: close, set parameters and filter, then open.
        const Layout target = layout(name);
        target.query->close();
        // The monthly layout uses only from's month and year; to reaches it only through the
        // title.
        if (target.monthly) {
            target.query->setParam(QStringLiteral("mnth"), from.month());
            target.query->setParam(QStringLiteral("yea"), from.year());
        } else {
            target.query->setParam(QStringLiteral("data1"), QDateTime(from, QTime(0, 0)));
            target.query->setParam(QStringLiteral("data2"), QDateTime(to, QTime(0, 0)));
            if (filter)
                target.query->setFilter(filter);
            // Set on every date-range run, so a filter left by an earlier run is switched off when
            // none is given; productDetailReport's naimen = 0 run does not carry over into later
            // TForm21 runs.
            target.query->setFiltered(filter.has_value());
        }
        target.query->open();
        // Set after open and before prepare so the prepared pages carry this period, e.g. "
        // Отчет за период с 01.02.2026 по 01.03.2026" for the fixture period.
        target.title->text = QStringLiteral("   Отчет за период с %1 по %2")
                                 .arg(from.toString(QStringLiteral("dd.MM.yyyy")), to.toString(QStringLiteral("dd.MM.yyyy")));
        target.report->prepare();
        // The reference points into the report object rather than a copy, so callers here finish
        // with one result before running the same layout again.
        const PreparedReport& pages = target.report->prepared();
        target.query->close();
        return pages;
    }

    // Rows of an SQL statement over the fixture period as texts, decimal
    // points turned into the commas the reports print. Columns need names
    // of their own: the query reads fields by name.
    QList<QStringList> sql(const QString& statement, QDate from = kFrom, QDate to = kTo)
    {
        // A fresh query on the data module's connection for each call; d1 and d2 are bound as
        // plain dates.
        Query query((*module)->ADO_DB);
        query.setText(statement);
        query.setParam(QStringLiteral("d1"), from);
        query.setParam(QStringLiteral("d2"), to);
        query.open();
        QList<QStringList> rows;
        // Each value goes through its string form and then '.' becomes ',': numeric 17.28 becomes
        // "17,28", as the reports print it. A dot in a text column is turned as well.
        for (int row = 0; row < query.recordCount(); ++row) {
            QStringList values;
            for (const QString& field : query.fieldNames())
                values << query.valueAt(row, field).toString().replace(u'.', u',');
            rows << values;
        }
        return rows;
    }

    // First column of each row that sql returns, for one-column statements.
    QStringList sqlColumn(const QString& statement, QDate from = kFrom, QDate to = kTo)
    {
        QStringList column;
        for (const QStringList& row : sql(statement, from, to))
            column << row.front();
        return column;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Set before anything else is made, so code formatting with the default locale uses
        // Russian conventions.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        // Order matters: the data module is built on the database, and the layouts after both.
        db = std::make_unique<TestDatabase>();
        module = std::make_unique<TestDataModule>(*db);
        layouts = std::make_unique<Layouts>();

        // The rows below refer to people 1 to 3, products 1 to 3 and operations 1 to 5 by number,
        // so they rely on these inserts getting ids 1, 2, 3 ... in insert order.
        db->exec(QStringLiteral(
            "INSERT INTO accounts_dep.person (fio) VALUES ('Андреев Антон'), ('Борисов Борис'), ('Васильев Василий')"));
        db->exec(QStringLiteral(
            "INSERT INTO accounts_dep.izdel (marka, nom, massa) VALUES "
            "('КК-120', 'Кляммеры', 0.25), ('СМ 4,2х19', 'Саморезы', 0.5), ('ХЧ-20', 'Хомуты', 1.125)"));
        db->exec(QStringLiteral("INSERT INTO accounts_dep.vid_oper (vid) VALUES ('Штамповка'), ('Покраска'), ('Гибка')"));
        // Kinds 0 (finished), 1 and 2 (blanks).
        db->exec(QStringLiteral(
            "INSERT INTO accounts_dep.oper (i_id, vid, naimen, cena_new) VALUES "
            "(1, 1, 0, 1), (1, 2, 1, 1), (2, 1, 0, 1), (3, 3, 2, 1), (3, 2, 0, 1)"));
        // Two records of one product line, colours 0, 1 and 1015, and one
        // record on each side of the period.
        db->exec(QStringLiteral(
            "INSERT INTO accounts_dep.smena (data, smena, w_id, i_id, o_id, cena, kol_vo, brak, color) VALUES "
            "('2026-02-03', 1, 1, 1, 1, 1.2345, 10, 1, 0), "
            "('2026-02-04', 1, 1, 1, 1, 1.2345, 5, 0, 0), "
            "('2026-02-05', 2, 1, 1, 2, 0.333, 8, 0, 1), "
            "('2026-02-06', 1, 1, 2, 3, 2.5, 7, 0, 1015), "
            "('2026-02-10', 1, 2, 3, 4, 0.105, 20, 2, 0), "
            "('2026-02-28', 3, 2, 3, 5, 3.3333, 4, 0, 1015), "
            "('2026-03-01', 1, 3, 1, 1, 1.0, 100, 0, 0), "
            "('2026-01-31', 1, 1, 1, 1, 1.0, 100, 0, 0)"));
        // Андреев worked shifts 1 and 2 in the month; a row of another month.
        db->adminExec(QStringLiteral(
            "INSERT INTO accounts_dep.h_tabel (w_id, smena, month, year, d1, d2, d5, d31) VALUES "
            "(1, 1, 2, 2026, 8, 8, 4, 0), (1, 2, 2, 2026, 4, 0, 0, 12), (1, 1, 3, 2026, 8, 0, 0, 0)"));
        // Борисов has hours only on days 3 and 30: 8 + 6 = 14 in all.
        db->adminExec(QStringLiteral(
            "INSERT INTO accounts_dep.h_tabel (w_id, smena, month, year, d3, d30) VALUES (2, 1, 2, 2026, 8, 6)"));
    }

    void workerDetailReport()
    {
        const PreparedReport& prepared = run(QStringLiteral("TForm20"));

        // Андреев's four records print as three QRBand5 lines, because both КК-120 stamping
        // records share one line; QRBand4 closes each worker, then QRBand2 holds the grand total
        // and QRBand6 comes last.
        QCOMPARE(bandSequence(prepared),
                 QStringList({"QRGroup1", "QRChildBand1", "QRGroup3", "QRBand5", "QRBand5", "QRBand5", "QRBand4",
                              "QRGroup3", "QRBand5", "QRBand5", "QRBand4", "QRBand2", "QRBand6"}));
        QCOMPARE(texts(prepared, "QRGroup1", "QRLabel1"), QStringList{"   Отчет за период с 01.02.2026 по 01.03.2026"});
        QCOMPARE(texts(prepared, "QRGroup3", "QRDBText1"), QStringList({"Андреев Антон", "Борисов Борис"}));
        // Columns: product line, operation, colour code, kind text (kind 0 prints Готовая
        // продукция, 1 and 2 Заготовки), rejects, quantity, money; ХЧ-20 bending gives (20 − 2) ×
        // 0,105 = 1,89.
        const QList<QStringList> expectedLines{
            {"КК-120", "Покраска", "1", "Заготовки", "0", "8", "2,66"},
            {"КК-120", "Штамповка", "0", "Готовая продукция", "1", "15", "17,28"},
            {"СМ 4,2х19", "Штамповка", "1015", "Готовая продукция", "0", "7", "17,50"},
            {"ХЧ-20", "Гибка", "0", "Заготовки", "2", "20", "1,89"},
            {"ХЧ-20", "Покраска", "1015", "Готовая продукция", "0", "4", "13,33"},
        };
        QCOMPARE(lines(prepared, "QRBand5", {"QRDBText2", "QRDBText3", "QRDBText4", "QRExpr1", "QRDBText5",
                                             "QRDBText6", "QRDBText7"}),
                 expectedLines);

        // Per-worker subtotals against SQL grouped by name, with each record's money rounded to
        // two places before summing: Андреев 2,66 + 17,28 + 17,50 = 37,44.
        QCOMPARE(lines(prepared, "QRBand4", {"QRExpr3", "QRExpr4", "QRExpr5"}),
                 sql("select sum(s.brak)::text b, sum(s.kol_vo)::text k, "
                     "round(sum(round((s.kol_vo - s.brak) * s.cena::numeric, 2))::numeric, 2)::text m "
                     "from accounts_dep.smena s join accounts_dep.person p on p.id = s.w_id "
                     "where s.data >= :d1 and s.data < :d2 group by p.fio order by p.fio"));
        // Grand total over the whole period, its first column the label text.
        QCOMPARE(lines(prepared, "QRBand2", {"QRLabel5", "QRExpr6", "QRExpr7", "QRExpr8"}),
                 sql("select 'Итого:' t, sum(brak)::text b, sum(kol_vo)::text k, "
                     "round(sum(round((kol_vo - brak) * cena::numeric, 2))::numeric, 2)::text m "
                     "from accounts_dep.smena where data >= :d1 and data < :d2"));
    }

    void productDetailReport()
    {
        const PreparedReport& prepared = run(QStringLiteral("TForm21"));

        // The same shape as the worker detail, grouped by product name instead: three product
        // groups for the five lines.
        QCOMPARE(bandSequence(prepared),
                 QStringList({"QRGroup1", "QRChildBand1", "QRGroup3", "QRBand5", "QRBand5", "QRBand4",
                              "QRGroup3", "QRBand5", "QRBand4", "QRGroup3", "QRBand5", "QRBand5", "QRBand4",
                              "QRBand2", "QRBand6"}));
        QCOMPARE(texts(prepared, "QRGroup3", "QRDBText1"), QStringList({"Кляммеры", "Саморезы", "Хомуты"}));
        // Adds a weight column, mass × quantity made: КК-120 stamping 0,25 × 15 = 3,75. Money here
        // prints with three decimals.
        const QList<QStringList> expectedLines{
            {"КК-120", "Покраска", "1", "Заготовки", "0", "2", "8", "2,660"},
            {"КК-120", "Штамповка", "0", "Готовая продукция", "1", "3,75", "15", "17,280"},
            {"СМ 4,2х19", "Штамповка", "1015", "Готовая продукция", "0", "3,5", "7", "17,500"},
            {"ХЧ-20", "Гибка", "0", "Заготовки", "2", "22,5", "20", "1,890"},
            {"ХЧ-20", "Покраска", "1015", "Готовая продукция", "0", "4,5", "4", "13,330"},
        };
        QCOMPARE(lines(prepared, "QRBand5", {"QRDBText2", "QRDBText3", "QRDBText4", "QRExpr1", "QRDBText5",
                                             "QRDBText6", "QRDBText7", "QRDBText8"}),
                 expectedLines);

        // %1 is the weight expression and %2 the grouping or an extra condition, so one statement
        // serves group totals, the grand total and the filtered total.
        const QString totals = QStringLiteral(
            "select sum(s.brak)::text b, %1 w, sum(s.kol_vo)::text k, "
            "round(sum(round((s.kol_vo - s.brak) * s.cena::numeric, 2))::numeric, 2)::text m "
            "from accounts_dep.smena s join accounts_dep.izdel i on i.id = s.i_id "
            "join accounts_dep.oper o on o.id = s.o_id "
            "where s.data >= :d1 and s.data < :d2 %2");
        QCOMPARE(lines(prepared, "QRBand4", {"QRExpr3", "QRExpr4", "QRExpr5", "QRExpr6"}),
                 sql(totals.arg("round(sum(i.massa * s.kol_vo)::numeric, 2)::text", "group by i.nom order by i.nom")));
        // The grand total of boxes has no mask: its plain form.
        QCOMPARE(lines(prepared, "QRBand2", {"QRExpr7", "QRExpr8", "QRExpr9", "QRExpr10"}),
                 sql(totals.arg("trim_scale(sum(i.massa * s.kol_vo)::numeric)::text", "")));

        // Only finished products: the blanks' lines and their amounts drop out.
        const PreparedReport& finished = run(QStringLiteral("TForm21"), kFrom, kTo,
                                             QueryFilter::equals(QStringLiteral("naimen"), 0));
        // Three of the five fixture lines have kind 0, so three lines remain.
        QCOMPARE(texts(finished, "QRBand5", "QRExpr1"), QStringList(3, QStringLiteral("Готовая продукция")));
        QCOMPARE(lines(finished, "QRBand2", {"QRExpr7", "QRExpr8", "QRExpr9", "QRExpr10"}),
                 sql(totals.arg("trim_scale(sum(i.massa * s.kol_vo)::numeric)::text", "and o.naimen = 0")));
    }

    // Each worker: a block per product group with its subtotal, then the
    // worker's money total, then the next worker.
    void workerSummaryReport()
    {
        const PreparedReport& prepared = run(QStringLiteral("TForm16"));

        // Two grouping levels: QRGroup2 per worker with QRGroup3 per product inside it; QRBand4
        // closes a product and QRBand3 a worker.
        QCOMPARE(bandSequence(prepared),
                 QStringList({"QRGroup1", "QRChildBand1",
                              "QRGroup2", "QRGroup3", "QRBand5", "QRBand5", "QRBand4",
                              "QRGroup3", "QRBand5", "QRBand4", "QRBand3",
                              "QRGroup2", "QRGroup3", "QRBand5", "QRBand5", "QRBand4", "QRBand3",
                              "QRBand2", "QRBand6"}));
        QCOMPARE(texts(prepared, "QRGroup2", "QRDBText1"), QStringList({"Андреев Антон", "Борисов Борис"}));
        QCOMPARE(texts(prepared, "QRGroup3", "QRDBText2"), QStringList({"Кляммеры", "Саморезы", "Хомуты"}));
        // The query orders by worker and group only, so lines within a group
        // may come in any order.
        const QList<QStringList> expectedLines{
            {"Готовая продукция", "Штамповка", " ", "14", "17,280"},
            {"Заготовки", "Покраска", " (грунт)", "8", "2,660"},
            {"Готовая продукция", "Штамповка", " (RAL: 1015)", "7", "17,500"},
            {"Заготовки", "Гибка", " ", "18", "1,890"},
            {"Готовая продукция", "Покраска", " (RAL: 1015)", "4", "13,330"},
        };
        // Quantity here is made minus rejects (15 − 1 = 14), and the colour code prints as text: 0
        // as a blank, 1 as " (грунт)", 1015 as " (RAL: 1015)".
        QCOMPARE(sorted(lines(prepared, "QRBand5", {"QRExpr1", "QRDBText3", "QRExpr2", "QRDBText4", "QRDBText5"})),
                 sorted(expectedLines));

        const QString from = QStringLiteral(
            "from accounts_dep.smena s join accounts_dep.person p on p.id = s.w_id "
            "join accounts_dep.izdel i on i.id = s.i_id where s.data >= :d1 and s.data < :d2 ");
        // Product subtotals per worker with three decimals: Андреев's Кляммеры block is 17,28 +
        // 2,66 = 19,94.
        QCOMPARE(lines(prepared, "QRBand4", {"QRExpr3", "QRExpr4"}),
                 sql("select sum(s.kol_vo - s.brak)::text k, round(sum(round((s.kol_vo - s.brak) * s.cena::numeric, 2))::numeric, 3)::text m "
                     + from + "group by p.fio, i.nom order by p.fio, i.nom"));
        // Worker totals with two decimals: 19,94 + 17,50 = 37,44 for Андреев and 1,89 + 13,33 =
        // 15,22 for Борисов.
        QCOMPARE(texts(prepared, "QRBand3", "QRExpr5"),
                 sqlColumn("select round(sum(round((s.kol_vo - s.brak) * s.cena::numeric, 2))::numeric, 2)::text "
                           + from + "group by p.fio order by p.fio"));
        // Grand total 37,44 + 15,22 = 52,66.
        QCOMPARE(lines(prepared, "QRBand2", {"QRLabel2", "QRExpr6"}),
                 sql("select 'Итого:' t, round(sum(round((s.kol_vo - s.brak) * s.cena::numeric, 2))::numeric, 2)::text m " + from));
    }

    void productSummaryReport()
    {
        const PreparedReport& prepared = run(QStringLiteral("TForm17"));

        // One grouping level, by product, with no worker groups.
        QCOMPARE(bandSequence(prepared),
                 QStringList({"QRGroup1", "QRChildBand1", "QRGroup3", "QRBand5", "QRBand5", "QRBand4",
                              "QRGroup3", "QRBand5", "QRBand4", "QRGroup3", "QRBand5", "QRBand5", "QRBand4",
                              "QRBand2", "QRBand6"}));
        QCOMPARE(texts(prepared, "QRGroup3", "QRDBText1"), QStringList({"Кляммеры", "Саморезы", "Хомуты"}));
        const QList<QStringList> expectedLines{
            {"Готовая продукция", "Штамповка", " ", "3,5", "14"},
            {"Заготовки", "Покраска", " (грунт)", "2", "8"},
            {"Готовая продукция", "Штамповка", " (RAL: 1015)", "3,5", "7"},
            {"Заготовки", "Гибка", " ", "20,25", "18"},
            {"Готовая продукция", "Покраска", " (RAL: 1015)", "4,5", "4"},
        };
        // Weight here is mass × (made − rejects): ХЧ-20 bending 1,125 × 18 = 20,25.
        QCOMPARE(sorted(lines(prepared, "QRBand5", {"QRExpr1", "QRDBText2", "QRExpr2", "QRDBText3", "QRDBText4"})),
                 sorted(expectedLines));

        const QString from = QStringLiteral(
            "from accounts_dep.smena s join accounts_dep.izdel i on i.id = s.i_id "
            "where s.data >= :d1 and s.data < :d2 ");
        // Group weights print in plain form: Хомуты 20,25 + 4,5 = 24,75.
        QCOMPARE(lines(prepared, "QRBand4", {"QRExpr3", "QRExpr4"}),
                 sql("select trim_scale(sum(i.massa * (s.kol_vo - s.brak))::numeric)::text w, sum(s.kol_vo - s.brak)::text k "
                     + from + "group by i.nom order by i.nom"));
        // The grand weight is rounded to a whole number: 3,5 + 2 + 3,5 + 20,25 + 4,5 = 33,75
        // prints as 34.
        QCOMPARE(lines(prepared, "QRBand2", {"QRLabel4", "QRExpr5", "QRExpr6"}),
                 sql("select 'Итого:' t, round(sum(i.massa * (s.kol_vo - s.brak))::numeric, 0)::text w, "
                     "sum(s.kol_vo - s.brak)::text k " + from));
    }

    // A worker with hours in two shifts is listed once, days added across
    // shifts, the total the sum of the 31 days.
    void monthlyHoursReport()
    {
        // Only from is passed: the monthly query takes February 2026 from it, and to keeps its
        // default, so the title still ends with 01.03.2026.
        const PreparedReport& prepared = run(QStringLiteral("TForm15"), QDate(kYear, kMonth, 1));

        QCOMPARE(prepared.page.orientation, report::Orientation::Landscape);
        // Two QRBand1 lines, one per worker, although Андреев has two shift rows.
        QCOMPARE(bandSequence(prepared), QStringList({"QRGroup1", "QRBand1", "QRBand1", "QRBand2"}));
        QCOMPARE(texts(prepared, "QRGroup1", "QRLabel33").front(), QStringLiteral("   Отчет за период с 01.02.2026 по 01.03.2026"));
        // QRDBText1 is the name, QRDBText2 to QRDBText32 are days 1 to 31 and QRExpr1 is the
        // total: 33 elements in all.
        QStringList days{"QRDBText1"};
        for (int day = 1; day <= 31; ++day)
            days << QStringLiteral("QRDBText%1").arg(day + 1);
        days << QStringLiteral("QRExpr1");
        // Андреев's shifts added day by day, index k holding day k: day 1 is 8 + 4 = 12, day 2 is
        // 8, day 5 is 4, day 31 is 12, other days 0, total 36.
        QStringList andreev(33, QStringLiteral("0"));
        andreev[0] = QStringLiteral("Андреев Антон");
        andreev[1] = QStringLiteral("12");
        andreev[2] = QStringLiteral("8");
        andreev[5] = QStringLiteral("4");
        andreev[31] = QStringLiteral("12");
        andreev[32] = QStringLiteral("36");
        const QList<QStringList> printed = lines(prepared, "QRBand1", days);
        QCOMPARE(printed.size(), 2);
        QCOMPARE(printed.front(), andreev);
        QCOMPARE(printed.back().front(), QStringLiteral("Борисов Борис"));

        // Totals per worker: that month's rows summed over all 31 day columns and grouped by name
        // from cmn_contractor.person; month and year go into the statement text, not through d1
        // and d2.
        QCOMPARE(texts(prepared, "QRBand1", "QRExpr1"),
                 sqlColumn(QStringLiteral("select sum(%1)::text from accounts_dep.h_tabel h "
                                          "join cmn_contractor.person p on p.s_code = h.w_id::text "
                                          "where month = %2 and year = %3 group by p.s_caption order by p.s_caption")
                               .arg(allDays(QStringLiteral("d%1"), QStringLiteral("+"))).arg(kMonth).arg(kYear)));
    }

    // Enough workers for several pages: the day header opens every page.
    void monthlyHoursHeaderOnEveryPage()
    {
        // April has no other hours rows, so only these 40 workers appear; zero-padded numbers make
        // name order match number order.
        constexpr int month = 4;
        db->exec(QStringLiteral(
            "INSERT INTO accounts_dep.person (fio) SELECT 'Рабочий ' || lpad(n::text, 2, '0') FROM generate_series(1, 40) n"));
        db->adminExec(QStringLiteral(
            "INSERT INTO accounts_dep.h_tabel (w_id, smena, month, year, d1) "
            "SELECT id, 1, %1, %2, 8 FROM accounts_dep.person WHERE fio LIKE 'Рабочий %%'").arg(month).arg(kYear));

        const PreparedReport& prepared = run(QStringLiteral("TForm15"), QDate(kYear, month, 1));

        // The check means something only if forty lines overflow one page.
        QVERIFY(prepared.pages.size() >= 2);
        int workers = 0;
        // Each page, not only the first, opens with the QRGroup1 header and closes with the
        // QRBand2 footer, and the QRBand1 lines on all pages add up to the 40 workers.
        for (const report::Page& page : prepared.pages) {
            QCOMPARE(page.bands.front().name, QStringLiteral("QRGroup1"));
            QCOMPARE(page.bands.back().name, QStringLiteral("QRBand2"));
            for (const report::PlacedBand& band : page.bands)
                workers += band.name == u"QRBand1" ? 1 : 0;
        }
        QCOMPARE(workers, 40);
        QStringList pageNumbers;
        for (const report::Page& page : prepared.pages)
            pageNumbers << QString::number(page.number);
        // QRBand2's QRExpr2 prints each page's own number, 1, 2, ... in page order.
        QCOMPARE(texts(prepared, "QRBand2", "QRExpr2"), pageNumbers);
    }

    // Two workers of one name are two workers: each gets a group of their own
    // with their own total, in the order of their ids.
    void namesakesKeptApart_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("footer");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QStringList>("totals");
        // TForm16's worker total is money, 10 × 1 = 10,00 and 3 × 2 = 6,00; TForm20's footer
        // element here is quantity, 10 and 3.
        QTest::newRow("TForm16") << "TForm16" << "QRGroup2" << "QRDBText1" << "QRBand3" << "QRExpr5"
                                 << QStringList{"10,00", "6,00"};
        QTest::newRow("TForm20") << "TForm20" << "QRGroup3" << "QRDBText1" << "QRBand4" << "QRExpr4"
                                 << QStringList{"10", "3"};
    }

    void namesakesKeptApart()
    {
        QFETCH(QString, form);
        QFETCH(QString, header);
        QFETCH(QString, name);
        QFETCH(QString, footer);
        QFETCH(QString, total);
        QFETCH(QStringList, totals);
        const QDate from(kYear, 5, 1);
        const QDate to(kYear, 6, 1);
        // Both data rows run this; the name check makes the second row reuse the first row's
        // records instead of adding two more namesakes.
        if (db->scalar(QStringLiteral("SELECT count(*) FROM accounts_dep.person WHERE fio = 'Петров Петр'")).toInt() == 0) {
            // Ids come back through RETURNING, so the May records point at the two distinct
            // people.
            const int first = db->scalar(QStringLiteral(
                "INSERT INTO accounts_dep.person (fio) VALUES ('Петров Петр') RETURNING id")).toInt();
            const int second = db->scalar(QStringLiteral(
                "INSERT INTO accounts_dep.person (fio) VALUES ('Петров Петр') RETURNING id")).toInt();
            db->exec(QStringLiteral(
                "INSERT INTO accounts_dep.smena (data, smena, w_id, i_id, o_id, cena, kol_vo, brak, color) VALUES "
                "('2026-05-04', 1, :first, 1, 1, 1, 10, 0, 0), ('2026-05-05', 1, :second, 1, 1, 2, 3, 0, 0)"),
                {{"first", first}, {"second", second}});
        }

        // May holds only these two records, so two groups print, first id before second.
        const PreparedReport& prepared = run(form, from, to);
        QCOMPARE(texts(prepared, header, name), QStringList({"Петров Петр", "Петров Петр"}));
        QCOMPARE(texts(prepared, footer, total), totals);
    }

    void emptyPeriodGivesOnePage_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QStringList>("bands");
        // Only the top header, its child, the grand total and the page footer print; there is no
        // group or detail band.
        const QStringList period{"QRGroup1", "QRChildBand1", "QRBand2", "QRBand6"};
        QTest::newRow("TForm20") << "TForm20" << period;
        QTest::newRow("TForm21") << "TForm21" << period;
        QTest::newRow("TForm16") << "TForm16" << period;
        QTest::newRow("TForm17") << "TForm17" << period;
        QTest::newRow("TForm15") << "TForm15" << QStringList{"QRGroup1", "QRBand2"};
    }

    void emptyPeriodGivesOnePage()
    {
        QFETCH(QString, form);
        QFETCH(QStringList, bands);
        // from equals to, so the half-open range is empty; for TForm15 the month is July 2025,
        // which has no hours rows.
        const PreparedReport& prepared = run(form, QDate(2025, 7, 1), QDate(2025, 7, 1));
        QCOMPARE(bandSequence(prepared), bands);
        // The page number element differs: QRExpr2 in the hours footer, QRSysData1 in the others'
        // QRBand6; either way it reads 1.
        const QString pageNumber = form == u"TForm15" ? QStringLiteral("QRExpr2") : QStringLiteral("QRSysData1");
        QCOMPARE(texts(prepared, bands.back(), pageNumber), QStringList{"1"});
    }

    void rendersToPdf_data()
    {
        QTest::addColumn<QString>("form");
        for (const char* form : {"TForm15", "TForm16", "TForm17", "TForm20", "TForm21"})
            QTest::newRow(form) << QString::fromLatin1(form);
    }

    void rendersToPdf()
    {
        QFETCH(QString, form);
        // Each layout on the fixture month; the monthly one takes February from from.
        const PreparedReport& prepared = run(form, QDate(kYear, kMonth, 1));
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(form + QStringLiteral(".pdf"));
        {
            QPdfWriter writer(path);
            writer.setResolution(600);
            QVERIFY(report::PagePainter::print(prepared, writer));
        }
        // One PDF page per prepared page.
        QCOMPARE(pdfPageCount(path), int(prepared.pages.size()));

        // Set TABEL_SCREENSHOT_DIR to keep a picture of each layout's first page.
        const QString pictures = qEnvironmentVariable("TABEL_SCREENSHOT_DIR");
        if (!pictures.isEmpty()) {
            QDir().mkpath(pictures);
            // Only the first page is drawn, from the page and the report's page settings.
            const QImage page = report::PagePainter::render(prepared.pages.front(), prepared.page, 110);
            QVERIFY(page.save(QDir(pictures).filePath(form + QStringLiteral(".png"))));
        }
    }

    // The preview is a modal window like any other: maximised, at the zoom
    // the layout asks for, with every page.
    void previewOpensThroughShowModal_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<report::PageView::ZoomMode>("zoom");
        QTest::newRow("TForm20") << "TForm20" << report::PageView::ZoomMode::FitToWidth;
        QTest::newRow("TForm15") << "TForm15" << report::PageView::ZoomMode::FitInView;
    }

    void previewOpensThroughShowModal()
    {
        QFETCH(QString, form);
        QFETCH(report::PageView::ZoomMode, zoom);
        const PreparedReport& prepared = run(form, QDate(kYear, kMonth, 1));
        bool shown = false;
        // The handler is given the dialog the preview shows. A failing QCOMPARE or QVERIFY inside
        // returns from the lambda only, yet the failure is still recorded; shown proves that the
        // lambda ran at all.
        ScopedShowModalHandler handler([&](QDialog& dialog) {
            shown = true;
            QCOMPARE(dialog.objectName(), QStringLiteral("ReportPreview"));
            QVERIFY(dialog.windowState() & Qt::WindowMaximized);
            QVERIFY(dialog.findChild<QAction*>(QStringLiteral("printAction")) != nullptr);
            QVERIFY(dialog.findChild<QAction*>(QStringLiteral("savePdfAction")) != nullptr);
            auto* preview = dialog.findChild<report::PageView*>();
            QVERIFY(preview != nullptr);
            QCOMPARE(preview->zoomMode(), zoom);
            QCOMPARE(preview->pageCount(), int(prepared.pages.size()));
        });
        layout(form).report->preview();
        // shown stays false if the preview never reaches the handler.
        QVERIFY(shown);
    }

    // Pages made one at a time from where each begins (as the preview, the
    // printer and PDF get them) are the pages of one whole layout, item by
    // item, for each layout over a month of sixty workers.
    void pagesMadeOnDemandAreThoseOfTheWholeLayout_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<int>("leastPages");
        // Least page counts for 60 workers in June 2025; a layout whose whole run makes fewer
        // pages fails.
        QTest::newRow("TForm15") << "TForm15" << 3;
        QTest::newRow("TForm16") << "TForm16" << 2;
        QTest::newRow("TForm17") << "TForm17" << 1;
        QTest::newRow("TForm20") << "TForm20" << 4;
        QTest::newRow("TForm21") << "TForm21" << 1;
    }

    void pagesMadeOnDemandAreThoseOfTheWholeLayout()
    {
        QFETCH(QString, form);
        QFETCH(int, leastPages);
        // The June data is inserted on the first data row only; later rows find it and reuse it.
        if (db->scalar(QStringLiteral("select count(*) from accounts_dep.smena where data >= '2025-06-01' and data < '2025-07-01'")).toInt() == 0) {
            db->exec(QStringLiteral("INSERT INTO accounts_dep.person (fio) "
                                    "SELECT 'Рабочий ' || lpad(g::text, 2, '0') FROM generate_series(1, 60) g"));
            // 60 workers × 5 operations × 6 days (0, 4, ..., 20 days after June 1) = 1800 records,
            // each on its operation's own product, with shift and price varying by worker, day and
            // operation.
            db->exec(QStringLiteral(
                "INSERT INTO accounts_dep.smena (data, smena, w_id, i_id, o_id, cena, kol_vo, brak, color) "
                "SELECT date '2025-06-01' + d, 1 + (p.id + d) % 3, p.id, o.i_id, o.id, 1.25 + o.id, 10 + d, d % 2, "
                "CASE WHEN o.vid = 2 THEN (p.id + d) % 3 * 507 ELSE 0 END "
                "FROM accounts_dep.person p CROSS JOIN accounts_dep.oper o CROSS JOIN generate_series(0, 20, 4) d "
                "WHERE p.fio LIKE 'Рабочий %'"));
            // Two hours rows per worker for June 2025, so the monthly layout also lists 60
            // workers.
            db->adminExec(QStringLiteral(
                "INSERT INTO accounts_dep.h_tabel (w_id, smena, month, year, d1, d2, d15) "
                "SELECT p.id, s, 6, 2025, 8, s, 12 FROM accounts_dep.person p CROSS JOIN generate_series(1, 2) s "
                "WHERE p.fio LIKE 'Рабочий %'"));
        }
        const Layout target = layout(form);
        target.query->close();
        // Switched off here because run is not used, and an earlier test may have left a filter on
        // this query.
        target.query->setFiltered(false);
        // Both kinds of parameters are set, so one block serves the monthly and the date-range
        // layouts.
        target.query->setParam(QStringLiteral("mnth"), 6);
        target.query->setParam(QStringLiteral("yea"), 2025);
        target.query->setParam(QStringLiteral("data1"), QDateTime(QDate(2025, 6, 1), QTime(0, 0)));
        target.query->setParam(QStringLiteral("data2"), QDateTime(QDate(2025, 7, 1), QTime(0, 0)));
        target.query->open();
        // Closes the query on any exit, including a failed check that returns early.
        const auto closeQuery = qScopeGuard([&] { target.query->close(); });
        // The whole layout and the page-by-page layout read the same open query through one
        // source.
        const QueryReportSource source(*target.query);
        const report::ReportDefinition& definition = target.report->definition();
        const PreparedReport whole = report::paginate(definition, source);
        const report::PageLayout pages(definition, source);
        QVERIFY2(int(whole.pages.size()) >= leastPages, qPrintable(QString::number(whole.pages.size())));
        QCOMPARE(pages.pageCount(), int(whole.pages.size()));
        // Pages are asked for from the last to the first, so no page is made right after the one
        // before it; the failure message gives the 1-based page number.
        for (int i = pages.pageCount() - 1; i >= 0; --i)
            QVERIFY2(kit::samePage(pages.page(i), whole.pages[size_t(i)]), qPrintable(QString::number(i + 1)));
    }
};

// Together with the moc include after it, which the Q_OBJECT class declared in this source file
// needs.
TABEL_TEST_MAIN(ReportLayoutsTest)
#include "tst_report_layouts.moc"
