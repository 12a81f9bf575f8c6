#include "data/Unit6.h"
#include "reports/Unit18.h"
#include "reports/Unit20.h"
#include "reports/engine/PageView.h"
#include "tests/fixture/PageItems.h"
#include "tests/fixture/ReportWindows.h"
#include "tests/fixture/ServerHold.h"
#include "tests/fixture/TestDatabase.h"
#include "tests/fixture/TestMain.h"
#include "ui/DatePicker.h"
#include "ui/RadioGroup.h"
#include "ui/ShowModal.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <memory>

using report::Page;
using report::PreparedReport;

namespace {

const QDate kFrom(2026, 1, 1);
const QDate kTo(2027, 1, 1);

} // namespace

// "Детальный отчет по рабочим" of a plant larger than its first part of
// workers: shown from the first workers' rows while the rest are read, and
// then page for page the report of the whole statement.
class ReportPartsTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<TestDataModule> module;
    std::unique_ptr<ReportWindows> windows;

    // The layout over its whole statement, as it was read before parts.
    static ProductKind kindOf(int index)
    {
        return index == 0 ? ProductKind::All : index == 1 ? ProductKind::Finished : ProductKind::Blanks;
    }

    PreparedReport wholeStatement(int kind)
    {
        Query& rows = Form20->w_Report;
        rows.close();
        layout::setPeriodAndKind(rows, {kFrom, kTo, {}, kindOf(kind), {}});
        rows.open();
        Form20->QRLabel1.text = QStringLiteral("title");
        Form20->QuickRep1.prepare();
        PreparedReport pages = Form20->QuickRep1.prepared();
        rows.close();
        return pages;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        db = std::make_unique<TestDatabase>();
        module = std::make_unique<TestDataModule>(*db);
        // 70 workers, some of one name (the number decides), in no order of
        // their numbers; one worked only before the period.
        db->exec("INSERT INTO accounts_dep.person (fio) SELECT 'Рабочий ' || lpad(((n * 37) % 70 / 2)::text, 3, '0') "
                 "FROM generate_series(1, 70) n");
        db->exec("INSERT INTO accounts_dep.izdel (marka, nom, massa) VALUES ('КК-120', 'Кляммеры', 0.25), ('ХЧ-20', 'Хомуты', 1.1)");
        db->exec("INSERT INTO accounts_dep.vid_oper (vid) VALUES ('Штамповка'), ('Покраска')");
        db->exec("INSERT INTO accounts_dep.oper (i_id, vid, naimen, cena_new) VALUES (1, 1, 0, 1), (1, 2, 1, 1), (2, 1, 0, 1), (2, 2, 2, 1)");
        db->exec("INSERT INTO accounts_dep.smena (data, smena, w_id, i_id, o_id, cena, kol_vo, brak, color) "
                 "SELECT date '2026-01-05' + (n % 300), 1 + n % 3, 1 + n % 69, o.i_id, o.id, 1.25 + o.id, 10 + n % 7, n % 2, "
                 "CASE WHEN o.vid = 2 THEN n % 3 ELSE 0 END "
                 "FROM generate_series(1, 900) n JOIN accounts_dep.oper o ON o.id = 1 + n % 4");
        db->exec("INSERT INTO accounts_dep.smena (data, smena, w_id, i_id, o_id, cena, kol_vo, brak, color) "
                 "VALUES ('2025-12-30', 1, 70, 1, 1, 1, 5, 0, 0)");
        // One worker of more rows than three pages hold (a product each), so
        // that pages begin inside a worker whose rows began pages before.
        db->exec("INSERT INTO accounts_dep.izdel (marka, nom, massa) "
                 "SELECT 'М-' || lpad(n::text, 3, '0'), 'Деталь ' || n, 0.5 FROM generate_series(1, 200) n");
        db->exec("INSERT INTO accounts_dep.oper (i_id, vid, naimen, cena_new) "
                 "SELECT id, 1 + id % 2, id % 2, 1 FROM accounts_dep.izdel WHERE marka LIKE 'М-%'");
        db->exec("INSERT INTO accounts_dep.smena (data, smena, w_id, i_id, o_id, cena, kol_vo, brak, color) "
                 "SELECT date '2026-03-02' + (o.id % 20), 2, 41, o.i_id, o.id, 0.37 * o.id, 1 + o.id % 9, o.id % 3 / 2, 0 "
                 "FROM accounts_dep.oper o JOIN accounts_dep.izdel i ON i.id = o.i_id WHERE i.marka LIKE 'М-%'");
        // The first worker by name (53, "Рабочий 000") too: the first part
        // alone gives pages to turn while the others are counted.
        db->exec("INSERT INTO accounts_dep.smena (data, smena, w_id, i_id, o_id, cena, kol_vo, brak, color) "
                 "SELECT date '2026-05-04' + (o.id % 20), 3, 53, o.i_id, o.id, 0.41 * o.id, 2 + o.id % 7, o.id % 2, 0 "
                 "FROM accounts_dep.oper o JOIN accounts_dep.izdel i ON i.id = o.i_id WHERE i.marka LIKE 'М-%'");
    }

    void init()
    {
        windows = std::make_unique<ReportWindows>();
        Form18->applySession(Session(AccessRole::Administrator));
    }

    void cleanup() { windows.reset(); }

    void shownFromTheFirstWorkersThenTheWholeReport_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("all kinds") << 0;
        QTest::newRow("finished products") << 1;
    }

    void shownFromTheFirstWorkersThenTheWholeReport()
    {
        QFETCH(int, kind);
        const PreparedReport whole = wholeStatement(kind);
        const int wholeRows = [&] {
            Form20->w_Report.close();
            layout::setPeriodAndKind(Form20->w_Report, {kFrom, kTo, {}, kindOf(kind), {}});
            Form20->w_Report.open();
            const int rows = Form20->w_Report.recordCount();
            Form20->w_Report.close();
            return rows;
        }();
        QVERIFY(whole.pages.size() > 3);

        Form18->DTPicker1->setDate(kFrom);
        Form18->DTPicker2->setDate(kTo);
        Form18->RadioGroup1->setItemIndex(kind);
        int rowsWhenShown = -1;
        QString countWhenShown;
        std::optional<PreparedReport> shown;
        const ScopedShowModalHandler preview([&](QDialog& dialog) {
            rowsWhenShown = Form20->w_Report.recordCount();
            countWhenShown = dialog.findChild<QLabel*>(QStringLiteral("pageCountLabel"))->text();
            shown = Form20->QuickRep1.prepared();
        });
        Form18->Button1->click();
        QVERIFY(shown.has_value());
        // Shown before the other workers' rows were read.
        QVERIFY2(rowsWhenShown > 0 && rowsWhenShown < wholeRows, qPrintable(QStringLiteral("%1 of %2 rows, %3 pages").arg(rowsWhenShown).arg(wholeRows).arg(whole.pages.size())));
        QCOMPARE(countWhenShown, QStringLiteral(" / … "));

        QCOMPARE(shown->pages.size(), whole.pages.size());
        for (size_t page = 0; page < whole.pages.size(); ++page) {
            const QStringList expected = pageItems(whole.pages[page]);
            QStringList actual = pageItems(shown->pages[page]);
            // Only the title differs: the window writes the period's.
            actual.replaceInStrings(Form20->QRLabel1.text, QStringLiteral("title"));
            QCOMPARE(actual, expected);
        }
        // The statement of the whole period is the layout's again.
        QVERIFY(!Form20->w_Report.text().contains(QStringLiteral(":workers")));
    }

    // Pages looked at out of order (the last, then back and forth) are the
    // same: each is made from its own workers' rows, read when it is shown.
    void pagesInAnyOrder_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("all kinds") << 0;
        QTest::newRow("blanks") << 2;
    }

    void pagesInAnyOrder()
    {
        QFETCH(int, kind);
        const PreparedReport whole = wholeStatement(kind);
        QVERIFY2(whole.pages.size() > 4, qPrintable(QString::number(whole.pages.size())));
        Form18->DTPicker1->setDate(kFrom);
        Form18->DTPicker2->setDate(kTo);
        Form18->RadioGroup1->setItemIndex(kind);
        const int last = int(whole.pages.size()) - 1;
        const std::vector<int> order{last, 0, last / 2, 1, last - 1, 2, last / 2 + 1, last / 2 - 1};
        int compared = 0;
        const ScopedShowModalHandler preview([&](QDialog& dialog) {
            const auto& pages = dialog.findChild<report::PageView*>()->pages();
            report::countAll(pages);
            QCOMPARE(pages.pageCount(), int(whole.pages.size()));
            for (const int index : order) {
                QStringList actual = pageItems(pages.page(index));
                actual.replaceInStrings(Form20->QRLabel1.text, QStringLiteral("title"));
                QCOMPARE(actual, pageItems(whole.pages[size_t(index)]));
                ++compared;
            }
        });
        Form18->Button1->click();
        QCOMPARE(compared, int(order.size()));
    }

    // The preview counts the remaining parts itself while it is shown.
    void thePreviewCountsTheRestWhileShown()
    {
        const PreparedReport whole = wholeStatement(0);
        Form18->DTPicker1->setDate(kFrom);
        Form18->DTPicker2->setDate(kTo);
        Form18->RadioGroup1->setItemIndex(0);
        QString counted;
        int pages = 0;
        const ScopedShowModalHandler preview([&](QDialog& dialog) {
            dialog.show();
            auto* label = dialog.findChild<QLabel*>(QStringLiteral("pageCountLabel"));
            QTRY_VERIFY(!label->text().contains(u'…'));
            counted = label->text();
            pages = dialog.findChild<report::PageView*>()->pageCount();
            dialog.close();
        });
        Form18->Button1->click();
        QCOMPARE(pages, int(whole.pages.size()));
        QCOMPARE(counted, QStringLiteral(" / %1 ").arg(whole.pages.size()));
    }

    // Paged on at a reader's pace, the next workers' rows are read in the
    // background while a page is looked at: the pages are the same.
    void pagedOnAtAReadersPace()
    {
        const PreparedReport whole = wholeStatement(0);
        Form18->DTPicker1->setDate(kFrom);
        Form18->DTPicker2->setDate(kTo);
        Form18->RadioGroup1->setItemIndex(0);
        int compared = 0;
        const ScopedShowModalHandler preview([&](QDialog& dialog) {
            dialog.show();
            auto* view = dialog.findChild<report::PageView*>();
            auto* label = dialog.findChild<QLabel*>(QStringLiteral("pageCountLabel"));
            QTRY_VERIFY(!label->text().contains(u'…'));
            QCOMPARE(view->pageCount(), int(whole.pages.size()));
            for (int number = 1; number <= view->pageCount(); ++number) {
                view->setCurrentPage(number);
                QTest::qWait(200);
                QStringList actual = pageItems(view->pages().page(number - 1));
                actual.replaceInStrings(Form20->QRLabel1.text, QStringLiteral("title"));
                QCOMPARE(actual, pageItems(whole.pages[size_t(number - 1)]));
                ++compared;
            }
        });
        Form18->Button1->click();
        QCOMPARE(compared, int(whole.pages.size()));
    }

    // The statement of the workers' shape, waiting for a table another
    // session holds, or running.
    int shapeStatements(const QString& state)
    {
        return db->scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                                         "AND pid <> pg_backend_pid() AND query LIKE '%%row_count%%' AND (%1)")
                              .arg(state))
            .toInt();
    }

    // While the workers' shape is read (held up here by another session's
    // lock on a table it reads) the preview answers: actions queued for it
    // are carried out, and it can be closed. Closed, it leaves no statement
    // behind; left open, it counts the same pages as the whole report.
    void thePreviewAnswersWhileItCounts_data()
    {
        QTest::addColumn<bool>("closeMidCount");
        QTest::newRow("turned to its last page, then counted") << false;
        QTest::newRow("closed mid-count") << true;
    }

    void thePreviewAnswersWhileItCounts()
    {
        QFETCH(bool, closeMidCount);
        const PreparedReport whole = wholeStatement(0);
        Form18->DTPicker1->setDate(kFrom);
        Form18->DTPicker2->setDate(kTo);
        Form18->RadioGroup1->setItemIndex(0);
        std::unique_ptr<TableHolder> holder;
        bool handled = false;
        const ScopedShowModalHandler preview([&](QDialog& dialog) {
            holder = std::make_unique<TableHolder>(db->adminConnectionString(), QStringLiteral("accounts_dep.vid_oper"));
            dialog.show();
            QTRY_COMPARE_WITH_TIMEOUT(shapeStatements(QStringLiteral("wait_event_type = 'Lock'")), 1, 4000);
            auto* view = dialog.findChild<report::PageView*>();
            auto* label = dialog.findChild<QLabel*>(QStringLiteral("pageCountLabel"));
            QCOMPARE(label->text(), QStringLiteral(" / … "));
            const int counted = view->pageCount();
            QVERIFY2(counted >= 2 && counted < int(whole.pages.size()), qPrintable(QString::number(counted)));

            const double zoom = view->zoomFactor();
            QMetaObject::invokeMethod(dialog.findChild<QAction*>(QStringLiteral("zoomInAction")), &QAction::trigger,
                                      Qt::QueuedConnection);
            QMetaObject::invokeMethod(dialog.findChild<QAction*>(QStringLiteral("lastPageAction")), &QAction::trigger,
                                      Qt::QueuedConnection);
            QTRY_VERIFY(view->zoomFactor() > zoom);
            QTRY_COMPARE(view->currentPage(), counted);
            QCOMPARE(shapeStatements(QStringLiteral("wait_event_type = 'Lock'")), 1);
            // What can wait (the periodic version check) sees the connection busy.
            QVERIFY(DataModule6->ADO_DB.isReadingInBackground());
            if (closeMidCount) {
                dialog.close();
                handled = true;
                return;
            }
            holder.reset();
            QTRY_VERIFY(!label->text().contains(u'…'));
            QCOMPARE(label->text(), QStringLiteral(" / %1 ").arg(whole.pages.size()));
            // "Последняя страница" pressed while counting goes on to the last of all.
            QCOMPARE(view->currentPage(), int(whole.pages.size()));
            const report::PageSource& pages = view->pages();
            for (int index = int(whole.pages.size()) - 1; index >= 0; --index) {
                QStringList actual = pageItems(pages.page(index));
                actual.replaceInStrings(Form20->QRLabel1.text, QStringLiteral("title"));
                QCOMPARE(actual, pageItems(whole.pages[size_t(index)]));
            }
            handled = true;
        });
        Form18->Button1->click();
        QVERIFY(handled);
        if (closeMidCount) {
            // Cancelled on the server at once, not when its wait for the lock times out.
            QTRY_COMPARE_WITH_TIMEOUT(shapeStatements(QStringLiteral("state = 'active'")), 0, 2500);
            QTRY_VERIFY(!DataModule6->ADO_DB.isReadingInBackground());
            holder.reset();
            // The connection goes on serving the window.
            int pages = 0;
            const ScopedShowModalHandler again([&](QDialog& dialog) {
                const auto& shown = dialog.findChild<report::PageView*>()->pages();
                report::countAll(shown);
                pages = shown.pageCount();
            });
            Form18->Button1->click();
            QCOMPARE(pages, int(whole.pages.size()));
        }
    }

    void cleanupTestCase()
    {
        windows.reset();
        module.reset();
        db.reset();
    }
};

TABEL_TEST_MAIN(ReportPartsTest)
#include "tst_report_parts.moc"
