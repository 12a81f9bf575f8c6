#include "journal/Unit1.h"
#include "data/Unit6.h"
#include "reference/ReferenceOpeners.h"
#include "reference/Unit5.h"
#include "rules/RuleRefusal.h"
#include "rules/ShiftAcceptance.h"
#include "tests/fixture/GridPicture.h"
#include "tests/fixture/MadeWindow.h"
#include "tests/fixture/MessageLog.h"
#include "tests/fixture/ServerGone.h"
#include "tests/fixture/TestDatabase.h"
#include "tests/fixture/TestMain.h"
#include "ui/DBGrid.h"
#include "ui/DatePicker.h"
#include "ui/ShowModal.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QtTest>

#include <memory>

// The journal window: dates, shifts, the day-off box, rereading and the marks.
class JournalTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<TestDataModule> module;
    // The journal, and what it opens in these tests through the registry: the
    // worker list from the menu, the repricing offer of a changed day.
    struct Windows
    {
        MadeWindow<TForm1> journal{Form1};
        MadeWindow<TForm5> workers{Form5};
        windows::ScopedOpeners openers{openersOf(addReferenceOpeners)};
    };
    std::unique_ptr<Windows> windows;
    const QDate friday{2026, 3, 13};
    const QDate saturday{2026, 3, 14};

    void addRecord(const QDate& day, int shift, int worker, int operation, int pieces, double price, const QString& mark)
    {
        db->exec("insert into accounts_dep.smena (data, smena, w_id, i_id, o_id, cena, kol_vo, brak, color, time, ok, vvod) "
                 "select :d, :s, :w, oper.i_id, oper.id, :c, :k, 0, 0, 8, :ok, :d from accounts_dep.oper where oper.id = :o",
                 {{"d", day}, {"s", shift}, {"w", worker}, {"o", operation}, {"c", price}, {"k", pieces}, {"ok", mark}});
    }

    QStringList column(const QString& field)
    {
        QStringList values;
        const int col = Form1->DBGrid2->columnOfField(field);
        for (int row = 0; row < Form1->DBGrid2->model()->rowCount(); ++row)
            values.append(Form1->DBGrid2->cellText(row, col));
        return values;
    }

    // Bold and painted in the colour (looked at in the drawn picture, right of the text).
    bool isMarked(QWidget* widget, const QColor& color)
    {
        const QImage picture = widget->grab().toImage();
        return widget->font().bold() && picture.pixelColor(picture.width() - 2, picture.height() / 2) == color;
    }

    void openJournal(const QDate& today)
    {
        Form1->today = [today] { return today; };
        Form1->show();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        db = std::make_unique<TestDatabase>();
        module = std::make_unique<TestDataModule>(*db);
        db->exec("insert into accounts_dep.person (fio) values ('Петров Пётр Петрович'), ('Алексеев Алексей Ильич')");
        db->exec("insert into accounts_dep.izdel (marka, nom, massa) values ('КК-120', 'Кляммеры концевые', 0.002)");
        db->exec("insert into accounts_dep.vid_oper (vid) values ('Штамповка'), ('Гибка')");
        db->exec("insert into accounts_dep.oper (i_id, vid, naimen, cena_new) values (1, 1, 0, 1), (1, 2, 1, 1)");
    }

    void init()
    {
        db->exec("delete from accounts_dep.smena");
        addRecord(friday, 1, 1, 1, 101, 0.755, "ok");
        addRecord(friday, 1, 2, 2, 10, 1.2346, "да");
        addRecord(friday, 1, 2, 1, 3, 2.5, "no");
        addRecord(friday, 2, 1, 1, 7, 1.0, "xx");
        addRecord(saturday, 1, 1, 1, 5, 2.0, "no");
        // A Sunday worked and a holiday on a Monday.
        db->exec("delete from accounts_dep.calendar");
        db->exec("insert into accounts_dep.calendar (day, day_off, name) values (:s, false, null), (:h, true, 'Праздник')",
                 {{"s", saturday.addDays(15)}, {"h", friday.addDays(-4)}});
        windows = std::make_unique<Windows>();
        Form1->applySession(Session(AccessRole::Administrator));
    }

    void cleanup()
    {
        windows.reset();
    }

    void layoutAndColumns()
    {
        openJournal(friday);
        QCOMPARE(Form1->windowTitle(), QStringLiteral("Табель"));
        QCOMPARE(Form1->DBGrid2->size(), QSize(1281, 523));
        const QStringList titles{"Фамилия И.О.", "Марка изделия", "Операция", "Вид", "Цвет", "Часы",
                                 "Кол-во", "Брак", "Итого (р.)", "Премия (%)", "OK", "Заведен"};
        for (int i = 0; i < titles.size(); ++i)
            QCOMPARE(Form1->DBGrid2->model()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString(), titles[i]);
        QVERIFY(Form1->DBGrid2->isColumnHidden(9));
        QVERIFY(!Form1->N3->isEnabled());
        QCOMPARE(Form1->Timer1->interval(), 30000);
        QVERIFY(Form1->Timer1->isActive());
        // Sized to its client area and not resizable.
        QCOMPARE(Form1->minimumSize(), Form1->maximumSize());
    }

    void activationShowsTodayWithPricesRoundedToKopecks()
    {
        openJournal(friday);
        QCOMPARE(Form1->DateT->date(), friday);
        QCOMPARE(column("fio"), (QStringList{"Алексеев Алексей Ильич", "Алексеев Алексей Ильич", "Петров Пётр Петрович"}));
        QCOMPARE(column("vid"), (QStringList{"Гибка", "Штамповка", "Штамповка"}));
        QCOMPARE(column("nmn"), (QStringList{"Заготовки", "Готовая продукция", "Готовая продукция"}));
        QCOMPARE(column("summa"), (QStringList{"12,35", "7,5", "76,26"}));
        QCOMPARE(column("vvod"), (QStringList{"13.03.2026", "13.03.2026", "13.03.2026"}));
        for (int shift = 1; shift <= 4; ++shift) {
            QVERIFY((*module)->smenaQuery(shift).isActive());
            QCOMPARE((*module)->smenaQuery(shift).param("data").toDate(), friday);
        }
    }

    // The box shows the calendar's state of the journal's date, whatever it showed before.
    void dayOffOnActivation_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<bool>("tickedBefore");
        QTest::addColumn<bool>("tickedAfter");
        QTest::newRow("weekday") << friday << false << false;
        QTest::newRow("weekday, ticked before") << friday << true << false;
        QTest::newRow("saturday") << saturday << false << true;
        QTest::newRow("sunday") << saturday.addDays(1) << false << true;
        QTest::newRow("sunday worked") << saturday.addDays(15) << true << false; // marked in init
        QTest::newRow("holiday") << friday.addDays(-4) << false << true;          // marked in init
    }

    void dayOffOnActivation()
    {
        QFETCH(QDate, today);
        QFETCH(bool, tickedBefore);
        QFETCH(bool, tickedAfter);
        Form1->CBox1->setChecked(tickedBefore);
        openJournal(today);
        QCOMPARE(Form1->CBox1->isChecked(), tickedAfter);
        QCOMPARE(isMarked(Form1->CBox1, QColor(255, 0, 0)), tickedAfter);
        QCOMPARE(Form1->CBox1->font().bold(), tickedAfter);
        QCOMPARE(Form1->priceContext().dayOff, tickedAfter);
    }

    // The journal open past midnight goes to the new today, and its calendar
    // state, when a dialog it opened closes.
    void dayOffWhenTheJournalMovesToANewDay()
    {
        QDate now = saturday.addDays(1);
        Form1->today = [&now] { return now; };
        Form1->show();
        QVERIFY(Form1->CBox1->isChecked());
        now = saturday.addDays(2);
        const ScopedShowModalHandler dialogs([](QDialog& dialog) { dialog.reject(); });
        Form1->N1->trigger();
        QCOMPARE(Form1->DateT->date(), now);
        QCOMPARE((*module)->Smena1.param("data").toDate(), now);
        QVERIFY(!Form1->CBox1->isChecked());
        QVERIFY(!isMarked(Form1->CBox1, QColor(255, 0, 0)));
    }

    // Ticking the box asks, then marks the journal's date as a day off for
    // every workstation; clearing it marks a working day. The records already
    // stored keep their price unless the administrator has them repriced.
    void tickingTheBoxMarksTheCalendar()
    {
        openJournal(friday);
        QVERIFY(!Form1->CBox1->isChecked());
        const auto marked = [&] {
            return db->scalar("select coalesce((select day_off::text from accounts_dep.calendar where day = :d), '')",
                              {{"d", friday}}).toString();
        };
        {
            MessageLog no(AnswerNo);
            QTest::mouseClick(Form1->CBox1, Qt::LeftButton);
            QCOMPARE(no.texts(), QStringList{"Отметить 13.03.2026 как выходной для всех рабочих мест?"});
            QCOMPARE(no.calls().first().flags, MessageYesNo | MessageIconQuestion);
        }
        QVERIFY(!Form1->CBox1->isChecked());
        QCOMPARE(marked(), QString());
        {
            // Yes to the mark, no to repricing Friday's four records.
            QStringList texts;
            const ScopedMessageBoxHandler answers([&texts](const MessageBoxCall& call) {
                texts << call.text;
                return texts.size() == 1 ? AnswerYes : AnswerNo;
            });
            QTest::mouseClick(Form1->CBox1, Qt::LeftButton);
            QCOMPARE(texts.size(), 2);
            QCOMPARE(texts[1], QStringLiteral("На 13.03.2026 уже есть записи (4). Они сохранили прежнюю цену.\n"
                                              "Пересчитать их цены по календарю?"));
        }
        QVERIFY(Form1->CBox1->isChecked());
        QVERIFY(isMarked(Form1->CBox1, QColor(255, 0, 0)));
        QCOMPARE(marked(), QStringLiteral("true"));
        QCOMPARE(db->scalar("select string_agg(cena::text, ' ' order by id) from accounts_dep.smena where data = :d",
                            {{"d", friday}}).toString(), QStringLiteral("0.755 1.2346 2.5 1"));
        {
            MessageLog yes(AnswerYes);
            QTest::mouseClick(Form1->CBox1, Qt::LeftButton);
            QCOMPARE(yes.texts().first(), QStringLiteral("Отметить 13.03.2026 как рабочий день для всех рабочих мест?"));
        }
        QVERIFY(!Form1->CBox1->isChecked());
        QCOMPARE(marked(), QString()); // a Friday worked needs no mark

        // Another workstation marks Saturday worked: the journal shows it on reading the date.
        db->exec("insert into accounts_dep.calendar (day, day_off) values (:d, false)", {{"d", saturday}});
        Form1->DateT->setDate(saturday);
        Form1->DateTChange();
        QVERIFY(!Form1->CBox1->isChecked());

        // A shift master sees the box and cannot change it.
        Form1->applySession(Session(AccessRole::ShiftMaster));
        MessageLog none;
        QTest::mouseClick(Form1->CBox1, Qt::LeftButton);
        QTest::keyClick(Form1->CBox1, Qt::Key_Space);
        QVERIFY(!Form1->CBox1->isChecked());
        QCOMPARE(none.texts(), QStringList{});
        QCOMPARE(db->scalar("select count(*) from accounts_dep.calendar").toInt(), 3);
    }

    void dateChangeRereadsAndSetsTheDayOff()
    {
        openJournal(friday);
        Form1->DateT->setDate(saturday);
        QCOMPARE(column("fio").size(), 3); // typing a date alone does not reread
        Form1->DateT->calendarWidget()->window()->show();
        Form1->DateT->calendarWidget()->window()->hide();
        QCOMPARE(column("fio"), QStringList{"Петров Пётр Петрович"});
        QVERIFY(Form1->CBox1->isChecked());

        Form1->DateT->setDate(friday);
        QTest::keyClick(Form1->DateT, Qt::Key_Return);
        QCOMPARE(column("fio").size(), 3);
        QVERIFY(!Form1->CBox1->isChecked());
        QVERIFY(!isMarked(Form1->CBox1, QColor(255, 0, 0)));
        QCOMPARE((*module)->Smena2.param("data").toDate(), friday);
    }

    void shiftChoiceSwapsTheGridWithoutRereading()
    {
        openJournal(friday);
        addRecord(friday, 2, 2, 1, 4, 1.0, "ok"); // entered meanwhile elsewhere
        QTest::mouseClick(Form1->RadioButton2, Qt::LeftButton, {}, QPoint(5, 8));
        QCOMPARE(Form1->shiftNumber, 2);
        QCOMPARE(Form1->DBGrid2->query(), &(*module)->Smena2);
        QCOMPARE(column("fio"), QStringList{"Петров Пётр Петрович"});
        QVERIFY(isMarked(Form1->RadioButton2, QColor(0, 128, 0)));
        QVERIFY(!Form1->RadioButton1->font().bold());

        QTest::mouseClick(Form1->Button8, Qt::LeftButton);
        QCOMPARE(column("fio"), (QStringList{"Алексеев Алексей Ильич", "Петров Пётр Петрович"}));
        QCOMPARE(Form1->DBGrid2->query(), &(*module)->Smena2);

        QTest::mouseClick(Form1->RadioButton4, Qt::LeftButton, {}, QPoint(5, 8));
        QCOMPARE(Form1->shiftNumber, 4);
        QCOMPARE(Form1->DBGrid2->model()->rowCount(), 0);
        QVERIFY(isMarked(Form1->RadioButton4, QColor(0, 128, 0)));
        QVERIFY(!Form1->RadioButton2->font().bold());
    }

    void acceptanceMarkColours()
    {
        openJournal(friday);
        const int ok = Form1->DBGrid2->columnOfField("ok");
        const QStringList marks = column("ok");
        QCOMPARE(marks, (QStringList{"да", "нет", "да"})); // stored "да", "no", "ok"

        const QList<QColor> expected{QColor(0, 128, 0), QColor(255, 0, 0), QColor(0, 128, 0)};
        for (int row = 0; row < marks.size(); ++row) {
            QCOMPARE(Form1->DBGrid2->cellStyle(row, ok).foreground, expected[row]);
            QVERIFY(Form1->DBGrid2->cellStyle(row, ok).bold);
        }
        QVERIFY(!Form1->DBGrid2->cellStyle(0, 0).bold);
        // The row just clicked is selected, and its mark still shows its colour.
        DBGrid& grid = *Form1->DBGrid2;
        for (int row = 0; row < marks.size(); ++row) {
            const QModelIndex cell = grid.model()->index(row, ok);
            QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(cell).center());
            QVERIFY(grid.selectionModel()->isRowSelected(row));
            QVERIFY2(cellShowsColour(grid, cell, expected[row]), qPrintable(marks[row]));
        }
        QTest::mouseClick(Form1->RadioButton2, Qt::LeftButton, {}, QPoint(5, 8));
        QCOMPARE(column("ok"), QStringList{"нет"});
        QCOMPARE(Form1->DBGrid2->cellStyle(0, ok).foreground, QColor(255, 0, 0));
    }

    // Under the grid: the pieces, rejects, hours and amount of the rows shown,
    // as the database adds them up, following the shift shown.
    void totalsOfTheShiftShown()
    {
        db->exec("update accounts_dep.smena set brak = 1, time = 7 where kol_vo = 101");
        openJournal(friday);
        const auto expected = [&](int shift) {
            const QStringList sums =
                db->scalar("select concat_ws('|', sum(kol_vo), sum(brak), sum(time), "
                           "to_char(sum(round((kol_vo - brak) * cena::numeric, 2)), 'FM999990.00')) "
                           "from accounts_dep.smena where data = :d and smena = :s",
                           {{"d", friday}, {"s", shift}})
                    .toString()
                    .split(u'|');
            return QStringLiteral("Кол-во: %1   Брак: %2   Часы: %3   Сумма: %4")
                .arg(sums[0], sums[1], sums[2], QString(sums[3]).replace(u'.', u','));
        };
        QCOMPARE(Form1->Label1->text(), expected(1)); // 114 pieces: no thousands to group
        QTest::mouseClick(Form1->RadioButton2, Qt::LeftButton, {}, QPoint(5, 8));
        QCOMPARE(Form1->Label1->text(), expected(2));
        // Follows a reread.
        addRecord(friday, 2, 2, 1, 5, 0.5, "no");
        Form1->Button8->click();
        QCOMPARE(Form1->Label1->text(), expected(2));
    }

    // "Принять все": after a question naming their number and amount, the
    // shift's shown records not yet accepted, of the kind the role sees, in
    // one go; nothing else. A role that may not accept cannot ask.
    void acceptAllTakesTheShownShiftsUnacceptedRowsOfTheRolesKind()
    {
        if (db->scalar("select count(*) from accounts_dep.person").toInt() < 4)
            db->exec("insert into accounts_dep.person (fio) values ('Сидоров Семён'), ('Фёдоров Фёдор')");
        addRecord(friday, 1, 1, 2, 4, 1.5, "no");   // blanks: not the warehouse's kind
        addRecord(friday, 1, 3, 1, 6, 0.333, "no"); // finished, 2,00
        const auto marks = [&] {
            return db->scalar("select string_agg(ok, ',' order by id) from accounts_dep.smena").toString();
        };
        Form1->applySession(Session(AccessRole::Warehouse));
        openJournal(friday);
        addRecord(friday, 1, 4, 1, 9, 1.0, "no"); // stored elsewhere after the journal read the shift
        QCOMPARE(marks(), QStringLiteral("ok,да,no,xx,no,no,no,no"));
        {
            MessageLog log(AnswerNo);
            Form1->Button11->click();
            QCOMPARE(log.texts(), QStringList{"Принять все непринятые записи смены: 2 на сумму 9,50 р.?"});
            QCOMPARE(log.calls().front().caption, QStringLiteral("Приёмка"));
        }
        QCOMPARE(marks(), QStringLiteral("ok,да,no,xx,no,no,no,no"));
        {
            MessageLog log(AnswerYes);
            Form1->Button11->click();
            QCOMPARE(log.calls().size(), 1);
        }
        QCOMPARE(marks(), QStringLiteral("ok,да,ok,xx,no,no,ok,no"));
        QCOMPARE(column("ok").count(QStringLiteral("нет")), 2); // the blanks and the record read now
        // One record of the blanks, asked for by itself: refused in the rule's words.
        {
            const int blanks = db->scalar("select min(smena.id) from accounts_dep.smena join accounts_dep.oper "
                                          "on oper.id = smena.o_id where oper.naimen <> 0 and smena.ok = 'no'").toInt();
            ShiftAcceptance acceptance(DataModule6->ADO_DB);
            QVERIFY_THROWS_EXCEPTION(RuleRefusal, acceptance.setAccepted(Session(AccessRole::Warehouse), blanks, true));
        }
        QCOMPARE(marks(), QStringLiteral("ok,да,ok,xx,no,no,ok,no"));

        // The rule refuses a role that may not accept, whatever a window offers.
        for (const AccessRole role : {AccessRole::ShiftMaster, AccessRole::ReadOnly}) {
            Form1->applySession(Session(role));
            QVERIFY(!Form1->Button11->isEnabled());
            ShiftAcceptance acceptance(DataModule6->ADO_DB);
            QVERIFY_THROWS_EXCEPTION(RuleRefusal, acceptance.pending(Session(role), friday, 1, {5, 8}));
            QVERIFY_THROWS_EXCEPTION(RuleRefusal, acceptance.acceptAll(Session(role), PendingAcceptance{{5, 8}, 0.0}));
        }
        QCOMPARE(marks(), QStringLiteral("ok,да,ok,xx,no,no,ok,no"));
    }

    // A month closed on another workstation: after the journal's next reread
    // its days read as closed, the commands that write are off, Insert and
    // Ctrl+B give the month's refusal, and Space changes no mark.
    void closedMonthReadsClosed()
    {
        openJournal(friday);
        QVERIFY(!Form1->Label2->isVisible());
        db->adminExec("select accounts_dep.set_month_closed('2026-03-01', true, '')");
        const auto reopen = qScopeGuard([this] { db->adminExec("select accounts_dep.set_month_closed('2026-03-01', false, 'тест')"); });
        QVERIFY(Form1->Button1->isEnabled()); // not before the next reread
        Form1->Button8->click();
        QVERIFY(Form1->Label2->isVisible());
        for (QPushButton* command : {Form1->Button1, Form1->Button10, Form1->Button2, Form1->Button3, Form1->Button11})
            QVERIFY2(!command->isEnabled(), qPrintable(command->objectName()));
        QVERIFY(Form1->Button9->isEnabled()); // the history still reads
        const QString refusal = db->scalar("select format('Месяц 03.2026 закрыт %s (%s). Изменения записей этого месяца "
                                           "невозможны.', to_char(changed_at, 'DD.MM.YYYY'), changed_by) "
                                           "from accounts_dep.month_close").toString();
        QCOMPARE(Form1->Label2->toolTip(), refusal);

        const auto stored = [this] { return db->scalar("select string_agg(ok, ',' order by id) from accounts_dep.smena").toString(); };
        const QString before = stored();
        MessageLog log;
        Form1->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        Form1->DBGrid2->setFocus();
        QTest::keyClick(Form1->DBGrid2, Qt::Key_Insert);
        QTest::keyClick(Form1->DBGrid2, Qt::Key_B, Qt::ControlModifier);
        QTest::keyClick(Form1->DBGrid2, Qt::Key_Space);
        QCOMPARE(log.texts(), (QStringList{refusal, refusal}));
        QCOMPARE(stored(), before);

        // The next month is open again.
        Form1->DateT->setDate(friday.addMonths(1));
        Form1->DateTChange();
        QVERIFY(!Form1->Label2->isVisible());
        QVERIFY(Form1->Button1->isEnabled());
    }

    void failedRereadIsReportedOnceAndTheNextOneWorks()
    {
        openJournal(friday);
        MessageLog log;
        db->exec("insert into cmn_contractor.person (s_code, s_caption) values ('А-17', 'Без табельного номера')");
        QTest::mouseClick(Form1->Button8, Qt::LeftButton);
        QCOMPARE(log.calls().size(), 1);
        QVERIFY2(log.calls().first().text.contains("А-17"), qPrintable(log.calls().first().text));
        QVERIFY(Form1->isVisible());
        db->exec("delete from cmn_contractor.person where s_code = 'А-17'");
        QTest::mouseClick(Form1->Button8, Qt::LeftButton);
        QCOMPARE(log.calls().size(), 1);
        QCOMPARE(column("fio").size(), 3);
    }

    void exitClosesTheJournal_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("button") << "button";
        QTest::newRow("menu") << "menu";
        QTest::newRow("escape") << "escape";
    }

    void exitClosesTheJournal()
    {
        QFETCH(QString, how);
        openJournal(friday);
        if (how == u"button")
            QTest::mouseClick(Form1->Button4, Qt::LeftButton);
        else if (how == u"menu")
            Form1->N5->trigger();
        else
            QTest::keyClick(Form1, Qt::Key_Escape);
        QVERIFY(!Form1->isVisible());
    }

    void screenshots()
    {
        // Set TABEL_SCREENSHOT_DIR to keep a picture of the journal.
        const QString directory = qEnvironmentVariable("TABEL_SCREENSHOT_DIR");
        if (directory.isEmpty())
            QSKIP("TABEL_SCREENSHOT_DIR is not set");
        QDir().mkpath(directory);
        openJournal(friday);
        QVERIFY(Form1->grab().save(QDir(directory).filePath("journal.png")));
    }

    // The server ends the application's session: "Обновить" simply shows the
    // records again. While the server cannot be reached, the grid keeps what it
    // showed and "Обновить" says so (the version check's timer, which the
    // application connects, is the sign-in's test).
    void survivesALostConnection()
    {
        openJournal(friday);
        QCOMPARE(Form1->DBGrid2->model()->rowCount(), 3);
        MessageLog log;
        db->endOtherSessions();
        addRecord(friday, 1, 1, 2, 4, 1.0, "no");
        Form1->Button8->click();
        QCOMPARE(Form1->DBGrid2->model()->rowCount(), 4);
        QCOMPARE(log.texts(), QStringList{});

        Connection& connection = (*module)->ADO_DB;
        ServerGone gone(*db, connection);
        Form1->Button8->click(); // the user asks: told, and the rows stay
        QCOMPARE(log.calls().size(), 1);
        QVERIFY(log.texts().first().startsWith(u"Подключение к БД отсутсвует!!!"));
        QCOMPARE(Form1->DBGrid2->model()->rowCount(), 4);
        Form1->Button8->click(); // asked again: told again
        QCOMPARE(log.calls().size(), 2);
        QCOMPARE(Form1->DBGrid2->model()->rowCount(), 4);

        gone.back();
        Form1->Button8->click();
        QCOMPARE(log.calls().size(), 2);
        QVERIFY(!connection.isKnownDown());
    }

    void cleanupTestCase()
    {
        windows.reset();
        module.reset();
        db.reset();
    }
};

TABEL_TEST_MAIN(JournalTest)
#include "tst_journal.moc"
