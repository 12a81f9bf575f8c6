/*
 * Qt Test cases for the operations list and its piece rates. They cover the list window (Form4),
 * the add and change dialog (Form10), the product and type lists it opens (Form3, Form8), the pick
 * that hands an operation and price to the shift record editor, and the xlsx export. Before each
 * test, fillFixture reloads four operations and a fresh Windows set is made. Modal windows are
 * driven through ScopedShowModalHandler with dialogSteps, which pairs each dialog with the steps
 * run while it is shown. Message boxes are captured by MessageLog or ScopedMessageBoxHandler, and
 * exports go under a temporary HOME.
 */
#include "journal/Unit1.h"
#include "reference/ReferenceOpeners.h"
#include "reference/Unit10.h"
#include "reference/Unit3.h"
#include "reference/Unit4.h"
#include "reference/Unit8.h"
#include "spreadsheet/DocumentOpener.h"
#include "tests/fixture/MessageLog.h"
#include "tests/fixture/TestDatabase.h"
#include "tests/fixture/TestMain.h"
#include "tests/fixture/ReferenceWindows.h"
#include "tests/fixture/WindowSteps.h"
#include "tests/fixture/XlsxContents.h"
#include "rules/Format.h"
#include "ui/DBGrid.h"
#include "ui/DatePicker.h"
#include "ui/ExportProgress.h"
#include "ui/ShowModal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>
#include <utility>

namespace {

// Moves a list's grid to the row whose field shows the text.
void selectRow(DBGrid* grid, const QString& field, const QString& text)
{
    // The first row whose shown text in the field equals the text; a trailing blank counts, as in
    // "КЛ-20 ".
    const int row = column(grid, field).indexOf(text);
    // On a miss, QVERIFY2 fails the test and returns from this helper only, so no click follows.
    QVERIFY2(row >= 0, qPrintable(text));
    // Clicks the centre of the row's first cell, as a user would select it.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(row, 0)).center());
}

} // namespace

// Lets QCOMPARE print both OperationPick values when they differ.
char* toString(const OperationPick& pick)
{
    return QTest::toString(QStringLiteral("oper %1, izdel %2, base %3, price %4, \"%5\"")
                               .arg(pick.operationId)
                               .arg(pick.productId)
                               .arg(pick.basePrice)
                               .arg(pick.price)
                               .arg(pick.text));
}

