/*
 * Drives the shift journal window and its record editor through their real widgets against a
 * seeded test database, and checks what reaches the records table accounts_dep.smena and the
 * timesheet table accounts_dep.h_tabel. initTestCase seeds two workers, one product, three
 * operation kinds and their rates once. init then empties the records and builds fresh windows
 * under an administrator session before every test, and cleanup drops them again. Most tests open
 * the journal on a fixed Friday with openJournal and store records with addRecord, whose modal
 * handler fills the editor and presses "Запись". The helpers cell, hours and records read the
 * database directly, so the screen can be compared with the stored state.
 */
#include "rules/TimesheetCell.h"
#include "journal/Unit1.h"
#include "journal/Unit11.h"
#include "journal/CrewGrid.h"
#include "journal/Unit24.h"
#include "reports/Unit16.h"
#include "rules/ChartFigures.h"
#include "rules/PiecePrice.h"
#include "reference/Unit4.h"
#include "reference/Unit5.h"
#include "tests/fixture/JournalWindows.h"
#include "tests/fixture/MessageLog.h"
#include "tests/fixture/PickSteps.h"
#include "tests/fixture/TestDatabase.h"
#include "tests/fixture/TestMain.h"
#include "ui/DBGrid.h"
#include "ui/DatePicker.h"
#include "ui/DigitEdit.h"
#include "ui/ShowModal.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QtTest>

#include <memory>
#include <thread>

// The shift record editor and the journal's record commands, through the real
// windows on a small plant: entering, changing, deleting and accepting records,
// their prices, and the timesheet cells that follow them.
class EditorTest : public QObject
{
    Q_OBJECT

private:
    // Owns the test database. It is reset last in cleanupTestCase because the module and the
    // windows use its connection.
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<TestDataModule> module;
    // Rebuilt in init and dropped in cleanup, so no window state carries from one test to the
    // next.
    std::unique_ptr<JournalWindows> made; // the windows these tests drive
    // A fixed weekday, so the day-off flag, the shift surcharges and the timesheet column (d13 for
    // this day) stay the same on every run.
    const QDate friday{2026, 3, 13};

    // Operations: 1 stamping (rate 10), 2 powder paint (rate 12.5), 3 bending (rate 10.123456, levels 11 and 10.123456).
    enum Operation { Stamping = 1, Paint = 2, Bending = 3 };

    // One record as a user would type it. The defaults give 100 stamped pieces, no rejects, 4
    // hours and no colour; an invalid day leaves the editor's own date alone.
    struct Entry
    {
        int worker = 1;
        int operation = Stamping;
        QString quantity = QStringLiteral("100");
        QString rejects = QStringLiteral("0");
        QString hours = QStringLiteral("4");
        QString colour;
        QDate day;
    };

    // The journal on Friday; a day off when the calendar marks that Friday as a holiday.
    void openJournal(int shift = 1, bool dayOff = false)
    {
        // The calendar row is written before the journal is shown, so the journal already reads
        // the Friday as a day off when it opens.
        if (dayOff)
            db->exec("insert into accounts_dep.calendar (day, day_off) values (:d, true)", {{"d", friday}});
        // Replacing the journal's clock makes it open on the Friday whatever the real date is.
        Form1->today = [this] { return friday; };
        Form1->show();
        // The shift must be 1 to 4; it picks the radio button by index, so shift 1 clicks
        // RadioButton1.
        QRadioButton* buttons[] = {Form1->RadioButton1, Form1->RadioButton2, Form1->RadioButton3, Form1->RadioButton4};
        buttons[shift - 1]->click();
        // The journal's day-off box has to follow the calendar row inserted above, or be unchecked
        // when there is none.
        QCOMPARE(Form1->CBox1->isChecked(), dayOff);
    }

    void fill(const Entry& entry)
    {
        // Worker and operation are chosen by id through their pick buttons, the way a user picks
        // them, rather than by writing ids into the fields.
        pickThrough(Form11->Button3, Form5, entry.worker);
        pickThrough(Form11->Button4, Form4, entry.operation);
        Form11->Edit3->setText(entry.quantity);
        Form11->Edit4->setText(entry.rejects);
        Form11->Edit6->setText(entry.hours);
        Form11->Edit5->setText(entry.colour);
        // Only a valid day is set, so a default Entry keeps the date the editor was opened with,
        // which is the journal's date.
        if (entry.day.isValid())
            Form11->DTimeP->setDate(entry.day);
    }

    // "Добавить", the editor filled, then "Запись"; the editor's state comes back for checks.
    void addRecord(const Entry& entry, const std::function<void()>& check = {})
    {
        // The handler runs when the editor is shown modally from the journal's click below.
        // Filling and storing therefore happen inside the dialog's modal loop, and the guard
        // removes the handler when addRecord returns.
        const ScopedShowModalHandler editor([&](QDialog& dialog) {
            QCOMPARE(&dialog, static_cast<QDialog*>(Form11));
            fill(entry);
            // Moving the focus in and then out of "Кол-во" fires its exit handling, so the price
            // and sum are recalculated before "Запись".
            Form11->Edit3->setFocus();
            Form11->Edit4->setFocus(); // leaving "Кол-во" recalculates
            Form11->Button1->click();
            // The check runs after "Запись" but still inside the handler. It therefore sees the
            // editor as the store left it: hidden and cleared on success, still open on a refusal.
            if (check)
                check();
        });
        Form1->Button1->click();
    }

    // Reads the d<day> column of the worker's timesheet row for that shift, month and year; for
    // the Friday that is d13. It gives -1 when there is no row at all, so a missing row is told
    // apart from a row holding 0.
    int cell(int worker, int shift, const QDate& day)
    {
        return db->scalar(QStringLiteral("select coalesce((select d%1 from accounts_dep.h_tabel where w_id=:w and smena=:s "
                                         "and month=:m and year=:y), -1)").arg(day.day()),
                          {{"w", worker}, {"s", shift}, {"m", day.month()}, {"y", day.year()}})
            .toInt();
    }

    // Sums the hours of the worker's stored records for that day and shift, giving 0 when there
    // are none. Tests compare this with cell to show the timesheet matches the records.
    int hours(int worker, int shift, const QDate& day)
    {
        return db->scalar("select coalesce(sum(time), 0) from accounts_dep.smena where w_id=:w and smena=:s and data=:d",
                          {{"w", worker}, {"s", shift}, {"d", day}})
            .toInt();
    }

