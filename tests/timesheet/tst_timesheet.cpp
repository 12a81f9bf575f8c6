/*
 * Tests the hours timesheet window against a test database. Each test starts from shift records
 * seeded in init, with March 2026 chosen in the month and year boxes. It then clicks the window's
 * buttons to refresh, rebuild, print and export. Expected figures are summed here from
 * accounts_dep.smena by expectedSheet and compared with the accounts_dep.h_tabel rows read by
 * storedSheet, and with what the grids, printed pages and exported workbook show. The windows and
 * the openers registry are built once in initTestCase and shared by all tests. Scoped handlers
 * take the place of modal dialogs, file choosers and document opening, so no user is needed.
 */
#include "data/Command.h"
#include "data/Query.h"
#include "data/Unit6.h"
#include "journal/Unit1.h"
#include "spreadsheet/DocumentOpener.h"
#include "reports/ReportOpeners.h"
#include "reports/Unit15.h"
#include "tests/fixture/MessageLog.h"
#include "tests/fixture/TestDatabase.h"
#include "tests/fixture/MadeWindow.h"
#include "tests/fixture/WindowSteps.h"
#include "tests/fixture/TestMain.h"
#include "tests/fixture/XlsxContents.h"
#include "timesheet/TimesheetOpeners.h"
#include "timesheet/Unit19.h"
#include "timesheet/Unit30.h"
#include "ui/DBGrid.h"
#include "ui/DatePicker.h"
#include "ui/SaveFileName.h"
#include "ui/ShowModal.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <future>
#include <map>
#include <stdexcept>
#include <memory>
#include <thread>

namespace {

// The month init seeds and selects, and the default month of expectedSheet and storedSheet; kMonth
// + 1 (April) serves as a month that stays open.
constexpr int kYear = 2026;
constexpr int kMonth = 3; // March 2026: 31 days, the 1st a Sunday

// Colours the grids are checked against: red for weekend titles and text, silver for zero hours
// and for titles past the month's end, kLongDay behind cells of 9 and 12 hours (not 8), kTotal
// behind the total column.
const QColor kRed(255, 0, 0);
const QColor kSilver(192, 192, 192);
const QColor kLongDay(192, 220, 192);
const QColor kTotal(225, 228, 255);

// Hours of one worker and shift, days 1 to 31.
using Days = std::array<int, 31>;
using Sheet = std::map<std::pair<int, int>, Days>; // (worker, shift) -> days

// Fills pattern with each day number 1 to 31 and joins the results with ", ". For example "d%1"
// gives "d1, d2, …, d31", which is used both as an insert column list and, wrapped in coalesce, as
// a select list.
QString dayList(const QString& pattern)
{
    QStringList days;
    for (int day = 1; day <= 31; ++day)
        days << pattern.arg(day);
    return days.join(QStringLiteral(", "));
}

} // namespace

// The hours timesheet: opening on the journal's month, the columns' colours,
// the cells' drawing, the month rebuild against the shift records (also when
// it fails, and beside a record being saved elsewhere), print and export.
class TimesheetTest : public QObject
{
    Q_OBJECT

private:
    // The test database, created once for the whole test case; adminExec is used where timesheet
    // rows are written or deleted directly.
    std::unique_ptr<TestDatabase> db;
    // Data module over the test database; its ADO_DB connection serves the test's own reads, and
    // its H_Tabel_1 to H_Tabel_4 queries are the ones the grids show.
    std::unique_ptr<TestDataModule> module;
    // The windows these tests drive: the timesheet and the months' close,
    // the journal whose menu opens them and the printed month the timesheet
    // opens, both through the registry.
    struct Windows
    {
        // Members are constructed in declaration order and destroyed in reverse, so the openers
        // registry goes before the windows it opens.
        MadeWindow<TForm1> journal{Form1};
        MadeWindow<TForm19> timesheet{Form19};
        MadeWindow<TForm15> monthLayout{Form15};
        MadeWindow<TForm30> monthClose{Form30};
        windows::ScopedOpeners openers{openersOf(addTimesheetOpeners, addReportOpeners)};
    };
    // Built in initTestCase only after module exists, and kept for all tests.
    std::unique_ptr<Windows> windows;

    // Copies the item id from the operation's row, with price and count fixed at 1 and ok set to
    // 'no'. An operation id missing from oper selects no row, so nothing is inserted.
    void addRecord(const QString& day, int shift, int worker, int operation, int hours)
    {
        db->exec(QStringLiteral(
                     "insert into accounts_dep.smena (data, smena, w_id, i_id, o_id, cena, kol_vo, time, ok) "
                     "select cast(:d as date), :s, :w, oper.i_id, oper.id, 1, 1, :t, 'no' "
                     "from accounts_dep.oper where oper.id = :o"),
                 {{"d", day}, {"s", shift}, {"w", worker}, {"o", operation}, {"t", hours}});
    }

    // The month's hours computed here from the single shift records, not by the
    // program's statement: every record adds its hours to its day.
    Sheet expectedSheet(int month = kMonth, int year = kYear)
    {
        // Reads every record through the module's own connection and filters by month in C++, so
        // the program's SQL takes no part in the expectation.
        Query records((*module)->ADO_DB);
        records.setText(QStringLiteral("select w_id, smena, data, time from accounts_dep.smena"));
        records.open();
        Sheet sheet;
        for (int row = 0; row < records.recordCount(); ++row) {
            const QDate day = records.valueAt(row, "data").toDate();
            // The seeded 28 February and 1 April records are dropped here.
            if (day.month() != month || day.year() != year)
                continue;
            const auto key = std::make_pair(records.valueAt(row, "w_id").toInt(), records.valueAt(row, "smena").toInt());
            // The first record of a worker and shift creates an all-zero month; later ones reuse
            // it.
            auto [entry, added] = sheet.try_emplace(key, Days{});
            // Day is 1-based and the array 0-based. For example, worker 1 in shift 1 gets 8 + 3 =
            // 11 at index 1, the 2nd of March.
            entry->second[day.day() - 1] += records.valueAt(row, "time").toInt();
        }
        return sheet;
    }