// Operations with their piece rates: the price rule, the list, its dialog,
// the pick for the shift record editor and the spreadsheet export.
class OperationsTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<TestDataModule> module;
    // The windows these tests drive: the journal, whose menu opens the lists through the registry, and the
    // reference windows.
    struct Windows
    {
        // Members are built in declaration order and destroyed in reverse, so the openers are gone
        // before the reference windows and the journal.
        MadeWindow<TForm1> journal{Form1};
        ReferenceWindows reference;
        // Registers the reference openers for the life of Windows, so the journal's menu can open
        // the lists.
        windows::ScopedOpeners openers{openersOf(addReferenceOpeners)};
    };
    std::unique_ptr<Windows> windows;
    // Holds the temporary home that initTestCase points HOME and XDG_CONFIG_HOME at.
    QTemporaryDir home;
    // Returned by the journal's today, so date resets in the journal land on this Friday.
    const QDate friday{2026, 3, 13};
    const Session administrator{AccessRole::Administrator};

    // Operations (ids in the order given), listed by mark, type and kind:
    //   4 КЛ-20 Гибка, Готовая продукция     one level 3.33333  -> Цена (min) 3,3333
    //   1 КЛ-20 Штамповка, Готовая продукция levels 12.5 and 10 -> 10, 2 levels
    //   2 КЛ-40 Гибка, Заготовки             one level 5.25
    //   3 ПР-100 Окраска                     no level: not listed, but exported
    void fillFixture()
    {
        // Empties the tables first, so every test sees operation ids 1 to 4 in the order inserted.
        db->clear();
        db->exec("insert into accounts_dep.vid_oper (vid) values ('Гибка'), ('Окраска'), ('Штамповка')");
        // The first mark has a trailing blank; grid and export keep it, and the change dialog
        // shows it trimmed.
        db->exec("insert into accounts_dep.izdel (marka, nom, massa) values "
                 "('КЛ-20 ', 'Кляммеры', 1), ('КЛ-40', 'Кляммеры', 2), ('ПР-100', 'Профили', 3)");
        // cena_new differs from the rate levels: the list shows the lowest level, the export shows
        // cena_new.
        db->exec("insert into accounts_dep.oper (i_id, vid, naimen, cena_new) values "
                 "(1, 3, 0, 11), (2, 1, 1, 5.5), (3, 2, 0, 1234.125), (1, 1, 0, 3)");
        db->exec("insert into accounts_dep.norm (o_id, price) values (1, 12.5), (1, 10), (2, 5.25), (4, 3.33333)");
        db->exec("insert into accounts_dep.person (fio) values ('Иванов Иван')");
    }

    int operationCount() { return db->scalar("select count(*) from accounts_dep.oper").toInt(); }

    // What the database holds of one operation: type, kind, product, cena_new and its levels.
    QString operationRow(int id)
    {
        // Gives "vid naimen i_id cena_new [levels]", levels sorted by price, e.g. "1 1 3 7.5
        // [7.5]" for type 1, kind 1, product 3, price 7.5 with one level.
        return db->scalar("select o.vid || ' ' || o.naimen || ' ' || o.i_id || ' ' || o.cena_new || ' ['"
                          " || coalesce((select string_agg(price::text, ',' order by price) from accounts_dep.norm"
                          " where o_id = o.id), '') || ']' from accounts_dep.oper o where o.id = :id",
                          {{"id", id}})
            .toString();
    }

    // Opens "Цены" from the journal and runs the steps in the list.
    void inPriceList(const Steps& steps, QList<std::pair<QDialog*, Steps>> more = {})
    {
        // The list's own steps go first, ahead of any steps for the dialogs it opens.
        more.prepend({Form4, steps});
        const ScopedShowModalHandler dialogs(dialogSteps(std::move(more)));
        // The menu action opens the list modally; this returns once the list is closed.
        Form1->N4->trigger();
    }

    // The operation dialog's picks: the product by its mark, the type by its name.
    static void pickInDialog(const QString& mark, const QString& type)
    {
        // Only the presence of the mark and the type matters here: each click opens the product or
        // type list, and the actual choice is made by the productList or typeList steps given for
        // that window.
        if (!mark.isEmpty())
            QTest::mouseClick(Form10->Button3, Qt::LeftButton);
        if (!type.isEmpty())
            QTest::mouseClick(Form10->Button4, Qt::LeftButton);
    }

    static std::pair<QDialog*, Steps> productList(const QString& mark)
    {
        return {Form3, [mark] {
                    selectRow(Form3->DBGrid1, "MARKA", mark);
                    // recNo is 1-based, the grid's rows 0-based; the double click on the selected
                    // row hands the product back to the dialog.
                    doubleClick(Form3->DBGrid1, Form3->DBGrid1->query()->recNo() - 1);
                }};
    }

    static std::pair<QDialog*, Steps> typeList(const QString& type)
    {
        return {Form8, [type] {
                    selectRow(Form8->DBGrid1, "VID", type);
                    // Button2 hands the selected type back, in place of a double click.
                    QTest::mouseClick(Form8->Button2, Qt::LeftButton);
                }};
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The Russian locale gives the decimal commas the grid is checked for, such as "3,3333".
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        // Exports go to the documents folder of this home, not the user's.
        QVERIFY(home.isValid());
        // Setting HOME and XDG_CONFIG_HOME before any window exists sends the documents folder,
        // and so the exports, into the temporary directory.
        qputenv("HOME", home.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", home.filePath(".config").toLocal8Bit());
        db = std::make_unique<TestDatabase>();
        module = std::make_unique<TestDataModule>(*db);
    }

    void init()
    {
        // Set again before each test, because minPriceRules changes the default locale per row.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        fillFixture();
        windows = std::make_unique<Windows>();
        Form1->applySession(administrator);
        // Stubs the journal's today, so a reset of its date after the list closes lands on friday.
        Form1->today = [this] { return friday; };
        for (int shift = 1; shift <= 4; ++shift)
            (*module)->smenaQuery(shift).setParam("ok", "ta");
    }

    void cleanup()
    {
        // The windows go first; then the shared queries are closed and unfiltered, so a pick or
        // filter left by one test cannot shape the next.
        windows.reset();
        for (Query* query : {&(*module)->Oper, &(*module)->Vid_oper, &(*module)->Izdel}) {
            query->close();
            query->setFiltered(false);
        }
    }

    // ---- The list ----

    void priceListFromTheMenu()
    {
        // Forty days back, so the check at the end shows the journal reset its date on activation.
        Form1->DateT->setDate(friday.addDays(-40));
        bool shown = false;
        inPriceList([&] {
            shown = true;
            DBGrid* grid = Form4->DBGrid1;
            QCOMPARE(Form4->windowTitle(), QStringLiteral("Операции"));
            // Tag 0 is the list mode: Button2 reads "Изменить"; in the pick mode Tag is 1 and it
            // reads "Выбрать".
            QCOMPARE(Form4->Tag, 0);
            QCOMPARE(Form4->Button2->text(), QStringLiteral("Изменить"));
            QVERIFY(Form4->Button1->isDefault());
            for (QWidget* shownControl : {static_cast<QWidget*>(Form4->Button1), static_cast<QWidget*>(Form4->Button3),
                                          static_cast<QWidget*>(Form4->Button5), static_cast<QWidget*>(Form4->Edit1)})
                QVERIFY(shownControl->isVisible());
            QCOMPARE(Form4->Button5->text(), QStringLiteral("Excel"));

            QStringList titles;
            for (int col = 0; col < grid->model()->columnCount(); ++col) {
                if (!grid->isColumnHidden(col))
                    titles.append(grid->model()->headerData(col, Qt::Horizontal).toString());
            }
            QCOMPARE(titles, (QStringList{"Марка", "Операция", "Цена (мин.)", "Вид", "Нормы (шт.)"}));
            for (const char* hidden : {"id", "i_id", "oper_vid"})
                QVERIFY(grid->isColumnHidden(grid->columnOfField(hidden)));
            // A fixed width for the type column, as the list lays it out.
            QCOMPARE(grid->columnWidth(grid->columnOfField("VID")), 243);

            // The operation without a rate level is not listed; the lowest level is the price.
            QCOMPARE(column(grid, "MARKA"), (QStringList{"КЛ-20 ", "КЛ-20 ", "КЛ-40"}));
            QCOMPARE(column(grid, "VID"), (QStringList{"Гибка", "Штамповка", "Гибка"}));
            // 3.33333 is shown to four decimals as "3,3333"; operation 1 shows 10, the lower of
            // its levels 12.5 and 10.
            QCOMPARE(column(grid, "cena"), (QStringList{"3,3333", "10", "5,25"}));
            // "norma" counts rate levels: two for operation 1, one for the others.
            QCOMPARE(column(grid, "norma"), (QStringList{"1", "2", "1"}));
            QCOMPARE(column(grid, "nmn"), (QStringList{"Готовая продукция", "Готовая продукция", "Заготовки"}));

            // The filter field narrows by mark; blanks alone show everything.
            typeText(Form4->Edit1, "кл-4");
            QCOMPARE(column(grid, "MARKA"), QStringList{"КЛ-40"});
            Form4->Edit1->setText("  ");
            QCOMPARE(grid->model()->rowCount(), 3);
            Form4->Edit1->clear();
        });
        QVERIFY(shown);
        // The list closes Oper when it closes.
        QVERIFY(!(*module)->Oper.isActive());
        QCOMPARE(Form1->DateT->date(), friday); // back in the journal: activation ran again
    }

    void priceListReadsAfreshAfterAPick()
    {
        (*module)->Oper.open(); // as a pick leaves it
        db->exec("insert into accounts_dep.norm (o_id, price) values (3, 8)");
        inPriceList([] { QVERIFY(column(Form4->DBGrid1, "MARKA").contains("ПР-100")); });
    }

    // ---- Adding, changing and deleting ----

    void addOperation()
    {
        const int before = operationCount();
        bool listed = false;
        inPriceList([&] {
                        // Button1 opens Form10, whose steps run before this click returns; the row
                        // checks after it see the list as it was read again.
                        QTest::mouseClick(Form4->Button1, Qt::LeftButton);
                        // The list reads itself again: the new operation is usable at once,
                        // listed with its price as the one rate level.
                        const int row = column(Form4->DBGrid1, "MARKA").indexOf("ПР-100");
                        QVERIFY(row >= 0);
                        QCOMPARE(Form4->DBGrid1->cellText(row, Form4->DBGrid1->columnOfField("cena")), "7,5");
                        QCOMPARE(Form4->DBGrid1->cellText(row, Form4->DBGrid1->columnOfField("norma")), "1");
                        QCOMPARE(Form4->DBGrid1->cellText(row, Form4->DBGrid1->columnOfField("nmn")), "Заготовки");
                        listed = true;
                    },
                    {{Form10, [&] {
                          QCOMPARE(Form10->windowTitle(), QStringLiteral("Заведение новой цены за операцию"));
                          QCOMPARE(Form10->Tag, TForm10::AddMode);
                          QVERIFY(Form10->Edit3->isEnabled());
                          QVERIFY(Form10->Edit1->text().isEmpty());
                          QCOMPARE(Form10->ComboBox1->currentIndex(), 0);
                          QCOMPARE(Form10->focusWidget(), Form10->Button3);
                          // Each pick opens its list, whose steps are the productList and typeList
                          // entries below.
                          pickInDialog("ПР-100", "Гибка");
                          QCOMPARE(Form10->Edit1->text(), QStringLiteral("ПР-100"));
                          QCOMPARE(Form10->Edit2->text(), QStringLiteral("Гибка"));
                          // Kind index 1 is the one the list shows as "Заготовки".
                          Form10->ComboBox1->setCurrentIndex(1);
                          // The price is typed with a decimal comma and stored as 7.5, also as the
                          // one rate level.
                          typeText(Form10->Edit3, "7,5");
                          QTest::mouseClick(Form10->Button1, Qt::LeftButton);
                          QVERIFY(!Form10->isVisible());
                      }},
                     productList("ПР-100"),
                     typeList("Гибка")});
        QVERIFY(listed);
        QCOMPARE(operationCount(), before + 1);
        // The new operation has the highest id: type 1, kind 1, product 3, cena_new 7.5 and one
        // level 7.5.
        QCOMPARE(operationRow(db->scalar("select max(id) from accounts_dep.oper").toInt()), "1 1 3 7.5 [7.5]");
    }

    void minPriceRules_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QLocale::Language>("workstation");
        // An empty message marks a row where the price is accepted and the operation saved.
        QTest::addColumn<QString>("message"); // empty: saved
        QTest::addColumn<double>("stored");
        const QString empty = "Все поля должны быть заполнены!";
        const QString notAPrice = "min Цена должна быть числом больше нуля, например 12,5!";
        QTest::newRow("empty") << "" << QLocale::Russian << empty << 0.0;
        QTest::newRow("blanks") << "   " << QLocale::Russian << empty << 0.0;
        QTest::newRow("abc") << "abc" << QLocale::Russian << notAPrice << 0.0;
        QTest::newRow("-1") << "-1" << QLocale::Russian << notAPrice << 0.0;
        QTest::newRow("0") << "0" << QLocale::Russian << notAPrice << 0.0;
        // 0.00004 rounds to 0 at four decimals, so it is refused like 0.
        QTest::newRow("rounds to 0") << "0,00004" << QLocale::Russian << notAPrice << 0.0;
        QTest::newRow("two separators") << "1,2,5" << QLocale::Russian << notAPrice << 0.0;
        // These four rows show that a comma and a point are both taken as the decimal separator,
        // whatever the workstation's locale.
        QTest::newRow("12,5 with a comma workstation") << "12,5" << QLocale::Russian << "" << 12.5;
        QTest::newRow("12.5 with a comma workstation") << "12.5" << QLocale::Russian << "" << 12.5;
        QTest::newRow("12,5 with a point workstation") << "12,5" << QLocale::English << "" << 12.5;
        QTest::newRow("12.5 with a point workstation") << "12.5" << QLocale::English << "" << 12.5;
        // Blanks are trimmed and the value rounded to four decimals: 3.123456 is stored as 3.1235.
        QTest::newRow("blanks around, more decimals") << " 3,123456 " << QLocale::Russian << "" << 3.1235;
    }

    void minPriceRules()
    {
        QFETCH(QString, typed);
        QFETCH(QLocale::Language, workstation);
        QFETCH(QString, message);
        QFETCH(double, stored);
        // Only for this row; init sets the Russian locale again before the next.
        QLocale::setDefault(QLocale(workstation));
        const int before = operationCount();
        MessageLog messages;
        bool stayedOpen = false;
        // Button1Click is called directly, the same as a click on Button1.
        inPriceList([] { Form4->Button1Click(); },
                    {{Form10, [&] {
                         pickInDialog("КЛ-40", "Окраска");
                         Form10->Edit3->setText(typed);
                         QTest::mouseClick(Form10->Button1, Qt::LeftButton);
                         // Read while the dialog is still shown: a refused price leaves it open.
                         stayedOpen = Form10->isVisible();
                     }},
                     productList("КЛ-40"), typeList("Окраска")});
        if (message.isEmpty()) {
            QCOMPARE(messages.texts(), QStringList{});
            QVERIFY(!stayedOpen);
            QCOMPARE(operationCount(), before + 1);
            // Product 2 with type 2 is the new КЛ-40 Окраска operation; cena_new and its first
            // level both hold the rounded price.
            QCOMPARE(db->scalar("select cena_new from accounts_dep.oper where i_id=2 and vid=2").toDouble(), stored);
            QCOMPARE(db->scalar("select n.price from accounts_dep.norm n join accounts_dep.oper o on o.id=n.o_id"
                                " where o.i_id=2 and o.vid=2").toDouble(), stored);
        } else {
            QCOMPARE(messages.texts(), QStringList{message});
            // Every refusal uses the caption "Ошибка".
            QCOMPARE(messages.calls().front().caption, QStringLiteral("Ошибка"));
            QVERIFY(stayedOpen);
            QCOMPARE(operationCount(), before);
        }
    }

    // The operation and its first rate level are stored together or not at all.
    void failedRateLevelLeavesNoOperation()
    {
        // adminExec is used for creating the trigger and function; the trigger fails every insert
        // into norm, including the first level of a new operation.
        db->adminExec("create or replace function accounts_dep.refuse_level() returns trigger language plpgsql as "
                 "$$ begin raise exception 'level refused'; end $$");
        db->adminExec("create trigger refuse_level before insert on accounts_dep.norm "
                 "for each row execute function accounts_dep.refuse_level()");
        // The guard drops the trigger and function even if a check below fails, so later tests can
        // insert levels.
        const auto dropTrigger = qScopeGuard([this] {
            db->adminExec("drop trigger refuse_level on accounts_dep.norm");
            db->adminExec("drop function accounts_dep.refuse_level()");
        });
        MessageLog messages;
        const ScopedShowModalHandler dialogs(dialogSteps({{Form4, [] { Form4->Button1Click(); }}, {Form10, [&] {
            pickInDialog("КЛ-40", "Окраска");
            Form10->Edit3->setText("5");
            QTest::mouseClick(Form10->Button1, Qt::LeftButton);
            QVERIFY(Form10->isVisible());
        }}, productList("КЛ-40"), typeList("Окраска")}));
        // Opens the list directly, without the journal's menu.
        Form4->showAsList(administrator);
        QCOMPARE(messages.calls().size(), 1);
        // The database error text reaches the user's one message.
        QVERIFY2(messages.texts().front().contains("level refused"), qPrintable(messages.texts().front()));
        // Still the fixture's four: the operation row was not kept without its level.
        QCOMPARE(operationCount(), 4);
    }

    void addWithoutProductOrTypeRefused()
    {
        MessageLog messages;
        const ScopedShowModalHandler dialogs(dialogSteps({{Form4, [] { Form4->Button1Click(); }}, {Form10, [&] {
            // Only the type is picked, so the product field stays empty and the save is refused.
            pickInDialog("", "Окраска");
            Form10->Edit3->setText("5");
            QTest::mouseClick(Form10->Button1, Qt::LeftButton);
            QVERIFY(Form10->isVisible());
        }}, typeList("Окраска")}));
        Form4->showAsList(administrator);
        QCOMPARE(messages.texts(), QStringList{"Все поля должны быть заполнены!"});
        QCOMPARE(operationCount(), 4);
    }

    void addDuplicateRefused()
    {
        MessageLog messages;
        const ScopedShowModalHandler dialogs(dialogSteps({{Form4, [] { Form4->Button1Click(); }}, {Form10, [&] {
            // Product 1, type 3, kind 0 is operation 1, so saving it again is refused before
            // anything is written.
            pickInDialog("КЛ-20", "Штамповка"); // operation 1: product 1, type 3, kind 0
            Form10->Edit3->setText("99");
            QTest::mouseClick(Form10->Button1, Qt::LeftButton);
            QVERIFY(Form10->isVisible());
        }}, productList("КЛ-20 "), typeList("Штамповка")}));
        Form4->showAsList(administrator);
        QCOMPARE(messages.texts(), QStringList{"Операция с такими параметрами уже заведена!"});
        QCOMPARE(operationCount(), 4);
        // No rate level was added either.
        QCOMPARE(db->scalar("select count(*) from accounts_dep.norm").toInt(), 4);
    }

    // Operation 4 is КЛ-20, Гибка, kind 0; operation 2 is КЛ-40, Гибка, kind 1.
    void changeOperation_data()
    {
        QTest::addColumn<QString>("mark");   // the row changed, by its mark and type
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("newMark"); // empty: not picked again
        QTest::addColumn<int>("newKind");
        QTest::addColumn<QString>("message"); // empty: saved
        QTest::addColumn<QString>("stored");  // vid naimen i_id cena_new [levels]
        // When true, a fifth operation, КЛ-40 Гибка kind 0, is inserted first, so operation 2's
        // change of kind collides with it.
        QTest::addColumn<bool>("otherKindExists"); // КЛ-40, Гибка, kind 0 is there as well
        const QString duplicate = "Операция с такими параметрами уже заведена!";
        QTest::newRow("kind changed, cena_new and levels kept")
            << "КЛ-40" << "Гибка" << 2 << "" << 0 << "" << "1 0 2 5.5 [5.25]" << false;
        QTest::newRow("kind changed to one the product and type have")
            << "КЛ-40" << "Гибка" << 2 << "" << 0 << duplicate << "1 1 2 5.5 [5.25]" << true;
        QTest::newRow("product changed") << "КЛ-40" << "Гибка" << 2 << "ПР-100" << 1 << "" << "1 1 3 5.5 [5.25]" << false;
        // Operation 4 saved without changes must not clash with its own row.
        QTest::newRow("unchanged is not its own duplicate")
            << "КЛ-20 " << "Гибка" << 4 << "" << 0 << "" << "1 0 1 3 [3.33333]" << false;
        // КЛ-20 with Гибка and kind 0 is operation 4, so moving operation 2 there is refused and
        // its row stays as it was.
        QTest::newRow("product changed to one that has it")
            << "КЛ-40" << "Гибка" << 2 << "КЛ-20 " << 0 << duplicate << "1 1 2 5.5 [5.25]" << false;
    }

    void changeOperation()
    {
        QFETCH(QString, mark);
        QFETCH(QString, type);
        QFETCH(int, id);
        QFETCH(QString, newMark);
        QFETCH(int, newKind);
        QFETCH(QString, message);
        QFETCH(QString, stored);
        QFETCH(bool, otherKindExists);
        if (otherKindExists)
            db->exec("insert into accounts_dep.oper (i_id, vid, naimen, cena_new) values (2, 1, 0, 6)");
        MessageLog messages;
        QList<std::pair<QDialog*, Steps>> steps{{Form10, [&] {
            QCOMPARE(Form10->windowTitle(), QStringLiteral("Изменение данных о цене за операцию"));
            QCOMPARE(Form10->Tag, TForm10::ChangeMode);
            // The dialog shows the mark trimmed, while the grid keeps the trailing blank.
            QCOMPARE(Form10->Edit1->text(), mark.trimmed());
            QCOMPARE(Form10->Edit2->text(), type);
            // The price cannot be changed here; cena_new and the levels stay as stored.
            QVERIFY(!Form10->Edit3->isEnabled());
            if (!newMark.isEmpty())
                pickInDialog(newMark, "");
            Form10->ComboBox1->setCurrentIndex(newKind);
            QTest::mouseClick(Form10->Button1, Qt::LeftButton);
            // Still shown exactly when the change was refused.
            QCOMPARE(Form10->isVisible(), !message.isEmpty());
        }}};
        if (!newMark.isEmpty())
            steps.append(productList(newMark));
        inPriceList([&] {
            // Finds the row by the hidden id column; the double click opens it in Form10 for
            // changing.
            const int row = column(Form4->DBGrid1, "id").indexOf(QString::number(id));
            QVERIFY(row >= 0);
            doubleClick(Form4->DBGrid1, row);
        }, steps);
        QCOMPARE(messages.texts(), message.isEmpty() ? QStringList{} : QStringList{message});
        QCOMPARE(operationRow(id), stored);
    }

    void deleteOperation_data()
    {
        QTest::addColumn<bool>("usedByARecord");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("unused, Yes") << false << int(AnswerYes) << true;
        QTest::newRow("unused, No") << false << int(AnswerNo) << false;
        QTest::newRow("used by a shift record") << true << int(AnswerYes) << false;
    }

    void deleteOperation()
    {
        QFETCH(bool, usedByARecord);
        QFETCH(int, answer);
        QFETCH(bool, deleted);
        if (usedByARecord) {
            // One record dated the day before friday, for each person (the fixture has one), that
            // uses operation 1.
            db->exec("insert into accounts_dep.smena (data, smena, w_id, i_id, o_id, cena, kol_vo, ok) "
                     "select '2026-03-12', 1, id, 1, 1, 10, 5, 'no' from accounts_dep.person");
        }
        QList<MessageBoxCall> calls;
        const ScopedMessageBoxHandler messages([&](const MessageBoxCall& call) {
            calls.append(call);
            // Only the "Удаление" confirmation gets this row's answer; any other message, such as
            // the refusal, is answered Ok.
            return call.caption == u"Удаление" ? answer : int(AnswerOk);
        });
        inPriceList([&] {
            // Operation 1 is the one with two rate levels, so the level count below shows they go
            // with it.
            selectRow(Form4->DBGrid1, "VID", "Штамповка"); // operation 1, two levels
            QTest::mouseClick(Form4->Button3, Qt::LeftButton);
            // The list reads itself again after a deletion, so the row is gone only when the
            // deletion went through.
            QCOMPARE(column(Form4->DBGrid1, "VID").contains("Штамповка"), !deleted);
        });
        QVERIFY(!calls.isEmpty());
        QCOMPARE(calls.front().text, QStringLiteral("Удалить операцию?"));
        QCOMPARE(calls.front().flags, MessageYesNo | MessageIconQuestion);
        if (usedByARecord) {
            QCOMPARE(calls.size(), 2);
            // When the operation is in use, Yes is followed by this refusal, and nothing is
            // deleted.
            QCOMPARE(calls.back().text, QStringLiteral("Операцию нельзя удалить: она используется в записях журнала."));
        } else {
            QCOMPARE(calls.size(), 1);
        }
        QCOMPARE(db->scalar("select count(*) from accounts_dep.oper where id=1").toInt(), deleted ? 0 : 1);
        // Deleting an operation also deletes its two levels.
        QCOMPARE(db->scalar("select count(*) from accounts_dep.norm where o_id=1").toInt(), deleted ? 0 : 2);
        QCOMPARE(operationCount(), deleted ? 3 : 4);
    }

    // ---- The pick for the shift record editor ----

    void pickOperation_data()
    {
        QTest::addColumn<bool>("dayOff");
        QTest::addColumn<int>("shift");
        QTest::addColumn<int>("startId");
        QTest::addColumn<double>("price");
        // startId 0 asks for no operation to start on, as for a new record.
        QTest::newRow("weekday, shift 1, new record") << false << 1 << 0 << 10.0;
        QTest::newRow("day off, shift 3, from operation 2") << true << 3 << 2 << 24.0;
        // Operation 3 has no rate level, so it is not in the list and the pick starts on the first
        // row.
        QTest::newRow("shift 4, from an operation no longer listed") << false << 4 << 3 << 15.0;
    }

    // Starts on the given operation (or the first row), then the filter and Down
    // go to КЛ-20 Штамповка (lowest rate 10) and Enter picks it.
    void pickOperation()
    {
        QFETCH(bool, dayOff);
        QFETCH(int, shift);
        QFETCH(int, startId);
        QFETCH(double, price);
        Query& oper = (*module)->Oper;
        // Left open by an earlier pick, on another row; the pick reads afresh.
        oper.open();
        oper.last();
        const ScopedShowModalHandler dialogs(dialogSteps({{Form4, [&] {
            QCOMPARE(Form4->Tag, 1);
            QCOMPARE(Form4->Button2->text(), QStringLiteral("Выбрать"));
            QVERIFY(Form4->Button2->isDefault());
            QVERIFY(!Form4->Button1->isVisible());
            QVERIFY(!Form4->Button3->isVisible());
            QVERIFY(Form4->Edit1->isVisible());
            QCOMPARE(Form4->focusWidget(), Form4->Edit1);
            // Operation 2 can be started on; for 0 and for the unlisted operation 3 the pick
            // starts on the first row, operation 4.
            QCOMPARE(oper.asInt("id"), startId == 2 ? 2 : 4);
            // "КЛ-2" leaves operations 4 and 1, and Down moves from the first to the second,
            // operation 1.
            typeText(Form4->Edit1, "КЛ-2");
            QTest::keyClick(Form4->Edit1, Qt::Key_Down);
            // Home and Delete are taken for moving in the grid; the check below shows the filter
            // text was not edited.
            QTest::keyClick(Form4->Edit1, Qt::Key_Home); // consumed: not typing
            QTest::keyClick(Form4->Edit1, Qt::Key_Delete);
            QCOMPARE(Form4->Edit1->text(), QStringLiteral("КЛ-2"));
            QTest::keyClick(Form4->Edit1, Qt::Key_Return);
        }}}));
        const std::optional<OperationPick> pick = Form4->pickOperation({dayOff, shift}, startId);
        QVERIFY(pick.has_value());
        // Operation 1 on product 1 with the base of its lowest level, 10; the price follows the
        // row's day and shift, and the text joins the trimmed mark, type and kind.
        QCOMPARE(*pick, (OperationPick{1, 1, 10.0, price, "КЛ-20; Штамповка; Готовая продукция"}));
        // Afterwards: the query open on the picked row, unfiltered; the filter field hidden.
        QVERIFY(oper.isActive());
        QVERIFY(!oper.isFiltered());
        QCOMPARE(oper.asInt("id"), 1);
        QVERIFY(Form4->Edit1->isHidden());
        QVERIFY(!Form4->Button2->isDefault());
        QVERIFY(!(*module)->Control.isActive());
    }

    void pickTakesTheJournalsPriceContext()
    {
        Form1->RadioButton4->click();
        Form1->CBox1->setChecked(true);
        const ScopedShowModalHandler dialogs(dialogSteps({{Form4, [] {
            selectRow(Form4->DBGrid1, "VID", "Штамповка");
            QTest::mouseClick(Form4->Button2, Qt::LeftButton);
        }}}));
        // The journal's radio button and check box make up the price context the pick uses, here
        // giving 30 from the base of 10.
        const std::optional<OperationPick> pick = Form4->pickOperation(Form1->priceContext());
        QVERIFY(pick.has_value());
        QCOMPARE(pick->price, 30.0);
    }

    void pickWithoutAChoiceHandsOverNothing_data()
    {
        QTest::addColumn<bool>("filterMatchesNothing");
        QTest::newRow("filter matches nothing, Выбрать") << true;
        QTest::newRow("Escape") << false;
    }

    void pickWithoutAChoiceHandsOverNothing()
    {
        QFETCH(bool, filterMatchesNothing);
        const ScopedShowModalHandler dialogs(dialogSteps({{Form4, [&] {
            if (filterMatchesNothing) {
                // No mark contains "Я", so the list is empty and Выбрать has no row to hand over.
                typeText(Form4->Edit1, "Я");
                QCOMPARE(Form4->DBGrid1->model()->rowCount(), 0);
                QTest::mouseClick(Form4->Button2, Qt::LeftButton);
            } else {
                QTest::keyClick(Form4->Edit1, Qt::Key_Escape);
            }
            QVERIFY(!Form4->isVisible());
        }}}));
        // A default price context; no pick is handed back either way.
        QCOMPARE(Form4->pickOperation({}), std::nullopt);
        // Even without a choice, the pick removes its filter from Oper.
        QVERIFY(!(*module)->Oper.isFiltered());
    }

    // ---- The spreadsheet export ----

    void exportAllOperations()
    {
        QString opened;
        // Takes the path instead of opening the document; returning true treats it as opened.
        const ScopedOpenDocumentHandler opener([&](const QString& path) {
            opened = path;
            return true;
        });
        inPriceList([&] {
            // The filter narrows the list to КЛ-40, yet all four operations are exported.
            typeText(Form4->Edit1, "КЛ-4"); // the export ignores the list's filter
            QTest::mouseClick(Form4->Button5, Qt::LeftButton);
        });
        QVERIFY(!opened.isEmpty());
        QVERIFY2(QFileInfo(opened).fileName().startsWith(QStringLiteral("Операции ")), qPrintable(opened));
        QVERIFY2(opened.startsWith(home.path()), qPrintable(opened));
        const XlsxContents book(opened);
        QCOMPARE(book.error(), QString());

        const QStringList expected{
            "Марка", "Операция", "Цена", "Вид",
            "КЛ-20 ", "Гибка", "3", "Готовая продукция",
            "КЛ-20 ", "Штамповка", "11", "Готовая продукция",
            "КЛ-40", "Гибка", "5.5", "Заготовки",
            "ПР-100", "Окраска", "1234.125", "Готовая продукция", // no rate level, exported all the same
        };
        for (int i = 0; i < expected.size(); ++i) {
            // Four columns per row: i=10 gives "C3", which holds operation 1's cena_new, "11".
            const QString reference = QString(QChar(u'A' + i % 4)) + QString::number(i / 4 + 1);
            const std::optional<XlsxContents::Cell> cell = book.cell(reference);
            QVERIFY2(cell.has_value(), qPrintable(reference));
            QCOMPARE(cell->text, expected[i]);
            // The prices are number cells, so that they add up in the spreadsheet.
            QCOMPARE(cell->number, i % 4 == 2 && i >= 4);
        }
        // The book has no cells beyond the header and the four rows.
        QCOMPARE(book.cells().size(), expected.size());
        // The export's query is closed once the book is written.
        QVERIFY(!Form4->XLS_Rep.isActive());
    }

    // An export the user stops with "Отменить" in its progress window (as
    // soon as it has begun): no file is saved, nothing is opened, no message.
    void cancelledExportSavesNothing()
    {
        QString opened;
        const ScopedOpenDocumentHandler opener([&](const QString& path) {
            opened = path;
            return true;
        });
        const QTemporaryDir folder;
        QVERIFY(folder.isValid());
        ExcelApplication excel;
        excel.setOutputFolder(folder.path());
        // The export is set up with a temporary output folder, so any file it saved would show up
        // in that folder.
        QCOMPARE(excel.ExcelOpen(QString()), 1);
        // At least two rows, so there is a row left to stop before after the cancel.
        Query rows((*module)->ADO_DB);
        rows.setText("select id from accounts_dep.oper order by id");
        rows.open();
        QVERIFY(rows.recordCount() > 1);
        MessageLog log;
        QWidget owner;
        ExportProgress progress(&owner);
        QList<int> told;
        QString shown;
        const std::optional<int> written = excel.writeTable(
            rows, {{TableCell{"Код"}, [](const Query& row) { return TableCell{row.asString("id")}; }}},
            [&](int done, int total) {
                told << done;
                const bool goOn = progress.update(done, total);
                // The window is looked up by object name among the owner's children; it may not
                // exist yet at a given call.
                if (auto* window = owner.findChild<QProgressDialog*>("ExportProgress"); window && told.size() == 1) {
                    shown = window->labelText();
                    window->show(); // as when the export lasts
                    auto* cancel = window->findChild<QPushButton*>();
                    if (cancel != nullptr && cancel->text() == QStringLiteral("Отменить"))
                        QTest::mouseClick(cancel, Qt::LeftButton);
                }
                return goOn;
            });
        // No value: the export was stopped, not finished.
        QVERIFY(!written.has_value());
        QVERIFY(progress.cancelled());
        QCOMPARE(shown, QStringLiteral("Выгрузка: 0 из %1").arg(rows.recordCount()));
        // Stopped at the next word of progress after the click, before the last row.
        QCOMPARE(told.size(), 2);
        QCOMPARE(told.front(), 0);
        QVERIFY(told.last() < rows.recordCount());
        // ExcelVisible still returns 1, but nothing reaches the document handler.
        QCOMPARE(excel.ExcelVisible(true), 1);
        QVERIFY(opened.isEmpty());
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());
        QVERIFY(log.calls().isEmpty());
    }

    void cleanupTestCase()
    {
        // Released in reverse order of use: windows, then the data module, then the database they
        // both rely on.
        windows.reset();
        module.reset();
        db.reset();
    }
};

// Builds the test executable's main around this class.
TABEL_TEST_MAIN(OperationsTest)
#include "tst_operations.moc"
