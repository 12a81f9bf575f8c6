/*
 * Checks the period charts from start to finish against seeded PostgreSQL data. Each of
 * ChartFigures' output, earnings and reject figures is compared with SQL written independently
 * over the same half-open period. The charts window is then driven from the reports window, and
 * saving, printing, tooltips and sign-in roles are exercised. The free helpers turn both the
 * figures and the SQL results into the same "key=value;…" text, so one QCOMPARE shows every cell
 * that differs. initTestCase seeds the shared rows once, init builds fresh windows with an
 * administrator session before each test, and cleanup destroys them.
 */
#include "data/Unit6.h"
#include "journal/Unit1.h"
#include "reports/LayoutKit.h"
#include "reports/PeriodCharts.h"
#include "reports/ReportOpeners.h"
#include "reports/Unit16.h"
#include "reports/Unit17.h"
#include "reports/Unit18.h"
#include "reports/Unit21.h"
#include "reports/Unit26.h"
#include "rules/ChartFigures.h"
#include "rules/Format.h"
#include "rules/RuleRefusal.h"
#include "tests/fixture/ReportWindows.h"
#include "tests/fixture/TestDatabase.h"
#include "tests/fixture/TestMain.h"
#include "tests/fixture/WindowSteps.h"
#include "ui/DatePicker.h"
#include "ui/RadioGroup.h"
#include "ui/SaveFileName.h"
#include "ui/ShowModal.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QFile>
#include <QHorizontalBarSeries>
#include <QImage>
#include <QLineEdit>
#include <QLineSeries>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QStackedBarSeries>
#include <QTabWidget>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QToolTip>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

// The quarter is half-open: records on kQuarterTo are outside it, as are the seeded records one
// day either side.
const QDate kQuarterFrom(2026, 1, 1);
const QDate kQuarterTo(2026, 4, 1);

// Renders a date as an ISO literal with an explicit cast, so the comparison in SQL is between
// dates and not text.
QString sqlDate(const QDate& date)
{
    return QStringLiteral("'%1'::date").arg(date.toString(Qt::ISODate));
}

// Adds the kind filter to a WHERE clause: Finished keeps records whose operation has naimen 0,
// Blanks keeps naimen 1, and All adds nothing. With the seeded operations, only operation 2 has
// naimen 1.
QString kindSql(ProductKind kind)
{
    switch (kind) {
    case ProductKind::Finished:
        return QStringLiteral(" and o.naimen = 0");
    case ProductKind::Blanks:
        return QStringLiteral(" and o.naimen = 1");
    case ProductKind::All:
        break;
    }
    return {};
}

// The records of a period written out with explicit joins, independently of
// the program's statements.
QString recordsSql(const ChartPeriod& period, bool withPerson = false)
{
    // The period is read as from <= data < to, the same half-open range the charts use, so a
    // period whose "по" is not after "с" selects no rows. The kind filter is appended after the
    // date condition, and the optional person join is placed before WHERE.
    return QStringLiteral(" from accounts_dep.smena s join accounts_dep.oper o on o.id = s.o_id "
                          "join accounts_dep.izdel i on i.id = s.i_id join accounts_dep.vid_oper v on v.id = o.vid %1"
                          "where s.data >= %2 and s.data < %3%4 ")
        .arg(withPerson ? QStringLiteral("join cmn_contractor.person p on p.s_code::integer = s.w_id ") : QString(),
             sqlDate(period.from), sqlDate(period.to), kindSql(period.kind));
}

// Four decimals on both sides make the doubles and PostgreSQL's round(…, 4) print identically; for
// example, 1.5 becomes "1.5000".
QString money4(double value)
{
    return QString::number(value, 'f', 4);
}

// The canonical key of a month, the same form that to_char(…, 'YYYY-MM') gives in the expected
// SQL.
QString monthKey(const QDate& month)
{
    return month.toString(QStringLiteral("yyyy-MM"));
}

// The figures in the same canonical text as the independent statements give.
QString monthsText(const std::vector<QDate>& months)
{
    // Joined with commas in the order given, which expectedMonths reproduces with "order by m".
    QStringList keys;
    for (const QDate& month : months)
        keys << monthKey(month);
    return keys.join(u',');
}

QString piecesText(const OutputByMonth& output)
{
    QStringList parts;
    // Walks group by group and month by month and skips zero cells, which matches the SQL's
    // "having sum(…) <> 0". A group/month pair without records is therefore absent from both texts
    // rather than shown as zero.
    for (qsizetype group = 0; group < output.groups.size(); ++group) {
        for (size_t month = 0; month < output.months.size(); ++month) {
            if (output.goodPieces[group][month] != 0)
                parts << QStringLiteral("%1|%2=%3").arg(output.groups[group], monthKey(output.months[month]))
                             .arg(output.goodPieces[group][month]);
        }
    }
    return parts.join(u';');
}

QString moneyText(const OutputByMonth& output)
{
    QStringList parts;
    // Every month appears here, including those without records, because the expected SQL
    // left-joins the sums onto the full month series and uses coalesce to fill zeros.
    for (size_t month = 0; month < output.months.size(); ++month)
        parts << monthKey(output.months[month]) + u'=' + money4(output.money[month]);
    return parts.join(u';');
}

