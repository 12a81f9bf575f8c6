#include "journal/Unit1.h"
#include "journal/Unit11.h"
#include "reference/ReferenceOpeners.h"
#include "reference/Unit4.h"
#include "reference/Unit5.h"
#include "tests/fixture/MadeWindow.h"
#include "tests/fixture/MessageLog.h"
#include "tests/fixture/PickSteps.h"
#include "tests/fixture/ServerHold.h"
#include "tests/fixture/TestDatabase.h"
#include "tests/fixture/TestMain.h"
#include "ui/DBGrid.h"
#include "ui/DigitEdit.h"
#include "ui/ServerWaitWindow.h"
#include "ui/ShowModal.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <memory>

// A server that does not answer: the windows show the wait window, keep what
// they show when the user cancels a read, and keep nothing of a cancelled save.
class ServerWaitTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<TestDataModule> module;
    // The windows these tests drive: the journal, its record editor and the
    // picks the editor opens through the registry.
    struct Windows
    {
        MadeWindow<TForm1> journal{Form1};
        MadeWindow<TForm11> editor{Form11};
        MadeWindow<TForm5> workers{Form5};
        MadeWindow<TForm4> operations{Form4};
        windows::ScopedOpeners picks{openersOf(addReferenceOpeners)};
    };
    std::unique_ptr<Windows> windows;
    const QDate friday{2026, 3, 13};


    // Presses "Отменить" as soon as the wait window is on screen (checking
    // between events, as a person would: the click goes to the window on the
    // screen, not straight to the button), and remembers its caption. Before
    // that it clicks "Обновить" of the journal behind, which must do nothing.
    struct CancelWhenShown
    {
        QString caption;
        bool pressed = false;
        // Waits, before pressing, for the window to count rows read.
        bool afterRows = false;
        QString rows;
        // The button of the journal clicked while the window is up ("Обновить" unless told).
        QPushButton* meanwhile = nullptr;
        QWidget* parent = nullptr;

        void arm()
        {
            QTimer::singleShot(20, qApp, [this] { look(); });
        }
        void look()
        {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* window = qobject_cast<ServerWaitWindow*>(widget);
                if (window != nullptr && window->isVisible() && (!afterRows || !window->Label2->text().isEmpty())) {
                    caption = window->Label1->text();
                    rows = window->Label2->text();
                    pressed = true;
                    QPushButton* behind = meanwhile ? meanwhile : Form1->Button8;
                    if (Form1->isVisible())
                        QTest::mouseClick(Form1->windowHandle(), Qt::LeftButton, {},
                                          behind->mapTo(Form1, behind->rect().center()));
                    if (Form1->isVisible())
                        QTest::keyClick(Form1->windowHandle(), Qt::Key_Return);
                    parent = window->parentWidget();
                    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                                      window->CancelButton->mapTo(window, window->CancelButton->rect().center()));
                    return;
                }
            }
            arm();
        }
    };

    int records() { return db->scalar("select count(*) from accounts_dep.smena").toInt(); }

    QStringList names()
    {
        QStringList values;
        const int col = Form1->DBGrid2->columnOfField("fio");
        for (int row = 0; row < Form1->DBGrid2->model()->rowCount(); ++row)
            values.append(Form1->DBGrid2->cellText(row, col));
        return values;
    }

    // The editor's fields of one record: worker 2 and operation 1 picked from
    // their lists, 120 pieces, no rejects, 4 hours.
    static void fillEditor()
    {
        pickThrough(Form11->Button3, Form5, 2);
        pickThrough(Form11->Button4, Form4, 1);
        Form11->Edit3->setText("120");
        Form11->Edit4->setText("0");
        Form11->Edit6->setText("4");
    }

