/*
 * Qt Test cases for the calendar window (TForm28), driven through the global Form28 against a test
 * database. initTestCase seeds one person, product, operation type, operation and rate level once,
 * and sets the Russian locale. Before each test, init empties the shift records and calendar marks
 * and makes a fresh window; cleanup destroys it. Results are read back two ways: from the window,
 * through shownAsDayOff, and from the table, through mark(). toggleAndReprice runs its steps
 * inside a modal handler, since showCalendar only returns once the window is closed.
 */
#include "reference/Unit28.h"
#include "tests/fixture/MadeWindow.h"
#include "tests/fixture/MessageLog.h"
#include "tests/fixture/TestDatabase.h"
#include "tests/fixture/TestMain.h"

#include <QCalendarWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QtTest>

#include <memory>

// "Календарь": the days off of every workstation, a year at a glance, toggled
// with Space or a click, a holiday named; the records of a changed date
// repriced when the administrator wants it.
class CalendarWindowTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<TestDataModule> module;
    std::unique_ptr<MadeWindow<TForm28>> calendar; // the one window these tests drive
    // Both dates are in December 2026; every test toggles these two, so none depends on another's
    // marks.
    const QDate friday{2026, 12, 11};
    const QDate saturday{2026, 12, 12};
    const Session administrator{AccessRole::Administrator};

    QString mark(const QDate& day)
    {
        // Yields an empty string when the date has no row, otherwise day_off as PostgreSQL boolean
        // text and the name, e.g. "false/" for a worked Saturday or "true/День завода" for a named
        // holiday.
        return db->scalar("select coalesce((select day_off::text || '/' || coalesce(name, '') from accounts_dep.calendar "
                          "where day = :d), '')", {{"d", day}}).toString();
    }

    // Space on the date, as the keyboard gives it to the month's table.
    void pressSpaceOn(const QDate& day)
    {
        // Calendar holds one widget per month, indexed month-1, so December is Calendar[11] and
        // November Calendar[10].
        QCalendarWidget* month = Form28->Calendar[size_t(day.month() - 1)];
        month->setSelectedDate(day);
        // The key goes to the month's inner QTableView, where QCalendarWidget takes keyboard
        // input; a key sent to the widget itself would not reach the day grid.
        QTest::keyClick(month->findChild<QTableView*>(), Qt::Key_Space);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Sets the formats the window's texts follow, such as the 11.12.2026 date in the repricing
        // question.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        db = std::make_unique<TestDatabase>();
        module = std::make_unique<TestDataModule>(*db);
        db->exec("insert into accounts_dep.person (fio) values ('Иванов Иван')");
        db->exec("insert into accounts_dep.izdel (marka, nom, massa) values ('КК-120', 'Кляммеры концевые', 0.002)");
        db->exec("insert into accounts_dep.vid_oper (vid) values ('Гибка')");
        db->exec("insert into accounts_dep.oper (i_id, vid, naimen, cena_new) values (1, 1, 0, 0.42)");
        db->exec("insert into accounts_dep.norm (o_id, price) values (1, 0.42)");
    }

    void init()
    {
        db->exec("delete from accounts_dep.smena");
        db->exec("delete from accounts_dep.calendar");
        // A new window per test, so no year or selection carries over from the test before.
        calendar = std::make_unique<MadeWindow<TForm28>>(Form28);
    }

    void cleanup() { calendar.reset(); }

    void yearAtAGlance()
    {
        // One named holiday on a weekday and one Saturday marked as worked, overriding the default
        // weekend.
        db->exec("insert into accounts_dep.calendar (day, day_off, name) values ('2026-11-04', true, 'День народного единства'), "
                 "(:s, false, null)", {{"s", saturday}});
        Form28->prepare(administrator, 2026);
        QCOMPARE(Form28->windowTitle(), QStringLiteral("Календарь"));
        QCOMPARE(Form28->SpinEdit1->value(), 2026);
        QVERIFY(!Form28->shownAsDayOff(friday));
        QVERIFY(!Form28->shownAsDayOff(saturday)); // a Saturday worked
        // Sunday has no row, so its day off comes from the default weekend.
        QVERIFY(Form28->shownAsDayOff(saturday.addDays(1)));
        QVERIFY(Form28->shownAsDayOff(QDate(2026, 11, 4)));
        QCOMPARE(Form28->Calendar[10]->dateTextFormat(QDate(2026, 11, 4)).toolTip(), QStringLiteral("День народного единства"));
        Form28->selectDay(QDate(2026, 11, 4));
        QCOMPARE(Form28->Edit1->text(), QStringLiteral("День народного единства"));
        // Another year: its own weekends, none of this year's marks.
        Form28->SpinEdit1->setValue(2027);
        QVERIFY(Form28->shownAsDayOff(QDate(2027, 1, 2)));
        QVERIFY(!Form28->shownAsDayOff(QDate(2027, 11, 4)));
        QCOMPARE(Form28->Calendar[0]->minimumDate(), QDate(2027, 1, 1));
    }

    // Space toggles the date; a date with records offers their repricing.
    void toggleAndReprice()
    {
        db->exec("insert into accounts_dep.smena (data, smena, w_id, i_id, o_id, cena, kol_vo, brak, color, time, ok) "
                 "values (:d, 3, 1, 1, 1, 0.504, 300, 2, 0, 6, 'no')", {{"d", friday}});
        const ScopedShowModalHandler shown([&](QDialog&) {
            // Saturday starts as a default day off, so the first Space stores it as worked
            // ("false/") and the second deletes the row, back to the default.
            pressSpaceOn(saturday);
            QCOMPARE(mark(saturday), QStringLiteral("false/"));
            QVERIFY(!Form28->shownAsDayOff(saturday));
            pressSpaceOn(saturday);
            QCOMPARE(mark(saturday), QString());
            QVERIFY(Form28->shownAsDayOff(saturday));
            {
                // The repricing question is answered No; the single shift record keeps 0.504,
                // though the Friday is now a day off.
                MessageLog no(AnswerNo);
                pressSpaceOn(friday);
                QCOMPARE(no.texts(), QStringList{"На 11.12.2026 уже есть записи (1). Они сохранили прежнюю цену.\n"
                                                 "Пересчитать их цены по календарю?"});
            }
            QCOMPARE(mark(friday), QStringLiteral("true/"));
            QVERIFY(Form28->shownAsDayOff(friday));
            QCOMPARE(db->scalar("select cena from accounts_dep.smena").toDouble(), 0.504);
            // Named as a holiday, then cleared and ticked again: repriced this time.
            Form28->Edit1->setText(QStringLiteral("День завода"));
            Form28->Button1->click();
            QCOMPARE(mark(friday), QStringLiteral("true/День завода"));
            MessageLog yes(AnswerYes);
            // Friday goes back to a weekday, which removes its row with the holiday name; this
            // answer Yes reports 0 records repriced, the record keeping its 0.504.
            pressSpaceOn(friday);
            QCOMPARE(mark(friday), QString());
            QCOMPARE(yes.texts().size(), 2);
            QCOMPARE(yes.texts().last(), QStringLiteral("Пересчитано записей: 0."));
            // Friday is a day off again and the Yes reprices the one record.
            pressSpaceOn(friday);
            QCOMPARE(yes.texts().last(), QStringLiteral("Пересчитано записей: 1."));
            Form28->Button2->click();
        });
        Form28->showCalendar(administrator, 2026);
        // The price stored after the last repricing, 1.008, is twice the record's 0.504.
        QCOMPARE(db->scalar("select cena from accounts_dep.smena").toDouble(), 1.008);
    }

    // A role that may not edit reference data sees the calendar and changes nothing.
    void shiftMasterOnlySees()
    {
        // Permission is checked at prepare and again on each toggle: the edit controls are
        // disabled, and Space only shows the refusal.
        Form28->prepare(Session(AccessRole::ShiftMaster), 2026);
        QVERIFY(!Form28->Button1->isEnabled());
        QVERIFY(Form28->Edit1->isReadOnly());
        MessageLog log;
        pressSpaceOn(friday);
        QCOMPARE(log.texts(), QStringList{"Недостаточно прав для изменения справочников."});
        QCOMPARE(mark(friday), QString());
        QVERIFY(!Form28->shownAsDayOff(friday));
    }
};

// Builds the test executable's main around this class.
TABEL_TEST_MAIN(CalendarWindowTest)
#include "tst_calendar.moc"