QString earningsText(const EarningsByWorker& earnings)
{
    QStringList parts;
    // A worker without an id is written as -1. The lump of the remaining workers follows the shown
    // ones as "прочие:count=money", only when it exists, just as concat_ws drops the null second
    // part in the SQL.
    for (const WorkerEarnings& worker : earnings.shown)
        parts << QStringLiteral("%1:%2=%3").arg(worker.workerId.value_or(-1)).arg(worker.name, money4(worker.money));
    if (earnings.rest)
        parts << QStringLiteral("прочие:%1=%2").arg(earnings.rest->workers).arg(money4(earnings.rest->money));
    return parts.join(u';');
}

QString rejectsText(const RejectsByType& rejects)
{
    QStringList parts;
    // Only cells holding a count are written, as "type|month=rejects/pieces". A type/month pair
    // that has records but zero rejects still appears, matching the SQL, which groups on every
    // pair with records.
    for (qsizetype type = 0; type < rejects.types.size(); ++type) {
        for (size_t month = 0; month < rejects.months.size(); ++month) {
            if (const std::optional<RejectCount>& count = rejects.counts[type][month])
                parts << QStringLiteral("%1|%2=%3/%4").arg(rejects.types[type], monthKey(rejects.months[month]))
                             .arg(count->rejects).arg(count->pieces);
        }
    }
    return parts.join(u';');
}

template <typename Series>
Series* seriesOf(QChart* chart)
{
    // Returns the first series of the requested class, or nullptr when the chart has none, so
    // callers verify the result before using it.
    for (QAbstractSeries* series : chart->series()) {
        if (auto* found = qobject_cast<Series*>(series))
            return found;
    }
    return nullptr;
}

QStringList categoriesOf(QChart* chart, Qt::Alignment side)
{
    // Picks the first category axis on the given side: the bottom one for the month axis of the
    // output chart, and the left one for the worker axis of the horizontal earnings chart. Returns
    // an empty list when there is no such axis.
    for (QAbstractAxis* axis : chart->axes()) {
        if (auto* categories = qobject_cast<QBarCategoryAxis*>(axis); categories && axis->alignment() == side)
            return categories->categories();
    }
    return {};
}

QList<double> valuesOf(const QBarSet* set)
{
    QList<double> values;
    for (int i = 0; i < set->count(); ++i)
        values << set->at(i);
    return values;
}