    // The month's timesheet rows as stored; fails on a second row of one worker and shift.
    Sheet storedSheet(int month = kMonth, int year = kYear)
    {
        Query rows((*module)->ADO_DB);
        // A NULL day becomes -1, so a rebuild that leaves cells empty does not pass for one that
        // wrote zeros.
        rows.setText(QStringLiteral("select w_id, smena, %1 from accounts_dep.h_tabel where month = :m and year = :y")
                         .arg(dayList(QStringLiteral("coalesce(d%1, -1) as d%1"))));
        rows.setParam("m", month);
        rows.setParam("y", year);
        rows.open();
        Sheet sheet;
        for (int row = 0; row < rows.recordCount(); ++row) {
            Days days{};
            for (int day = 1; day <= 31; ++day)
                days[day - 1] = rows.valueAt(row, QStringLiteral("d%1").arg(day)).toInt();
            const auto key = std::make_pair(rows.valueAt(row, "w_id").toInt(), rows.valueAt(row, "smena").toInt());
            // emplace returns false when the key is already there; the second row is dropped after
            // the warning.
            if (!sheet.emplace(key, days).second)
                qWarning("two timesheet rows of worker %d, shift %d", key.first, key.second);
        }
        // With a duplicate, recordCount exceeds the map's size and an empty sheet comes back,
        // which then fails any non-empty expectation in compareSheets.
        return rows.recordCount() == int(sheet.size()) ? sheet : Sheet{};
    }

    // Every stored row, for comparing before and after as a whole.
    QStringList storedRows()
    {
        Query rows((*module)->ADO_DB);
        // h::text renders the whole row as one composite text, so a change in any column, id
        // included, shows up in the comparison.
        rows.setText(QStringLiteral("select h::text as r from accounts_dep.h_tabel h order by id"));
        rows.open();
        QStringList result;
        for (int row = 0; row < rows.recordCount(); ++row)
            result << rows.valueAt(row, "r").toString();
        return result;
    }

    // setCurrentIndex alone does not emit activated, which Qt sends only on user interaction, so
    // the signal is emitted by hand to make the window load the month. Month m sits at index m -
    // 1.
    void chooseMonth(int year, int month)
    {
        Form19->ComboBox1->setCurrentIndex(month - 1);
        Q_EMIT Form19->ComboBox1->activated(month - 1);
        const int yearIndex = Form19->ComboBox2->findText(QString::number(year));
        // A year missing from the list fails here; QVERIFY returns from this helper only and marks
        // the test failed.
        QVERIFY(yearIndex >= 0);
        Form19->ComboBox2->setCurrentIndex(yearIndex);
        Q_EMIT Form19->ComboBox2->activated(yearIndex);
    }

    void refresh()
    {
        QTest::mouseClick(Form19->Button5, Qt::LeftButton);
    }

    void rebuild()
    {
        QTest::mouseClick(Form19->Button1, Qt::LeftButton);
    }

    // Collects the displayed text of one field's column, row by row in grid order.
    QStringList gridColumn(DBGrid& grid, const QString& field)
    {
        QStringList values;
        for (int row = 0; row < grid.model()->rowCount(); ++row)
            values << grid.cellText(row, grid.columnOfField(field));
        return values;
    }

    // Renders a (worker, shift) key as "worker/shift", for example "1/2".
    static QString name(const Sheet::key_type& key) { return QStringLiteral("%1/%2").arg(key.first).arg(key.second); }

    // Compares the key lists first, so a missing or extra row is reported by name before any day
    // is compared.
    static void compareSheets(const Sheet& actual, const Sheet& expected)
    {
        QStringList actualKeys, expectedKeys;
        for (const auto& [key, days] : actual)
            actualKeys << name(key);
        for (const auto& [key, days] : expected)
            expectedKeys << name(key);
        QCOMPARE(actualKeys, expectedKeys);
        for (const auto& [key, days] : expected) {
            // at() finds every key here because the key lists were found equal above.
            const Days& stored = actual.at(key);
            for (int day = 1; day <= 31; ++day)
                QVERIFY2(stored[day - 1] == days[day - 1],
                         qPrintable(QStringLiteral("worker/shift %1, day %2: %3 instead of %4")
                                        .arg(name(key)).arg(day).arg(stored[day - 1]).arg(days[day - 1])));
        }
    }

    // "Печать" of the timesheet window: the texts the preview's pages print, by element.
    static std::map<QString, QStringList> printedTexts()
    {
        // The handler runs while the preview is shown modally. It collects the text items of every
        // prepared page of Form15's report, grouped by element name in page order.
        std::map<QString, QStringList> texts;
        const ScopedShowModalHandler preview([&](QDialog&) {
            for (const report::Page& page : Form15->QuickRep1.prepared().pages) {
                for (const report::DrawItem& item : page.items) {
                    if (item.kind == report::DrawItem::Kind::Text)
                        texts[item.element] << item.text;
                }
            }
        });
        // The Print button opens the preview; the texts are collected before the click returns.
        QTest::mouseClick(Form19->Button6, Qt::LeftButton);
        return texts;
    }

