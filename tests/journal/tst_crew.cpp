#include "journal/CrewGrid.h"
#include "journal/Unit1.h"
#include "journal/Unit11.h"
#include "journal/Unit24.h"
#include "reference/Unit4.h"
#include "reference/Unit5.h"
#include "tests/fixture/JournalWindows.h"
#include "tests/fixture/MessageLog.h"
#include "tests/fixture/PickSteps.h"
#include "tests/fixture/TestDatabase.h"
#include "tests/fixture/TestMain.h"
#include "tests/fixture/WindowSteps.h"
#include "ui/DBGrid.h"
#include "ui/DatePicker.h"
#include "ui/DigitEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include <memory>

// A crew's records entered on one screen and stored at once, and records
// entered from the keyboard alone, through the real windows.
class CrewTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<TestDataModule> module;
    std::unique_ptr<JournalWindows> made; // the windows these tests drive
    const QDate friday{2026, 3, 13};
    int keysPressed = 0; // keys other than the typed numbers and letters

    enum Operation { Stamping = 1, Paint = 2, Bending = 3 };

    // The journal on Friday; with dayOff, that Friday marked as a holiday in
    // the calendar by another workstation (the fixture's own connection).
    void openJournal(int shift = 1, bool dayOff = false)
    {
        if (dayOff)
            db->exec("insert into accounts_dep.calendar (day, day_off, name) values (:d, true, 'Праздник')", {{"d", friday}});
        Form1->today = [this] { return friday; };
        Form1->show();
        QRadioButton* buttons[] = {Form1->RadioButton1, Form1->RadioButton2, Form1->RadioButton3, Form1->RadioButton4};
        buttons[shift - 1]->click();
        QCOMPARE(Form1->CBox1->isChecked(), dayOff);
        activate(Form1);
    }

    static void activate(QWidget* window)
    {
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
    }

    // A key as the keyboard gives it: to the window's focused control.
    void press(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* target = window->focusWidget() ? window->focusWidget() : window;
        QTest::keyClick(target, key, modifiers);
        ++keysPressed;
    }

    void type(QWidget* window, const QString& text)
    {
        typeText(window->focusWidget() ? window->focusWidget() : window, text);
    }

    // The worker list in pick mode, driven by keys: letters that find the
    // worker (or none), then the given keys.
    Steps pickByKeys(QWidget* list, const QString& letters, const QList<Qt::Key>& keys)
    {
        return [=, this] {
            QCOMPARE(list->focusWidget()->objectName(), QStringLiteral("Edit1"));
            type(list, letters);
            for (const Qt::Key key : keys)
                press(list, key);
        };
    }

    // The operation of every row picked in the list; the rows of the crew from the worker list.
    void crewOf(const QList<int>& workers, int operation)
    {
        pickThrough(Form24->Button3, Form4, operation);
        const ScopedShowModalHandler pick([&](QDialog&) {
            for (const int worker : workers) {
                QVERIFY(Form5->DBGrid1->query()->locate("id", worker));
                QTest::keyClick(Form5->Edit1, Qt::Key_Insert);
            }
            Form5->Button2->click();
        });
        Form24->Button4->click();
    }

    // Numbers typed into a row's cell, as the keys do.
    void typeCell(int row, int column, const QString& digits)
    {
        Form24->StringGrid1->goTo(row, column);
        QTest::keyClicks(Form24->StringGrid1, digits);
    }

    QString cell(int row, int column) const { return Form24->crew().text(row, column); }

    int records() { return db->scalar("select count(*) from accounts_dep.smena").toInt(); }

    int timesheetCell(int worker, int shift, const QDate& day)
    {
        return db->scalar(QStringLiteral("select coalesce((select d%1 from accounts_dep.h_tabel where w_id=:w and smena=:s "
                                         "and month=:m and year=:y), -1)").arg(day.day()),
                          {{"w", worker}, {"s", shift}, {"m", day.month()}, {"y", day.year()}})
            .toInt();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        db = std::make_unique<TestDatabase>();
        module = std::make_unique<TestDataModule>(*db);
        db->exec("insert into accounts_dep.person (fio, s_staffpos_hl) values ('Петров Пётр', 'Цех штамповки'), "
                 "('Алексеев Алексей', 'Цех штамповки'), ('Иванов Иван', 'Цех штамповки'), ('Сидоров Сидор', 'Цех покраски'), "
                 "('Борисов Борис', 'Цех штамповки')");
        db->exec("insert into accounts_dep.izdel (marka, nom, massa) values ('КК-120', 'Кляммеры концевые', 0.002)");
        db->exec("insert into accounts_dep.vid_oper (vid) values ('Штамповка'), ('Порошковая краска'), ('Гибка')");
        db->exec("insert into accounts_dep.oper (i_id, vid, naimen, cena_new) values (1, 1, 0, 10), (1, 2, 0, 12.5), (1, 3, 1, 11)");
        db->exec("insert into accounts_dep.norm (o_id, price) values (1, 10), (2, 12.5), (3, 11)");
    }

    void init()
    {
        db->clearRecords();
        made = std::make_unique<JournalWindows>();
        Form1->applySession(Session(AccessRole::ShiftMaster));
        keysPressed = 0;
    }

    void cleanup() { made.reset(); }

    // One record from the journal with keys alone: Insert, the worker found by
    // his first letters, the operation by the mark's, the numbers, Enter.
    void keyboardOnlyRecord()
    {
        openJournal();
        const ScopedShowModalHandler steps(dialogSteps({
            {Form11,
             [&] {
                 QCOMPARE(Form11->focusWidget(), Form11->Button3);
                 press(Form11, Qt::Key_Return); // the worker list
                 QCOMPARE(Form11->focusWidget(), Form11->Button4);
                 press(Form11, Qt::Key_F4); // the operation list
                 QCOMPARE(Form11->focusWidget(), static_cast<QWidget*>(Form11->Edit3));
                 type(Form11, "120"); // over the 0 the operation pick put there
                 QCOMPARE(Form11->Edit3->text(), QStringLiteral("120"));
                 press(Form11, Qt::Key_Tab);
                 type(Form11, "5"); // "Время": its 0 selected by Tab, so replaced
                 press(Form11, Qt::Key_Tab); // past the date
                 press(Form11, Qt::Key_Tab);
                 QCOMPARE(Form11->focusWidget(), static_cast<QWidget*>(Form11->Edit4));
                 type(Form11, "3");
                 press(Form11, Qt::Key_Return); // "Запись"
                 QVERIFY(!Form11->isVisible());
             }},
            {Form5,
             [&] {
                 // Typing with the list's grid in focus filters as typing in the field does.
                 Form5->DBGrid1->setFocus();
                 type(Form5, QStringLiteral("Ал"));
                 QCOMPARE(Form5->Edit1->text(), QStringLiteral("Ал"));
                 QCOMPARE(Form5->DBGrid1->query()->recordCount(), 1);
                 press(Form5, Qt::Key_Return);
             }},
            // КК-120's operations by type: Гибка, Порошковая краска, Штамповка.
            {Form4, pickByKeys(Form4, QStringLiteral("КК"), {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return})},
        }));
        Form1->DateT->setFocus(); // Insert works from every control of the journal
        press(Form1, Qt::Key_Insert);
        QCOMPARE(db->scalar("select concat_ws(' ', w_id, o_id, kol_vo, brak, time, cena, smena, data) from accounts_dep.smena")
                     .toString(),
                 QStringLiteral("2 1 120 3 5 10 1 2026-03-13"));
        QCOMPARE(timesheetCell(2, 1, friday), 5);
        QCOMPARE(Form1->DBGrid2->query()->asInt("w_id"), 2);
        QVERIFY2(keysPressed <= 12, qPrintable(QString::number(keysPressed)));

        // Esc in a pick list goes back to the field it was opened from, nothing picked.
        const ScopedShowModalHandler cancel(dialogSteps({
            {Form11,
             [&] {
                 press(Form11, Qt::Key_Return);
                 QCOMPARE(Form11->focusWidget(), Form11->Button3);
                 QVERIFY(Form11->Edit1->text().isEmpty());
                 press(Form11, Qt::Key_Escape);
             }},
            {Form5, pickByKeys(Form5, QStringLiteral("Пе"), {Qt::Key_Escape})},
        }));
        press(Form1, Qt::Key_Insert);
        QCOMPARE(records(), 1);
    }

    // A crew from the keyboard alone: Ctrl+B, the operation once, three
    // workers marked in the list, the hours once for all (Ctrl+D), the
    // quantities down the column, Enter on "Запись".
    void keyboardOnlyCrew()
    {
        openJournal();
        const ScopedShowModalHandler steps(dialogSteps({
            {Form24,
             [&] {
                 press(Form24, Qt::Key_Return); // the operation of every row
                 QCOMPARE(Form24->focusWidget(), Form24->Button4);
                 press(Form24, Qt::Key_Return); // workers
                 QCOMPARE(Form24->focusWidget(), static_cast<QWidget*>(Form24->StringGrid1));
                 type(Form24, "100");
                 press(Form24, Qt::Key_Tab); // "Брак" keeps its 0
                 press(Form24, Qt::Key_Tab);
                 type(Form24, "8");
                 press(Form24, Qt::Key_D, Qt::ControlModifier);
                 press(Form24, Qt::Key_Backtab);
                 press(Form24, Qt::Key_Backtab);
                 press(Form24, Qt::Key_Down);
                 type(Form24, "110");
                 press(Form24, Qt::Key_Return);
                 type(Form24, "12");
                 press(Form24, Qt::Key_Backspace);
                 type(Form24, "20"); // 120
                 press(Form24, Qt::Key_Return); // below the last row: "Запись"
                 QCOMPARE(Form24->focusWidget(), Form24->Button1);
                 press(Form24, Qt::Key_Return);
                 QVERIFY(!Form24->isVisible());
             }},
            {Form4, pickByKeys(Form4, QStringLiteral("КК"), {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return})},
            // The list in its order: Петров, Алексеев, Иванов, Сидоров, Борисов.
            {Form5, pickByKeys(Form5, QString(), {Qt::Key_Insert, Qt::Key_Insert, Qt::Key_Down, Qt::Key_Down, Qt::Key_Insert,
                                                  Qt::Key_Return})},
        }));
        press(Form1, Qt::Key_B, Qt::ControlModifier);
        QCOMPARE(db->scalar("select string_agg(concat_ws(' ', w_id, o_id, kol_vo, brak, time, cena), '; ' order by w_id) "
                            "from accounts_dep.smena").toString(),
                 QStringLiteral("1 1 100 0 8 10; 2 1 110 0 8 10; 5 1 120 0 8 10"));
        for (const int worker : {1, 2, 5})
            QCOMPARE(timesheetCell(worker, 1, friday), 8);
        QCOMPARE(Form1->DBGrid2->query()->recordCount(), 3);
    }

    // Every row checked before anything is stored: a record already stored and
    // a row twice in the crew are both marked and nothing is stored; corrected,
    // the crew is stored.
    void refusedRowsAreMarkedAndNothingStored()
    {
        openJournal();
        db->exec("insert into accounts_dep.smena (data, smena, w_id, i_id, o_id, cena, kol_vo, brak, color, time, ok) "
                 "values ('2026-03-13', 1, 2, 1, 1, 10, 5, 0, 0, 2, 'no')");
        MessageLog log(AnswerYes);
        const ScopedShowModalHandler crew([&](QDialog& dialog) {
            if (&dialog != Form24)
                return;
            crewOf({1, 2, 3}, Stamping);
            for (int row = 0; row < 3; ++row) {
                typeCell(row, CrewModel::Quantity, "10");
                typeCell(row, CrewModel::Hours, "4");
            }
            // The third row's worker changed to the first row's: the same record twice.
            {
                const ScopedShowModalHandler worker([&](QDialog&) {
                    QVERIFY(Form5->DBGrid1->query()->locate("id", 1));
                    Form5->Button2->click();
                });
                Form24->StringGrid1->goTo(2, CrewModel::Worker);
                QTest::keyClick(Form24->StringGrid1, Qt::Key_F4);
            }
            Form24->Button1->click();
            QVERIFY(Form24->isVisible());
            QCOMPARE(records(), 1);
            QCOMPARE(cell(0, CrewModel::Refusal), QString());
            QCOMPARE(cell(1, CrewModel::Refusal), QStringLiteral("Позиция с такими параметрами уже заведена!"));
            QCOMPARE(cell(2, CrewModel::Refusal), QStringLiteral("Такая же позиция уже есть в строке 1."));
            const QModelIndex marked = Form24->StringGrid1->model()->index(1, CrewModel::Quantity);
            QCOMPARE(marked.data(Qt::BackgroundRole).value<QColor>(), QColor(255, 210, 210));
            QVERIFY(!Form24->StringGrid1->model()->index(0, CrewModel::Quantity).data(Qt::BackgroundRole).isValid());
            QCOMPARE(log.calls().size(), 1);
            QCOMPARE(log.texts().first(), QStringLiteral("Ничего не записано. Исправьте отмеченные строки:\n"
                                                         "строка 2: Позиция с такими параметрами уже заведена!\n"
                                                         "строка 3: Такая же позиция уже есть в строке 1."));

            // Corrected: the second row gets another operation, the third row goes.
            {
                const ScopedShowModalHandler operation([&](QDialog&) {
                    QVERIFY(Form4->DBGrid1->query()->locate("id", int(Bending)));
                    Form4->Button2->click();
                });
                Form24->StringGrid1->goTo(1, CrewModel::Operation);
                QTest::keyClick(Form24->StringGrid1, Qt::Key_Return);
            }
            QCOMPARE(cell(1, CrewModel::Refusal), QString()); // changed: no longer marked
            Form24->StringGrid1->goTo(2, CrewModel::Quantity);
            QTest::keyClick(Form24->StringGrid1, Qt::Key_Delete, Qt::ControlModifier);
            QCOMPARE(Form24->crew().rows(), 2);
            Form24->Button1->click();
            QVERIFY(!Form24->isVisible());
        });
        Form1->Button10->click();
        QCOMPARE(db->scalar("select string_agg(concat_ws(' ', w_id, o_id, kol_vo, time), '; ' order by w_id, o_id) "
                            "from accounts_dep.smena").toString(),
                 QStringLiteral("1 1 10 4; 2 1 5 2; 2 3 10 4"));
        QCOMPARE(timesheetCell(2, 1, friday), 6); // with the record stored before the crew
        QCOMPARE(timesheetCell(1, 1, friday), 4);
        QCOMPARE(log.calls().size(), 1);
    }

    // A worker deleted on another workstation while the crew was typed: nothing is stored, his row says why.
    void workerDeletedMeanwhile()
    {
        openJournal();
        db->exec("insert into accounts_dep.person (fio, s_staffpos_hl) values ('Уволенный Ушедший', 'Цех штамповки')");
        const int gone = db->scalar("select max(id) from accounts_dep.person").toInt();
        MessageLog log;
        const ScopedShowModalHandler crew([&](QDialog& dialog) {
            if (&dialog != Form24)
                return;
            crewOf({1, gone}, Stamping);
            for (int row = 0; row < 2; ++row) {
                typeCell(row, CrewModel::Quantity, "10");
                typeCell(row, CrewModel::Hours, "4");
            }
            db->exec("delete from accounts_dep.person where id = :id", {{"id", gone}});
            Form24->Button1->click();
            QVERIFY(Form24->isVisible());
        });
        Form1->Button10->click();
        QCOMPARE(records(), 0);
        QCOMPARE(db->scalar("select count(*) from accounts_dep.h_tabel").toInt(), 0);
        const QString reason = QStringLiteral("Работник не найден: возможно, его удалили на другом рабочем месте.");
        QCOMPARE(log.texts(), QStringList{QStringLiteral("Ничего не записано. Исправьте отмеченные строки:\nстрока 2: ") + reason});
        QCOMPARE(cell(1, CrewModel::Refusal), reason);
    }

    void onlyRolesThatAddSeeTheCrew_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("shown");
        QTest::newRow("read-only") << "ledgro" << false;
        QTest::newRow("shift master") << "forelap" << true;
        QTest::newRow("warehouse") << "storq" << false;
        QTest::newRow("administrator") << "8604" << true;
    }

    void onlyRolesThatAddSeeTheCrew()
    {
        QFETCH(QString, password);
        QFETCH(bool, shown);
        Form1->applySession(*Session::signIn(password));
        openJournal();
        QCOMPARE(Form1->Button10->isVisible(), shown);
        int opened = 0;
        const ScopedShowModalHandler crew([&](QDialog& dialog) {
            QCOMPARE(&dialog, static_cast<QDialog*>(Form24));
            ++opened;
        });
        press(Form1, Qt::Key_B, Qt::ControlModifier);
        QCOMPARE(opened, shown ? 1 : 0);
    }

    // The crew's rows are priced as the editor prices a record: the calendar's
    // day off and the shift's surcharge, the sum following the quantity and
    // the rejects key by key.
    void pricedAsTheEditorPrices_data()
    {
        QTest::addColumn<int>("shift");
        QTest::addColumn<bool>("dayOff");
        QTest::addColumn<QString>("final");
        QTest::addColumn<QString>("sum"); // of 12 pieces
        QTest::addColumn<QString>("good"); // of 12 pieces, 2 of them rejects
        QTest::addColumn<double>("stored");
        QTest::newRow("shift 1") << 1 << false << "10" << "120" << "100" << 10.0;
        QTest::newRow("holiday, shift 3") << 3 << true << "24" << "288" << "240" << 24.0;
        QTest::newRow("holiday, shift 4") << 4 << true << "30" << "360" << "300" << 30.0;
    }

    void pricedAsTheEditorPrices()
    {
        QFETCH(int, shift);
        QFETCH(bool, dayOff);
        QFETCH(QString, final);
        QFETCH(QString, sum);
        QFETCH(QString, good);
        QFETCH(double, stored);
        openJournal(shift, dayOff);
        const ScopedShowModalHandler crew([&](QDialog& dialog) {
            if (&dialog != Form24)
                return;
            crewOf({3, 4}, Stamping);
            QCOMPARE(cell(0, CrewModel::BasePrice), QStringLiteral("10"));
            QCOMPARE(cell(0, CrewModel::FinalPrice), final);
            typeCell(0, CrewModel::Quantity, "1");
            QCOMPARE(cell(0, CrewModel::Sum), final);
            QTest::keyClick(Form24->StringGrid1, Qt::Key_2);
            QCOMPARE(cell(0, CrewModel::Sum), sum);
            typeCell(1, CrewModel::Quantity, "12");
            typeCell(1, CrewModel::Rejects, "2");
            QCOMPARE(cell(1, CrewModel::Sum), good);
            typeCell(0, CrewModel::Hours, "8");
            QTest::keyClick(Form24->StringGrid1, Qt::Key_D, Qt::ControlModifier);
            QCOMPARE(cell(1, CrewModel::Hours), QStringLiteral("8"));
            Form24->Button1->click();
        });
        Form1->Button10->click();
        QCOMPARE(db->scalar("select string_agg(concat_ws(' ', cena, smena, time), '; ') from accounts_dep.smena").toString(),
                 QStringLiteral("%1 %2 8; %1 %2 8").arg(stored).arg(shift));
        QCOMPARE(timesheetCell(4, shift, friday), 8);
    }

    // The whole department of one worker, then on the next day the same crew "as last time".
    void departmentAndLastTime()
    {
        openJournal();
        const ScopedShowModalHandler crew([&](QDialog& dialog) {
            if (&dialog != Form24)
                return;
            pickThrough(Form24->Button3, Form4, int(Paint));
            pickThrough(Form24->Button5, Form5, 3);
            QStringList names;
            for (int row = 0; row < Form24->crew().rows(); ++row)
                names << cell(row, CrewModel::Worker);
            QCOMPARE(names, (QStringList{"Алексеев Алексей", "Борисов Борис", "Иванов Иван", "Петров Пётр"}));
            for (int row = 0; row < 4; ++row)
                typeCell(row, CrewModel::Quantity, "5");
            typeCell(0, CrewModel::Hours, "6");
            QTest::keyClick(Form24->StringGrid1, Qt::Key_D, Qt::ControlModifier);
            typeCell(0, CrewModel::Colour, "7035"); // a painting operation: the colour is typed
            QTest::keyClick(Form24->StringGrid1, Qt::Key_D, Qt::ControlModifier);
            Form24->Button1->click();
        });
        Form1->Button10->click();
        QCOMPARE(db->scalar("select string_agg(distinct color::text, ',') from accounts_dep.smena").toString(), QStringLiteral("7035"));
        QCOMPARE(records(), 4);

        // Next day: the same operation in the same shift brings the same four.
        Form1->today = [this] { return friday.addDays(3); };
        Form1->FormActivate(); // the journal opened on the next day
        const ScopedShowModalHandler next([&](QDialog& dialog) {
            if (&dialog != Form24)
                return;
            pickThrough(Form24->Button3, Form4, int(Paint));
            Form24->Button6->click();
            QCOMPARE(Form24->crew().rows(), 4);
            QCOMPARE(cell(3, CrewModel::Worker), QStringLiteral("Петров Пётр"));
        });
        Form1->FormActivate();
        Form1->Button10->click();
    }

    void cleanupTestCase()
    {
        made.reset();
        module.reset();
        db.reset();
    }
};

TABEL_TEST_MAIN(CrewTest)
#include "tst_crew.moc"