// The sum of a field over the rows a layout's query reads for a period.
double reportTotal(Query& rows, const ChartPeriod& period, const QString& field,
                   const std::function<bool(const Query&)>& counts = {})
{
    // The query is closed before its period and kind are set and reopened afterwards, so the sum
    // is read with this period's parameters. It is closed again at the end, so the report window's
    // query is left closed. The optional predicate restricts the sum to some rows, for example the
    // rejects of one operation type.
    rows.close();
    layout::setPeriodAndKind(rows, {period.from, period.to, QString(), period.kind, QString()});
    rows.open();
    double total = 0.0;
    for (rows.first(); !rows.eof(); rows.next()) {
        if (!counts || counts(rows))
            total += rows.asDouble(field);
    }
    rows.close();
    return total;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    // An unreadable or missing file yields an empty array, so a startsWith("%PDF") check fails
    // instead of the test crashing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Lets ProductKind be a QTest data column and be used with QFETCH.
Q_DECLARE_METATYPE(ProductKind)

// The charts of a period: the figures behind each against independent SQL
// and the summary reports' totals, the charts drawn from them, saving and
// printing, and who may see them.
class ChartsTest : public QObject
{
    Q_OBJECT

private:
    // Owns the seeded database for the whole run; the data module built on it is created after it
    // and depends on it.
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<TestDataModule> module;
    // The windows these tests drive: the journal, whose menu opens the
    // reports through the registry, and the reports' own.
    struct Windows
    {
        // The members are built in declaration order, so the journal exists before the report
        // windows and the openers, and they are destroyed in reverse order when cleanup resets the
        // struct.
        MadeWindow<TForm1> journal{Form1};
        ReportWindows reports;
        windows::ScopedOpeners openers{openersOf(addReportOpeners)};
    };
    std::unique_ptr<Windows> windows;

    // Reads a single value of an independent statement as text, to compare it with the helpers'
    // canonical strings.
    QString scalarText(const QString& sql) { return db->scalar(sql).toString(); }

    void periods()
    {
        // Rows shared by the three figure tests: each kind over the quarter, a single day, a
        // period cut mid-month, the month in which all 25 workers earned, and two degenerate
        // periods whose half-open range is empty.
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<ProductKind>("kind");
        QTest::newRow("quarter, February without records") << kQuarterFrom << kQuarterTo << ProductKind::All;
        QTest::newRow("quarter, finished") << kQuarterFrom << kQuarterTo << ProductKind::Finished;
        QTest::newRow("quarter, blanks") << kQuarterFrom << kQuarterTo << ProductKind::Blanks;
        QTest::newRow("one day") << QDate(2026, 3, 1) << QDate(2026, 3, 2) << ProductKind::All;
        QTest::newRow("parts of months") << QDate(2026, 1, 20) << QDate(2026, 3, 16) << ProductKind::All;
        QTest::newRow("many workers") << QDate(2025, 6, 1) << QDate(2025, 7, 1) << ProductKind::All;
        QTest::newRow("с = по") << kQuarterFrom << kQuarterFrom << ProductKind::All;
        QTest::newRow("по before с") << kQuarterTo << kQuarterFrom << ProductKind::All;
    }

    // Valid only inside a test whose _data function called periods(), because QFETCH needs those
    // three columns.
    ChartPeriod fetchPeriod()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(ProductKind, kind);
        return {from, to, kind};
    }

    QString expectedMonths(const ChartPeriod& period)
    {
        // Lists the months from the one containing "from" up to the one containing the last day
        // read (to - 1). For example, a period from the 20th of one month to the 16th of the month
        // two later lists three months. When "to" is not after "from", the series is empty and no
        // month is listed.
        return scalarText(QStringLiteral("select string_agg(to_char(m, 'YYYY-MM'), ',' order by m) "
                                         "from generate_series(date_trunc('month', %1), %2 - 1, interval '1 month') m")
                              .arg(sqlDate(period.from), sqlDate(period.to)));
    }

    ChartRequest adminRequest(const ChartPeriod& period) const
    {
        // An administrator session is used so that access rules do not hide any figures in tests
        // that are not about roles.
        return {period, Session(AccessRole::Administrator)};
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The Russian default locale is what makes month labels such as "янв. 2026" and the titles
        // in the expected strings come out in that form.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        db = std::make_unique<TestDatabase>();
        module = std::make_unique<TestDataModule>(*db);
        // Two namesakes, a third worker, then enough workers for "прочие".
        db->exec("INSERT INTO accounts_dep.person (fio) VALUES ('Иванов Иван'), ('Иванов Иван'), ('Петров Пётр')");
        db->exec("INSERT INTO accounts_dep.person (fio) SELECT 'Рабочий ' || lpad(g::text, 2, '0') FROM generate_series(4, 25) g");
        db->exec("INSERT INTO accounts_dep.izdel (marka, nom, massa) VALUES "
                 "('КК-120', 'Кляммеры', 0.25), ('СМ-1', 'Саморезы', 0.5), ('П-1', '', 1)");
        // "Гибка" never has rejects.
        db->exec("INSERT INTO accounts_dep.vid_oper (vid) VALUES ('Штамповка'), ('Покраска'), ('Гибка')");
        // Operation 2 is the only one with naimen 1, so the Blanks kind sees just its records, and
        // Finished sees those of operations 1, 3 and 4.
        db->exec("INSERT INTO accounts_dep.oper (i_id, vid, naimen, cena_new) VALUES "
                 "(1, 1, 0, 1), (1, 2, 1, 1), (2, 3, 0, 1), (3, 1, 0, 1)");
        // January and March of 2026 (February empty), one record on each side
        // of the quarter; in June 2025 every worker once.
        db->exec("INSERT INTO accounts_dep.smena (data, smena, w_id, i_id, o_id, cena, kol_vo, brak, color) VALUES "
                 "('2025-12-31', 1, 2, 1, 1, 1.5, 50, 5, 0), "
                 "('2026-01-05', 1, 1, 1, 1, 1.5, 10, 1, 0), "
                 "('2026-01-20', 2, 2, 1, 2, 0.5, 8, 2, 1), "
                 "('2026-01-31', 1, 3, 2, 3, 2, 5, 0, 0), "
                 "('2026-03-01', 1, 1, 3, 4, 3, 7, 1, 0), "
                 "('2026-03-01', 2, 2, 1, 2, 0.5, 6, 0, 7035), "
                 "('2026-03-15', 3, 2, 2, 3, 2.25, 4, 0, 0), "
                 "('2026-03-31', 1, 3, 1, 1, 1.5, 2000, 3, 0), "
                 "('2026-04-01', 1, 1, 1, 1, 1.5, 100, 0, 0)");
        // One record per person in the same month, with the price and brak depending on the id, so
        // each worker earns a different amount and the ranking has no ties.
        db->exec("INSERT INTO accounts_dep.smena (data, smena, w_id, i_id, o_id, cena, kol_vo, brak, color) "
                 "SELECT '2025-06-10', 1, id, 1, 1, id / 4.0, 10, id % 3, 0 FROM accounts_dep.person");
    }

    void init()
    {
        // Fresh windows for every test, and an administrator session on both windows, so the
        // session that roles() applies does not carry over into later tests.
        windows = std::make_unique<Windows>();
        Form1->applySession(Session(AccessRole::Administrator));
        Form18->applySession(Session(AccessRole::Administrator));
    }

    void cleanup() { windows.reset(); }

    // Good pieces by group and month, the money by month, and the months of
    // the period (one without records among them, shown as zero).
    void outputFigures_data() { periods(); }

    // For the full quarter, February has no records: it must still be a month of the figures, with
    // zero money and zero pieces in every group.
    void outputFigures()
    {
        const ChartPeriod period = fetchPeriod();
        // Good pieces are kol_vo minus brak, and money is the sum of each record's good pieces
        // times its price, rounded to two places per record before summing, as the SQL below does.
        const OutputByMonth output = ChartFigures(DataModule6->ADO_DB).output(period);
        QCOMPARE(monthsText(output.months), expectedMonths(period));
        QCOMPARE(output.money.size(), output.months.size());
        // The groups are the distinct non-empty and empty noms of the period's records, sorted by
        // name.
        QCOMPARE(output.groups.join(u'|'),
                 scalarText("select string_agg(distinct i.nom, '|' order by i.nom)" + recordsSql(period)));
        QCOMPARE(piecesText(output),
                 scalarText("select string_agg(g || '=' || k, ';' order by g) from (select i.nom || '|' || "
                            "to_char(s.data, 'YYYY-MM') g, sum(s.kol_vo - s.brak) k"
                            + recordsSql(period) + "group by 1 having sum(s.kol_vo - s.brak) <> 0) t"));
        const QString money = scalarText(
            "select string_agg(to_char(m, 'YYYY-MM') || '=' || round(coalesce(t.v, 0)::numeric, 4), ';' order by m) "
            "from generate_series(date_trunc('month', " + sqlDate(period.from) + "), " + sqlDate(period.to)
            + " - 1, interval '1 month') m left join (select date_trunc('month', s.data) d, "
              "sum(round((s.kol_vo - s.brak) * s.cena::numeric, 2)) v" + recordsSql(period) + "group by 1) t on t.d = m");
        QCOMPARE(moneyText(output), money);

        // This block only runs for the quarter with every kind, where month index 1 is the empty
        // February.
        if (period.from == kQuarterFrom && period.to == kQuarterTo && period.kind == ProductKind::All) {
            QCOMPARE(output.months.size(), size_t(3));
            QCOMPARE(output.money[1], 0.0);
            for (const std::vector<qint64>& group : output.goodPieces)
                QCOMPARE(group[1], 0);
        }
    }

    // The largest earnings, namesakes apart by their number, the rest as one.
    void earningsFigures_data() { periods(); }

    void earningsFigures()
    {
        const ChartPeriod period = fetchPeriod();
        // Workers are ranked by money descending, then by name, then by id, so the two namesakes
        // get a stable order. The first twenty are shown and the rest are lumped together.
        const EarningsByWorker earnings = ChartFigures(DataModule6->ADO_DB).earnings(period);
        const QString expected = scalarText(
            "with e as (select s.w_id, p.s_caption fio, sum(round((s.kol_vo - s.brak) * s.cena::numeric, 2)) summa" + recordsSql(period, true)
            + "group by s.w_id, p.s_caption), r as (select *, row_number() over (order by summa desc, fio, w_id) n from e) "
              "select concat_ws(';', (select string_agg(w_id || ':' || fio || '=' || round(summa::numeric, 4), ';' "
              "order by n) from r where n <= 20), (select 'прочие:' || count(*) || '=' || round(sum(summa)::numeric, 4) "
              "from r where n > 20 having count(*) > 0))");
        QCOMPARE(earningsText(earnings), expected);
        // Guards that no period, not even the many-workers month, shows more bars than kShown.
        QVERIFY(int(earnings.shown.size()) <= EarningsByWorker::kShown);

        // In the month with 25 earners, twenty are shown and five remain, and workerNames ends
        // with the lump's label.
        if (period.from == QDate(2025, 6, 1)) {
            QCOMPARE(int(earnings.shown.size()), 20);
            QVERIFY(earnings.rest.has_value());
            QCOMPARE(earnings.rest->workers, 5);
            QCOMPARE(period_charts::workerNames(earnings).back(), QStringLiteral("прочие"));
        }
        if (period.from == kQuarterFrom && period.to == kQuarterTo && period.kind == ProductKind::All) {
            // Both namesakes earned; each keeps his own bar and number.
            const QStringList names = period_charts::workerNames(earnings);
            QVERIFY2(names.contains(QStringLiteral("Иванов Иван (№ 1)")), qPrintable(names.join(u',')));
            QVERIFY2(names.contains(QStringLiteral("Иванов Иван (№ 2)")), qPrintable(names.join(u',')));
            QVERIFY(names.contains(QStringLiteral("Петров Пётр")));
            QVERIFY(!earnings.rest);
        }
    }

    // Rejects and pieces by type and month; a type without rejects has its
    // line at zero.
    void rejectFigures_data() { periods(); }

    void rejectFigures()
    {
        const ChartPeriod period = fetchPeriod();
        // Each type/month cell counts rejects and all pieces (kol_vo, not good pieces), so the
        // share is rejects over the pieces made.
        const RejectsByType rejects = ChartFigures(DataModule6->ADO_DB).rejects(period);
        QCOMPARE(monthsText(rejects.months), expectedMonths(period));
        QCOMPARE(rejectsText(rejects),
                 scalarText("select string_agg(g || '=' || b || '/' || k, ';' order by g) from (select v.vid || '|' || "
                            "to_char(s.data, 'YYYY-MM') g, sum(s.brak) b, sum(s.kol_vo) k" + recordsSql(period)
                            + "group by 1) t"));
        if (period.from == kQuarterFrom && period.to == kQuarterTo && period.kind == ProductKind::All) {
            // "Гибка" is only reached through operation 3, whose records all have brak 0, so each
            // of its present counts must give a zero share.
            const qsizetype bending = rejects.types.indexOf(QStringLiteral("Гибка"));
            QVERIFY(bending >= 0);
            for (const std::optional<RejectCount>& count : rejects.counts[bending]) {
                if (count)
                    QCOMPARE(count->sharePercent(), 0.0);
            }
        }
    }

    // The figures in the program's one form: thousands grouped, the
    // workstation's decimal separator.
    void groupedAmounts_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("text");
        const QLocale russian(QLocale::Russian, QLocale::Russia);
        QTest::newRow("millions") << russian << 1234567.891 << 2 << QStringLiteral("1\u00a0234\u00a0567,89");
        QTest::newRow("pieces") << russian << 2995.0 << 0 << QStringLiteral("2\u00a0995");
        QTest::newRow("below a thousand") << russian << 999.5 << 2 << QStringLiteral("999,50");
        QTest::newRow("rounds to zero") << russian << -0.001 << 2 << QStringLiteral("0,00");
        QTest::newRow("negative") << russian << -1500.25 << 2 << QStringLiteral("-1\u00a0500,25");
        // The workstation's locale does not change the form.
        QTest::newRow("C locale") << QLocale::c() << 1234567.891 << 2 << QStringLiteral("1\u00a0234\u00a0567,89");
        QTest::newRow("C locale, millions") << QLocale::c() << 5000000.0 << 0 << QStringLiteral("5\u00a0000\u00a0000");
        QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates) << 196359.12 << 2
                                 << QStringLiteral("196\u00a0359,12");
    }

    void groupedAmounts()
    {
        QFETCH(QLocale, locale);
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(QString, text);
        // The previous default is saved and restored before QCOMPARE, because a failing QCOMPARE
        // returns from the test and would otherwise leave the changed locale in place for later
        // tests.
        const QLocale previous;
        QLocale::setDefault(locale);
        const QString result = groupedAmountText(value, decimals);
        QLocale::setDefault(previous);
        QCOMPARE(result, text);
    }

    // "Графики" opens the window with the chosen period and kind; each chart
    // shows its figures, and their totals are those of the summary reports.
    void chartsFromTheReportsWindow_data()
    {
        // kindIndex is the radio position that the reports window maps to the kind in the same
        // row: 0 for all, 1 for finished, 2 for blanks.
        QTest::addColumn<int>("kindIndex");
        QTest::addColumn<ProductKind>("kind");
        QTest::newRow("all") << 0 << ProductKind::All;
        QTest::newRow("finished") << 1 << ProductKind::Finished;
        QTest::newRow("blanks") << 2 << ProductKind::Blanks;
    }

    void chartsFromTheReportsWindow()
    {
        QFETCH(int, kindIndex);
        QFETCH(ProductKind, kind);
        Form18->DTPicker1->setDate(kQuarterFrom);
        Form18->DTPicker2->setDate(kQuarterTo);
        Form18->RadioGroup1->setItemIndex(kindIndex);
        int shown = 0;
        {
            // The handler replaces the modal run, so clicking returns at once. It checks that the
            // charts window is the dialog shown and counts each showing, which must be exactly
            // one.
            const ScopedShowModalHandler charts([&](QDialog& dialog) {
                QCOMPARE(&dialog, static_cast<QDialog*>(Form26));
                ++shown;
            });
            Form18->Button7->click();
        }
        QCOMPARE(shown, 1);
        // Only the two filtered kinds add a suffix to the window title and the chart titles; All
        // adds nothing.
        const QString kindSuffix = kind == ProductKind::All        ? QString()
                                   : kind == ProductKind::Finished ? QStringLiteral(" (готовая продукция)")
                                                                   : QStringLiteral(" (заготовки)");
        // The last day read is printed: records before "по" 01.04 end on 31.03.
        QCOMPARE(Form26->windowTitle(), QStringLiteral("Графики за период с 01.01.2026 по 31.03.2026") + kindSuffix);

        const ChartPeriod period{kQuarterFrom, kQuarterTo, kind};
        const ChartFigures figures(DataModule6->ADO_DB);
        // The figures the window holds must equal freshly computed ones for the same period and
        // kind, which ties the window's reading to ChartFigures.
        const OutputByMonth output = Form26->output();
        QCOMPARE(piecesText(output), piecesText(figures.output(period)));
        QCOMPARE(earningsText(Form26->earnings()), earningsText(figures.earnings(period)));
        QCOMPARE(rejectsText(Form26->rejects()), rejectsText(figures.rejects(period)));

        // The output chart: a stacked bar set per group, the money line, the months.
        QChart* outputChart = Form26->ChartView1->chart();
        QCOMPARE(outputChart->title(), QStringLiteral("Выпуск по месяцам с 01.01.2026 по 31.03.2026") + kindSuffix);
        QCOMPARE(categoriesOf(outputChart, Qt::AlignBottom),
                 QStringList({"янв. 2026", "февр. 2026", "март 2026"}));
        auto* stacked = seriesOf<QStackedBarSeries>(outputChart);
        QVERIFY(stacked != nullptr);
        QCOMPARE(stacked->count(), int(output.groups.size()));
        double pieces = 0.0;
        // Bar set i belongs to group i and carries one value per month, so summing all values
        // gives the good pieces of the period to compare with the summary report's kolvo.
        for (int group = 0; group < stacked->count(); ++group) {
            QCOMPARE(stacked->barSets()[group]->label(), period_charts::groupName(output.groups[group]));
            QList<double> expected;
            for (const qint64 value : output.goodPieces[group])
                expected << double(value);
            QCOMPARE(valuesOf(stacked->barSets()[group]), expected);
            for (const double value : expected)
                pieces += value;
        }
        auto* moneyLine = seriesOf<QLineSeries>(outputChart);
        QVERIFY(moneyLine != nullptr);
        double money = 0.0;
        // The money line has one point per month, and the sum of its y values is the money of the
        // period.
        for (const QPointF& point : moneyLine->points())
            money += point.y();

        // The same totals as the summary reports of the period and kind.
        QCOMPARE(pieces, reportTotal(Form17->t_Report, period, QStringLiteral("kolvo")));
        // Money is compared with a tolerance because summing doubles in a different order can
        // differ in the last bits.
        QVERIFY(std::fabs(money - reportTotal(Form21->i_Report, period, QStringLiteral("summa"))) < 1e-6);
        double earned = 0.0;
        auto* earningsBars = seriesOf<QHorizontalBarSeries>(Form26->ChartView2->chart());
        QVERIFY(earningsBars != nullptr);
        for (const double value : valuesOf(earningsBars->barSets().front()))
            earned += value;
        // Workers beyond the twenty bars are not drawn, so their lumped money is added back before
        // comparing with the earnings report total.
        if (Form26->earnings().rest) // told apart from the bars
            earned += Form26->earnings().rest->money;
        QVERIFY(std::fabs(earned - reportTotal(Form16->t_Report, period, QStringLiteral("summa"))) < 1e-6);
        QStringList workers = categoriesOf(Form26->ChartView2->chart(), Qt::AlignLeft);
        // The horizontal chart lists categories bottom to top, so the largest, which comes first
        // in workerNames, is the last category; the list is reversed to compare in ranking order.
        std::reverse(workers.begin(), workers.end()); // the largest on top
        QStringList named = period_charts::workerNames(Form26->earnings());
        if (Form26->earnings().rest)
            named.removeLast();
        QCOMPARE(workers, named);

        QChart* rejectsChart = Form26->ChartView3->chart();
        QStringList lines;
        // One line series per operation type, in the same order as the figures' types; each type's
        // rejects must add up to that type's brk in the summary report.
        for (QAbstractSeries* series : rejectsChart->series())
            lines << series->name();
        QCOMPARE(lines, Form26->rejects().types);
        for (qsizetype type = 0; type < Form26->rejects().types.size(); ++type) {
            const QString name = Form26->rejects().types[type];
            double rejected = 0.0;
            for (const std::optional<RejectCount>& count : Form26->rejects().counts[type])
                rejected += count ? double(count->rejects) : 0.0;
            QCOMPARE(rejected, reportTotal(Form21->i_Report, period, QStringLiteral("brk"),
                                           [&](const Query& row) { return row.asString(QStringLiteral("vid")) == name; }));
        }
    }

    // A period without records (or "по" not after "с") draws empty charts.
    void emptyPeriod()
    {
        // A period without records still lists its months (two here, since "по" is the first of
        // the third month) with a money line at zero, but no bar sets, no worker categories and no
        // reject lines.
        Form26->drawPeriod(adminRequest({QDate(2024, 1, 1), QDate(2024, 3, 1), ProductKind::All}));
        Form26->show();
        for (int tab = 0; tab < 3; ++tab) {
            // Each tab is made current and repainted, so that drawing empty charts is actually
            // exercised and not only built.
            Form26->PageControl1->setCurrentIndex(tab);
            Form26->PageControl1->currentWidget()->repaint();
        }
        QCOMPARE(categoriesOf(Form26->ChartView1->chart(), Qt::AlignBottom), QStringList({"янв. 2024", "февр. 2024"}));
        QCOMPARE(seriesOf<QStackedBarSeries>(Form26->ChartView1->chart())->count(), 0);
        QCOMPARE(seriesOf<QLineSeries>(Form26->ChartView1->chart())->points(), QList<QPointF>({{0, 0}, {1, 0}}));
        QVERIFY(categoriesOf(Form26->ChartView2->chart(), Qt::AlignLeft).isEmpty());
        QVERIFY(Form26->ChartView3->chart()->series().isEmpty());

        // A reversed period has no months at all, so the month axis is empty.
        Form26->drawPeriod(adminRequest({kQuarterTo, kQuarterFrom, ProductKind::All}));
        Form26->repaint();
        QVERIFY(categoriesOf(Form26->ChartView1->chart(), Qt::AlignBottom).isEmpty());
        Form26->hide();
    }

    // A saved or printed chart says what it shows, and its numbers read in the
    // Russian form whatever the workstation's locale; the workers after the
    // first twenty are a note, not a bar that would dwarf the others.
    void titlesNamesAndNumbersUnderTheCLocale()
    {
        const QLocale previous;
        QLocale::setDefault(QLocale::c());
        // The guard restores the default locale on every exit, including a failing check that
        // returns early.
        const auto restore = qScopeGuard([&] { QLocale::setDefault(previous); });
        QTemporaryDir folder;
        QStringList proposed;
        // The handler records the proposed file name and returns an empty name, so each save is
        // cancelled and nothing is written.
        const ScopedSaveFileNameHandler chooser([&](const SaveFileNameRequest& request) {
            proposed << QFileInfo(request.proposedPath).fileName();
            return QString();
        });
        for (const ProductKind kind : {ProductKind::Finished, ProductKind::Blanks}) {
            Form26->drawPeriod(adminRequest({QDate(2025, 6, 1), QDate(2025, 7, 1), kind}));
            // Tab 1 is the earnings chart, so the proposed names are those of that chart for each
            // filtered kind.
            Form26->PageControl1->setCurrentIndex(1);
            Form26->Button1->click();
        }
        QCOMPARE(proposed, (QStringList{"Заработок по рабочим (готовая продукция) 01.06.2025-30.06.2025.png",
                                        "Заработок по рабочим (заготовки) 01.06.2025-30.06.2025.png"}));

        Form26->drawPeriod(adminRequest({QDate(2025, 6, 1), QDate(2025, 7, 1), ProductKind::All}));
        QChart* chart = Form26->ChartView2->chart();
        QCOMPARE(chart->title(), QStringLiteral("Заработок по рабочим с 01.06.2025 по 30.06.2025"));
        QCOMPARE(Form26->ChartView3->chart()->title(),
                 QStringLiteral("Доля брака по видам операций с 01.06.2025 по 30.06.2025"));
        // Twenty bars, the five others in the note: 1.5 + 3.25 + ... of workers 21..25.
        const EarningsByWorker& earnings = Form26->earnings();
        QVERIFY(earnings.rest.has_value());
        // Only twenty bars are drawn, and "прочие" is not a category: the remaining five appear in
        // the note, whose amount uses the grouped Russian form, so it contains no dot even under
        // the C locale.
        QCOMPARE(valuesOf(seriesOf<QHorizontalBarSeries>(chart)->barSets().front()).size(), 20);
        QCOMPARE(categoriesOf(chart, Qt::AlignLeft).contains(QStringLiteral("прочие")), false);
        QCOMPARE(period_charts::restNote(earnings),
                 QStringLiteral("прочие: 5 рабочих, ") + groupedAmountText(earnings.rest->money, 2));
        QVERIFY(!period_charts::restNote(earnings).contains(u'.'));
        // The axes format their own numbers: Russian ones, groups included.
        QCOMPARE(chart->locale().language(), QLocale::Russian);
        QVERIFY(chart->localizeNumbers());
        QCOMPARE(groupedAmountText(196359.12, 2), QStringLiteral("196\u00a0359,12"));
    }

    // The pointer over a bar or a point shows its exact figure: moved there,
    // as a mouse does, with no hover signal of the chart's own involved.
    void tooltips()
    {
        Form26->drawPeriod(adminRequest({kQuarterFrom, kQuarterTo, ProductKind::All}));
        Form26->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form26));
        // Moves the mouse to the view position of a value of a series and returns the tooltip
        // shown there, or an empty string when none is. The value is mapped from series
        // coordinates to the scene and then to the view.
        const auto tipAt = [](QChartView* view, QAbstractSeries* series, const QPointF& value) {
            Form26->PageControl1->setCurrentWidget(view);
            QCoreApplication::processEvents();
            // A hidden tip stays visible for a moment (Qt fades it out): wait
            // until it is gone, so that a tip left over is never read as this one's.
            QToolTip::hideText();
            if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000))
                return QStringLiteral("(a tip that does not go away)");
            QChart* chart = view->chart();
            const QPoint at = view->mapFromScene(chart->mapToScene(chart->mapToPosition(value, series)));
            QTest::mouseMove(view->viewport(), at);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };

        // Kляммеры's segment in March starts above the groups stacked before it. Its March good
        // pieces are 6 + 1997 = 2003, so a point 1000 above the segment's base and 0.1 right of
        // the March index lies inside it.
        const OutputByMonth& output = Form26->output();
        auto* stacked = seriesOf<QStackedBarSeries>(Form26->ChartView1->chart());
        const qsizetype clamps = output.groups.indexOf(QStringLiteral("Кляммеры"));
        double below = 0.0;
        for (qsizetype group = 0; group < clamps; ++group)
            below += double(output.goodPieces[group][2]);
        QCOMPARE(tipAt(Form26->ChartView1, stacked, QPointF(2.1, below + 1000.0)),
                 QStringLiteral("Кляммеры, март 2026: 2\u00a0003 шт."));
        auto* moneyLine = seriesOf<QLineSeries>(Form26->ChartView1->chart());
        // The March money is 18 + 3 + 9 + 2995.50 = 3025.50, read at the line's point for month
        // index 2.
        QCOMPARE(tipAt(Form26->ChartView1, moneyLine, QPointF(2.0, output.money[2])),
                 QStringLiteral("Сумма за март 2026: 3\u00a0025,50 р."));
        // Beside the bars: nothing to tell.
        QCOMPARE(tipAt(Form26->ChartView1, stacked, QPointF(1.5, 10.0)), QString());

        auto* earnings = seriesOf<QHorizontalBarSeries>(Form26->ChartView2->chart());
        // The pointer is placed at half the top bar's value, the middle of that bar. Worker 3's
        // quarter money is 10 + 2995.50 = 3005.50.
        const int top = earnings->barSets().front()->count() - 1; // the largest, drawn at the top
        QCOMPARE(tipAt(Form26->ChartView2, earnings, QPointF(earnings->barSets().front()->at(top) / 2.0, double(top))),
                 QStringLiteral("Петров Пётр: 3\u00a0005,50 р."));

        QLineSeries* stamping = nullptr;
        // The line is found by name and not by index, so the order of the reject lines does not
        // matter here.
        for (QAbstractSeries* series : Form26->ChartView3->chart()->series()) {
            if (series->name() == u"Штамповка")
                stamping = qobject_cast<QLineSeries*>(series);
        }
        QVERIFY(stamping != nullptr);
        // The last point is March, where the operations of type "Штамповка" have 1 + 3 = 4 rejects
        // out of 7 + 2000 = 2007 pieces, which is 0.199… % and shows as 0,20.
        QCOMPARE(tipAt(Form26->ChartView3, stamping, stamping->points().last()),
                 QStringLiteral("Штамповка, март 2026: брак 4 из 2\u00a0007 шт. (0,20 %)"));
        QToolTip::hideText();
        Form26->hide();
    }

    // "Сохранить": the chart shown as a PNG of the size asked or as a PDF with
    // vector text; "Печать" puts it on the printer chosen.
    void saveAndPrint()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        Form26->drawPeriod(adminRequest({kQuarterFrom, kQuarterTo, ProductKind::All}));
        Form26->show();
        QString proposed;
        QString answer;
        // The handler records the proposed path and returns whatever answer the next click should
        // receive: a path to save to, or an empty name to cancel.
        const ScopedSaveFileNameHandler chooser([&](const SaveFileNameRequest& request) {
            proposed = request.proposedPath;
            return answer;
        });

        Form26->PageControl1->setCurrentIndex(1);
        answer = folder.filePath(QStringLiteral("заработок.png"));
        Form26->Button1->click();
        QCOMPARE(QFileInfo(proposed).fileName(),
                 QStringLiteral("Заработок по рабочим 01.01.2026-31.03.2026.png"));
        const QImage picture(answer);
        QVERIFY(!picture.isNull());
        // The picture's size is kPictureSize, not the on-screen size of the view.
        QCOMPARE(picture.size(), TForm26::kPictureSize);
        // Not a blank page: the bars and texts are drawn.
        QVERIFY(picture.pixelColor(0, 0) == QColor(Qt::white));
        int coloured = 0;
        // Every tenth pixel in each direction is sampled, and more than 500 non-white samples show
        // that bars and text were drawn on the white background.
        for (int y = 0; y < picture.height(); y += 10) {
            for (int x = 0; x < picture.width(); x += 10)
                coloured += picture.pixelColor(x, y) != QColor(Qt::white) ? 1 : 0;
        }
        QVERIFY2(coloured > 500, qPrintable(QString::number(coloured)));

        Form26->PageControl1->setCurrentIndex(0);
        answer = folder.filePath(QStringLiteral("выпуск.pdf"));
        Form26->Button1->click();
        const QByteArray pdf = fileBytes(answer);
        // The file is checked for a font resource and no image object, so the chart was written as
        // vector text rather than a raster.
        QVERIFY(pdf.startsWith("%PDF"));
        QVERIFY(pdf.contains("/Font")); // text as text
        QVERIFY(!pdf.contains("/Subtype /Image")); // and nothing rasterised

        // A name without a suffix is saved as PNG.
        answer = folder.filePath(QStringLiteral("без расширения"));
        // The file is expected at the chosen name with ".png" appended.
        Form26->Button1->click();
        QVERIFY(!QImage(answer + QStringLiteral(".png")).isNull());

        // Cancelled: nothing written, no message.
        answer.clear();
        Form26->Button1->click();

        const QString printed = folder.filePath(QStringLiteral("печать.pdf"));
        {
            // The print dialog is not run: the handler points its printer at a PDF in the
            // temporary folder and accepts it, so the print of tab 2 can be read back as a file.
            const ScopedShowModalHandler printDialog([&](QDialog& dialog) {
                auto* print = qobject_cast<QPrintDialog*>(&dialog);
                QVERIFY(print != nullptr);
                print->printer()->setOutputFormat(QPrinter::PdfFormat);
                print->printer()->setOutputFileName(printed);
                // As if "Печать" was pressed, keeping the file the test gave the printer.
                print->done(QDialog::Accepted);
            });
            Form26->PageControl1->setCurrentIndex(2);
            Form26->Button2->click();
        }
        const QByteArray paper = fileBytes(printed);
        QVERIFY(paper.startsWith("%PDF"));
        QVERIFY(paper.contains("/Font"));
        Form26->hide();
    }

    // By the right to the period reports (each role's is the rules' test):
    // the read-only role sees the charts, the shift master does not.
    void roles_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("read-only") << "ledgro" << true;
        QTest::newRow("shift master") << "forelap" << false;
    }

    void roles()
    {
        QFETCH(QString, password);
        QFETCH(bool, allowed);
        // The journal holds the session of the sign-in (the sign-in's own test
        // shows it handed over).
        const std::optional<Session> signedIn = Session::signIn(password);
        // Both rows need a successful sign-in; only the rights of the resulting session differ.
        QVERIFY(signedIn.has_value());
        Form1->applySession(*signedIn);
        {
            // The handler swallows the reports window's modal showing, so the window is opened
            // with the signed-in session without blocking.
            const ScopedShowModalHandler reports([](QDialog&) {});
            Form1->N10->trigger();
        }
        // The charts button follows the session's right to the period reports.
        QCOMPARE(Form18->Button7->isEnabled(), allowed);
        Form18->DTPicker1->setDate(kQuarterFrom);
        Form18->DTPicker2->setDate(kQuarterTo);
        if (allowed) {
            int shown = 0;
            const ScopedShowModalHandler charts([&](QDialog&) { ++shown; });
            // Button7Click is called directly rather than through click(), so the disabled button
            // does not prevent the handler from being reached.
            Form18->Button7Click();
            QCOMPARE(shown, 1);
            QVERIFY(!Form26->output().groups.isEmpty());
        } else {
            // Refusal is enforced on both entry points: the reports window's handler and
            // drawPeriod itself throw RuleRefusal, and the window is left with no months read.
            QVERIFY_THROWS_EXCEPTION(RuleRefusal, Form18->Button7Click());
            QVERIFY_THROWS_EXCEPTION(
                RuleRefusal, Form26->drawPeriod({{kQuarterFrom, kQuarterTo, ProductKind::All},
                                                 *Session::signIn(password)}));
            QVERIFY(Form26->output().months.empty()); // nothing was read
        }
    }
};

TABEL_TEST_MAIN(ChartsTest)
#include "tst_charts.moc"