    // Counts records over all days and shifts, so a refused or failed store shows up as an
    // unchanged count.
    int records() { return db->scalar("select count(*) from accounts_dep.smena").toInt(); }

private Q_SLOTS:
    void initTestCase()
    {
        // The Russian locale makes the editor and grid show decimal commas, as in "12,5", and the
        // tests compare against those texts.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        db = std::make_unique<TestDatabase>();
        module = std::make_unique<TestDataModule>(*db);
        // The tests rely on these two workers getting ids 1 and 2 in this order. Worker 1 is the
        // one named in the day-limit message in validation_data.
        db->exec("insert into accounts_dep.person (fio) values ('Петров Пётр'), ('Алексеев Алексей')");
        db->exec("insert into accounts_dep.izdel (marka, nom, massa) values ('КК-120', 'Кляммеры концевые', 0.002)");
        db->exec("insert into accounts_dep.vid_oper (vid) values ('Штамповка'), ('Порошковая краска'), ('Гибка')");
        // Operations 1 to 3 all belong to product 1. The kinds' order gives the ids that the
        // Operation enum names.
        db->exec("insert into accounts_dep.oper (i_id, vid, naimen, cena_new) values (1, 1, 0, 10), (1, 2, 0, 12.5), (1, 3, 1, 11)");
        // Operation 3 has two price levels. The bending rows expect the editor to show 10,1235,
        // the second level rounded to four decimals.
        db->exec("insert into accounts_dep.norm (o_id, price) values (1, 10), (2, 12.5), (3, 11), (3, 10.123456)");
    }

    void init()
    {
        // Clears the records before each test, so counts and timesheet cells start empty; the
        // seeded workers and operations stay.
        db->clearRecords();
        made = std::make_unique<JournalWindows>();
        // The administrator session enables every journal command. Tests that need another role
        // sign in again later.
        Form1->applySession(Session(AccessRole::Administrator));
    }

    void cleanup() { made.reset(); }

    void addRecordEndToEnd()
    {
        openJournal();
        // Worker 2 with 120 pieces, 3 rejects and 5 hours. The check then expects a hidden editor
        // whose text fields were emptied by the successful store.
        addRecord({.worker = 2, .quantity = "120", .rejects = "3", .hours = "5"}, [] {
            QVERIFY(!Form11->isVisible());
            for (QLineEdit* edit : {Form11->Edit1, Form11->Edit2, static_cast<QLineEdit*>(Form11->Edit3),
                                    static_cast<QLineEdit*>(Form11->Edit4), static_cast<QLineEdit*>(Form11->Edit6)})
                QVERIFY2(edit->text().isEmpty(), qPrintable(edit->objectName()));
        });
        // The full stored row: price 10 because stamping on a weekday in shift 1 has no surcharge.
        // Acceptance is stored as "no", the entry date is the same Friday, and the document and
        // goods fields are stored as 0.
        QCOMPARE(db->scalar("select concat_ws(' ', w_id, i_id, o_id, cena, kol_vo, brak, data, smena, color, time, ok, "
                            "vvod::date, prize, id_doc, id_doc_item, f_gds_qty_use, id_gds_use, id_cons_use) "
                            "from accounts_dep.smena").toString(),
                 QStringLiteral("2 1 1 10 120 3 2026-03-13 1 0 5 no 2026-03-13 0 0 0 0 0 0"));
        // The timesheet cell takes the record's 5 hours.
        QCOMPARE(cell(2, 1, friday), 5);
        // The neighbouring day columns d1, d12 and d14 must stay 0.
        QCOMPARE(db->scalar("select d1 + d12 + d14 from accounts_dep.h_tabel").toInt(), 0); // only that day
        Query& journal = *Form1->DBGrid2->query();
        QCOMPARE(journal.recordCount(), 1);
        const int ok = Form1->DBGrid2->columnOfField("ok");
        // Stored "no" is shown as "нет" in red, so unaccepted records stand out.
        QCOMPARE(Form1->DBGrid2->cellText(0, ok), QStringLiteral("нет"));
        QCOMPARE(Form1->DBGrid2->cellStyle(0, ok).foreground, QColor(255, 0, 0));
        // The sum is (120 − 3) × 10 = 1170: rejects are taken off before the price is applied.
        QCOMPARE(Form1->DBGrid2->cellText(0, Form1->DBGrid2->columnOfField("summa")), QStringLiteral("1170"));
        // "Добавить" again: empty fields, "0" in "Брак" and "Время", the journal's date.
        const ScopedShowModalHandler editor([&](QDialog&) {
            QCOMPARE(Form11->windowTitle(), QStringLiteral("Заведение новой позиции"));
            QCOMPARE(Form11->Tag, TForm11::AddMode);
            QCOMPARE(Form11->Edit4->text(), QStringLiteral("0"));
            QCOMPARE(Form11->Edit6->text(), QStringLiteral("0"));
            QVERIFY(Form11->Edit1->text().isEmpty());
            QCOMPARE(Form11->DTimeP->date(), friday);
            // The focus starts on the worker's pick button, the first thing to fill.
            QCOMPARE(Form11->focusWidget(), Form11->Button3);
        });
        Form1->Button1->click();
    }

