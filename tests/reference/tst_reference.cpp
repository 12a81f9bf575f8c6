/*
 * Drives the worker, operation-type and product lists through their real windows against a test
 * database, checking layout, filtering, picking, adding, changing and deleting. Each test starts
 * from the rows fillFixture writes and from windows rebuilt in init. cleanup destroys those
 * windows, then closes and unfilters the shared queries, so no cursor or filter carries over to
 * the next test. A test registers steps keyed by window with ScopedShowModalHandler, then opens a
 * list with showAsList, showAsPick or an opener such as Form11->Button3Click, and the steps click,
 * type and assert while that window is open. MessageLog records each message box and gives the Yes
 * or No answer, and results are checked through the opener's fields, the list's query position and
 * direct SQL.
 */
#include "journal/Unit1.h"
#include "journal/Unit11.h"
#include "reference/LookupList.h"
#include "app/PickResult.h"
#include "reference/ReferenceOpeners.h"
#include "reference/Unit10.h"
#include "reference/Unit2.h"
#include "reference/Unit3.h"
#include "reference/Unit4.h"
#include "reference/Unit5.h"
#include "reference/Unit8.h"
#include "reference/Unit9.h"
#include "tests/fixture/MessageLog.h"
#include "tests/fixture/TestDatabase.h"
#include "tests/fixture/TestMain.h"
#include "tests/fixture/ReferenceWindows.h"
#include "tests/fixture/WindowSteps.h"
#include "ui/DBGrid.h"
#include "ui/DatePicker.h"
#include "ui/ShowModal.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QWheelEvent>
#include <QScopeGuard>
#include <QtTest>

#include <functional>
#include <memory>
#include <utility>

namespace {

// Collects the header caption of each model column from left to right, so a layout test can
// compare all captions in one comparison; a grid with no columns gives an empty list.
QStringList titles(const DBGrid* grid)
{
    QStringList result;
    for (int col = 0; col < grid->model()->columnCount(); ++col)
        result.append(grid->model()->headerData(col, Qt::Horizontal, Qt::DisplayRole).toString());
    return result;
}

// Builds one vertical wheel event at local point (5, 5) and delivers it synchronously to the given
// widget. A delta of 120 is one notch away from the user and -120 one notch towards them. The
// event goes straight to the widget named, so the test, not a real mouse position, chooses which
// widget receives it.
void turnWheel(QWidget* over, int delta)
{
    const QPointF position(5, 5);
    QWheelEvent wheel(position, over->mapToGlobal(position), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(over, &wheel);
}

} // namespace

// Failure messages show what was picked.
char* toString(const PickResult& pick)
{
    // QTest calls this overload to print both sides when a QCOMPARE of two PickResult values
    // fails, for example 77 "Прежний"; QTest::toString allocates the buffer that QTest later
    // frees.
    return QTest::toString(QStringLiteral("%1 \"%2\"").arg(pick.id).arg(pick.text));
}

// Workers, operation types and products: the lists, their editors and the picks.
class ReferenceTest : public QObject
{
    Q_OBJECT

private:
    // Created once in initTestCase and released last in cleanupTestCase, after the module that was
    // built from it.
    std::unique_ptr<TestDatabase> db;
    // Built from *db, so it must be created after db and destroyed before it; the tests reach the
    // shared queries (Workers, Vid_oper, Izdel, Oper and the shift queries) through it.
    std::unique_ptr<TestDataModule> module;
    // The windows these tests drive: the journal, whose menu opens the lists, and its record
    // editor, which picks a worker, both through the registry; the reference windows.
    struct Windows
    {
        // Members are constructed in the order declared and destroyed in reverse, so the scoped
        // openers go first and the journal goes last.
        MadeWindow<TForm1> journal{Form1};
        MadeWindow<TForm11> editor{Form11};
        ReferenceWindows reference;
        // Scoped to this struct, so every test gets the reference openers anew along with its
        // windows.
        windows::ScopedOpeners openers{openersOf(addReferenceOpeners)};
    };
    // Rebuilt in init and reset in cleanup, so every test works on freshly constructed forms.
    std::unique_ptr<Windows> windows;
    // The day the journal's today callback returns. menuOpensTheListInListMode moves the journal's
    // date away and expects it back at this value.
    const QDate friday{2026, 3, 13};
    // The session most tests open lists with; changingReferenceDataNeedsTheRight opens with a
    // ShiftMaster session instead to see the refusal.
    const Session administrator{AccessRole::Administrator};

    // Maps a data row's window name to Form5, Form8 or Form3. Any other name gives nullptr, which
    // is why typingFiltersInBothModes casts Form4 itself instead of asking here.
    static ReferenceList* listNamed(const QString& name)
    {
        const QList<ReferenceList*> lists{Form5, Form8, Form3};
        for (ReferenceList* list : lists) {
            if (list->objectName() == name)
                return list;
        }
        return nullptr;
    }

    // The window that opens a list for a pick, and the fields it fills from it.
    static void pickInto(const ReferenceList* list)
    {
        // The dispatch has to agree with receivedFrom and setReceived: workers are picked into
        // Form11, products and operation types into Form10.
        if (list == Form5)
            Form11->Button3Click();
        else if (list == Form3)
            Form10->pickProduct();
        else
            Form10->pickOperationType();
    }

    // Reads back the id and text from the same fields that setReceived writes, so a test can seed
    // a value, pick, and compare.
    static PickResult receivedFrom(const ReferenceList* list)
    {
        if (list == Form5)
            return {Form11->workerId, Form11->Edit1->text()};
        if (list == Form3)
            return {Form10->productId, Form10->Edit1->text()};
        return {Form10->operationTypeId, Form10->Edit2->text()};
    }

    // Seeds the opener's fields with a known value such as {77, "Прежний"}, so a pick that hands
    // nothing over shows up as those values left unchanged.
    static void setReceived(const ReferenceList* list, const PickResult& value)
    {
        if (list == Form5) {
            Form11->workerId = value.id;
            Form11->Edit1->setText(value.text);
        } else if (list == Form3) {
            Form10->productId = value.id;
            Form10->Edit1->setText(value.text);
        } else {
            Form10->operationTypeId = value.id;
            Form10->Edit2->setText(value.text);
        }
    }

    // Names come back sorted by fio, so comparisons don't depend on insertion order; blanks stored
    // inside or after a name stay in it.
    QStringList workersInDatabase()
    {
        return db->scalar("select string_agg(fio, '|' order by fio) from accounts_dep.person").toString().split(u'|');
    }

    // Sorted by vid, like workersInDatabase, so expected lists are written in alphabetical order.
    QStringList typesInDatabase()
    {
        return db->scalar("select string_agg(vid, '|' order by vid) from accounts_dep.vid_oper").toString().split(u'|');
    }