    // "Excel" of the timesheet window into folder: the workbook it opened.
    static QString exportedWorkbook(const QTemporaryDir& folder)
    {
        // The handler records the path that the export asks to open, so the workbook can be read
        // back; an empty string means nothing was opened.
        Form19->Excel.setOutputFolder(folder.path());
        QString opened;
        const ScopedOpenDocumentHandler opener([&opened](const QString& path) {
            opened = path;
            return true;
        });
        QTest::mouseClick(Form19->Button2, Qt::LeftButton);
        return opened;
    }

private Q_SLOTS:
    // A Russian default locale makes month names and dates come out as the assertions expect, for
    // example "Март" and "11.12.2026"-style dates.
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        db = std::make_unique<TestDatabase>();
        module = std::make_unique<TestDataModule>(*db);
        windows = std::make_unique<Windows>();
        // Both windows get an administrator session, so the rebuild and month actions are
        // available to the tests.
        Form1->applySession(Session(AccessRole::Administrator));
        Form19->applySession(Session(AccessRole::Administrator));
        // Two namesakes: workers 3 and 4.
        db->exec("insert into accounts_dep.person (fio) values ('Андреев Антон'), ('Борисов Борис'), "
                 "('Иванов Иван'), ('Иванов Иван')");
        db->exec("insert into accounts_dep.izdel (marka, nom, massa) values ('КК-120', 'Кляммеры', 0.25)");
        db->exec("insert into accounts_dep.vid_oper (vid) values ('Штамповка'), ('Гибка')");
        // Both operations belong to item 1, so addRecord can insert either of them.
        db->exec("insert into accounts_dep.oper (i_id, vid, naimen, cena_new) values (1, 1, 0, 1), (1, 2, 0, 1)");
    }

    void init()
    {
        // Timesheet rows and shift records are both emptied, so each test starts from the seeded
        // records alone.
        db->adminExec("delete from accounts_dep.h_tabel");
        db->exec("delete from accounts_dep.smena");
        // Андреев: two records on the 2nd in shift 1, and shift 2 as well.
        addRecord("2026-03-02", 1, 1, 1, 8);
        addRecord("2026-03-02", 1, 1, 2, 3);
        addRecord("2026-03-03", 1, 1, 1, 8);
        addRecord("2026-03-04", 2, 1, 1, 5);
        // Борисов in shift 3, one record without hours.
        addRecord("2026-03-05", 3, 2, 1, 0);
        addRecord("2026-03-06", 3, 2, 1, 9);
        // The namesakes: overtime only, and the month's last day.
        addRecord("2026-03-07", 4, 3, 1, 4);
        addRecord("2026-03-31", 1, 4, 1, 7);
        // Next to the month.
        addRecord("2026-02-28", 1, 1, 1, 8);
        addRecord("2026-04-01", 1, 1, 1, 8);
        // Seeded March totals per worker: 1 has 8 + 3 + 8 + 5 = 24, 2 has 9, 3 has 4 and 4 has 7.
        // Every later comparison of totals rests on these figures.
        Form19->show();
        chooseMonth(kYear, kMonth);
    }

    void cleanup()
    {
        Form19->hide();
    }

    // 33 columns are the name, days 1 to 31 and the total. The year list runs from 2007 to next
    // year, for example 21 entries when the current year is 2026.
    void layoutAndLists()
    {
        QCOMPARE(Form19->windowTitle(), QStringLiteral("Табель по времени"));
        QCOMPARE(Form19->PageControl1->count(), 4);
        QCOMPARE(Form19->PageControl1->tabText(2), QStringLiteral("Смена №3"));
        QCOMPARE(Form19->PageControl1->tabText(3), QStringLiteral("Переработка"));
        QCOMPARE(Form19->DBGrid4->query(), &(*module)->H_Tabel_4);
        QCOMPARE(Form19->PageControl1->currentIndex(), 0);
        QVERIFY(Form19->TabSheet1->isAncestorOf(Form19->Button1));
        QVERIFY(Form19->TabSheet1->isAncestorOf(Form19->PB));
        QVERIFY(Form19->PB->isHidden());
        QCOMPARE(Form19->PB->minimum(), 1);
        DBGrid& grid = *Form19->DBGrid3;
        QCOMPARE(grid.query(), &(*module)->H_Tabel_3);
        QCOMPARE(grid.model()->columnCount(), 33);
        const auto title = [&grid](int column) { return grid.model()->headerData(column, Qt::Horizontal).toString(); };
        QCOMPARE(title(0), QStringLiteral("Фамилия И. О."));
        QCOMPARE(title(1), QStringLiteral("1"));
        QCOMPARE(title(31), QStringLiteral("31"));
        QCOMPARE(title(32), QStringLiteral("Итого"));
        QCOMPARE(grid.columnWidth(0), 208);
        QCOMPARE(grid.columnWidth(15), 20);
        QCOMPARE(grid.columnWidth(32), 47);

        QCOMPARE(Form19->ComboBox1->count(), 12);
        QCOMPARE(Form19->ComboBox1->itemText(11), QStringLiteral("Декабрь"));
        QCOMPARE(Form19->ComboBox2->itemText(0), QStringLiteral("2007"));
        QCOMPARE(Form19->ComboBox2->itemText(Form19->ComboBox2->count() - 1),
                 QString::number(QDate::currentDate().year() + 1));
        QCOMPARE(Form19->ComboBox2->count(), QDate::currentDate().year() + 2 - 2007);
    }

    // The last row's date lies past the year list, so the window is expected to fall back to the
    // list's last year.
    void openingFromTheJournal_data()
    {
        QTest::addColumn<QDate>("journalDate");
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("year");
        QTest::newRow("March 2021") << QDate(2021, 3, 15) << "Март" << "2021";
        QTest::newRow("this year") << QDate(kYear, 12, 31) << "Декабрь" << "2026";
        QTest::newRow("first year") << QDate(2007, 1, 1) << "Январь" << "2007";
        const QString latest = QString::number(QDate::currentDate().year() + 1);
        QTest::newRow("later than the list") << QDate(2099, 6, 1) << "Июнь" << latest;
    }

    // A row for worker 2 in shift 2 is inserted in the journal's month, so the second tab can be
    // checked. The button caption is altered before opening, so the check shows that opening
    // restores "Excel".
    void openingFromTheJournal()
    {
        QFETCH(QDate, journalDate);
        QFETCH(QString, month);
        QFETCH(QString, year);
        Form19->hide();
        db->adminExec("insert into accounts_dep.h_tabel (w_id, smena, month, year, d1) values (2, 2, :m, :y, 7)",
                 {{"m", journalDate.month()}, {"y", journalDate.year()}});
        const QDate today(2026, 3, 13);
        // A fixed today lets the test see the journal return to that date when it is activated
        // again after the timesheet closes.
        Form1->today = [today] { return today; };
        Form1->show();
        Form1->DateT->setDate(journalDate);
        Form19->Button2->setText(QStringLiteral("Excel (3 из 3)"));

        bool shown = false;
        {
            // The checks run inside the handler because the timesheet is modal: the combos, the
            // second grid and the open queries are checked, then Button4 closes it.
            const ScopedShowModalHandler handler([&](QDialog& dialog) {
                shown = &dialog == Form19;
                QCOMPARE(Form19->ComboBox1->currentText(), month);
                QCOMPARE(Form19->ComboBox2->currentText(), year);
                QCOMPARE(Form19->Button2->text(), QStringLiteral("Excel"));
                // Only when the year was not replaced by the list's last one does the grid show
                // the inserted row.
                if (year.toInt() == journalDate.year()) {
                    QCOMPARE(gridColumn(*Form19->DBGrid2, "fio"), QStringList{"Борисов Борис"});
                    QCOMPARE(gridColumn(*Form19->DBGrid2, "d1"), QStringList{"7"});
                }
                QVERIFY((*module)->H_Tabel_1.isActive());
                QVERIFY((*module)->H_Tabel_3.isActive());
                QTest::mouseClick(Form19->Button4, Qt::LeftButton);
                QVERIFY(!Form19->isVisible());
            });
            Form1->N11->trigger();
        }
        QVERIFY(shown);
        // Closing the timesheet closes the hours queries of the first three tabs.
        for (Query* hours : {&(*module)->H_Tabel_1, &(*module)->H_Tabel_2, &(*module)->H_Tabel_3})
            QVERIFY(!hours->isActive());
        // The journal was activated again: back on its day.
        QCOMPARE(Form1->DateT->date(), today);
        Form1->hide();
    }

    // Each row lists the weekend days and the days a shorter month lacks. For example, February
    // 2012 has 29 days, so 30 and 31 are past the end.
    void dayColumnColours_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<QList<int>>("weekends");
        QTest::addColumn<QList<int>>("pastTheEnd");
        QTest::newRow("February 2012, 29 days") << 2012 << 2 << QList<int>{4, 5, 11, 12, 18, 19, 25, 26}
                                                << QList<int>{30, 31};
        QTest::newRow("April 2026, 30 days") << 2026 << 4 << QList<int>{4, 5, 11, 12, 18, 19, 25, 26}
                                             << QList<int>{31};
        QTest::newRow("March 2026, 31 days") << 2026 << 3 << QList<int>{1, 7, 8, 14, 15, 21, 22, 28, 29}
                                             << QList<int>{};
        QTest::newRow("February 2026, 28 days") << 2026 << 2 << QList<int>{1, 7, 8, 14, 15, 21, 22, 28}
                                                << QList<int>{29, 30, 31};
    }

    void dayColumnColours()
    {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(QList<int>, weekends);
        QFETCH(QList<int>, pastTheEnd);
        // Two rows of 5 hours a day: the second row is not highlighted and shows the column's colour.
        db->adminExec(QStringLiteral("insert into accounts_dep.h_tabel (w_id, smena, month, year, %1) "
                                "select id, 2, :m, :y, %2 from accounts_dep.person where id in (1, 2)")
                     .arg(dayList("d%1"), QStringList(31, QStringLiteral("5")).join(u',')),
                 {{"m", month}, {"y", year}});
        chooseMonth(year, month);

        DBGrid& grid = *Form19->DBGrid2;
        QCOMPARE(grid.model()->rowCount(), 2);
        // Past the month's end the text takes the grid's base colour, so values there are not
        // seen.
        const QColor hidden = grid.palette().color(QPalette::Base);
        for (int day = 1; day <= 31; ++day) {
            const QString what = QStringLiteral("day %1").arg(day);
            // An invalid QColor stands for the default look; red outranks the past-the-end colour,
            // though no day is both here.
            const QColor expectedText = weekends.contains(day) ? kRed : pastTheEnd.contains(day) ? hidden : QColor();
            const QColor expectedTitle = weekends.contains(day) ? kRed : pastTheEnd.contains(day) ? kSilver : QColor();
            // Day titles carry the same colours on all three shift grids.
            for (DBGrid* each : {Form19->DBGrid1, Form19->DBGrid2, Form19->DBGrid3}) {
                const QVariant title = each->model()->headerData(day, Qt::Horizontal, Qt::ForegroundRole);
                QVERIFY2(qvariant_cast<QColor>(title) == expectedTitle, qPrintable(what));
            }
            QVERIFY2(grid.cellStyle(1, day).foreground == expectedText, qPrintable(what));
            QVERIFY2(!grid.cellStyle(1, day).bold, qPrintable(what));
        }
        // The name and total columns carry no title colour.
        QVERIFY(!grid.model()->headerData(0, Qt::Horizontal, Qt::ForegroundRole).isValid());
        QVERIFY(!grid.model()->headerData(32, Qt::Horizontal, Qt::ForegroundRole).isValid());
    }

    void cellDrawing_data()
    {
        QTest::addColumn<int>("day");
        QTest::addColumn<QVariant>("hours");
        QTest::addColumn<QColor>("text");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<QColor>("background");
        // April 2026: the 1st a Wednesday, the 4th a Saturday, no 31st.
        QTest::newRow("0 silver") << 1 << QVariant(0) << kSilver << false << QColor();
        QTest::newRow("empty as 0") << 1 << QVariant() << kSilver << false << QColor();
        QTest::newRow("5 plain") << 1 << QVariant(5) << QColor() << false << QColor();
        QTest::newRow("8 bold") << 1 << QVariant(8) << QColor() << true << QColor();
        QTest::newRow("9 bold on green") << 1 << QVariant(9) << QColor() << true << kLongDay;
        QTest::newRow("negative plain") << 1 << QVariant(-2) << QColor() << false << QColor();
        QTest::newRow("0 on a Saturday stays red") << 4 << QVariant(0) << kRed << false << QColor();
        QTest::newRow("8 on a Saturday red bold") << 4 << QVariant(8) << kRed << true << QColor();
        QTest::newRow("12 on a Saturday red on green") << 4 << QVariant(12) << kRed << true << kLongDay;
        QTest::newRow("0 after the month's end unseen") << 31 << QVariant(0) << QColor() << false << QColor();
    }

    void cellDrawing()
    {
        QFETCH(int, day);
        QFETCH(QVariant, hours);
        QFETCH(QColor, text);
        QFETCH(bool, bold);
        QFETCH(QColor, background);
        // Both rows start with all days NULL; then only worker 2's cell for the chosen day is set.
        db->adminExec("insert into accounts_dep.h_tabel (w_id, smena, month, year) values (1, 1, 4, 2026), (2, 1, 4, 2026)");
        db->adminExec(QStringLiteral("update accounts_dep.h_tabel set d%1 = :h where w_id = 2").arg(day),
                 {{"h", hours.isValid() ? hours : QVariant(QMetaType::fromType<int>())}});
        chooseMonth(2026, 4);

        DBGrid& grid = *Form19->DBGrid1;
        QCOMPARE(gridColumn(grid, "fio"), (QStringList{"Андреев Антон", "Борисов Борис"}));
        const CellStyle style = grid.cellStyle(1, day);
        // Day 31 of April is past the month's end, so its text takes the base colour, whatever the
        // row's own expectation.
        const QColor expectedText = day == 31 ? grid.palette().color(QPalette::Base) : text;
        QCOMPARE(style.foreground, expectedText);
        QCOMPARE(style.bold, bold);
        QCOMPARE(style.background, background);
        // The total: bold on its blue, whatever the hours.
        const CellStyle total = grid.cellStyle(1, grid.columnOfField("summ"));
        QVERIFY(total.bold);
        QCOMPARE(total.background, kTotal);
        QCOMPARE(grid.cellStyle(1, 0).foreground, QColor());
        QVERIFY(!grid.cellStyle(1, 0).bold);
        // The highlighted row keeps the selection's look.
        grid.query()->setRecNo(2);
        QCOMPARE(grid.cellStyle(1, day).foreground, QColor());
        QVERIFY(!grid.cellStyle(1, day).bold);
        QCOMPARE(grid.cellStyle(1, day).background, QColor());
        QVERIFY(grid.cellStyle(0, grid.columnOfField("summ")).bold);
    }

    // Stale and foreign rows first; the rebuild leaves exactly the records' sums,
    // twice in a row; other months stay as they are.
    void rebuildGivesTheRecordsSums()
    {
        // March rows full of 99s, a shift 2 row for worker 2 who has no shift 2 records, and an
        // April row: the rebuild must remove the first two and leave April alone.
        db->adminExec(QStringLiteral("insert into accounts_dep.h_tabel (w_id, smena, month, year, d1, d2) values "
                                "(1, 1, 3, 2026, 99, 99), (2, 2, 3, 2026, 4, 4), (1, 1, 4, 2026, 6, 0)"));
        const Sheet expected = expectedSheet();
        // The five keys are (1,1), (1,2), (2,3), (3,4) and (4,1).
        QCOMPARE(int(expected.size()), 5); // Андреев twice, Борисов, both namesakes
        QCOMPARE(expected.at({1, 1})[1], 11);
        QSignalSpy progress(Form19->PB, &QProgressBar::valueChanged);

        // A second run over already rebuilt rows must give the same sheet and show no message.
        for (int run = 1; run <= 2; ++run) {
            MessageLog log;
            rebuild();
            QCOMPARE(log.texts(), QStringList());
            compareSheets(storedSheet(), expected);
            QVERIFY(Form19->PB->isHidden());
        }
        QCOMPARE(progress.last().first().toInt(), Form19->PB->maximum());
        Sheet april;
        // Days{6} sets only the 1st to 6, matching the April row (6, 0) left as inserted.
        april[{1, 1}] = Days{6};
        compareSheets(storedSheet(4, 2026), april);

        // The grids read the rebuilt month: shift 1 has Андреев and one namesake.
        QCOMPARE(gridColumn(*Form19->DBGrid1, "fio"), (QStringList{"Андреев Антон", "Иванов Иван"}));
        // The namesake has no record on the 2nd, yet the rebuilt row shows 0, not an empty cell.
        QCOMPARE(gridColumn(*Form19->DBGrid1, "d2"), (QStringList{"11", "0"}));
        // Shift 1 totals: 8 + 3 + 8 = 19 for Андреев, 7 for the namesake on the 31st.
        QCOMPARE(gridColumn(*Form19->DBGrid1, "summ"), (QStringList{"19", "7"}));
        // Борисов's record with 0 hours still gives a 0 in its cell.
        QCOMPARE(gridColumn(*Form19->DBGrid3, "d5"), QStringList{"0"});
        QCOMPARE(gridColumn(*Form19->DBGrid3, "d6"), QStringList{"9"});
    }

    // An insert that fails takes the deletion back with it: the month stays as it was.
    void failedRebuildLeavesTheMonth()
    {
        db->adminExec(QStringLiteral("insert into accounts_dep.h_tabel (w_id, smena, month, year, d1) values "
                                "(1, 1, 3, 2026, 99), (2, 2, 3, 2026, 4)"));
        // The trigger raises on every insert into h_tabel, so the rebuild's inserts fail after its
        // deletion.
        db->adminExec("create function accounts_dep.refuse_timesheet() returns trigger language plpgsql as "
                 "$$ begin raise exception 'табель закрыт'; end $$");
        db->adminExec("create trigger refuse_timesheet before insert on accounts_dep.h_tabel "
                 "for each row execute function accounts_dep.refuse_timesheet()");
        // Drops the trigger and function at scope exit, also when a check fails early, so later
        // tests can rebuild.
        const auto dropTrigger = qScopeGuard([this] {
            db->adminExec("drop trigger refuse_timesheet on accounts_dep.h_tabel");
            db->adminExec("drop function accounts_dep.refuse_timesheet()");
        });
        // The grids are refreshed before the snapshot, so the checks after the failure compare
        // against what was shown.
        refresh();
        const QStringList before = storedRows();

        MessageLog log;
        rebuild();
        // The failure reaches the user as exactly one message that carries the server's text.
        QCOMPARE(log.calls().size(), 1);
        QVERIFY2(log.calls().first().text.contains(QStringLiteral("табель закрыт")), qPrintable(log.texts().join('\n')));
        QCOMPARE(storedRows(), before);
        QVERIFY(Form19->PB->isHidden());
        QCOMPARE(gridColumn(*Form19->DBGrid1, "d1"), QStringList{"99"});
        QCOMPARE(gridColumn(*Form19->DBGrid2, "d1"), QStringList{"4"});
    }

    // Whether another session of this database comes to wait for a lock
    // within a few seconds, as pg_stat_activity tells it.
    static bool sessionWaitsForALock(Connection& connection)
    {
        // Reruns the query every 50 ms, up to 200 times, about ten seconds in all, counting other
        // sessions of this database that wait on a lock.
        Query waiting(connection);
        waiting.setText("select count(*) as cnt from pg_stat_activity "
                        "where datname = current_database() and wait_event_type = 'Lock' and pid <> pg_backend_pid()");
        for (int attempt = 0; attempt < 200; ++attempt) {
            waiting.close();
            waiting.open();
            if (waiting.asInt("cnt") > 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Another workstation saves a record and writes its worker's new
    // timesheet row while the month is being rebuilt: the rebuild waits for
    // it, and afterwards there is one row with the sums of all records.
    void rebuildBesideARecordBeingSaved()
    {
        // The promise tells the main thread that the other workstation holds its new, uncommitted
        // rows; only then does the rebuild start, and it is expected to block on them.
        std::promise<void> holding;
        std::future<void> held = holding.get_future();
        QString otherError;
        // otherError is written only in this thread and read after join, so no lock is needed
        // around it.
        std::thread otherWorkstation([&] {
            try {
                Connection connection;
                connection.setConnectionString(db->connectionString());
                connection.open();
                Command command(connection);
                connection.transaction([&] {
                    command.setText("insert into accounts_dep.smena (data, smena, w_id, i_id, o_id, time, ok) "
                                    "values ('2026-03-10', 2, 1, 1, 2, 6, 'no')");
                    command.execute();
                    // Writes worker 1's shift 2 timesheet cell for 10 March in the same
                    // transaction as the record.
                    command.setText("select accounts_dep.update_timesheet_cell(1, 2, '2026-03-10')");
                    command.execute();
                    holding.set_value();
                    // Held until the rebuild waits for these rows: a rebuild
                    // that does not wait fails the test here.
                    if (!sessionWaitsForALock(connection))
                        throw std::runtime_error("the rebuild did not wait for the rows being saved");
                });
            } catch (const std::exception& e) {
                otherError = QString::fromUtf8(e.what());
                holding.set_value();
            }
        });
        // The rebuild must not start before the rows are held, or it would not meet them.
        held.wait();
        MessageLog log;
        rebuild();
        // join comes before otherError is read.
        otherWorkstation.join();
        QCOMPARE(otherError, QString());
        QCOMPARE(log.texts(), QStringList());
        const Sheet expected = expectedSheet();
        // Index 9 is the 10th: the other workstation's 6 hours in shift 2.
        QCOMPARE(expected.at({1, 2})[9], 6);
        compareSheets(storedSheet(), expected);
    }

    // One line per worker id: shifts added up (overtime included), namesakes
    // apart; written into a workbook and read back.
    void exportGivesOneLinePerWorker()
    {
        // Rebuilt first, so the timesheet rows the export reads match the records.
        rebuild();
        QTemporaryDir folder;
        const QString opened = exportedWorkbook(folder);
        // The file is named after the month and year chosen.
        QCOMPARE(QFileInfo(opened).fileName(), QStringLiteral("Табель по времени Март 2026.xlsx"));
        QCOMPARE(Form19->Button2->text(), QStringLiteral("Excel")); // idle again after the export
        // Form15's query is closed again after the export.
        QVERIFY(!Form15->H_Tabel.isActive());

        const XlsxContents book(opened);
        QCOMPARE(book.error(), QString());
        const auto text = [&book](const QString& cell) { return book.cell(cell) ? book.cell(cell)->text : QString("-"); };
        QCOMPARE(text("A1"), QStringLiteral("Март 2026"));
        QCOMPARE(text("A2"), QStringLiteral("Фамилия И.О."));
        QCOMPARE(text("B2"), QStringLiteral("1"));
        QVERIFY(book.cell("B2")->number);
        QCOMPARE(text("AF2"), QStringLiteral("31"));
        QCOMPARE(text("AG2"), QStringLiteral("Итого"));
        // Four workers fill rows 3 to 6, so row 7 is empty.
        QVERIFY(!book.cell("A7"));

        // Expected lines from the records: by name, then by worker id.
        const QList<std::pair<QString, int>> workers{
            {"Андреев Антон", 1}, {"Борисов Борис", 2}, {"Иванов Иван", 3}, {"Иванов Иван", 4}};
        const Sheet records = expectedSheet();
        for (int line = 0; line < workers.size(); ++line) {
            Days days{};
            // All of the worker's shifts are summed, overtime included.
            for (const auto& [key, hours] : records) {
                if (key.first == workers[line].second) {
                    for (int day = 0; day < 31; ++day)
                        days[day] += hours[day];
                }
            }
            const int row = line + 3;
            QCOMPARE(text(QStringLiteral("A%1").arg(row)), workers[line].first);
            int total = 0;
            for (int day = 1; day <= 31; ++day) {
                // Day d sits in column 'A' + d up to Z (day 25), then in AA onward; for example
                // day 26 is AA and day 31 is AF.
                const QString column = day <= 25 ? QString(QChar(u'A' + day)) : QStringLiteral("A") + QChar(u'A' + day - 26);
                QCOMPARE(text(column + QString::number(row)), QString::number(days[day - 1]));
                total += days[day - 1];
            }
            QCOMPARE(text(QStringLiteral("AG%1").arg(row)), QString::number(total));
        }
        // C3 is Андреев's 2nd (8 + 3), H5 the first namesake's overtime on the 7th, AF6 the second
        // namesake's 31st.
        QCOMPARE(text("C3"), QStringLiteral("11")); // two records of one day
        QCOMPARE(text("H5"), QStringLiteral("4"));  // overtime of the first namesake
        QCOMPARE(text("AF6"), QStringLiteral("7"));

        // The next activation shows the plain caption again.
        Form19->hide();
        Form19->show();
        QCOMPARE(Form19->Button2->text(), QStringLiteral("Excel"));
    }

    // A worker's four tabs add up to his line of the printout and of the
    // workbook: overtime has a tab of its own.
    void tabsAddUpToThePrintedAndExportedTotals()
    {
        // Adds up each worker's totals over the four tabs; std::map keeps the workers in id order,
        // so fromTabs lists workers 1 to 4.
        rebuild();
        std::map<int, int> tabs; // worker id: the "Итого" of his rows on every tab
        for (DBGrid* grid : {Form19->DBGrid1, Form19->DBGrid2, Form19->DBGrid3, Form19->DBGrid4}) {
            for (int row = 0; row < grid->query()->recordCount(); ++row)
                tabs[grid->query()->valueAt(row, "w_id").toInt()] += grid->query()->valueAt(row, "summ").toInt();
        }
        // Only worker 3 has a shift 4 record, so the overtime tab holds one row.
        QCOMPARE(Form19->DBGrid4->query()->recordCount(), 1); // the first namesake's overtime
        QStringList fromTabs;
        for (const auto& [worker, total] : tabs)
            fromTabs << QString::number(total);

        // QRExpr1 holds the printed total of each worker's line.
        const QStringList printed = printedTexts()[QStringLiteral("QRExpr1")];
        QTemporaryDir folder;
        const QString opened = exportedWorkbook(folder);
        const XlsxContents book(opened);
        QStringList exported;
        // Reads totals from row 3 down until the first missing cell.
        for (int row = 3; book.cell(QStringLiteral("AG%1").arg(row)); ++row)
            exported << book.cell(QStringLiteral("AG%1").arg(row))->text;
        // Workers 1 to 4 are listed in that order in all three.
        QCOMPARE(fromTabs, (QStringList{"24", "9", "4", "7"}));
        QCOMPARE(printed, fromTabs);
        QCOMPARE(exported, fromTabs);
    }

    void printGivesOneLinePerWorker()
    {
        rebuild();
        std::map<QString, QStringList> printed = printedTexts();
        const QStringList names = printed[QStringLiteral("QRDBText1")];
        const QStringList totals = printed[QStringLiteral("QRExpr1")];
        const QStringList title = printed[QStringLiteral("QRLabel33")];
        // The title carries the month name and year, and later the closed mark checked in
        // closedMonthIsNotRebuilt.
        QCOMPARE(title, QStringList{"Март 2026 г."});
        QCOMPARE(names, (QStringList{"Андреев Антон", "Борисов Борис", "Иванов Иван", "Иванов Иван"}));
        QCOMPARE(totals, (QStringList{"24", "9", "4", "7"}));
        QVERIFY(!Form15->H_Tabel.isActive());
    }

    // The month closed in "Закрытие месяца" (which first names the records
    // not accepted yet): the timesheet does not rebuild it and says why, its
    // printout says so in the title; reopened only with a reason.
    void closedMonthIsNotRebuilt()
    {
        // The rebuilt rows are kept to show later that closing and reopening the month leaves them
        // unchanged.
        rebuild();
        const QStringList before = storedRows();
        const Session administrator(AccessRole::Administrator);
        // With today on 5 April the close window proposes March.
        Form30->today = [] { return QDate(kYear, kMonth + 1, 5); };
        Form30->prepare(administrator);
        QCOMPARE(Form30->selectedMonth(), QDate(kYear, kMonth, 1)); // the month before today's
        {
            MessageLog yes(AnswerYes);
            Form30->Button1->click();
            QCOMPARE(yes.texts().size(), 1);
            // All 8 March records were seeded with ok 'no'; the February and April ones do not
            // count.
            QVERIFY2(yes.texts().first().startsWith(u"В месяце 03.2026 не приняты записи: 8."), qPrintable(yes.texts().first()));
        }
        // Reopens the month if a check fails before the test does it itself, so later tests can
        // still rebuild March.
        const auto reopen = qScopeGuard([] {
            if (Form30->Button2->isEnabled()) {
                Form30->Edit1->setText(QStringLiteral("тест"));
                MessageLog yes(AnswerYes);
                Form30->Button2->click();
            }
        });
        // Column 1 of the selected month's row shows its state and column 6 the reason it was
        // reopened.
        const int row = Form30->StringGrid1->currentRow();
        QCOMPARE(Form30->StringGrid1->item(row, 1)->text(), QStringLiteral("закрыт"));
        QVERIFY(!Form30->Button1->isEnabled());

        // March is chosen again so the timesheet reads the closed state: the rebuild button is
        // disabled and Label1 is shown.
        chooseMonth(kYear, kMonth);
        QVERIFY(!Form19->Button1->isEnabled());
        QVERIFY(!Form19->Label1->isHidden());
        QVERIFY2(Form19->Button1->toolTip().startsWith(u"Месяц 03.2026 закрыт "), qPrintable(Form19->Button1->toolTip()));
        QCOMPARE(printedTexts()[QStringLiteral("QRLabel33")], QStringList{"Март 2026 г. (месяц закрыт)"});
        chooseMonth(kYear, kMonth + 1);
        QVERIFY(Form19->Button1->isEnabled());
        QVERIFY(Form19->Label1->isHidden());

        {
            MessageLog log;
            // With the reason field empty, the month stays closed and the user is asked for a
            // reason.
            Form30->Button2->click(); // no reason given
            QCOMPARE(log.texts(), QStringList{"Укажите причину, по которой месяц открывается."});
        }
        QCOMPARE(Form30->StringGrid1->item(row, 1)->text(), QStringLiteral("закрыт"));
        Form30->Edit1->setText(QStringLiteral("Исправление брака"));
        {
            MessageLog yes(AnswerYes);
            Form30->Button2->click();
        }
        QCOMPARE(Form30->StringGrid1->item(row, 1)->text(), QStringLiteral("открыт"));
        QCOMPARE(Form30->StringGrid1->item(row, 6)->text(), QStringLiteral("Исправление брака"));
        chooseMonth(kYear, kMonth);
        QVERIFY(Form19->Button1->isEnabled());
        // Closing and reopening do not touch the timesheet rows.
        QCOMPARE(storedRows(), before);
    }

    // Two months printed and exported on one day get files of their own,
    // named by the month they hold.
    void filesAreNamedByTheirMonth()
    {
        // The save chooser records the proposed name and returns an empty path, so no PDF is
        // written; the workbook opener only records the name.
        QTemporaryDir folder;
        Form19->Excel.setOutputFolder(folder.path());
        QStringList workbooks, pdfs;
        const ScopedOpenDocumentHandler opener([&workbooks](const QString& path) {
            workbooks << QFileInfo(path).fileName();
            return true;
        });
        const ScopedSaveFileNameHandler chooser([&pdfs](const SaveFileNameRequest& request) {
            pdfs << QFileInfo(request.proposedPath).fileName();
            return QString(); // cancelled: nothing is written
        });
        // In the preview, savePdfAction is triggered, which asks the chooser above for a file
        // name.
        const ScopedShowModalHandler preview([](QDialog& dialog) {
            auto* save = dialog.findChild<QAction*>(QStringLiteral("savePdfAction"));
            QVERIFY(save != nullptr);
            save->trigger();
        });
        // Each month is printed and exported in turn, so the names must follow this order: March,
        // February, December 2025.
        for (const auto& [year, month] : {std::pair{2026, 3}, std::pair{2026, 2}, std::pair{2025, 12}}) {
            chooseMonth(year, month);
            QTest::mouseClick(Form19->Button6, Qt::LeftButton);
            QTest::mouseClick(Form19->Button2, Qt::LeftButton);
        }
        QCOMPARE(pdfs, (QStringList{"Табель по времени Март 2026.pdf", "Табель по времени Февраль 2026.pdf",
                                    "Табель по времени Декабрь 2025.pdf"}));
        QCOMPARE(workbooks, (QStringList{"Табель по времени Март 2026.xlsx", "Табель по времени Февраль 2026.xlsx",
                                         "Табель по времени Декабрь 2025.xlsx"}));
    }
};

TABEL_TEST_MAIN(TimesheetTest)
#include "tst_timesheet.moc"
