#include "reports/ChangeFilterBox.h"
#include "reports/Unit18.h"
#include "reports/Unit27.h"
#include "reports/engine/PageView.h"
#include "reports/engine/Paginator.h"
#include "tests/fixture/PageItems.h"
#include "tests/fixture/ReportWindows.h"
#include "tests/fixture/TestDatabase.h"
#include "tests/fixture/TestMain.h"
#include "ui/DatePicker.h"
#include "ui/ShowModal.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <memory>

using report::Page;
using report::PreparedReport;

// "Изменения за период" of more changes than several parts hold: shown from
// the first changes while the rest are read, and page for page the list of
// all the period's changes read at once, parts let go and read again by key
// included.
class ChangePartsTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<TestDataModule> module;
    std::unique_ptr<ReportWindows> windows;
    const Session administrator{AccessRole::Administrator};

    // The list over every change of the period read at once, as it was laid out before parts.
    PreparedReport wholePeriod(const ChangeFilter& filter)
    {
        const ChangeLines lines(ChangeHistory((*module)->ADO_DB).inPeriod(administrator, filter));
        const ChangeLinesSource source(lines);
        report::ReportDefinition definition = Form27->QuickRep1.definition();
        definition.element(QStringLiteral("QRLabel1"))->text = QStringLiteral("title");
        return report::paginate(definition, source);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        db = std::make_unique<TestDatabase>();
        module = std::make_unique<TestDataModule>(*db);
        // Changes of every kind, written by the history's own triggers: rows
        // added, changed, deleted, workers renamed between them.
        db->exec("INSERT INTO accounts_dep.person (fio) SELECT 'Рабочий ' || n FROM generate_series(1, 30) n");
        db->exec("INSERT INTO accounts_dep.izdel (marka, nom, massa) VALUES ('КК-120', 'Кляммеры', 0.25)");
        db->exec("INSERT INTO accounts_dep.vid_oper (vid) VALUES ('Штамповка'), ('Покраска')");
        db->exec("INSERT INTO accounts_dep.oper (i_id, vid, naimen, cena_new) VALUES (1, 1, 0, 1), (1, 2, 1, 1)");
        db->exec("INSERT INTO accounts_dep.smena (data, smena, w_id, i_id, o_id, cena, kol_vo, brak, color) "
                 "SELECT date '2021-01-05' + n, 1 + n % 3, 1 + n % 30, 1, 1 + n % 2, 1.25, 10 + n % 7, n % 2, 0 "
                 "FROM generate_series(1, 1600) n");
        db->exec("UPDATE accounts_dep.person SET fio = fio || ' (2)' WHERE id % 7 = 0");
        db->exec("UPDATE accounts_dep.smena SET kol_vo = kol_vo + 1 WHERE id % 3 = 0");
        db->exec("UPDATE accounts_dep.smena SET brak = 1, time = 8 WHERE id % 11 = 0");
        db->exec("DELETE FROM accounts_dep.smena WHERE id % 13 = 0");
        // Records brought back (a line more, naming the deletion), an ERP
        // reference set (listed once not 0), month rebuilds (one line).
        db->exec("INSERT INTO accounts_dep.smena SELECT (jsonb_populate_record(null::accounts_dep.smena, old_values)).* "
                 "FROM accounts_dep.change_history WHERE table_name = 'smena' AND action = 'delete' AND row_id % 4 = 0");
        db->exec("UPDATE accounts_dep.smena SET id_doc = 5 WHERE id % 17 = 0");
        db->exec("INSERT INTO accounts_dep.change_history (table_name, action, new_values) "
                 "SELECT 'h_tabel', 'rebuild', jsonb_build_object('month', n, 'year', 2026, 'rows', 40 + n) "
                 "FROM generate_series(1, 12) n");
        db->exec("INSERT INTO accounts_dep.smena (data, smena, w_id, i_id, o_id, cena, kol_vo, brak, color, id_doc) "
                 "SELECT date '2020-01-05' + n, 1, 1 + n % 30, 1, 1, 1.25, 10, 0, 0, n FROM generate_series(1, 40) n");
        // Stored values the triggers would not write but an older program or
        // a hand may have: ERP references as null, texts, booleans and
        // fractions, or some of them missing, a rate level's operation,
        // columns only before or only after, no row at all, a row that is
        // not an object.
        db->exec("INSERT INTO accounts_dep.change_history (table_name, row_id, action, old_values, new_values) VALUES "
                 "('smena', 9001, 'insert', NULL, '{\"id\": 9001, \"data\": \"2026-01-01\", \"id_doc\": null, "
                 "\"id_doc_item\": \"7\", \"id_gds_use\": 0.5, \"id_cons_use\": 0, \"f_gds_qty_use\": true, "
                 "\"kol_vo\": 3}'), "
                 "('norm', 1, 'delete', '{\"o_id\": 1, \"price\": 2.5, \"id\": 3}', NULL), "
                 "('person', 2, 'update', '{\"fio\": \"А\", \"s_staffpos_hl\": \"Б\"}', "
                 "'{\"s_staffpos_hl\": \"В\", \"extra\": 4}'), "
                 "('person', 3, 'update', NULL, '{}'), "
                 "('vid_oper', 4, 'insert', NULL, '[1, 2]'), "
                 "('smena', 9002, 'insert', NULL, '{\"id\": 9002, \"kol_vo\": 1, \"id_doc\": 4}')");
        // Texts with quotes, commas, colons and braces, values that are objects and arrays.
        db->exec("INSERT INTO accounts_dep.change_history (table_name, row_id, action, old_values, new_values) VALUES ('person', 5, 'update', '{\"fio\": \"a\\\"b, \\\"c\\\": {d}\"}', '{\"fio\": \"x\", \"nested\": {\"a\": [1, {\"b\": \"}\"}]}, \"w\": [1, 2]}'), "
                 "('vid_oper', 6, 'insert', NULL, '{\"vid\": \"q\\\\\\\"}, \\\"id\\\": 1\", \"id\": 6}')");
        // Yesterday's changes, today's and tomorrow's, by thirds of their
        // numbers, a second apart; some of today's numbers made early
        // yesterday (transactions that overlapped): each day's list has
        // changes before and after it, and yesterday's first and last in time
        // are not its first and last by number.
        db->exec("UPDATE accounts_dep.change_history h SET changed_at = date_trunc('day', now()) + interval '1 hour' "
                 "+ h.id * interval '1 second' + CASE WHEN b.third = 0 THEN interval '-1 day' "
                 "WHEN b.third = 1 AND h.id % 50 = 0 THEN interval '-1 day -30 minutes' "
                 "WHEN b.third = 2 THEN interval '1 day' ELSE interval '0' END "
                 "FROM (SELECT id, ntile(3) OVER (ORDER BY id) - 1 AS third FROM accounts_dep.change_history) b "
                 "WHERE b.id = h.id");
    }

    void init()
    {
        windows = std::make_unique<ReportWindows>();
        Form18->applySession(administrator);
    }

    void cleanup() { windows.reset(); }

    void shownFromTheFirstChangesThenTheWholeList_data()
    {
        QTest::addColumn<int>("day"); // the first, from today
        QTest::addColumn<int>("days");
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("worker");
        QTest::newRow("every change") << 0 << 1 << QString() << 0;
        QTest::newRow("every change of yesterday") << -1 << 1 << QString() << 0;
        QTest::newRow("every change of tomorrow") << 1 << 1 << QString() << 0;
        QTest::newRow("shift records") << 0 << 1 << "smena" << 0;
        QTest::newRow("one worker's, three days") << -1 << 3 << QString() << 7;
    }

    void shownFromTheFirstChangesThenTheWholeList()
    {
        QFETCH(int, day);
        QFETCH(int, days);
        QFETCH(QString, table);
        QFETCH(int, worker);
        const QDate from = QDate::currentDate().addDays(day);
        const ChangeFilter filter{from, from.addDays(days), table, worker};
        const PreparedReport whole = wholePeriod(filter);
        QVERIFY(whole.pages.size() > 3);

        Form18->DTPicker1->setDate(filter.from);
        Form18->DTPicker2->setDate(filter.to);
        ChangeFilterBox& box = *Form18->GroupBox2;
        box.ComboBox1->setCurrentIndex(box.ComboBox1->findData(table));
        box.setWorker(worker, worker == 0 ? QString() : QStringLiteral("Рабочий %1").arg(worker));
        QString countWhenShown;
        int pagesWhenShown = 0;
        std::optional<PreparedReport> shown;
        const ScopedShowModalHandler preview([&](QDialog& dialog) {
            countWhenShown = dialog.findChild<QLabel*>(QStringLiteral("pageCountLabel"))->text();
            pagesWhenShown = Form27->QuickRep1.pageCount();
            shown = Form27->QuickRep1.prepared();
        });
        box.Button3->click();
        QVERIFY(shown.has_value());
        // Shown before the other changes were read.
        QCOMPARE(countWhenShown, QStringLiteral(" / … "));
        QVERIFY2(pagesWhenShown >= 1 && pagesWhenShown < int(whole.pages.size()),
                 qPrintable(QStringLiteral("%1 of %2 pages").arg(pagesWhenShown).arg(whole.pages.size())));

        QCOMPARE(shown->pages.size(), whole.pages.size());
        const QString title = Form27->QRLabel1.text;
        for (size_t page = 0; page < whole.pages.size(); ++page) {
            QStringList actual = pageItems(shown->pages[page]);
            // Only the title differs: the window writes the period's.
            actual.replaceInStrings(title, QStringLiteral("title"));
            QCOMPARE(actual, pageItems(whole.pages[page]));
        }
    }

    // The lines the server counts for each change are those its texts make.
    void lineCountsAreThoseOfTheTexts()
    {
        const ChangeFilter every{QDate(2000, 1, 1), QDate(2100, 1, 1), {}, 0};
        ChangeHistory history((*module)->ADO_DB);
        const std::vector<ChangeEntry> entries = history.inPeriod(administrator, every);
        const std::vector<ChangeHistory::LineCount> counts =
            history.lineCountsAfter(administrator, every, 0, int(entries.size()) + 1, std::numeric_limits<qint64>::max());
        QCOMPARE(counts.size(), entries.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            QCOMPARE(counts[i].id, entries[i].id);
            QVERIFY2(counts[i].lines == std::max<qsizetype>(1, entries[i].changes.size()),
                     qPrintable(QStringLiteral("change %1 (%2 %3): %4 counted, texts %5")
                                    .arg(entries[i].id)
                                    .arg(entries[i].action, entries[i].table)
                                    .arg(counts[i].lines)
                                    .arg(entries[i].changes.join(QStringLiteral(" | ")))));
        }
    }

    // The preview counts the remaining parts itself while it is shown, and a
    // page of a part let go meanwhile is made again from its keys.
    void thePreviewCountsTheRestWhileShown()
    {
        const QDate today = QDate::currentDate();
        const PreparedReport whole = wholePeriod({today, today.addDays(1), {}, 0});
        Form18->DTPicker1->setDate(today);
        Form18->DTPicker2->setDate(today.addDays(1));
        Form18->GroupBox2->ComboBox1->setCurrentIndex(0);
        Form18->GroupBox2->setWorker(0, {});
        QString counted;
        int pages = 0;
        const ScopedShowModalHandler preview([&](QDialog& dialog) {
            dialog.show();
            auto* label = dialog.findChild<QLabel*>(QStringLiteral("pageCountLabel"));
            QTRY_VERIFY_WITH_TIMEOUT(!label->text().contains(u'…'), 60000);
            counted = label->text();
            pages = dialog.findChild<report::PageView*>()->pageCount();
            dialog.close();
        });
        Form18->GroupBox2->Button3->click();
        QCOMPARE(pages, int(whole.pages.size()));
        QCOMPARE(counted, QStringLiteral(" / %1 ").arg(whole.pages.size()));
    }

    void cleanupTestCase()
    {
        windows.reset();
        module.reset();
        db.reset();
    }
};

TABEL_TEST_MAIN(ChangePartsTest)
#include "tst_change_parts.moc"