    // The rows every test starts from; ids count from 1 in the order given.
    void fillFixture()
    {
        // The tables are cleared before inserting, so edits made by an earlier test never show.
        db->clear();
        db->exec("insert into cmn_department.department (id, s_caption) values "
                 "(101, 'Цех штамповки'), (102, 'Цех покраски'), (103, 'ОТК')");
        db->exec("insert into hrms_staffpos.staffpos (id, s_caption) values "
                 "(201, 'Штамповщик'), (202, 'Маляр'), (203, 'Контролер ОТК')");
        db->exec("insert into adm_role.roles (id, s_caption) values (301, 'Мастер смены'), (302, 'Кладовщик')");
        // The rows are chosen for the checks that follow: three names share a prefix, one is lower
        // case, one has trailing blanks and one has an apostrophe (doubled here as SQL escaping).
        // Together they test prefix filtering, letter case, trimming and quoting.
        db->exec("insert into accounts_dep.person (fio, s_staffpos_hl) values "
                 "('Иванов Иван', 'Цех штамповки'), ('иванова Мария', 'Цех покраски'), ('Ивлев Олег  ', 'ОТК'), "
                 "('Петров Пётр', 'ОТК'), ('О''Брайен Иван', 'Цех покраски')");
        db->exec("insert into accounts_dep.vid_oper (vid) values ('Гибка'), ('Окраска'), ('Штамповка')");
        // A mark with a trailing blank and a lower-case mark serve the trimming and letter-case
        // checks for products; the many-digit mass checks display rounding.
        db->exec("insert into accounts_dep.izdel (marka, nom, massa) values "
                 "('КЛ-20 ', 'Кляммеры', 0.123456789), ('КЛ-40', 'Кляммеры', 2), ('кл-60', 'Кляммеры', 0.5), "
                 "('шуруп 4х16', 'Крепеж', 1.25)");
        // Ties operations and norms to products and types, so a type in use has something that
        // refers to it when its deletion is tried.
        db->exec("insert into accounts_dep.oper (i_id, vid, naimen, cena_new) values (1, 3, 0, 1), (2, 1, 1, 2)");
        db->exec("insert into accounts_dep.norm (o_id, price) values (1, 1), (2, 2)");
    }

private Q_SLOTS:
    void initTestCase()
    {
        // With the Russian locale the default, decimals print with a comma, as productListAndPick
        // expects for 0,12346.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        db = std::make_unique<TestDatabase>();
        // The module wraps the database, so it is created after db.
        module = std::make_unique<TestDataModule>(*db);
    }

    void init()
    {
        // The fixture is refilled before the windows are built, so each test starts from the same
        // rows.
        fillFixture();
        windows = std::make_unique<Windows>();
        // The journal runs under the administrator session, with its clock fixed at friday through
        // the today callback.
        Form1->applySession(administrator);
        Form1->today = [this] { return friday; };
        // Each of shifts 1 to 4 gets the same value for its "ok" parameter before the test body
        // runs.
        for (int shift = 1; shift <= 4; ++shift)
            (*module)->smenaQuery(shift).setParam("ok", "ta");
    }

    void cleanup()
    {
        // The windows go first. Then each shared query is closed and unfiltered: the queries
        // outlive the windows, and an open cursor or filter left by one test would change what the
        // next one sees.
        windows.reset();
        for (Query* query : {&(*module)->Workers, &(*module)->Vid_oper, &(*module)->Izdel, &(*module)->Oper}) {
            query->close();
            query->setFiltered(false);
        }
    }

    // ---- The journal's menu ----

    void menuOpensTheListInListMode_data()
    {
        // item is the object name of the journal's menu action; filterShown says whether the list
        // shows its filter field in list mode.
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("filterShown");
        QTest::newRow("Рабочие") << "N1" << true;
        QTest::newRow("Операции") << "N6" << true;
    }

    void menuOpensTheListInListMode()
    {
        QFETCH(QString, item);
        QFETCH(bool, filterShown);
        // N1 selects the worker list; any other item selects the operation-type list.
        ReferenceList* list = listNamed(item == u"N1" ? "Form5" : "Form8");
        Query* query = list->DBGrid1->query();
        {
            // A pick-mode opening first, so that the menu must undo what it changed.
            const ScopedShowModalHandler dialogs(dialogSteps({{list, [] {}}}));
            // This step does nothing, so the pick returns at once. What matters is the pick-mode
            // state it leaves behind (its Tag, the caption of Button2, the default button), which
            // the menu opening has to reset.
            list->showAsPick();
        }
        // The filter is typed before the menu opening. The worker list keeps it; the type list
        // shows every row again.
        if (filterShown)
            list->Edit1->setText("Ив");
        // Moving the journal's date 40 days back lets the test see it return to today once the
        // journal is active again.
        Form1->DateT->setDate(friday.addDays(-40));

        bool shown = false;
        // The flag shows that the step ran at all, since an assertion inside a step that never
        // runs proves nothing.
        const ScopedShowModalHandler dialogs(dialogSteps({{list, [&] {
            shown = true;
            // Tag 0 is list mode; in pick mode pickWorker sees 1.
            QCOMPARE(list->Tag, 0);
            QVERIFY(query->isActive());
            QCOMPARE(list->Button2->text(), QStringLiteral("Изменить"));
            QVERIFY(!list->Button2->isDefault());
            QVERIFY(list->Button1->isDefault());
            QVERIFY(list->Button1->isVisible());
            QVERIFY(list->Button3->isVisible());
            QCOMPARE(list->Edit1->isVisible(), filterShown);
            if (list == Form5) // the worker list keeps its filter between openings
                QCOMPARE(column(list->DBGrid1, "fio"), (QStringList{"Иванов Иван", "иванова Мария", "Ивлев Олег  "}));
            else // the type list starts each showing with every type
                QCOMPARE(query->recordCount(), 3);
        }}}));
        // Triggering the action opens the list modally, and the step above runs before trigger
        // returns.
        Form1->findChild<QAction*>(item)->trigger();
        QVERIFY(shown);
        // The list's query is closed once the list has been left.
        QVERIFY(!query->isActive());
        QCOMPARE(Form1->DateT->date(), friday); // back in the journal: activation ran again
    }

    // ---- Workers ----

    void workerListLayout()
    {
        QCOMPARE(Form5->windowTitle(), QStringLiteral("Список рабочих"));
        // Minimum equals maximum, so the window cannot be resized.
        QCOMPARE(Form5->size(), QSize(641, 550));
        QCOMPARE(Form5->minimumSize(), Form5->maximumSize());
        QCOMPARE(titles(Form5->DBGrid1), (QStringList{"ФИО", "Подразделение"}));
        QCOMPARE(Form5->DBGrid1->columnWidth(0), 300);
        QCOMPARE(Form5->DBGrid1->columnWidth(1), 300);
        QCOMPARE(Form5->Edit1->width(), 241);
        QCOMPARE(Form2->size(), QSize(418, 192));
        // Each lookup in the worker editor shows up to ten items before it scrolls.
        for (LookupList* list : {Form2->LCB_department, Form2->LCB_staffpos, Form2->LCB_roles})
            QCOMPARE(list->maxVisibleItems(), 10);
    }

    void addWorker_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored"); // empty: refused
        // Trimming removes the outer blanks and tab but keeps the inner apostrophe and hyphen.
        // Backslash, percent and ":id" come back as typed, so they are stored as plain text and
        // not taken as wildcards or parameter names.
        QTest::newRow("quote and blanks around") << " \tО'Брайен-Смит Иван  " << "О'Брайен-Смит Иван";
        QTest::newRow("backslash, percent, colon") << "Ли \\ 100% :id" << "Ли \\ 100% :id";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("blanks only") << "  \t " << "";
    }