    // The rate with the surcharges of the day and shift, shown with the
    // workstation's comma and stored exactly, rounded to four decimals.
    void priceOfTheRecord_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<int>("shift");
        QTest::addColumn<bool>("dayOff");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("final");
        QTest::addColumn<double>("stored");
        // Base and final prices with no surcharge: a weekday in shift 1 leaves 10 as 10.
        QTest::newRow("shift 1") << int(Stamping) << 1 << false << "10" << "10" << 10.0;
        // A day off in shift 3 turns 10 into 24, so the factor is 2.4.
        QTest::newRow("day off, shift 3") << int(Stamping) << 3 << true << "10" << "24" << 24.0;
        // A day off in shift 4 turns 10 into 30, so the factor is 3.
        QTest::newRow("day off, shift 4") << int(Stamping) << 4 << true << "10" << "30" << 30.0;
        QTest::newRow("comma on screen") << int(Paint) << 2 << false << "12,5" << "12,5" << 12.5;
        // The rate 10.123456 is shown and stored as 10.1235.
        QTest::newRow("more than four decimals") << int(Bending) << 1 << false << "10,1235" << "10,1235" << 10.1235;
    }

    void priceOfTheRecord()
    {
        QFETCH(int, operation);
        QFETCH(int, shift);
        QFETCH(bool, dayOff);
        QFETCH(QString, base);
        QFETCH(QString, final);
        QFETCH(double, stored);
        openJournal(shift, dayOff);
        const ScopedShowModalHandler editor([&](QDialog&) {
            // A colour is given only for painting, since the editor asks for it only there;
            // validation_data shows painting refused without one.
            fill({.operation = operation, .quantity = "2", .colour = operation == Paint ? "7035" : ""});
            // The exit handler of "Время" is called directly to force the price recalculation
            // before the fields are read.
            Form11->Edit6Exit();
            QCOMPARE(Form11->Edit8->text(), base);
            QCOMPARE(Form11->Edit7->text(), final);
            // The colour field is enabled only for the painting operation.
            QCOMPARE(Form11->Edit5->isEnabled(), operation == Paint);
            Form11->Button1->click();
        });
        Form1->Button1->click();
        // The stored price must equal the expected value exactly, not just look the same on
        // screen.
        QCOMPARE(db->scalar("select cena from accounts_dep.smena").toDouble(), stored);
        QCOMPARE(db->scalar("select smena from accounts_dep.smena").toInt(), shift);
    }

    void duplicateRule()
    {
        openJournal();
        // The first painting record, colour 7035, with the default 4 hours.
        addRecord({.operation = Paint, .colour = "7035"});
        MessageLog log;
        // Same worker, operation, colour and day with other hours is still refused, so hours are
        // not part of what makes a record unique. The editor stays open after the warning.
        addRecord({.operation = Paint, .hours = "3", .colour = "7035"}, [] { QVERIFY(Form11->isVisible()); });
        QCOMPARE(log.texts(), QStringList{"Позиция с такими параметрами уже заведена!"});
        QCOMPARE(records(), 1);
        // A different colour makes a different record, so it is stored.
        addRecord({.operation = Paint, .hours = "3", .colour = "9003"});
        QCOMPARE(records(), 2);
        // The cell adds both records: 4 + 3 = 7.
        QCOMPARE(cell(1, 1, friday), 7);

        // Changing the quantity of the record itself passes the rule, and its acceptance stays.
        db->exec("update accounts_dep.smena set ok = 'ok' where color = 7035");
        // The grid only sees the changed acceptance after this refresh.
        Form1->DBGrid2->query()->refresh();
        QVERIFY(Form1->DBGrid2->query()->locate("color", 7035));
        const ScopedShowModalHandler editor([&](QDialog&) {
            QCOMPARE(Form11->windowTitle(), QStringLiteral("Изменение данных о позиции"));
            // The editor opened for change shows the product, operation kind and a third field
            // read from the stored record.
            QCOMPARE(Form11->Edit2->text(), QStringLiteral("КК-120; Порошковая краска; Готовая продукция"));
            QCOMPARE(Form11->Edit5->text(), QStringLiteral("7035"));
            QCOMPARE(Form11->Edit8->text(), QStringLiteral("12,5"));
            QCOMPARE(Form11->Edit7->text(), QStringLiteral("12,5"));
            Form11->Edit3->setText("150");
            Form11->Button1->click();
        });
        Form1->Button2->click();
        // Still only the one warning from before: a record being changed is not counted as a
        // duplicate of itself.
        QCOMPARE(log.calls().size(), 1);
        // Quantity and acceptance joined: 150 stored, "ok" kept.
        QCOMPARE(db->scalar("select kol_vo || ok from accounts_dep.smena where color = 7035").toString(), QStringLiteral("150ok"));
    }

    void changeMovingARecordFixesBothCells()
    {
        openJournal();
        // Two records of worker 1 on the Friday, 4 and 3 hours, give a cell of 7.
        addRecord({.hours = "4"});
        addRecord({.operation = Bending, .hours = "3"});
        QCOMPARE(cell(1, 1, friday), 7);
        QVERIFY(Form1->DBGrid2->query()->locate("o_id", int(Bending)));
        const QDate monday = friday.addDays(3);
        const ScopedShowModalHandler editor([&](QDialog&) {
            // The change moves the bending record to the next Monday and to worker 2 in one store.
            Form11->DTimeP->setDate(monday);
            pickThrough(Form11->Button3, Form5, 2);
            Form11->Button1->click();
        });
        Form1->Button2->click();
        // The old cell loses the record's 3 hours and the new cell gains them, so both cells are
        // recomputed, not only the new one.
        QCOMPARE(cell(1, 1, friday), 4);
        QCOMPARE(cell(2, 1, monday), 3);
        QCOMPARE(hours(2, 1, monday), 3);
    }

    void deleteRecords()
    {
        openJournal();
        addRecord({.hours = "4"});
        addRecord({.operation = Bending, .hours = "3"});
        addRecord({.worker = 2, .hours = "6"});
        Query& journal = *Form1->DBGrid2->query();
        {
            // Every question is answered "No" until the end of this block.
            MessageLog no(AnswerNo);
            // recNo is 1-based, so this makes the second row current.
            journal.setRecNo(2);
            Form1->Button3->click();
            QCOMPARE(no.texts(), QStringList{"Удалить позицию из списка?"});
            QCOMPARE(no.calls().first().flags, MessageYesNo | MessageIconQuestion);
            // Declining deletes nothing.
            QCOMPARE(records(), 3);
            // The journal is read again after the refused deletion, which puts the first row back
            // as current.
            QCOMPARE(journal.recNo(), 1); // read again
        }
        // From here on every question is answered "Yes".
        MessageLog yes(AnswerYes);
        QVERIFY(journal.locate("o_id", int(Bending)));
        Form1->Button3->click();
        // Deleting the bending record leaves worker 1's cell at the 4 hours of stamping.
        QCOMPARE(records(), 2);
        QCOMPARE(cell(1, 1, friday), 4);
        // After the bending row is gone, this finds worker 1's remaining stamping record.
        QVERIFY(journal.locate("w_id", 1));
        Form1->Button3->click();
        // With no records left for the day the cell is written as 0; it is not -1, because the
        // timesheet row itself stays.
        QCOMPARE(cell(1, 1, friday), 0); // the last record of the day: 0, the row stays
        // Worker 2's cell is untouched by worker 1's deletions.
        QCOMPARE(cell(2, 1, friday), 6);
    }

    void acceptanceToggle_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("gesture");
        QTest::newRow("no becomes ok") << "8604" << "no" << "ok" << "double click";
        QTest::newRow("ok becomes no") << "8604" << "ok" << "no" << "double click";
        // Stored "да" counts as accepted, so toggling it gives "no".
        QTest::newRow("да becomes no") << "8604" << "да" << "no" << "double click";
        // Any value other than "ok" or "да" counts as not accepted, so toggling gives "ok".
        QTest::newRow("anything else becomes ok") << "8604" << "xx" << "ok" << "double click";
        // A session signed in with this string toggles nothing; the rows below expect the same
        // from the keyboard.
        QTest::newRow("shift master changes nothing") << "forelap" << "no" << "no" << "double click";
        // The keyboard does what the double click does.
        QTest::newRow("Space: warehouse accepts") << "storq" << "no" << "ok" << "Space";
        QTest::newRow("Enter: takes it back") << "8604" << "да" << "no" << "Enter";
        QTest::newRow("Space: shift master changes nothing") << "forelap" << "no" << "no" << "Space";
    }

    void acceptanceToggle()
    {
        QFETCH(QString, password);
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QString, gesture);
        openJournal();
        addRecord({.worker = 1});
        addRecord({.worker = 2});
        // The starting acceptance is written directly into worker 2's record, including values the
        // editor never stores.
        db->exec("update accounts_dep.smena set ok = :ok where w_id = 2", {{"ok", before}});
        // Rereads the journal so the grid shows the value written above.
        Form1->Button8->click();
        // Signs in with the row's string, which sets the role that decides whether the toggle is
        // allowed.
        Form1->applySession(*Session::signIn(password));
        DBGrid& grid = *Form1->DBGrid2;
        QVERIFY(grid.query()->locate("w_id", 2));
        // The grid's model rows are 0-based while recNo is 1-based.
        const int row = grid.query()->recNo() - 1;
        if (gesture == u"double click") {
            // The double click lands in the middle of the current row's first cell.
            QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(grid.model()->index(row, 0)).center());
        } else {
            // The keys only reach the grid while it has the focus.
            grid.setFocus();
            QTest::keyClick(&grid, gesture == u"Space" ? Qt::Key_Space : Qt::Key_Return);
        }
        QCOMPARE(db->scalar("select ok from accounts_dep.smena where w_id = 2").toString(), after);
        // Only the row under the gesture toggles; worker 1's record stays "no".
        QCOMPARE(db->scalar("select ok from accounts_dep.smena where w_id = 1").toString(), QStringLiteral("no"));
        // The current row is the same one after the toggle, so the store does not move the cursor.
        QCOMPARE(grid.query()->recNo(), row + 1);
        // One pair of words on the screen, whatever was stored.
        QCOMPARE(grid.cellText(row, grid.columnOfField("ok")), after == u"ok" ? QStringLiteral("да") : QStringLiteral("нет"));
    }

    // The read-only role sees the records and changes none of them: not by a
    // double click on a row, not by keys in the grid, not by the buttons.
    void readOnlyRoleChangesNothing()
    {
        openJournal();
        addRecord({.worker = 1});
        // Signs in with the read-only role's string after one record was stored as administrator.
        Form1->applySession(*Session::signIn(QStringLiteral("ledgro")));
        // A snapshot of acceptance and hours of every record, compared at the end.
        const QString before = db->scalar("select string_agg(ok || time, ',') from accounts_dep.smena").toString();
        DBGrid& grid = *Form1->DBGrid2;
        QVERIFY(!grid.isEnabled());
        // Readable: the disabled grid draws its text as dark as an enabled one.
        QCOMPARE(grid.palette().color(QPalette::Disabled, QPalette::Text), grid.palette().color(QPalette::Active, QPalette::Text));
        // Any message box during the gestures would be recorded here, and the test expects none.
        MessageLog log;
        QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(grid.model()->index(0, 0)).center());
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space, Qt::Key_Delete, Qt::Key_Insert})
            QTest::keyClick(&grid, key);
        for (QPushButton* button : {Form1->Button1, Form1->Button2, Form1->Button3})
            QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(!Form1->N2->menuAction()->isEnabled());
        // No message box was shown by any gesture, not even a refusal.
        QCOMPARE(log.texts(), QStringList{});
        QCOMPARE(db->scalar("select string_agg(ok || time, ',') from accounts_dep.smena").toString(), before);
    }

    // A double click below the last row is not a double click on a record.
    void doubleClickBelowTheRowsDoesNothing()
    {
        openJournal();
        addRecord({.worker = 1});
        DBGrid& grid = *Form1->DBGrid2;
        // With one record, its row is the last one. The click 40 pixels below its bottom edge hits
        // the viewport's empty area.
        const QRect lastRow = grid.visualRect(grid.model()->index(0, 0));
        QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, QPoint(lastRow.center().x(), lastRow.bottom() + 40));
        // The record was not toggled, so it stays "no".
        QCOMPARE(db->scalar("select ok from accounts_dep.smena").toString(), QStringLiteral("no"));
    }

    // The picker moved by a key (no Enter: the grid still lists Friday), then
    // "Удалить": the cell of the record's own day is recomputed, not the picker's.
    void deletionAfterThePickerMovedKeepsEveryCell()
    {
        openJournal();
        addRecord({.hours = "4"});
        addRecord({.operation = Bending, .hours = "3"});
        // A record on the day before, with 5 hours, sits in its own cell.
        addRecord({.hours = "5", .day = friday.addDays(-1)});
        QCOMPARE(cell(1, 1, friday), 7);
        QCOMPARE(cell(1, 1, friday.addDays(-1)), 5);
        // Showing the Friday again re-reads the journal for it.
        Form1->DateT->setDate(friday);
        Form1->DateTChange();
        Form1->DateT->setFocus();
        Form1->DateT->setCurrentSection(QDateTimeEdit::DaySection);
        // The Down key in the day section moves the picker back one day. No Enter follows, so the
        // grid is not re-read.
        QTest::keyClick(Form1->DateT, Qt::Key_Down);
        QCOMPARE(Form1->DateT->date(), friday.addDays(-1));
        Query& journal = *Form1->DBGrid2->query();
        QVERIFY(journal.locate("o_id", int(Bending)));
        // The current record is still a Friday one, while the picker shows the day before.
        QCOMPARE(journal.asDate("data"), friday);
        MessageLog yes(AnswerYes);
        Form1->Button3->click();
        // After the deletion the Friday cell equals the sum of its remaining hours, 4, and the
        // previous day keeps its 5.
        QCOMPARE(cell(1, 1, friday), hours(1, 1, friday));
        QCOMPARE(cell(1, 1, friday), 4);
        QCOMPARE(cell(1, 1, friday.addDays(-1)), 5);
    }

    // After the editor closed without storing the journal shows today again;
    // after it stored, the date and shift of the record, the record current.
    void journalPlaceAfterTheEditor()
    {
        // The journal opens on shift 2, so the records below belong to that shift.
        openJournal(2);
        const QDate monday = friday.addDays(3);
        Form1->DateT->setDate(monday);
        Form1->DateTChange();
        {
            // The editor is closed with its cancel button; nothing is stored.
            const ScopedShowModalHandler cancel([](QDialog&) { Form11->Button2->click(); });
            Form1->Button1->click();
        }
        // A cancelled editor sends the journal back to today, even though the Monday was shown
        // before.
        QCOMPARE(Form1->DateT->date(), friday);
        // Two Monday records in shift 2: worker 2 with 1 hour, then worker 1 with 2 hours.
        addRecord({.worker = 2, .hours = "1", .day = monday});
        addRecord({.hours = "2", .day = monday});
        QCOMPARE(Form1->DateT->date(), monday);
        QCOMPARE(Form1->shiftNumber, 2);
        QVERIFY(Form1->RadioButton2->isChecked());
        // The grid shows the shift's own query object, the one TForm1::shiftQuery gives for shift
        // 2.
        QCOMPARE(Form1->DBGrid2->query(), &TForm1::shiftQuery(2));
        QCOMPARE(Form1->DBGrid2->query()->recordCount(), 2);
        // The current record is the one stored last, worker 1's.
        QCOMPARE(Form1->DBGrid2->query()->asInt("w_id"), 1);
        QCOMPARE(hours(1, 2, monday), 2);
    }

    // A store on the date shown reads the stored record's row alone: it comes
    // in where the shift's order puts it, current, with the totals following;
    // the other shifts' rows are left as they were, and rows entered elsewhere
    // meanwhile come with the next reading of the day. Only when the stored
    // row's place follows a row entered elsewhere is its shift read whole.
    void storeOnTheDateShownReadsTheStoredRowAlone()
    {
        openJournal();
        // Each grid row is reduced to the worker's first word, the operation and the quantity, so
        // row order can be compared as text.
        const auto shown = [] {
            QStringList rows;
            const DBGrid& grid = *Form1->DBGrid2;
            for (int row = 0; row < grid.model()->rowCount(); ++row)
                rows.append(grid.cellText(row, grid.columnOfField("fio")).section(u' ', 0, 0) + u' '
                            + grid.cellText(row, grid.columnOfField("vid")) + u' '
                            + grid.cellText(row, grid.columnOfField("kol_vo")));
            return rows;
        };
        // Inserts a 7-piece record past the journal, standing in for a record entered at another
        // workstation.
        const auto enteredElsewhere = [&](int shift, int worker, int operation, int colour = 0) {
            db->exec("insert into accounts_dep.smena (data, smena, w_id, i_id, o_id, cena, kol_vo, brak, color, time, ok, vvod) "
                     "values (:d, :s, :w, 1, :o, 10, 7, 0, :c, 1, 'no', :d)",
                     {{"d", friday}, {"s", shift}, {"w", worker}, {"o", operation}, {"c", colour}});
        };
        addRecord({.worker = 1});
        addRecord({.worker = 2});
        // Worker 2's surname sorts before worker 1's, which shows the shift's order is by worker
        // name.
        QCOMPARE(shown(), (QStringList{"Алексеев Штамповка 100", "Петров Штамповка 100"}));
        // One record goes to shift 2 for worker 2, one to shift 1 as bending for worker 1. The
        // journal has read neither.
        enteredElsewhere(2, 2, Stamping);
        enteredElsewhere(1, 1, Bending);
        std::vector<std::unique_ptr<QSignalSpy>> otherShifts;
        // Watches shifts 2 to 4; none of them may be re-read by a store on shift 1.
        for (int shift = 2; shift <= 4; ++shift)
            otherShifts.push_back(std::make_unique<QSignalSpy>(&TForm1::shiftQuery(shift), &Query::rowsChanged));

        addRecord({.worker = 2, .operation = Bending, .hours = "3"});
        // Only the stored row comes in: worker 1's 7-piece bending from elsewhere is still
        // missing.
        QCOMPARE(shown(), (QStringList{"Алексеев Гибка 100", "Алексеев Штамповка 100", "Петров Штамповка 100"}));
        QCOMPARE(Form1->DBGrid2->query()->recNo(), 1);
        QCOMPARE(Form1->DBGrid2->query()->asInt("o_id"), int(Bending));
        // The quantity total follows the merged rows: 3 × 100 = 300.
        QVERIFY2(Form1->Label1->text().startsWith(QStringLiteral("Кол-во: 300 ")), qPrintable(Form1->Label1->text()));

        // Changed in place: the same row with the new values, the totals following.
        QVERIFY(Form1->DBGrid2->query()->locate("o_id", int(Stamping)));
        {
            const ScopedShowModalHandler editor([&](QDialog&) {
                Form11->Edit3->setText(QStringLiteral("250"));
                Form11->Edit3->setFocus();
                Form11->Edit4->setFocus();
                Form11->Button1->click();
            });
            Form1->Button2->click();
        }
        QCOMPARE(shown(), (QStringList{"Алексеев Гибка 100", "Алексеев Штамповка 250", "Петров Штамповка 100"}));
        // The changed row stays current at its place, second.
        QCOMPARE(Form1->DBGrid2->query()->recNo(), 2);
        // After the change the total is 100 + 250 + 100 = 450.
        QVERIFY2(Form1->Label1->text().startsWith(QStringLiteral("Кол-во: 450 ")), qPrintable(Form1->Label1->text()));
        for (const auto& spy : otherShifts)
            QCOMPARE(spy->count(), 0);
        // Shift 2's query still has no rows, although the database now holds one.
        QCOMPARE(TForm1::shiftQuery(2).recordCount(), 0);

        // Right after Petrov's bending, entered elsewhere and not held: the shift is read whole.
        addRecord({.worker = 1, .operation = Paint, .colour = "7035"});
        QCOMPARE(shown(), (QStringList{"Алексеев Гибка 100", "Алексеев Штамповка 250", "Петров Гибка 7",
                                       "Петров Порошковая краска 100", "Петров Штамповка 100"}));
        // After the whole read the stored painting row is current, fourth.
        QCOMPARE(Form1->DBGrid2->query()->recNo(), 4);
        for (const auto& spy : otherShifts)
            QCOMPARE(spy->count(), 0);

        Form1->Button8->click(); // "Обновить": now the other shifts too
        QCOMPARE(TForm1::shiftQuery(2).recordCount(), 1);
    }

    // After a store the journal shows what reading the day again shows: the
    // rows in the shift's order and the totals to the kopeck, a row added
    // first, last or between, changed in place or moved by its worker; the
    // grid takes the row in without being reset.
    void storedRowAndTotalsAsAFullReread_data()
    {
        QTest::addColumn<int>("step");
        QTest::newRow("added first") << 0;
        QTest::newRow("added last, kopecks") << 1;
        QTest::newRow("added between, rejects") << 2;
        QTest::newRow("changed in place") << 3;
        QTest::newRow("changed to another worker") << 4;
    }

    void storedRowAndTotalsAsAFullReread()
    {
        QFETCH(int, step);
        // Adds a third worker only when missing, because the data rows share the database and
        // records() is cleared but people are not.
        db->exec("insert into accounts_dep.person (fio) select 'Яковлев Яков' where not exists "
                 "(select 1 from accounts_dep.person where fio = 'Яковлев Яков')");
        const int yakovlev = db->scalar("select id from accounts_dep.person where fio = 'Яковлев Яков'").toInt();
        openJournal();
        addRecord({.worker = 1, .operation = Stamping, .quantity = "33", .rejects = "1"});
        addRecord({.worker = 2, .operation = Bending, .quantity = "7", .hours = "2"});
        addRecord({.worker = 1, .operation = Paint, .quantity = "5", .colour = "9003"});
        // Each row's six shown cells, then the totals label and the current record's id. A merged
        // grid and a re-read grid must agree on all of them.
        const auto shown = [] {
            QStringList rows;
            const DBGrid& grid = *Form1->DBGrid2;
            for (int row = 0; row < grid.model()->rowCount(); ++row) {
                QStringList cells;
                for (const char* field : {"fio", "vid", "kol_vo", "brak", "summa", "time"})
                    cells.append(grid.cellText(row, grid.columnOfField(field)));
                rows.append(cells.join(u'|'));
            }
            return rows << Form1->Label1->text() << QString::number(Form1->DBGrid2->query()->asInt("id"));
        };
        // Locates the first record of the operation, applies the edit, recalculates by leaving
        // "Кол-во", then stores through "Изменить".
        const auto change = [&](int operation, const std::function<void()>& edit) {
            QVERIFY(Form1->DBGrid2->query()->locate("o_id", operation));
            const ScopedShowModalHandler editor([&](QDialog&) {
                edit();
                Form11->Edit3->setFocus();
                Form11->Edit4->setFocus();
                Form11->Button1->click();
            });
            Form1->Button2->click();
        };
        // A reset of the grid's model would mean the store rebuilt the whole grid rather than
        // taking the row in.
        QSignalSpy resets(Form1->DBGrid2->model(), &QAbstractItemModel::modelReset);
        switch (step) {
        case 0:
            addRecord({.worker = 2, .operation = Stamping, .quantity = "12"}); // Алексеев: first by name
            break;
        case 1:
            // The third worker's bending is added last. Its sum shows the kopecks: 10.1235 × (13 −
            // 2) = 111.3585, so 111,36.
            addRecord({.worker = yakovlev, .operation = Bending, .quantity = "13", .rejects = "2"});
            break;
        case 2:
            // Worker 1's third record falls between the existing rows, and its 3 rejects are taken
            // off the sum.
            addRecord({.worker = 1, .operation = Bending, .quantity = "9", .rejects = "3", .hours = "1"});
            break;
        case 3:
            change(Bending, [] { Form11->Edit3->setText(QStringLiteral("17")); });
            break;
        case 4:
            // The worker change moves the bending row to the third worker's place in the name
            // order.
            change(Bending, [&] { pickThrough(Form11->Button3, Form5, yakovlev); });
            break;
        }
        QCOMPARE(resets.count(), 0);
        const QStringList merged = shown();
        const int current = Form1->DBGrid2->query()->asInt("id");
        Form1->Button8->click(); // "Обновить": the day read whole
        // After the full re-read the same record is made current again, so the id in shown
        // compares equal.
        QVERIFY(Form1->DBGrid2->query()->locate("id", current));
        QCOMPARE(merged, shown());
    }

    // The editor opened from a weekend journal, its date changed to a weekday:
    // the price is the weekday's, shown as the date changes and stored so.
    void priceFollowsTheRecordsOwnDate()
    {
        const QDate saturday = friday.addDays(1);
        // The journal's today is a Saturday, and no calendar row is inserted: the weekend itself
        // sets the day-off box.
        Form1->today = [=] { return saturday; };
        Form1->show();
        QVERIFY(Form1->CBox1->isChecked());
        Form1->RadioButton3->click();
        const ScopedShowModalHandler editor([&](QDialog&) {
            fill({.operation = Stamping, .quantity = "300", .rejects = "2", .hours = "6"});
            // Day off in shift 3: 10 × 2.4 = 24. The sum is (300 − 2) × 24 = 7152.
            QCOMPARE(Form11->Edit7->text(), QStringLiteral("24"));
            QCOMPARE(Form11->Edit9->text(), QStringLiteral("7152"));
            // On the Friday the weekday surcharge of shift 3 applies: 10 × 1.2 = 12, and the sum
            // is 298 × 12 = 3576.
            Form11->DTimeP->setDate(friday);
            QCOMPARE(Form11->Edit8->text(), QStringLiteral("10"));
            QCOMPARE(Form11->Edit7->text(), QStringLiteral("12"));
            QCOMPARE(Form11->Edit9->text(), QStringLiteral("3576"));
            Form11->Edit4->setText(QStringLiteral("10"));
            // Changing "Брак" recalculates the sum at once: (300 − 10) × 12 = 3480.
            QCOMPARE(Form11->Edit9->text(), QStringLiteral("3480"));
            Form11->Button1->click();
        });
        Form1->Button1->click();
        // Price, date and shift are stored as the editor showed them at the end, not as the
        // journal was opened.
        QCOMPARE(db->scalar("select cena || ' ' || data || ' ' || smena from accounts_dep.smena").toString(),
                 QStringLiteral("12 2026-03-13 3"));
        // The journal on the record: Friday, no day off, shift 3, its amount as the editor showed it.
        QCOMPARE(Form1->DateT->date(), friday);
        QVERIFY(!Form1->CBox1->isChecked());
        QCOMPARE(Form1->shiftNumber, 3);
        QCOMPARE(Form1->DBGrid2->cellText(0, Form1->DBGrid2->columnOfField("summa")), QStringLiteral("3480"));
    }

    // A date typed in a closed month is refused as it is typed: the month's
    // words under the fields, and "Запись" (Enter too) stores nothing until
    // the date is changed.
    void dateInAClosedMonthIsRefusedWhenTyped()
    {
        // Closes the month before the Friday's month through an administrator statement.
        db->adminExec("select accounts_dep.set_month_closed('2026-02-01', true, '')");
        // Reopens the month when the test leaves, even after a failed check, so later tests can
        // store in it.
        const auto reopen = qScopeGuard([this] { db->adminExec("select accounts_dep.set_month_closed('2026-02-01', false, 'тест')"); });
        openJournal();
        const ScopedShowModalHandler editor([&](QDialog&) {
            fill({.operation = Stamping, .quantity = "300", .rejects = "0", .hours = "6"});
            QVERIFY(Form11->Label11->text().isEmpty());
            // The digits are typed as day, month and year into the date field.
            QTest::keyClicks(Form11->DTimeP, "13022026");
            QCOMPARE(Form11->DTimeP->date(), QDate(2026, 2, 13));
            QVERIFY2(Form11->Label11->text().startsWith(u"Месяц 02.2026 закрыт "), qPrintable(Form11->Label11->text()));
            // While the date is refused, "Запись" is disabled.
            QVERIFY(!Form11->Button1->isEnabled());
            // Enter does not store either.
            QTest::keyClick(Form11->DTimeP, Qt::Key_Return);
            QCOMPARE(records(), 0);
            Form11->DTimeP->setDate(friday);
            // A date in an open month clears the refusal and enables "Запись" again.
            QVERIFY(Form11->Label11->text().isEmpty());
            QVERIFY(Form11->Button1->isEnabled());
            Form11->Button1->click();
        });
        Form1->Button1->click();
        QCOMPARE(db->scalar("select data from accounts_dep.smena").toDate(), friday);
    }

    // What one record earns, read back from every place that shows it: the
    // journal's cell, the editor's and the crew's "Сумма", the report's line
    // and the chart's figure; all the rules' amount, rejects taken off and
    // rounded to kopecks.
    void oneAmountEverywhere()
    {
        openJournal(3);
        const double price = 12.1482; // 10.1235 × 1.2
        // (7 − 2) × 12.1482 = 60.741, rounded to kopecks gives 60.74.
        const double amount = recordAmount(7, 2, price);
        QCOMPARE(amount, 60.74);
        const QString shown = QStringLiteral("60,74");
        QString editorSum;
        addRecord({.operation = Bending, .quantity = "7", .rejects = "2", .hours = "4"},
                  [&] { QCOMPARE(db->scalar("select cena from accounts_dep.smena").toDouble(), price); });
        // Opens the stored record in the editor only to read its "Сумма", then cancels.
        const ScopedShowModalHandler editor([&](QDialog&) {
            editorSum = Form11->Edit9->text();
            Form11->Button2->click();
        });
        Form1->Button2->click();
        QCOMPARE(editorSum, shown);
        QCOMPARE(Form1->DBGrid2->cellText(0, Form1->DBGrid2->columnOfField("summa")), shown);

        QString crewSum;
        {
            const ScopedShowModalHandler crew([&](QDialog& dialog) {
                // Other dialogs, such as pickers opened modally from the crew window, are left to
                // their own handlers.
                if (&dialog != Form24)
                    return;
                pickThrough(Form24->Button3, Form4, int(Bending));
                pickThrough(Form24->Button5, Form5, 2);
                QCOMPARE(Form24->crew().rows(), 1); // a worker of no department: the worker alone
                // The same 7 pieces and 2 rejects are typed into the crew grid's cells.
                Form24->StringGrid1->goTo(0, CrewModel::Quantity);
                QTest::keyClicks(Form24->StringGrid1, "7");
                Form24->StringGrid1->goTo(0, CrewModel::Rejects);
                QTest::keyClicks(Form24->StringGrid1, "2");
                crewSum = Form24->crew().text(0, CrewModel::Sum);
                // Answers "Yes" to whatever the crew window asks when it is left.
                MessageLog leave(AnswerYes);
                Form24->Button2->click();
            });
            Form1->Button10->click();
        }
        QCOMPARE(crewSum, shown);

        // The month's report by workers and the earnings chart.
        const MadeWindow<TForm16> reportByWorkers(Form16);
        Query& report = Form16->t_Report;
        report.close();
        // The report period runs from the first of the month up to the first of the next.
        report.setParam(QStringLiteral("data1"), QDateTime(QDate(2026, 3, 1), QTime(0, 0)));
        report.setParam(QStringLiteral("data2"), QDateTime(QDate(2026, 4, 1), QTime(0, 0)));
        report.open();
        // One worker with one record gives one report line.
        QCOMPARE(report.recordCount(), 1);
        QCOMPARE(report.asDouble(QStringLiteral("summa")), amount);
        report.close();
        // The chart computes its figures from the module's connection for the same month.
        const EarningsByWorker earnings = ChartFigures((*module)->ADO_DB).earnings({QDate(2026, 3, 1), QDate(2026, 4, 1)});
        QCOMPARE(earnings.shown.size(), size_t(1));
        QCOMPARE(earnings.shown.front().money, amount);
    }

    void validation_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("rejects");
        QTest::addColumn<QString>("hours");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<QString>("message");
        const QString empty = QStringLiteral("Все поля должны быть заполнены!");
        QTest::newRow("rejects emptied") << int(Stamping) << "10" << "" << "4" << "" << empty;
        QTest::newRow("hours emptied") << int(Stamping) << "10" << "0" << "" << "" << empty;
        QTest::newRow("colour of a painting operation") << int(Paint) << "10" << "0" << "4" << "" << empty;
        QTest::newRow("rejects above the quantity") << int(Stamping) << "10" << "11" << "4" << ""
                                                    << "Брак не может быть больше количества!";
        // 99999999999 does not fit the quantity column, whose limit the message gives as
        // 2147483647.
        QTest::newRow("quantity beyond its column") << int(Stamping) << "99999999999" << "0" << "4" << ""
                                                    << "Слишком большое число в поле «Кол-во»: не больше 2147483647.";
        // 40000 hours is beyond the timesheet's limit of 32767.
        QTest::newRow("hours beyond the timesheet") << int(Stamping) << "10" << "0" << "40000" << ""
                                                    << "Слишком большое число в поле «Время»: не больше 32767.";
        // 25 hours on one record exceed the 24 hours a day allowed for a worker over all shifts;
        // the message names worker 1 and the day.
        QTest::newRow("hours beyond a day") << int(Stamping) << "10" << "0" << "25" << ""
                                            << "У работника Петров Пётр за 13.03.2026 получается 25 ч. (во всех сменах), "
                                               "больше 24 ч. в сутки. Ничего не записано.";
    }

    void validation()
    {
        QFETCH(int, operation);
        QFETCH(QString, quantity);
        QFETCH(QString, rejects);
        QFETCH(QString, hours);
        QFETCH(QString, colour);
        QFETCH(QString, message);
        openJournal();
        MessageLog log;
        const ScopedShowModalHandler editor([&](QDialog&) {
            // Fields left empty in the row stay empty, because fill sets every text field, empty
            // ones included.
            fill({.operation = operation, .quantity = quantity, .rejects = rejects, .hours = hours, .colour = colour});
            // Enter with the focus still in the field: "Время" is not made "0".
            Form11->Edit6->setFocus();
            QTest::keyClick(Form11->Edit6, Qt::Key_Return);
            // Every refusal leaves the editor open.
            QVERIFY(Form11->isVisible());
            // "Брак" keeps what was typed, even when it was emptied.
            QCOMPARE(Form11->Edit4->text(), rejects);
        });
        Form1->Button1->click();
        // Exactly one message, the row's own.
        QCOMPARE(log.texts(), QStringList{message});
        QCOMPARE(records(), 0);
    }

    // A failing timesheet statement leaves neither the record nor the cell, the
    // dialog keeps its values, and a second "Запись" then succeeds.
    void failedSaveWritesNothing()
    {
        openJournal();
        // The first record creates the worker's timesheet row, so the second store has to update
        // it and meets the trigger.
        addRecord({.hours = "4"});
        // The function raises an error on every update of a timesheet row.
        db->adminExec("create function accounts_dep.refuse() returns trigger language plpgsql as "
                 "$$ begin raise exception 'табель недоступен'; end $$");
        db->adminExec("create trigger refuse before update on accounts_dep.h_tabel for each row execute function accounts_dep.refuse()");
        MessageLog log;
        const ScopedShowModalHandler editor([&](QDialog&) {
            fill({.operation = Bending, .hours = "3"});
            Form11->Button1->click();
            QCOMPARE(log.calls().size(), 1);
            QVERIFY2(log.texts().first().contains(u"табель недоступен"), qPrintable(log.texts().first()));
            QVERIFY(Form11->isVisible());
            QCOMPARE(Form11->Edit6->text(), QStringLiteral("3"));
            // The record insert is rolled back with the failed cell update: there is still one
            // record and the cell still shows 4.
            QCOMPARE(records(), 1);
            QCOMPARE(cell(1, 1, friday), 4);
            // Dropping the trigger while the editor is still open makes the second "Запись"
            // succeed with the same values.
            db->adminExec("drop trigger refuse on accounts_dep.h_tabel");
            Form11->Button1->click();
            QVERIFY(!Form11->isVisible());
        });
        Form1->Button1->click();
        // The function can only go once the trigger that uses it is gone.
        db->adminExec("drop function accounts_dep.refuse()");
        // The success added no second message.
        QCOMPARE(log.calls().size(), 1);
        QCOMPARE(records(), 2);
        // After the retry the cell sums both records: 4 + 3 = 7.
        QCOMPARE(cell(1, 1, friday), 7);
    }

    // Two workstations saving records of one worker's day at the same moment:
    // the second waits for the first's timesheet row and adds both.
    void concurrentSavesAddUp()
    {
        Connection& first = (*module)->ADO_DB;
        // The command runs on the first session's connection, inside the transaction opened below.
        Command insert(first);
        const QString record = QStringLiteral(
            "insert into accounts_dep.smena (data, smena, w_id, i_id, o_id, cena, kol_vo, brak, color, time, ok) "
            "values (:d, 1, 1, 1, :o, 10, 1, 0, 0, :t, 'no')");
        std::thread second;
        first.transaction([&] {
            insert.setText(record);
            insert.setParam("d", friday);
            insert.setParam("o", int(Stamping));
            insert.setParam("t", 4);
            insert.execute();
            // Writes the cell inside the still-open transaction, so this session holds the
            // worker's timesheet row until it commits.
            updateTimesheetCell((*module)->ADO_DB, 1, 1, friday);
            const QString connectionString = first.connectionString();
            // The connection string is copied into the thread. The other captures are by reference
            // and stay valid because the thread is joined before they leave scope.
            second = std::thread([&, connectionString] {
                TDataModule6 other;
                // The second workstation uses its own module and connection to the same database,
                // so it runs as a separate session.
                other.ADO_DB.setConnectionString(connectionString);
                other.ADO_DB.open();
                Command otherInsert(other.ADO_DB);
                otherInsert.setText(record);
                otherInsert.setParam("d", friday);
                otherInsert.setParam("o", int(Bending));
                otherInsert.setParam("t", 3);
                other.ADO_DB.transaction([&] {
                    otherInsert.execute();
                    updateTimesheetCell(other.ADO_DB, 1, 1, friday);
                });
            });
            // The second session now waits for the row this one holds.
            QTRY_COMPARE(db->scalar("select count(*) from pg_stat_activity where datname = current_database() "
                                    "and wait_event_type = 'Lock'").toInt(), 1);
        });
        // Joined after the first transaction commits, which is what lets the blocked session go
        // on.
        second.join();
        // The second session read the committed 4 hours and added its 3, and both sessions shared
        // a single timesheet row.
        QCOMPARE(cell(1, 1, friday), 7);
        QCOMPARE(db->scalar("select count(*) from accounts_dep.h_tabel").toInt(), 1);
    }

    // Resets windows, then the module, then the database, in the order opposite to their
    // dependencies.
    void cleanupTestCase()
    {
        made.reset();
        module.reset();
        db.reset();
    }
};

TABEL_TEST_MAIN(EditorTest)
#include "tst_editor.moc"