private Q_SLOTS:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        db = std::make_unique<TestDatabase>();
        module = std::make_unique<TestDataModule>(*db);
        installServerWait((*module)->ADO_DB, 300);
        db->exec("insert into accounts_dep.person (fio) values ('Петров Пётр'), ('Алексеев Алексей')");
        db->exec("insert into accounts_dep.izdel (marka, nom, massa) values ('КК-120', 'Кляммеры концевые', 0.002)");
        db->exec("insert into accounts_dep.vid_oper (vid) values ('Штамповка')");
        db->exec("insert into accounts_dep.oper (i_id, vid, naimen, cena_new) values (1, 1, 0, 10)");
        db->exec("insert into accounts_dep.norm (o_id, price) values (1, 10)");
    }

    void init()
    {
        db->exec("delete from accounts_dep.smena");
        db->adminExec("delete from accounts_dep.h_tabel");
        db->exec("insert into accounts_dep.smena (data, smena, w_id, i_id, o_id, cena, kol_vo, brak, color, time, ok, vvod) "
                 "values (:d, 1, 1, 1, 1, 10, 100, 0, 0, 8, 'no', :d)",
                 {{"d", friday}});
        windows = std::make_unique<Windows>();
        Form1->applySession(Session(AccessRole::Administrator));
        Form1->today = [this] { return friday; };
        Form1->show();
        Form1->RadioButton1->click();
    }

    void cleanup() { windows.reset(); }

    // "Обновить" while another workstation holds the records: the wait window
    // appears, "Отменить" gives control back with the rows as they were and
    // no message; once the table is free, "Обновить" reads the new rows.
    void cancellingARereadKeepsTheRows()
    {
        QCOMPARE(names(), QStringList{"Петров Пётр"});
        MessageLog log;
        CancelWhenShown cancel;
        {
            const TableHolder holder(db->adminConnectionString(), "accounts_dep.smena");
            cancel.arm();
            QTest::mouseClick(Form1->Button8, Qt::LeftButton);
            QVERIFY(cancel.pressed);
            QCOMPARE(cancel.caption, QStringLiteral("Ожидание ответа сервера…"));
            QCOMPARE(names(), QStringList{"Петров Пётр"});
            QVERIFY(log.calls().isEmpty());
        }
        db->exec("insert into accounts_dep.smena (data, smena, w_id, i_id, o_id, cena, kol_vo, brak, color, time, ok, vvod) "
                 "values (:d, 1, 2, 1, 1, 10, 50, 0, 0, 4, 'no', :d)",
                 {{"d", friday}});
        QTest::mouseClick(Form1->Button8, Qt::LeftButton);
        QCOMPARE(names().size(), 2);
        QVERIFY(log.calls().isEmpty());
    }

    // "Запись" while the timesheet is held: the record is not kept either,
    // the user is told nothing was saved.
    void cancellingASaveLeavesNothing()
    {
        const int before = records();
        MessageLog log;
        CancelWhenShown cancel;
        const TableHolder holder(db->adminConnectionString(), "accounts_dep.h_tabel");
        const ScopedShowModalHandler editor([&](QDialog& dialog) {
            QCOMPARE(&dialog, static_cast<QDialog*>(Form11));
            fillEditor();
            Form11->Edit3->setFocus();
            Form11->Edit4->setFocus();
            cancel.arm();
            Form11->Button1->click();
            dialog.reject();
        });
        Form1->Button1->click();
        QVERIFY(cancel.pressed);
        QCOMPARE(records(), before);
        QCOMPARE(log.calls().size(), 1);
        QVERIFY2(log.texts().join(u'\n').contains("Изменения не сохранены"), qPrintable(log.texts().join(u'\n')));
    }

    // The duplicate check before "Запись" while the records are held: giving up
    // on that read ends the save, and the user is told nothing was saved.
    void cancellingTheCheckBeforeASaveSaysSo()
    {
        const int before = records();
        MessageLog log;
        CancelWhenShown cancel;
        const ScopedShowModalHandler editor([&](QDialog& dialog) {
            fillEditor();
            {
                // Released before the journal reads its records again.
                const TableHolder holder(db->connectionString(), "accounts_dep.smena");
                cancel.arm();
                Form11->Button1->click();
            }
            dialog.reject();
        });
        Form1->Button1->click();
        QVERIFY(cancel.pressed);
        QCOMPARE(records(), before);
        QCOMPARE(log.texts(), QStringList{"Действие отменено: сервер не ответил. Изменения не сохранены."});
    }

    // A report whose rows come slowly after the first few thousand: the wait
    // window counts the rows read, and "Отменить" stops the read with the
    // rows it had before.
    void theWaitWindowCountsTheRowsRead()
    {
        Query report((*module)->ADO_DB);
        report.setPlanEachRun(true);
        report.setText("select g from generate_series(1, :rows) g where g <= 5000 or case when g % 64 = 0 then pg_sleep(0.001)::text else '' end = ''");
        report.setParam("rows", 3);
        report.open();
        MessageLog log;
        CancelWhenShown cancel;
        cancel.afterRows = true;
        cancel.arm();
        report.setParam("rows", 1000000);
        try {
            report.refresh();
            QFAIL("the read was not cancelled");
        } catch (const DbError& error) {
            QCOMPARE(error.kind(), DbError::Kind::Cancelled);
        }
        QVERIFY(cancel.pressed);
        const QString prefix = QStringLiteral("Прочитано строк: ");
        QVERIFY2(cancel.rows.startsWith(prefix), qPrintable(cancel.rows));
        const qint64 counted = cancel.rows.mid(prefix.size()).toLongLong();
        QVERIFY2(counted > 0 && counted < 1000000, qPrintable(cancel.rows));
        QCOMPARE(report.recordCount(), 3);
        QVERIFY(log.calls().isEmpty());
        QVERIFY(!(*module)->ADO_DB.isWaiting());
    }

    // A deletion whose commit the server holds (a deferred trigger of this
    // database that sleeps while told to): the wait window appears, a click on
    // "Удалить" and Enter meanwhile do nothing, "Отменить" gives control back
    // with the honest message, and once the server has committed the journal
    // is read again and shows the record gone.
    void aHeldCommitOfADeletionIsReportedAsUnconfirmed()
    {
        db->adminExec("create table if not exists public.commit_hold (held boolean)");
        db->adminExec("grant all on public.commit_hold to public");
        db->adminExec("create or replace function public.sleep_while_held() returns trigger language plpgsql as $$ "
                      "declare waited int := 0; begin "
                      "while exists (select 1 from public.commit_hold) and waited < 600 loop "
                      "perform pg_sleep(0.1); waited := waited + 1; end loop; return null; end $$");
        db->adminExec("drop trigger if exists smena_commit_hold on accounts_dep.smena");
        db->adminExec("create constraint trigger smena_commit_hold after delete on accounts_dep.smena "
                      "deferrable initially deferred for each row execute function public.sleep_while_held()");
        const auto dropTrigger = qScopeGuard([this] {
            db->exec("delete from public.commit_hold");
            db->adminExec("drop trigger if exists smena_commit_hold on accounts_dep.smena");
        });
        db->exec("insert into public.commit_hold values (true)");
        QCOMPARE(names(), QStringList{"Петров Пётр"});
        const int before = records();
        QSignalSpy reread(&(*module)->ADO_DB, &Connection::reconnected);
        MessageLog log(AnswerYes);
        CancelWhenShown cancel;
        cancel.meanwhile = Form1->Button3;
        cancel.arm();
        QTest::mouseClick(Form1->Button3, Qt::LeftButton);
        QVERIFY(cancel.pressed);
        QCOMPARE(cancel.parent, static_cast<QWidget*>(Form1));
        QCOMPARE(log.texts(), (QStringList{"Удалить позицию из списка?",
                                           "Сервер не подтвердил запись. Проверьте, сохранились ли изменения."}));
        QVERIFY(!(*module)->ADO_DB.isWaiting());

        db->exec("delete from public.commit_hold");
        QTRY_VERIFY_WITH_TIMEOUT(records() == before - 1, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(reread.count() > 0, 30000);
        QCOMPARE(names(), QStringList{});
        // Nothing clicked during the wait ran afterwards.
        QTest::qWait(50);
        QCOMPARE(log.calls().size(), 2);
        QCOMPARE(records(), before - 1);
    }

    // A read that waits while a modal window of ours is open and the program
    // is not the active application (a timer's action): the wait window is
    // the modal window's, on top, and "Отменить" answers.
    void theWaitWindowAnswersUnderAModalWindowOfAnInactiveProgram()
    {
        QDialog modal(Form1);
        modal.setObjectName("modal");
        modal.setWindowModality(Qt::ApplicationModal);
        modal.show();
        QVERIFY(QTest::qWaitForWindowExposed(&modal));
        QApplication::setActiveWindow(nullptr);
        QVERIFY(QApplication::activeWindow() == nullptr);
        QCOMPARE(QApplication::activeModalWidget(), static_cast<QWidget*>(&modal));
        MessageLog log;
        CancelWhenShown cancel;
        const TableHolder holder(db->adminConnectionString(), "accounts_dep.smena");
        bool cancelled = false;
        cancel.arm();
        try {
            (*module)->smenaQuery(1).refresh();
        } catch (const DbError& error) {
            cancelled = error.kind() == DbError::Kind::Cancelled;
        }
        QVERIFY(cancel.pressed);
        QVERIFY(cancelled);
        QCOMPARE(cancel.parent, static_cast<QWidget*>(&modal));
        QVERIFY(log.calls().isEmpty());
        modal.close();
    }

    void cleanupTestCase()
    {
        windows.reset();
        module.reset();
        db.reset();
    }
};

TABEL_TEST_MAIN(ServerWaitTest)
#include "tst_server_wait.moc"