    void addWorker()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        MessageLog log;
        bool editorShown = false;
        const ScopedShowModalHandler dialogs(dialogSteps({
            {Form5, [&] {
                // Standing on row 4 before adding shows that the list is read again afterwards and
                // starts from its first row.
                Form5->DBGrid1->query()->setRecNo(4);
                QTest::mouseClick(Form5->Button1, Qt::LeftButton);
                QCOMPARE(Form5->DBGrid1->query()->recNo(), 1); // the list is read again from its top
            }},
            {Form2, [&] {
                editorShown = true;
                QCOMPARE(Form2->windowTitle(), QStringLiteral("Заведение данных нового работника"));
                QCOMPARE(Form2->Tag, int(TForm2::AddMode));
                QCOMPARE(Form2->focusWidget(), Form2->Edit1);
                QCOMPARE(Form2->Edit1->text(), QString());
                Form2->Edit1->setText(typed);
                // The department is picked by its caption, and s_staffpos_hl is expected to hold
                // that caption after saving.
                Form2->LCB_department->setCurrentIndex(Form2->LCB_department->findText("Цех покраски"));
                QTest::mouseClick(Form2->Button1, Qt::LeftButton);
                QCOMPARE(Form2->isVisible(), stored.isEmpty()); // a refused name keeps the editor open
            }},
        }));
        Form5->showAsList(administrator);
        QVERIFY(editorShown);
        if (stored.isEmpty()) {
            // A refused name gives exactly one error box, and the table keeps its 5 fixture rows.
            QCOMPARE(log.calls().size(), 1);
            QCOMPARE(log.calls()[0].text, QStringLiteral("ФИО нужно заполнить!"));
            QCOMPARE(log.calls()[0].caption, QStringLiteral("Ошибка"));
            QCOMPARE(log.calls()[0].flags, MessageOk | MessageIconStop);
            QCOMPARE(db->scalar("select count(*) from accounts_dep.person").toInt(), 5);
            return;
        }
        // A name that is accepted produces no message at all.
        QCOMPARE(log.calls().size(), 0);
        QCOMPARE(db->scalar("select s_staffpos_hl from accounts_dep.person where fio = :f", {{"f", stored}}).toString(),
                 QStringLiteral("Цех покраски"));
        // A new worker is an ERP person too, so the journal and the reports know the name.
        QCOMPARE(db->scalar("select s_caption from cmn_contractor.person where s_code = "
                            "(select id::text from accounts_dep.person where fio = :f)", {{"f", stored}}).toString(),
                 stored);
    }

    void changeWorker()
    {
        MessageLog log;
        const ScopedShowModalHandler dialogs(dialogSteps({
            {Form5, [&] {
                // Row 3 is worker id 3, whose stored name ends in two blanks; the editor is
                // expected to show it trimmed.
                Form5->DBGrid1->query()->setRecNo(3);
                QTest::mouseClick(Form5->Button2, Qt::LeftButton);
                QCOMPARE(Form5->DBGrid1->query()->recNo(), 3); // back on the row number it stood on
            }},
            {Form2, [&] {
                QCOMPARE(Form2->windowTitle(), QStringLiteral("Изменение данных работника"));
                QCOMPARE(Form2->Tag, int(TForm2::ChangeMode));
                QCOMPARE(Form2->Edit1->text(), QStringLiteral("Ивлев Олег"));
                QCOMPARE(Form2->workerId, 3);
                QCOMPARE(Form2->LCB_department->currentText(), QStringLiteral("ОТК"));
                Form2->Edit1->setText("Ивлев Олег Петрович");
                QTest::keyClick(Form2->Edit1, Qt::Key_Return); // "Записать" is the default button
                QVERIFY(!Form2->isVisible());
            }},
        }));
        Form5->showAsList(administrator);
        // The name changed and the department stayed. The cmn_contractor row, keyed by the id as
        // text, follows the rename.
        QCOMPARE(db->scalar("select fio || '/' || s_staffpos_hl from accounts_dep.person where id = 3").toString(),
                 QStringLiteral("Ивлев Олег Петрович/ОТК"));
        QCOMPARE(db->scalar("select s_caption from cmn_contractor.person where s_code = '3'").toString(),
                 QStringLiteral("Ивлев Олег Петрович"));
        // A change rewrites the row and never adds one.
        QCOMPARE(db->scalar("select count(*) from accounts_dep.person").toInt(), 5);
    }

    void changeKeepsADepartmentTheListDoesNotKnow()
    {
        // A caption that none of the three fixture departments has.
        db->exec("update accounts_dep.person set s_staffpos_hl = 'Старый цех' where id = 1");
        const ScopedShowModalHandler dialogs(dialogSteps({
            {Form5, [&] {
                QVERIFY(Form5->DBGrid1->query()->locate("id", 1));
                QTest::mouseClick(Form5->Button2, Qt::LeftButton);
            }},
            {Form2, [&] {
                // No lookup entry matches, so nothing is selected. Saving must still keep the
                // stored caption and not blank it.
                QCOMPARE(Form2->LCB_department->currentIndex(), -1);
                Form2->Edit1->setText("Иванов Иван Иванович");
                QTest::mouseClick(Form2->Button1, Qt::LeftButton);
            }},
        }));
        Form5->showAsList(administrator);
        QCOMPARE(db->scalar("select fio || '/' || s_staffpos_hl from accounts_dep.person where id = 1").toString(),
                 QStringLiteral("Иванов Иван Иванович/Старый цех"));
    }

    void cancelledEditorWritesNothing()
    {
        const ScopedShowModalHandler dialogs(dialogSteps({
            {Form5, [&] { QTest::mouseClick(Form5->Button2, Qt::LeftButton); }},
            {Form2, [&] {
                Form2->Edit1->setText("Кто-то другой");
                // Escape closes the editor without saving, so the stored name of id 1 stays the
                // same.
                QTest::keyClick(Form2, Qt::Key_Escape);
            }},
        }));
        Form5->showAsList(administrator);
        QCOMPARE(db->scalar("select fio from accounts_dep.person where id = 1").toString(), QStringLiteral("Иванов Иван"));
    }

    void deleteWorker()
    {
        // The first answer is No: the question is asked and all 5 rows remain.
        MessageLog no(AnswerNo);
        const ScopedShowModalHandler dialogs(dialogSteps({{Form5, [&] {
            Form5->DBGrid1->query()->setRecNo(2);
            QTest::mouseClick(Form5->Button3, Qt::LeftButton);
            QCOMPARE(no.calls().size(), 1);
            QCOMPARE(db->scalar("select count(*) from accounts_dep.person").toInt(), 5);

            // From here on the questions are answered Yes and recorded in this log.
            MessageLog yes(AnswerYes);
            QTest::mouseClick(Form5->Button3, Qt::LeftButton);
            QCOMPARE(yes.calls().size(), 1);
            QCOMPARE(yes.calls()[0].text, QStringLiteral("Удалить работника?"));
            QCOMPARE(yes.calls()[0].caption, QStringLiteral("Удаление"));
            QCOMPARE(yes.calls()[0].flags, MessageYesNo | MessageIconQuestion);
            QCOMPARE(db->scalar("select count(*) from accounts_dep.person where id = 2").toInt(), 0);
            QCOMPARE(db->scalar("select count(*) from cmn_contractor.person where s_code = '2'").toInt(), 0);
            // After row 2 of 5 is deleted, the list stays on row number 2, which now holds id 3.
            QCOMPARE(Form5->DBGrid1->query()->recNo(), 2);
            QCOMPARE(Form5->DBGrid1->query()->asInt("id"), 3);

            // The last row: the list then stands on the new last row.
            Form5->DBGrid1->query()->last();
            QTest::mouseClick(Form5->Button3, Qt::LeftButton);
            QCOMPARE(workersInDatabase(), (QStringList{"Иванов Иван", "Ивлев Олег  ", "Петров Пётр"}));
            // Three rows are left and the cursor is on row 3, the new last. The grid's current row
            // is 2 because grid rows count from 0 while recNo counts from 1.
            QCOMPARE(Form5->DBGrid1->query()->recNo(), 3);
            QCOMPARE(Form5->DBGrid1->currentIndex().row(), 2);

            // Deleted on another workstation meanwhile: told so, and the list is read again.
            db->exec("delete from accounts_dep.person where id = 1");
            Form5->DBGrid1->query()->first();
            yes.clear();
            // Deleting the first row, which is already gone, gives the question and then the
            // notice. The reread list holds only the two rows still stored.
            QTest::mouseClick(Form5->Button3, Qt::LeftButton);
            QCOMPARE(yes.texts(), (QStringList{"Удалить работника?", "Запись уже удалена на другом рабочем месте. Список перечитан."}));
            QCOMPARE(Form5->DBGrid1->query()->recordCount(), 2);
        }}}));
        Form5->showAsList(administrator);
    }

    void deleteRefusedWhileRecordsNameTheWorker_data()
    {
        QTest::addColumn<QString>("record");
        // Each row inserts one record naming worker 4, one in the shift journal and one in the
        // timesheet; either is enough to block the deletion.
        QTest::newRow("shift record")
            << "insert into accounts_dep.smena (data, smena, w_id, i_id, o_id, ok) values ('2026-03-13', 1, 4, 1, 1, 'no')";
        QTest::newRow("timesheet row")
            << "insert into accounts_dep.h_tabel (w_id, smena, month, year, d13) values (4, 1, 3, 2026, 8)";
    }

    void deleteRefusedWhileRecordsNameTheWorker()
    {
        QFETCH(QString, record);
        db->adminExec(record);
        MessageLog log(AnswerYes);
        const ScopedShowModalHandler dialogs(dialogSteps({{Form5, [&] {
            QVERIFY(Form5->DBGrid1->query()->locate("id", 4));
            QTest::mouseClick(Form5->Button3, Qt::LeftButton);
        }}}));
        Form5->showAsList(administrator);
        // Yes to the question, then the refusal as a stop message; worker 4 stays stored.
        QCOMPARE(log.texts(), (QStringList{"Удалить работника?",
                                           "Работника нельзя удалить: на него заведены записи в журнале или в табеле по времени."}));
        QCOMPARE(log.calls()[1].flags, MessageOk | MessageIconStop);
        QCOMPARE(db->scalar("select count(*) from accounts_dep.person where id = 4").toInt(), 1);
    }

    void failedStatementIsReportedOnceAndTheListGoesOn()
    {
        // The server refuses the deletion, as it may refuse any statement.
        db->adminExec("create function accounts_dep.refuse_delete() returns trigger language plpgsql as "
                 "$$begin raise exception 'Удаление запрещено'; end$$");
        // With this trigger, each row deletion from the worker table raises the exception, so the
        // DELETE fails on the server.
        db->adminExec("create trigger refuse_delete before delete on accounts_dep.person "
                 "for each row execute function accounts_dep.refuse_delete()");
        // The guard drops the trigger and function even if a check fails partway, so later tests
        // can still delete workers. The "if exists" forms allow for the trigger being dropped
        // inside the step below.
        const auto dropRefusal = qScopeGuard([this] {
            db->adminExec("drop trigger if exists refuse_delete on accounts_dep.person");
            db->adminExec("drop function if exists accounts_dep.refuse_delete()");
        });
        MessageLog log(AnswerYes);
        const ScopedShowModalHandler dialogs(dialogSteps({{Form5, [&] {
            Query& workers = *Form5->DBGrid1->query();
            QVERIFY(workers.locate("id", 2));
            // A direct call, not a delivered event: only the handler's own guard
            // keeps the exception from reaching this caller.
            Form5->Button3->click();
            QCOMPARE(log.calls().size(), 2); // the question, then one error message
            QVERIFY2(log.calls()[1].text.contains(QStringLiteral("Удаление запрещено")), qPrintable(log.calls()[1].text));
            QCOMPARE(log.calls()[1].flags, MessageOk | MessageIconStop);
            QVERIFY(Form5->isVisible());
            QCOMPARE(workers.asInt("id"), 2); // the list as it was

            // Without the trigger, deleting the same row goes through: only the question appears,
            // and 4 of the 5 rows remain.
            db->adminExec("drop trigger refuse_delete on accounts_dep.person");
            log.clear();
            QTest::mouseClick(Form5->Button3, Qt::LeftButton);
            QCOMPARE(log.texts(), QStringList{"Удалить работника?"});
            QCOMPARE(workers.recordCount(), 4);
        }}}));
        Form5->showAsList(administrator);
        QCOMPARE(db->scalar("select count(*) from accounts_dep.person where id = 2").toInt(), 0);
    }

    void emptyListOffersNothingToChangeOrDelete()
    {
        MessageLog log; // a question would be recorded here
        const ScopedShowModalHandler dialogs(dialogSteps({{Form5, [&] { // the editor must not open
            // No name starts with "Я", so the grid ends up with no rows.
            typeText(Form5->Edit1, "Я");
            QCOMPARE(Form5->DBGrid1->model()->rowCount(), 0);
            QTest::mouseClick(Form5->Button3, Qt::LeftButton);
            QTest::mouseClick(Form5->Button2, Qt::LeftButton);
            doubleClick(Form5->DBGrid1, -1);
        }}}));
        Form5->showAsList(administrator);
        // No question and no error: delete, change and double click have no row to act on.
        QCOMPARE(log.calls().size(), 0);
        QCOMPARE(db->scalar("select count(*) from accounts_dep.person").toInt(), 5);
    }

    void editorListsAreReadBeforeEachOpening()
    {
        int opening = 0;
        const ScopedShowModalHandler dialogs(dialogSteps({
            {Form5, [&] {
                QTest::mouseClick(Form5->Button1, Qt::LeftButton);
                // These changes are made while the list is open, and the editor's second opening
                // must show them.
                db->exec("insert into cmn_department.department (id, s_caption) values (100, 'Администрация')");
                db->exec("update cmn_department.department set s_caption = 'Малярный цех' where id = 102");
                QTest::mouseClick(Form5->Button1, Qt::LeftButton);
            }},
            {Form2, [&] {
                ++opening;
                QStringList departments;
                for (int i = 0; i < Form2->LCB_department->count(); ++i)
                    departments.append(Form2->LCB_department->itemText(i));
                if (opening == 1) {
                    QCOMPARE(departments, (QStringList{"Цех штамповки", "Цех покраски", "ОТК"}));
                    QCOMPARE(Form2->LCB_department->currentIndex(), -1); // nothing chosen yet
                    QCOMPARE(Form2->LCB_staffpos->count(), 3);
                    QCOMPARE(Form2->LCB_roles->count(), 2);
                    // In the first reading, index 1 is department 102.
                    Form2->LCB_department->setCurrentIndex(1);
                } else {
                    // Current data, and the choice kept by its key.
                    QCOMPARE(departments, (QStringList{"Администрация", "Цех штамповки", "Малярный цех", "ОТК"}));
                    // The new department 100 comes first, in key order, so 102 moves from index 1
                    // to 2. It is still selected, now under its new caption.
                    QCOMPARE(Form2->LCB_department->currentText(), QStringLiteral("Малярный цех"));
                    QCOMPARE(Form2->LCB_department->keyValue().toInt(), 102);
                }
            }},
        }));
        Form5->showAsList(administrator);
        QCOMPARE(opening, 2);
    }

    void wheelStepsTheFocusedList()
    {
        const ScopedShowModalHandler dialogs(dialogSteps({
            {Form5, [&] { QTest::mouseClick(Form5->Button1, Qt::LeftButton); }},
            {Form2, [&] {
                // Both lookups start at index 0, so any wheel movement shows as a changed index.
                Form2->LCB_staffpos->setCurrentIndex(0);
                Form2->LCB_department->setCurrentIndex(0);
                turnWheel(Form2->Edit1, -120); // the name field has the focus: no list moves
                QCOMPARE(Form2->LCB_staffpos->currentIndex(), 0);
                QCOMPARE(Form2->LCB_department->currentIndex(), 0);

                Form2->LCB_staffpos->setFocus();
                turnWheel(Form2->Edit1, -120); // wherever the mouse is
                turnWheel(Form2->LCB_department, -120);
                // Both notches go to the focused staff list, one sent over the name field and one
                // over the department list: 0 + 2 = 2.
                QCOMPARE(Form2->LCB_staffpos->currentIndex(), 2);
                turnWheel(Form2, 120);
                // One notch up over the form itself takes the staff list from 2 to 1; the
                // department list never moves.
                QCOMPARE(Form2->LCB_staffpos->currentIndex(), 1);
                QCOMPARE(Form2->LCB_department->currentIndex(), 0);
            }},
        }));
        Form5->showAsList(administrator);
    }

    void workerFilter_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("shown");
        // Matching is by prefix and ignores letter case. "ива" matches two names, while "Ив" also
        // takes a third whose second syllable differs.
        QTest::newRow("prefix") << "Ив" << QStringList{"Иванов Иван", "иванова Мария", "Ивлев Олег  "};
        QTest::newRow("lower case") << "ива" << QStringList{"Иванов Иван", "иванова Мария"};
        QTest::newRow("upper case") << "ИВАНОВА" << QStringList{"иванова Мария"};
        QTest::newRow("quote") << "О'" << QStringList{"О'Брайен Иван"};
        QTest::newRow("lone quote") << "'" << QStringList{};
        QTest::newRow("percent is no wildcard") << "%" << QStringList{};
        QTest::newRow("no match") << "Я" << QStringList{};
    }

    void workerFilter()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, shown);
        Form5->Edit1->setText("Пе"); // a pick starts with the filter field emptied
        const ScopedShowModalHandler dialogs(dialogSteps({{Form5, [&] {
            QCOMPARE(Form5->Edit1->text(), QString());
            // All 5 workers are shown before typing, and the filter field has the focus.
            QCOMPARE(Form5->DBGrid1->model()->rowCount(), 5);
            QCOMPARE(Form5->focusWidget(), Form5->Edit1);
            typeText(Form5->Edit1, typed);
            QCOMPARE(column(Form5->DBGrid1, "fio"), shown);
            // One Backspace per typed character empties the field, and all 5 rows come back.
            for (qsizetype i = 0; i < typed.size(); ++i)
                QTest::keyClick(Form5->Edit1, Qt::Key_Backspace);
            QCOMPARE(Form5->DBGrid1->model()->rowCount(), 5);
        }}}));
        Form5->showAsPick();
    }

    // Typing on a list finds, whether it is opened to browse from the menu or
    // to pick: the letters go to the filter field, the first Esc gives every
    // row back, the next one leaves the list.
    void typingFiltersInBothModes_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<bool>("picking");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("found");
        QTest::addColumn<int>("all");
        // Each entry gives a window, the text typed, the rows that match it and the rows in all.
        // For example, "ив" matches 3 of the 5 workers, and "кл-" 3 of the 4 products, the
        // lower-case mark included.
        const struct
        {
            const char* window;
            const char* typed;
            int found;
            int all;
        } lists[]{{"Form5", "ив", 3, 5}, {"Form8", "Ш", 1, 3}, {"Form4", "кл-4", 1, 2}, {"Form3", "кл-", 3, 4}};
        for (const auto& list : lists) {
            for (const bool picking : {false, true}) {
                // The product list serves picking only.
                if (!picking && QByteArray(list.window) == "Form3")
                    continue;
                // Row names read like "Form5, browse" or "Form5, pick".
                QTest::addRow("%s, %s", list.window, picking ? "pick" : "browse")
                    << QString::fromLatin1(list.window) << picking << QString::fromUtf8(list.typed) << list.found << list.all;
            }
        }
    }

    void typingFiltersInBothModes()
    {
        QFETCH(QString, window);
        QFETCH(bool, picking);
        QFETCH(QString, typed);
        QFETCH(int, found);
        QFETCH(int, all);
        // listNamed only knows Form5, Form8 and Form3, so Form4 is cast here directly.
        ReferenceList* list = window == u"Form4" ? static_cast<ReferenceList*>(Form4) : listNamed(window);
        bool stillShownAfterOneEsc = false;
        const ScopedShowModalHandler dialogs(dialogSteps({{list, [&] {
            QCOMPARE(list->DBGrid1->model()->rowCount(), all);
            // Typing starts on the grid, not on the field, so the letters have to reach Edit1 from
            // there.
            list->DBGrid1->setFocus();
            typeText(list->DBGrid1, typed);
            QCOMPARE(list->Edit1->text(), typed);
            QCOMPARE(list->DBGrid1->model()->rowCount(), found);
            // Escape is sent to whichever widget has the focus at that moment, as a real key press
            // would be.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            QCOMPARE(list->Edit1->text(), QString());
            QCOMPARE(list->DBGrid1->model()->rowCount(), all);
            // Recorded here and checked after the list returns, because the second Escape closes
            // it.
            stillShownAfterOneEsc = list->isVisible();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            QVERIFY(!list->isVisible());
        }}}));
        if (picking)
            list->showAsPick();
        else
            list->showAsList(Session(AccessRole::Administrator));
        // The first Escape only cleared the filter; the list was still open.
        QVERIFY(stillShownAfterOneEsc);
    }

    void filterFieldKeys_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<bool>("fieldKeepsToTyping");
        // fieldKeepsToTyping says whether the field drops caret keys and Delete: true for workers
        // and types, false for products.
        QTest::newRow("workers") << "Form5" << "Ив" << true;
        QTest::newRow("operation types") << "Form8" << "О" << true; // "Окраска" only: Down stays
        QTest::newRow("products") << "Form3" << "кл" << false;
    }

    void filterFieldKeys()
    {
        QFETCH(QString, window);
        QFETCH(QString, prefix);
        QFETCH(bool, fieldKeepsToTyping);
        ReferenceList* list = listNamed(window);
        Query* query = list->DBGrid1->query();
        const ScopedShowModalHandler dialogs(dialogSteps({{list, [&] {
            QLineEdit* field = list->Edit1;
            QCOMPARE(list->focusWidget(), field);
            typeText(field, prefix);
            // The number of rows the prefix left, which bounds how far Down can move.
            const int rows = query->recordCount();
            QTest::keyClick(field, Qt::Key_Down);
            // Down moves from row 1 to row 2. With one matching row, as for "О", it stays on 1:
            // min(2, 1) = 1.
            QCOMPARE(query->recNo(), std::min(2, rows));
            // The grid's current row follows the query, one lower because grid rows count from 0.
            QCOMPARE(list->DBGrid1->currentIndex().row(), query->recNo() - 1);
            QTest::keyClick(field, Qt::Key_Down);
            QTest::keyClick(field, Qt::Key_Up);
            // Down then Up returns to the same row, again capped at the number of matching rows.
            QCOMPARE(query->recNo(), std::min(2, rows));
            QCOMPARE(field->text(), prefix); // the arrows never reach the field

            // Caret keys and Delete: dropped by a field that keeps to typing.
            QTest::keyClick(field, Qt::Key_Left);
            // Left is ignored by a keeping field, so the caret stays at the end. Otherwise it
            // moves back one: for "кл", position 2 against 1.
            QCOMPARE(field->cursorPosition(), fieldKeepsToTyping ? prefix.size() : prefix.size() - 1);
            QTest::keyClick(field, Qt::Key_Home);
            QTest::keyClick(field, Qt::Key_Delete);
            // Home then Delete leaves a keeping field's text unchanged. Otherwise the first
            // character goes, and "кл" becomes "л".
            QCOMPARE(field->text(), fieldKeepsToTyping ? prefix : prefix.mid(1));
            field->end(false);
            QTest::keyClick(field, Qt::Key_Backspace); // typing keys always edit
            // Backspace at the end always removes the last character: "Ив" becomes "И", and for
            // products "л" becomes empty.
            QCOMPARE(field->text(), fieldKeepsToTyping ? prefix.chopped(1) : prefix.mid(1).chopped(1));
        }}}));
        list->showAsPick();
    }

    void pickWorker_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Выбрать") << "button";
        QTest::newRow("Enter") << "enter";
        QTest::newRow("double click") << "double click";
    }

    void pickWorker()
    {
        QFETCH(QString, how);
        setReceived(Form5, {77, "Прежний"});
        const ScopedShowModalHandler dialogs(dialogSteps({{Form5, [&] {
            // Pick mode: Tag 1, Button2 reads "Выбрать" and is the default, and the add and delete
            // buttons are hidden.
            QCOMPARE(Form5->Tag, 1);
            QCOMPARE(Form5->Button2->text(), QStringLiteral("Выбрать"));
            QVERIFY(Form5->Button2->isDefault());
            QVERIFY(Form5->Button2->isVisible());
            QVERIFY(!Form5->Button1->isVisible());
            QVERIFY(!Form5->Button3->isVisible());
            // "ив" leaves three rows. Two Downs go from the first to the third, the same row as
            // the double click on grid row 2.
            typeText(Form5->Edit1, "ив");
            if (how == u"double click") {
                doubleClick(Form5->DBGrid1, 2);
            } else {
                QTest::keyClick(Form5->Edit1, Qt::Key_Down);
                QTest::keyClick(Form5->Edit1, Qt::Key_Down);
                if (how == u"enter")
                    QTest::keyClick(Form5->Edit1, Qt::Key_Return);
                else
                    QTest::mouseClick(Form5->Button2, Qt::LeftButton);
            }
            QVERIFY(!Form5->isVisible());
        }}}));
        Form11->Button3Click();
        QCOMPARE(receivedFrom(Form5), (PickResult{3, "Ивлев Олег"})); // trimmed
        // The worker query is closed again once the pick returns.
        QVERIFY(!(*module)->Workers.isActive());
    }

    void pickWithoutAChoiceKeepsTheOpenersFields_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("how");
        // The ways to leave without a choice are Return on an empty list, Escape, and the exit
        // button Button4.
        QTest::newRow("workers: Выбрать on an empty list") << "Form5" << "empty";
        QTest::newRow("workers: Escape") << "Form5" << "escape";
        QTest::newRow("workers: Выход") << "Form5" << "exit";
        QTest::newRow("products: Выход") << "Form3" << "exit";
        QTest::newRow("operation types: Escape") << "Form8" << "escape";
    }

    void pickWithoutAChoiceKeepsTheOpenersFields()
    {
        QFETCH(QString, window);
        QFETCH(QString, how);
        ReferenceList* list = listNamed(window);
        const PickResult before{77, "Прежний"};
        setReceived(list, before);
        const ScopedShowModalHandler dialogs(dialogSteps({{list, [&] {
            if (how == u"empty") {
                typeText(list->Edit1, "Я");
                // Return with no rows shown, so there is nothing to hand over.
                QTest::keyClick(list->Edit1, Qt::Key_Return);
            } else if (how == u"escape") {
                QTest::keyClick(list->Edit1, Qt::Key_Escape);
            } else {
                QTest::mouseClick(list->Button4, Qt::LeftButton);
            }
            QVERIFY(!list->isVisible());
        }}}));
        pickInto(list);
        QCOMPARE(receivedFrom(list), before);
    }

    // ---- Operation types ----

    void operationTypeWindows()
    {
        QCOMPARE(Form8->windowTitle(), QStringLiteral("Виды операций"));
        QCOMPARE(titles(Form8->DBGrid1), QStringList{"Операции"});
        QCOMPARE(Form8->DBGrid1->columnWidth(0), 309);
        // The filter field is hidden when the list is opened to browse.
        QVERIFY(Form8->Edit1->isHidden());
        // Both the type list and its editor have fixed sizes.
        QCOMPARE(Form8->minimumSize(), Form8->maximumSize());
        QCOMPARE(Form9->minimumSize(), Form9->maximumSize());
    }

    void addChangeAndDeleteOperationTypes()
    {
        MessageLog log(AnswerYes);
        // The single Form9 step runs whatever editorSteps holds. It is reassigned before each
        // opening, because the editor opens twice with different expectations.
        Steps editorSteps;
        const ScopedShowModalHandler dialogs(dialogSteps({
            {Form8, [&] {
                Query& types = *Form8->DBGrid1->query();
                editorSteps = [&] {
                    QCOMPARE(Form9->windowTitle(), QStringLiteral("Заведение нового вида операций"));
                    QCOMPARE(Form9->Tag, int(TForm9::AddMode));
                    QCOMPARE(Form9->Edit1->text(), QString());
                    QCOMPARE(Form9->focusWidget(), Form9->Edit1);
                    // Leading and trailing blanks are trimmed; the quote, percent and backslash
                    // are stored as typed.
                    typeText(Form9->Edit1, "  Резка 'лазер' 100% \\ ");
                    QTest::keyClick(Form9->Edit1, Qt::Key_Return);
                    QVERIFY(!Form9->isVisible());
                };
                QTest::mouseClick(Form8->Button1, Qt::LeftButton);
                // After adding, the list stands on the new row.
                QCOMPARE(types.asString("vid"), QStringLiteral("Резка 'лазер' 100% \\"));

                QVERIFY(types.locate("vid", "Гибка"));
                editorSteps = [&] {
                    QCOMPARE(Form9->windowTitle(), QStringLiteral("Изменение данных вида операции"));
                    QCOMPARE(Form9->Tag, int(TForm9::ChangeMode));
                    QCOMPARE(Form9->Edit1->text(), QStringLiteral("Гибка"));
                    Form9->Edit1->setText("Гибка листа");
                    QTest::mouseClick(Form9->Button1, Qt::LeftButton);
                };
                // The double click lands on the current row (recNo minus one, since grid rows
                // count from 0) and opens the change editor.
                doubleClick(Form8->DBGrid1, types.recNo() - 1);

                QVERIFY(types.locate("vid", "Окраска"));
                QTest::mouseClick(Form8->Button3, Qt::LeftButton);
                // Three fixture types, plus one added, minus one deleted, leaves 3.
                QCOMPARE(types.recordCount(), 3);
            }},
            {Form9, [&] { editorSteps(); }},
        }));
        Form8->showAsList(administrator);
        // Adding and changing ask nothing, so the delete question is the only message.
        QCOMPARE(log.texts(), QStringList{"Удалить вид операции?"});
        QCOMPARE(typesInDatabase(), (QStringList{"Гибка листа", "Резка 'лазер' 100% \\", "Штамповка"}));
    }

    void deleteRefusedWhileOperationsUseTheType()
    {
        MessageLog log(AnswerYes);
        const ScopedShowModalHandler dialogs(dialogSteps({{Form8, [&] {
            // This type is in use by an operation, so after the Yes its deletion is refused.
            QVERIFY(Form8->DBGrid1->query()->locate("vid", "Штамповка"));
            QTest::mouseClick(Form8->Button3, Qt::LeftButton);
        }}}));
        Form8->showAsList(administrator);
        QCOMPARE(log.texts(), (QStringList{"Удалить вид операции?", "Вид операции нельзя удалить: он используется в операциях."}));
        QCOMPARE(log.calls()[1].flags, MessageOk | MessageIconStop);
        QCOMPARE(typesInDatabase(), (QStringList{"Гибка", "Окраска", "Штамповка"}));
    }

    // Whether a role may change reference data is the rules' decision: a list
    // opened for a role without the right shows the refusal in the rule's
    // words, the editor stays open and nothing is written.
    void changingReferenceDataNeedsTheRight()
    {
        MessageLog log(AnswerYes);
        const ScopedShowModalHandler dialogs(dialogSteps({
            {Form8, [&] {
                QTest::mouseClick(Form8->Button1, Qt::LeftButton);
                QTest::mouseClick(Form8->Button3, Qt::LeftButton); // on "Гибка", which no operation uses
            }},
            {Form9, [&] {
                Form9->Edit1->setText("Резка");
                QTest::mouseClick(Form9->Button1, Qt::LeftButton);
                // The refused save keeps the editor open with the text still in it.
                QVERIFY(Form9->isVisible());
            }},
        }));
        // The list is opened under a ShiftMaster session rather than the administrator one.
        Form8->showAsList(Session(AccessRole::ShiftMaster));
        const QString refusal = QStringLiteral("Недостаточно прав для изменения справочников.");
        // The order follows the clicks: the save refusal, then the delete question answered Yes,
        // then the refusal of the delete.
        QCOMPARE(log.texts(), (QStringList{refusal, "Удалить вид операции?", refusal}));
        QCOMPARE(log.calls()[0].flags, MessageOk | MessageIconStop);
        QCOMPARE(typesInDatabase(), (QStringList{"Гибка", "Окраска", "Штамповка"}));
    }

    void operationTypeNameRules_data()
    {
        QTest::addColumn<QString>("changing"); // empty: a new type
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");  // empty: stored
        QTest::addColumn<QStringList>("after");
        const QString duplicate = "Такая операция уже заведена!";
        const QString empty = "Все поля должны быть заполнены!";
        // A duplicate is detected after trimming and ignoring letter case. A type may be renamed
        // to its own name in another case, and a longer name that only starts with an existing one
        // is accepted.
        QTest::newRow("add: other letter case") << "" << "гибка" << duplicate << QStringList{"Гибка", "Окраска", "Штамповка"};
        QTest::newRow("add: blanks and upper case") << "" << "  ГИБКА\t" << duplicate << QStringList{"Гибка", "Окраска", "Штамповка"};
        QTest::newRow("add: longer name") << "" << "Гибка листа" << "" << QStringList{"Гибка", "Гибка листа", "Окраска", "Штамповка"};
        QTest::newRow("add: blank") << "" << "   " << empty << QStringList{"Гибка", "Окраска", "Штамповка"};
        QTest::newRow("change: own name, other case") << "Гибка" << "ГИБКА" << "" << QStringList{"ГИБКА", "Окраска", "Штамповка"};
        QTest::newRow("change: own name unchanged") << "Гибка" << "Гибка" << "" << QStringList{"Гибка", "Окраска", "Штамповка"};
        QTest::newRow("change: another type's name") << "Гибка" << "штамповка " << duplicate << QStringList{"Гибка", "Окраска", "Штамповка"};
    }

    void operationTypeNameRules()
    {
        QFETCH(QString, changing);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(QStringList, after);
        MessageLog log;
        const ScopedShowModalHandler dialogs(dialogSteps({
            {Form8, [&] {
                if (changing.isEmpty()) {
                    QTest::mouseClick(Form8->Button1, Qt::LeftButton);
                } else {
                    QVERIFY(Form8->DBGrid1->query()->locate("vid", changing));
                    QTest::mouseClick(Form8->Button2, Qt::LeftButton);
                }
            }},
            {Form9, [&] {
                Form9->Edit1->setText(typed);
                QTest::mouseClick(Form9->Button1, Qt::LeftButton);
                // The editor stays open only when the name is refused.
                QCOMPARE(Form9->isVisible(), !message.isEmpty());
            }},
        }));
        Form8->showAsList(administrator);
        QCOMPARE(log.texts(), message.isEmpty() ? QStringList{} : QStringList{message});
        if (!message.isEmpty())
            QCOMPARE(log.calls()[0].flags, MessageOk | MessageIconStop);
        QCOMPARE(typesInDatabase(), after);
    }

    // A name pasted longer than its column is refused whole, with a message
    // naming the field and its limit: nothing is saved, and the editor stays
    // open with the text as pasted for the user to shorten. A name exactly as
    // long as the column is stored; the server counts a character outside the
    // Basic Multilingual Plane as one, and so does the limit.
    void pastedNameLongerThanItsColumnIsRefused_data()
    {
        QTest::addColumn<bool>("worker"); // the worker editor, else the operation type editor
        QTest::addColumn<bool>("changing");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("message"); // empty: stored, trimmed
        const QString name = QStringLiteral("Поле \"ФИО\" вмещает не более 254 символов, а введено %1. Сократите текст.");
        const QString type = QStringLiteral("Поле \"Операция\" вмещает не более 50 символов, а введено %1. Сократите текст.");
        // This character lies above U+FFFF, and QString stores it as two UTF-16 units. So 50
        // letters plus it take 52 units but count as 51, over the limit, while 49 plus it count as
        // 50, exactly the limit.
        const QString art = QStringLiteral("\U0001F3A8");
        QTest::newRow("new worker, 300") << true << false << QString(300, u'Ж') << name.arg(300);
        QTest::newRow("changed worker, 255") << true << true << QString(255, u'Ж') << name.arg(255);
        // 254 letters wrapped in blanks are stored, because trimming brings them down to the
        // limit.
        QTest::newRow("new worker, 254 and blanks") << true << false << "  " + QString(254, u'Ж') + " \t" << QString();
        QTest::newRow("new type, 60") << false << false << QString(60, u'Ы') << type.arg(60);
        QTest::newRow("renamed type, 50 and a picture") << false << true << QString(50, u'Я') + art << type.arg(51);
        QTest::newRow("new type, 49 and a picture") << false << false << QString(49, u'Я') + art << QString();
    }

    void pastedNameLongerThanItsColumnIsRefused()
    {
        QFETCH(bool, worker);
        QFETCH(bool, changing);
        QFETCH(QString, pasted);
        QFETCH(QString, message);
        ReferenceList* list = worker ? static_cast<ReferenceList*>(Form5) : Form8;
        QDialog* editor = worker ? static_cast<QDialog*>(Form2) : Form9;
        QLineEdit* field = worker ? Form2->Edit1 : Form9->Edit1;
        // Rereads the right table on each call, so before and after can be compared.
        const auto names = [&] { return worker ? workersInDatabase() : typesInDatabase(); };
        const QStringList before = names();
        MessageLog log;
        const ScopedShowModalHandler dialogs(dialogSteps({
            {list, [&] {
                if (changing)
                    QVERIFY(list->DBGrid1->query()->locate(worker ? "fio" : "vid", worker ? "Петров Пётр" : "Гибка"));
                QTest::mouseClick(changing ? list->Button2 : list->Button1, Qt::LeftButton);
            }},
            {editor, [&] {
                // Selecting everything first makes the paste replace the field's whole content
                // with the clipboard text.
                field->selectAll();
                QGuiApplication::clipboard()->setText(pasted);
                field->setFocus();
                QTest::keySequence(field, QKeySequence::Paste);
                // The field itself takes the full text, so the limit only applies when the name is
                // saved.
                QCOMPARE(field->text(), pasted);
                QTest::mouseClick(editor->findChild<QPushButton*>("Button1"), Qt::LeftButton);
                QCOMPARE(editor->isVisible(), !message.isEmpty());
                if (editor->isVisible()) {
                    QCOMPARE(field->text(), pasted);
                    // The refused editor is closed with reject so the list step can finish.
                    editor->reject();
                }
            }},
        }));
        list->showAsList(administrator);
        if (message.isEmpty()) {
            QCOMPARE(log.texts(), QStringList{});
            // A change keeps the count; a new name adds one row.
            QCOMPARE(names().size(), before.size() + (changing ? 0 : 1));
            QVERIFY(names().contains(pasted.trimmed()));
            return;
        }
        QCOMPARE(log.texts(), QStringList{message});
        QCOMPARE(log.calls()[0].caption, QStringLiteral("Ошибка"));
        QCOMPARE(log.calls()[0].flags, MessageOk | MessageIconStop);
        QCOMPARE(names(), before);
    }

    void pickOperationType_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Выбрать") << "button";
        QTest::newRow("Enter") << "enter";
        QTest::newRow("double click") << "double click";
    }

    void pickOperationType()
    {
        QFETCH(QString, how);
        const ScopedShowModalHandler dialogs(dialogSteps({{Form8, [&] {
            QVERIFY(Form8->Edit1->isVisible());
            QCOMPARE(Form8->Button2->text(), QStringLiteral("Выбрать"));
            QVERIFY(Form8->Button2->isDefault());
            QVERIFY(!Form8->Button1->isVisible());
            QVERIFY(!Form8->Button3->isVisible());
            // The opener's starting row is where Down starts from.
            QCOMPARE(Form8->DBGrid1->query()->asString("vid"), QStringLiteral("Окраска"));
            if (how == u"double click") {
                doubleClick(Form8->DBGrid1, 2);
            } else {
                // From Окраска (id 2), one Down reaches Штамповка (id 3); the double click on grid
                // row 2 reaches the same row. The Enter case uses the keypad key.
                QTest::keyClick(Form8->Edit1, Qt::Key_Down);
                if (how == u"enter")
                    QTest::keyClick(Form8->Edit1, Qt::Key_Enter);
                else
                    QTest::mouseClick(Form8->Button2, Qt::LeftButton);
            }
        }}}));
        // The callback places the starting row before the list is shown, and the return value
        // holds the pick, or nothing when none was made.
        const std::optional<PickResult> picked = Form8->showAsPick([](Query& types) { types.locate("vid", "Окраска"); });
        QVERIFY(picked.has_value());
        QCOMPARE(*picked, (PickResult{3, "Штамповка"}));
        // The filter field and the filter serve the pick only.
        QVERIFY(Form8->Edit1->isHidden());
        QVERIFY(!Form8->Button2->isDefault());
        QVERIFY(!(*module)->Vid_oper.isFiltered());
        QVERIFY(!(*module)->Vid_oper.isActive());
    }

    // ---- Products ----

    void productListAndPick()
    {
        QCOMPARE(Form3->windowTitle(), QStringLiteral("Изделия"));
        QCOMPARE(Form3->minimumSize(), Form3->maximumSize());
        const ScopedShowModalHandler dialogs(dialogSteps({{Form3, [&] {
            DBGrid* grid = Form3->DBGrid1;
            QCOMPARE(titles(grid), (QStringList{"Марка изделия", "Коробки"}));
            QCOMPARE(grid->columnWidth(0), 315);
            QCOMPARE(grid->columnWidth(1), 67);
            // Under the Russian locale, masses show with a comma and rounded: 0.123456789 shows as
            // 0,12346, while 2 and 0.5 show with no padding.
            QCOMPARE(column(grid, "massa"), (QStringList{"0,12346", "2", "0,5", "1,25"}));
            const QModelIndex massa = grid->model()->index(0, 1);
            // The mass column is left-aligned although it holds numbers.
            QCOMPARE(grid->model()->data(massa, Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask,
                     Qt::AlignLeft);
            for (QPushButton* hidden : {Form3->Button1, Form3->Button2, Form3->Button3})
                QVERIFY(!hidden->isVisible());
            QVERIFY(Form3->Button4->isVisible());

            // The upper-case "КЛ-" also matches the lower-case mark, and the first mark still
            // shows its trailing blank.
            typeText(Form3->Edit1, "КЛ-");
            QCOMPARE(column(grid, "marka"), (QStringList{"КЛ-20 ", "КЛ-40", "кл-60"}));
            QTest::keyClick(Form3->Edit1, Qt::Key_Down);
            doubleClick(grid, 0); // the row clicked, not the one Down went to
            QVERIFY(!Form3->isVisible());
        }}}));
        Form10->pickProduct();
        QCOMPARE(receivedFrom(Form3), (PickResult{1, "КЛ-20"})); // trimmed
        QVERIFY(Form3->Edit1->isHidden());
        QVERIFY(!(*module)->Izdel.isFiltered());
        QVERIFY(!(*module)->Izdel.isActive());
    }

    void pickFromAnEmptyListHandsOverNothingChosen_data()
    {
        QTest::addColumn<QString>("window");
        QTest::newRow("products: double click") << "Form3";
        QTest::newRow("operation types: Выбрать") << "Form8";
    }

    void pickFromAnEmptyListHandsOverNothingChosen()
    {
        QFETCH(QString, window);
        ReferenceList* list = listNamed(window);
        // Seeds {2, "Прежняя"}, so the test can see that the fields are overwritten with an empty
        // pick and not left alone.
        setReceived(list, {2, "Прежняя"});
        const ScopedShowModalHandler dialogs(dialogSteps({{list, [&] {
            typeText(list->Edit1, "Я");
            QCOMPARE(list->DBGrid1->model()->rowCount(), 0);
            if (list == Form3)
                doubleClick(list->DBGrid1, -1);
            else
                QTest::mouseClick(list->Button2, Qt::LeftButton);
            QVERIFY(!list->isVisible());
        }}}));
        pickInto(list);
        // Id 0 and no name: the operation dialog then refuses to save.
        QCOMPARE(receivedFrom(list), PickResult{});
        // The filter typed during the pick is removed again once the pick returns.
        QVERIFY(!list->DBGrid1->query()->isFiltered());
    }

    void screenshots()
    {
        // Set TABEL_SCREENSHOT_DIR to keep pictures of the lists and their editors.
        const QString directory = qEnvironmentVariable("TABEL_SCREENSHOT_DIR");
        // The test is skipped unless the variable names a directory.
        if (directory.isEmpty())
            QSKIP("TABEL_SCREENSHOT_DIR is not set");
        // mkpath creates the directory and any missing parents.
        QDir().mkpath(directory);
        // Enough rows for the scroll bars to show.
        db->exec("insert into accounts_dep.person (fio, s_staffpos_hl) "
                 "select 'Константинопольский Вячеслав Александрович ' || g, 'Заготовительный участок' from generate_series(1, 40) g");
        db->exec("insert into accounts_dep.vid_oper (vid) select 'Порошковая окраска RAL ' || g from generate_series(1, 40) g");
        // Masses of 1/g for g from 1 to 40 give long fractions, so the pictures show the rounding.
        db->exec("insert into accounts_dep.izdel (marka, massa) select 'КР-' || g, 1.0 / g from generate_series(1, 40) g");
        const auto save = [&](QWidget* window, const QString& name) {
            // Fails the test if the grab cannot be written to the file.
            QVERIFY(window->grab().save(QDir(directory).filePath(name)));
        };
        const ScopedShowModalHandler dialogs(dialogSteps({
            {Form5, [&] {
                save(Form5, "workers.png");
                QTest::mouseClick(Form5->Button2, Qt::LeftButton);
            }},
            {Form2, [&] {
                // The title is set here because this opening comes from Button2 of the list.
                Form2->setWindowTitle("Изменение данных работника");
                save(Form2, "worker-editor.png");
            }},
            {Form8, [&] {
                // Form8 opens twice, first to browse (Tag 0) and then to pick. Only when browsing
                // does its Button2 open the editor, for Form9's picture.
                save(Form8, Form8->Tag == 0 ? "operation-types.png" : "operation-types-pick.png");
                if (Form8->Tag == 0)
                    QTest::mouseClick(Form8->Button2, Qt::LeftButton);
            }},
            {Form9, [&] { save(Form9, "operation-type-editor.png"); }},
            {Form3, [&] { save(Form3, "products.png"); }},
        }));
        // The openings run in this order, and each one fires the steps registered above for the
        // windows it shows.
        Form5->showAsList(administrator);
        Form8->showAsList(administrator);
        Form8->showAsPick();
        Form3->showAsPick();
    }

    void cleanupTestCase()
    {
        // Released in reverse order of creation: windows before the module, and the module before
        // the database it was built from.
        windows.reset();
        module.reset();
        db.reset();
    }
};

TABEL_TEST_MAIN(ReferenceTest)
#include "tst_reference.moc"
