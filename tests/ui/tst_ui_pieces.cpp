/*
 * Tests the basic UI pieces against a test database: the data grid bound to a live query, the
 * digit-only edit, the date picker, modal showing, guarded handlers, input trimming, suggested
 * file names and the Russian translation of Qt's own widgets. The test slots run in the order they
 * are declared. initTestCase builds the database and data module and seeds four operation types,
 * which the grid tests then read through the module's Vid_oper query. Each of those tests opens
 * the shared query and closes it again, so the next test starts from a closed query. Tests that
 * change the default locale or the translators put them back before they end.
 */
#include "tests/fixture/GridPicture.h"
#include "tests/fixture/MessageLog.h"
#include "tests/fixture/TestDatabase.h"
#include "tests/fixture/TestMain.h"
#include "ui/DBGrid.h"
#include "ui/DatePicker.h"
#include "ui/DigitEdit.h"
#include "ui/DocumentFileName.h"
#include "ui/ErrorReport.h"
#include "ui/HandlerGuard.h"
#include "rules/InputText.h"
#include "ui/QtTranslations.h"
#include "ui/ShowModal.h"
#include "ui/TabelForm.h"

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QTranslator>
#include <QtTest>

#include <memory>

// The pieces every window is built from: the data grid on a real query,
// the digit-only edit, the date picker, modal showing and the error report.
class UiPiecesTest : public QObject
{
    Q_OBJECT

private:
    // Owns the test database for the whole run; the seeding and later inserts and deletes go
    // straight through it.
    std::unique_ptr<TestDatabase> db;
    // Built from *db, so cleanupTestCase destroys it before the database.
    std::unique_ptr<TestDataModule> module;

private Q_SLOTS:
    void initTestCase()
    {
        db = std::make_unique<TestDatabase>();
        module = std::make_unique<TestDataModule>(*db);
        // Four types inserted in alphabetical order. Later tests rely on there being four rows, on
        // "Резка" being the second record, and on ids following this insert order.
        db->exec(QStringLiteral("INSERT INTO accounts_dep.vid_oper (vid) VALUES ('Гибка'), ('Резка'), ('Сварка'), ('Штамповка')"));
    }

    void gridAndQueryFollowEachOther()
    {
        // A reference to the module's shared query, so moves made here and moves made by the grid
        // act on the same cursor.
        Query& types = (*module)->Vid_oper;
        types.open();
        DBGrid grid;
        // The fifth value, false, on the "id" column is what the check below expects to hide it.
        grid.setColumns({{"vid", "Вид операции", 200, Qt::AlignLeft}, {"id", "Код", 40, Qt::AlignRight, false}});
        grid.setQuery(&types);
        grid.show();
        QCOMPARE(grid.model()->rowCount(), 4);
        QCOMPARE(grid.model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Вид операции"));
        QVERIFY(grid.isColumnHidden(1));
        QCOMPARE(grid.columnWidth(0), 200);
        // Grid rows count from 0 and the query's recNo from 1, so record 1 shows as row 0 and
        // recNo 3 shows as row 2.
        QCOMPARE(grid.currentIndex().row(), 0);

        // Query moves -> grid follows.
        types.setRecNo(3);
        QCOMPARE(grid.currentIndex().row(), 2);
        QCOMPARE(grid.cellText(2, 0), QStringLiteral("Сварка"));

        // Grid moves (keyboard) -> query follows.
        grid.setFocus();
        // Down from row 2 reaches row 3, which is record 4, "Штамповка".
        QTest::keyClick(&grid, Qt::Key_Down);
        QCOMPARE(types.recNo(), 4);
        QCOMPARE(types.asString("vid"), QStringLiteral("Штамповка"));
        // Clicks the centre of the first cell, which moves the query back to record 1.
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(grid.model()->index(0, 0)).center());
        QCOMPARE(types.recNo(), 1);

        // A filter narrows the grid and the current row stays in step.
        types.setFilter(QueryFilter::startsWith("vid", "с"));
        types.setFiltered(true);
        // The filter is given a lower-case "с", yet "Сварка" is kept as the single row, so the
        // match ignores case; the current row moves to that row.
        QCOMPARE(grid.model()->rowCount(), 1);
        QCOMPARE(grid.currentIndex().row(), 0);
        types.setFiltered(false);
        types.close();
        // Closing the query leaves the bound grid with no rows.
        QCOMPARE(grid.model()->rowCount(), 0);
    }

    void gridDrawsCellsThroughItsHook()
    {
        Query& types = (*module)->Vid_oper;
        types.open();
        DBGrid grid;
        grid.setColumns({{"vid", "Вид", 100, Qt::AlignLeft}, {"id", "Код", 40, Qt::AlignRight}});
        grid.setQuery(&types);
        // The hook is called per cell with the row, its column and a style to change. Only "vid"
        // cells whose text starts with 'Р' are marked, which here is row 1, "Резка".
        grid.setCellStyleHook([&](int row, const GridColumn& column, CellStyle& style) {
            if (column.field == u"vid" && types.valueAt(row, "vid").toString().startsWith(u'Р')) {
                style.foreground = Qt::red;
                style.bold = true;
            }
        });
        QCOMPARE(grid.cellStyle(1, 0).foreground, QColor(Qt::red));
        QVERIFY(grid.cellStyle(1, 0).bold);
        // An invalid colour means the hook left the cell's foreground unset.
        QVERIFY(!grid.cellStyle(0, 0).foreground.isValid());
        QVERIFY(!grid.cellStyle(1, 1).bold);
        // The column's alignment reaches the model through TextAlignmentRole; the mask drops the
        // vertical bits before comparing.
        QCOMPARE(grid.model()->data(grid.model()->index(1, 1), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask,
                 Qt::AlignRight);
        types.close();
    }

    // The selection hides neither a cell's own colour nor, in cells without one,
    // the selection's own colours.
    void hookColourShowsInTheSelectedRow()
    {
        Query& types = (*module)->Vid_oper;
        types.open();
        DBGrid grid;
        grid.setColumns({{"vid", "Вид", 100, Qt::AlignLeft}, {"id", "Код", 40, Qt::AlignRight}});
        grid.setQuery(&types);
        const QColor red(255, 0, 0);
        // Every "vid" cell is painted red and bold, and "id" cells are left alone, so the two
        // columns of the selected row show both cases.
        grid.setCellStyleHook([&](int, const GridColumn& column, CellStyle& style) {
            if (column.field == u"vid") {
                style.foreground = red;
                style.bold = true;
            }
        });
        grid.show();
        // Record 2 selects grid row 1.
        types.setRecNo(2);
        QVERIFY(grid.selectionModel()->isRowSelected(1));
        const QAbstractItemModel& model = *grid.model();
        // The colour group follows whether the window is active, so the palette colours compared
        // are the ones used for painting either way.
        const QPalette::ColorGroup group = grid.isActiveWindow() ? QPalette::Active : QPalette::Inactive;
        const QColor highlight = grid.palette().color(group, QPalette::Highlight);
        const QColor highlightedText = grid.palette().color(group, QPalette::HighlightedText);

        QVERIFY(cellShowsColour(grid, model.index(0, 0), red));
        QVERIFY(cellShowsColour(grid, model.index(1, 0), red));
        // In the selected "vid" cell the hook's red text and the selection background both show,
        // and the usual selected-text colour does not.
        QVERIFY(cellShowsColour(grid, model.index(1, 0), highlight));
        QVERIFY(!cellShowsColour(grid, model.index(1, 0), highlightedText));
        // The "id" cell has no colour of its own and shows the normal selection background and
        // text colours.
        QVERIFY(cellShowsColour(grid, model.index(1, 1), highlight));
        QVERIFY(cellShowsColour(grid, model.index(1, 1), highlightedText));
        types.close();
    }

    void cellTextUsesTheWorkstationSeparator_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        // Under the Russian locale the decimal separator is a comma.
        QTest::newRow("fraction") << QVariant(1234.5) << "1234,5";
        QTest::newRow("whole double") << QVariant(76.0) << "76";
        // 0.1 + 0.2 is 0.30000000000000004 in doubles, yet the expected text is "0,3", so the
        // value is not printed to full precision.
        QTest::newRow("kopecks") << QVariant(0.1 + 0.2) << "0,3";
        QTest::newRow("date") << QVariant(QDate(2026, 3, 1)) << "01.03.2026";
        // A date-time at midnight is shown as the date alone, in dd.MM.yyyy form.
        QTest::newRow("midnight") << QVariant(QDateTime(QDate(2026, 3, 1), QTime(0, 0))) << "01.03.2026";
        // A null double variant gives empty text.
        QTest::newRow("null") << QVariant(QMetaType::fromType<double>()) << "";
        QTest::newRow("text") << QVariant(QStringLiteral("ok")) << "ok";
    }

    void cellTextUsesTheWorkstationSeparator()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        // The current default locale is kept so it can be set back once the comparison is done.
        const QLocale previous;
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        QCOMPARE(QueryTableModel::displayText(value), text);
        QLocale::setDefault(previous);
    }

    void digitEditTakesDigitsAndBackspaceOnly()
    {
        DigitEdit edit;
        edit.show();
        // Each character goes as a separate key press, and only the four digits are kept.
        QTest::keyClicks(&edit, "12a-3.,4 ");
        QCOMPARE(edit.text(), QStringLiteral("1234"));
        QTest::keyClick(&edit, Qt::Key_Backspace);
        QCOMPARE(edit.text(), QStringLiteral("123"));
        // A key event with no key code but Cyrillic text is still refused, so the filter goes by
        // the text a key carries.
        QTest::sendKeyEvent(QTest::Click, &edit, Qt::Key_unknown, QStringLiteral("ж"), Qt::NoModifier);
        QCOMPARE(edit.text(), QStringLiteral("123"));
        edit.clear();
        // An insert that mixes digits and letters is refused whole, leaving the text empty rather
        // than "78".
        edit.insert(QStringLiteral("7x8"));
        QCOMPARE(edit.text(), QString());
    }

    void datePickerReportsCalendarCloseAndEnter()
    {
        DatePicker picker;
        picker.show();
        QSignalSpy closed(&picker, &DatePicker::calendarClosed);
        QSignalSpy enter(&picker, &DatePicker::enterPressed);
        // With no date set, the picker starts on today.
        QCOMPARE(picker.date(), QDate::currentDate());
        // Showing and then hiding the calendar's popup window counts as one opening and closing,
        // which emits calendarClosed once.
        QWidget* popup = picker.calendarWidget()->window();
        popup->show();
        popup->hide();
        QCOMPARE(closed.count(), 1);
        QTest::keyClick(&picker, Qt::Key_Return);
        QCOMPARE(enter.count(), 1);
        QCOMPARE(picker.displayFormat(), QStringLiteral("dd.MM.yyyy"));
    }

    // Digits typed as the field is come to fill it from the day on, the parts
    // moving on by themselves; a click into the year types the year alone.
    void datePickerTakesDigitsFromTheStart_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDate>("date");
        // The start date is 13.03.2026. Eight digits fill day, month and year in turn, so
        // "01122026" gives 01.12.2026.
        QTest::newRow("focus") << "focus" << "01122026" << QDate(2026, 12, 1);
        QTest::newRow("caret in the year") << "end" << "01122026" << QDate(2026, 12, 1);
        QTest::newRow("click at the start") << "click day" << "01122026" << QDate(2026, 12, 1);
        QTest::newRow("after the calendar") << "calendar" << "24022027" << QDate(2027, 2, 24);
        QTest::newRow("after Enter") << "enter" << "05012026" << QDate(2026, 1, 5);
        // The click lands inside the year ("13.03.20|26"), so "2027" replaces only the year and
        // the day and month stay 13 and 03.
        QTest::newRow("click into the year") << "click year" << "2027" << QDate(2027, 3, 13);
    }

    void datePickerTakesDigitsFromTheStart()
    {
        QFETCH(QString, how);
        QFETCH(QString, typed);
        QFETCH(QDate, date);
        QWidget window;
        auto* other = new QPushButton(&window);
        auto* picker = new DatePicker(&window);
        // A fixed geometry keeps the edit's text where clickAt computes it.
        picker->setGeometry(0, 40, 121, 22);
        picker->setDate(QDate(2026, 3, 13));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Focus starts on the other button, so the picker receives a real focus-in.
        other->setFocus();
        QLineEdit* text = picker->findChild<QLineEdit*>();
        QVERIFY(text != nullptr);
        const auto clickAt = [&](int position) {
            // The x position is the pixel width of the text before the given position plus a small
            // fixed offset.
            const int x = text->fontMetrics().horizontalAdvance(text->text().left(position)) + 3;
            QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(x, text->height() / 2));
        };
        if (how == u"focus") {
            picker->setFocus();
        } else if (how == u"end") {
            picker->setFocus();
            text->setCursorPosition(text->text().size());
        } else if (how == u"click day") {
            clickAt(0);
        } else if (how == u"calendar") {
            picker->setFocus();
            text->setCursorPosition(text->text().size());
            QWidget* popup = picker->calendarWidget()->window();
            popup->show();
            popup->hide();
        } else if (how == u"enter") {
            picker->setFocus();
            QTest::keyClicks(picker, "1");
            QTest::keyClick(picker, Qt::Key_Return);
            // Setting the date back after the first Enter makes the expected result depend only on
            // the digits typed next.
            picker->setDate(QDate(2026, 3, 13));
        } else {
            clickAt(8);
        }
        QTest::keyClicks(picker, typed);
        // Return commits the typed date before it is read.
        QTest::keyClick(picker, Qt::Key_Return);
        QCOMPARE(picker->date(), date);
    }

    // A click on a column's title orders the rows by it, a second one the
    // other way; the order holds across a reread and for the next query shown.
    void gridSortsByItsTitlesAndKeepsTheOrder()
    {
        Query& types = (*module)->Vid_oper;
        types.open();
        QWidget window;
        window.setObjectName(QStringLiteral("SortWindow"));
        auto* grid = new DBGrid(&window);
        grid->setObjectName(QStringLiteral("DBGrid1"));
        grid->setColumns({{"vid", "Вид", 100, Qt::AlignLeft}, {"id", "Код", 40, Qt::AlignRight}});
        grid->setQuery(&types);
        window.show();
        const auto shown = [&] {
            QStringList names;
            for (int row = 0; row < grid->model()->rowCount(); ++row)
                names << grid->cellText(row, 0);
            return names;
        };
        const QStringList ascending{"Гибка", "Резка", "Сварка", "Штамповка"};
        // Before any title is clicked, the rows keep the query's own order.
        QCOMPARE(shown(), ascending);
        types.setRecNo(2); // "Резка" stays current through every reordering
        const auto clickTitle = [&](int section) {
            QHeaderView* header = grid->horizontalHeader();
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(section) + 5, header->height() / 2));
        };
        clickTitle(1);
        // Two clicks on the "id" title give descending id order. Because ids follow the insert
        // order, that is also reverse alphabetical.
        clickTitle(1);
        QCOMPARE(shown(), (QStringList{"Штамповка", "Сварка", "Резка", "Гибка"}));
        QCOMPARE(grid->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
        QCOMPARE(types.asString("vid"), QStringLiteral("Резка"));
        // The current record stays "Резка" through the reordering, and the grid's current row
        // follows it.
        QCOMPARE(grid->currentIndex().row(), types.recNo() - 1);

        // Another type written elsewhere, then the list read again.
        db->exec(QStringLiteral("INSERT INTO accounts_dep.vid_oper (vid) VALUES ('Анодирование')"));
        types.close();
        types.open();
        // The new type has the highest id, so it comes first once the query is reopened; the
        // descending order survives the close and open.
        QCOMPARE(shown(), (QStringList{"Анодирование", "Штамповка", "Сварка", "Резка", "Гибка"}));
        types.refresh();
        QCOMPARE(shown().first(), QStringLiteral("Анодирование"));

        // The grid's order goes with it to the next query it shows.
        Query others((*module)->ADO_DB);
        others.setText(QStringLiteral("select vid, id from accounts_dep.vid_oper order by vid"));
        others.open();
        grid->setQuery(&others);
        // "Анодирование" is first both under the grid's kept id order and under the SQL order.
        QCOMPARE(grid->cellText(0, 0), QStringLiteral("Анодирование"));
        clickTitle(0);
        // Clicking the "vid" title gives ascending names, from "Анодирование" at row 0 to
        // "Штамповка" at row 4.
        QCOMPARE(grid->cellText(0, 0), QStringLiteral("Анодирование"));
        QCOMPARE(grid->cellText(4, 0), QStringLiteral("Штамповка"));
        // Unbinds the grid and removes the extra type, so later tests again see four rows.
        grid->setQuery(nullptr);
        db->exec(QStringLiteral("DELETE FROM accounts_dep.vid_oper WHERE vid = 'Анодирование'"));
        // An empty string clears the sort order the grid left on the shared query.
        types.setSortOrder(QString());
        types.close();
    }

    // Column widths and window places stay on the workstation for the next run.
    void widthsAndPlacesAreRemembered()
    {
        Query& types = (*module)->Vid_oper;
        types.open();
        {
            TabelForm form;
            // The same form and grid object names on both forms let the second form find what the
            // first one stored.
            form.setObjectName(QStringLiteral("PlaceForm"));
            auto* grid = new DBGrid(&form);
            grid->setObjectName(QStringLiteral("DBGrid1"));
            grid->setColumns({{"vid", "Вид", 100, Qt::AlignLeft}});
            grid->setQuery(&types);
            form.setGeometry(120, 90, 300, 200);
            form.show();
            grid->horizontalHeader()->resizeSection(0, 171);
            form.move(140, 110);
            // The inner block then destroys the first form before the second is built.
            form.hide();
        }
        TabelForm form;
        form.setObjectName(QStringLiteral("PlaceForm"));
        auto* grid = new DBGrid(&form);
        grid->setObjectName(QStringLiteral("DBGrid1"));
        grid->setColumns({{"vid", "Вид", 100, Qt::AlignLeft}});
        // The stored width is already applied by setColumns, before any query is bound or the form
        // is shown.
        QCOMPARE(grid->columnWidth(0), 171);
        form.show();
        // The position and size take effect when the form is shown.
        QCOMPARE(form.pos(), QPoint(140, 110));
        QCOMPARE(form.size(), QSize(300, 200));
        form.hide();
        types.close();
    }

    void datePickerCalendarIsRussianWhateverTheLocale()
    {
        const QLocale previous;
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // The scope guard sets the locale back even when a check below fails and returns early.
        const auto restore = qScopeGuard([&] { QLocale::setDefault(previous); });
        DatePicker picker;
        QCalendarWidget* calendar = picker.calendarWidget();
        calendar->setCurrentPage(2026, 3);
        // These object names are the ones of the calendar's internal month button and day table.
        const auto* month = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
        QVERIFY(month);
        QCOMPARE(month->text(), QStringLiteral("март"));
        const auto* days = calendar->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
        QVERIFY(days);
        QStringList header;
        for (int column = 0; column < days->model()->columnCount(); ++column)
            header.append(days->model()->index(0, column).data().toString());
        // The day header starts on Monday and uses Russian short names, although the default
        // locale is English.
        QCOMPARE(header, (QStringList{"пн", "вт", "ср", "чт", "пт", "сб", "вс"}));
    }

    void showModalHandsTheDialogToTheHandler()
    {
        TabelForm form;
        QPushButton ok(QStringLiteral("OK"), &form);
        // Clicking OK accepts the form.
        QObject::connect(&ok, &QPushButton::clicked, &form, &QDialog::accept);
        int seen = 0;
        {
            // While this handler is in scope, showModal passes the visible dialog to it, and the
            // value it returns reflects what the handler did.
            ScopedShowModalHandler handler([&](QDialog& dialog) {
                ++seen;
                QCOMPARE(&dialog, &form);
                QVERIFY(dialog.isVisible());
                // The handler closes the dialog by clicking OK, which gives Accepted.
                QTest::mouseClick(&ok, Qt::LeftButton);
            });
            QCOMPARE(showModal(form), int(QDialog::Accepted));
        }
        QCOMPARE(seen, 1);
        QVERIFY(!form.isVisible());
        {
            // A handler that does nothing leaves the dialog closed and rejected.
            ScopedShowModalHandler handler([](QDialog&) {});
            // If the handler returns without closing the dialog, showModal still ends with
            // Rejected and hides it.
            QCOMPARE(showModal(form), int(QDialog::Rejected));
            QVERIFY(!form.isVisible());
        }
    }

    void exceptionInAnEventHandlerIsReportedOnce()
    {
        // Records the messages that would otherwise be shown to the user.
        MessageLog log;
        QPushButton button;
        int clicks = 0;
        // guarded wraps the slot, so an exception thrown inside it is reported through the message
        // log.
        QObject::connect(&button, &QPushButton::clicked, &button, guarded([&] {
            ++clicks;
            Query& control = (*module)->Control;
            control.close();
            // Casting 'x' to integer makes the open fail in the database, which throws.
            control.setText(QStringLiteral("select 'x'::integer as cnt"));
            control.open();
        }));
        button.show();
        QTest::mouseClick(&button, Qt::LeftButton);
        // The failure produces exactly one message, carrying the database's text and an OK button
        // with a stop icon.
        QCOMPARE(log.calls().size(), 1);
        QVERIFY2(log.calls().first().text.contains(u"integer"), qPrintable(log.calls().first().text));
        QCOMPARE(log.calls().first().flags, MessageOk | MessageIconStop);
        // The application goes on: the next click is handled again.
        QTest::mouseClick(&button, Qt::LeftButton);
        // The second click runs the slot again and adds a second message, so one failure does not
        // disable the handler.
        QCOMPARE(clicks, 2);
        QCOMPARE(log.calls().size(), 2);
    }

    // A column whose field the query lacks is refused when the grid is bound or
    // the query opened, with the field's name; drawing never throws.
    void gridRefusesAnUnknownFieldAtBinding()
    {
        Query& types = (*module)->Vid_oper;
        types.open();
        DBGrid grid;
        // The second column names a field the query does not have.
        grid.setColumns({{"vid", "Вид", 100, Qt::AlignLeft}, {"no_such_field", "?", 40, Qt::AlignLeft}});
        try {
            // Binding to an open query checks every column and throws DbError naming the missing
            // field.
            grid.setQuery(&types);
            QFAIL("no error");
        } catch (const DbError& e) {
            QVERIFY2(e.message().contains(u"no_such_field"), qPrintable(e.message()));
        }
        types.close();
        grid.setColumns({{"vid", "Вид", 100, Qt::AlignLeft}});
        // Binding a closed query with valid columns succeeds. The bad column added afterwards is
        // caught when the query is opened.
        grid.setQuery(&types);
        grid.setColumns({{"vid", "Вид", 100, Qt::AlignLeft}, {"no_such_field", "?", 40, Qt::AlignLeft}});
        QVERIFY_THROWS_EXCEPTION(DbError, types.open());
        // The failed open leaves the query inactive.
        QVERIFY(!types.isActive());
        grid.show();
        // Painting a column with no field behind it draws an empty cell and does not throw.
        QVERIFY(!grid.grab().isNull()); // painting an unbound column draws an empty cell
        grid.setColumns({{"vid", "Вид", 100, Qt::AlignLeft}});
        types.open();
        // Once the columns are valid again, the open succeeds with all four rows.
        QCOMPARE(grid.model()->rowCount(), 4);
        types.close();
    }

    void typedTextIsTrimmedOfWhatCannotBeSeen_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("blanks") << " \tГибка  " << "Гибка";
        QTest::newRow("no-break space") << "Гибка\u00A0" << "Гибка";
        QTest::newRow("zero-width spaces") << "\u200BГибка\uFEFF\u2060" << "Гибка";
        // CR and LF each become a space, so "\r\n" leaves two spaces inside the text.
        QTest::newRow("line break inside") << "Иванов\r\nИван" << "Иванов  Иван";
        // An embedded NUL is removed outright, with no space left behind.
        QTest::newRow("NUL inside") << QString("Ив") + QChar(u'\0') + "ан" << "Иван";
        QTest::newRow("only invisible") << "\u00A0\u200B\n" << "";
        QTest::newRow("emoji kept") << "Краска \U0001F3A8" << "Краска \U0001F3A8";
        // An unpaired high surrogate is dropped, and the trailing space before it is then trimmed
        // as well.
        QTest::newRow("half an emoji dropped") << QString("Краска ") + QChar(0xD83C) << "Краска";
        // A lone low surrogate at the start is dropped in the same way.
        QTest::newRow("lone second half dropped") << QString(QChar(0xDFA8)) + "Гибка" << "Гибка";
    }

    void typedTextIsTrimmedOfWhatCannotBeSeen()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QCOMPARE(trimmedInput(typed), kept);
    }

    // The name proposed for a saved document tells it from others of its kind:
    // by the period it holds, or without one by when it was made.
    void suggestedFileNames_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("period");
        QTest::addColumn<QString>("made");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("name");
        // The "made" string goes into the name exactly as given; no timestamp is formatted here.
        const QString today = "2026-12-13";
        QTest::newRow("timesheet of March") << "Табель по времени" << "Март 2026" << today << "pdf"
                                            << "Табель по времени Март 2026.pdf";
        QTest::newRow("timesheet of April, same day") << "Табель по времени" << "Апрель 2026" << today << "pdf"
                                                      << "Табель по времени Апрель 2026.pdf";
        // When a period is given, the made time is not used.
        QTest::newRow("timesheet workbook") << "Табель по времени" << "Декабрь 2025" << "2026-12-13 02-10-00" << "xlsx"
                                            << "Табель по времени Декабрь 2025.xlsx";
        QTest::newRow("report of a period") << "Отчет по рабочим" << "01.02.2026-01.03.2026" << today << "pdf"
                                            << "Отчет по рабочим 01.02.2026-01.03.2026.pdf";
        QTest::newRow("no period: when made") << "Операции" << "" << "2026-12-12 16-40-05" << "xlsx"
                                              << "Операции 2026-12-12 16-40-05.xlsx";
        // A period of blanks counts as no period, so the made string is used instead.
        QTest::newRow("blank period: when made") << "Список" << "  " << today << "pdf" << "Список 2026-12-13.pdf";
        QTest::newRow("characters no file name holds") << "Список: рабочие/цех \\ \"А\"?" << "01/02|03*" << today
                                                       << "pdf" << "Список_ рабочие_цех _ _А__ 01_02_03_.pdf";
        // Runs of blanks, tabs and line breaks collapse to one space, and both ends are trimmed.
        QTest::newRow("blanks and line breaks") << "  Отчет \n по\tрабочим " << " Март  2026 " << today << "pdf"
                                                << "Отчет по рабочим Март 2026.pdf";
        // A blank title is replaced by "Документ".
        QTest::newRow("no title") << " " << "Март 2026" << today << "pdf" << "Документ Март 2026.pdf";
        // An empty suffix leaves the name without any dot.
        QTest::newRow("without suffix") << "Сводный отчет" << "01.02.2026-01.03.2026" << today << ""
                                        << "Сводный отчет 01.02.2026-01.03.2026";
    }

    void suggestedFileNames()
    {
        QFETCH(QString, title);
        QFETCH(QString, period);
        QFETCH(QString, made);
        QFETCH(QString, suffix);
        QFETCH(QString, name);
        QCOMPARE(suggestedFileName(title, period, made, suffix), name);
    }

    // Qt's own dialogs read Russian with the workstation set to another
    // language: the save dialog (Qt's own, as on a machine without a desktop),
    // the print dialog and the print preview's tools.
    void qtDialogsReadRussianWhateverTheLocale()
    {
        const QLocale previous;
        // The C locale keeps the system language out of the dialogs, so the Russian text can come
        // only from the installed translators.
        QLocale::setDefault(QLocale::c());
        const auto restore = qScopeGuard([&] {
            QLocale::setDefault(previous);
            // Removes and deletes every translator owned by the application, including the ones
            // installQtRussian added, so later tests see untranslated Qt again.
            for (QTranslator* translator : qApp->findChildren<QTranslator*>()) {
                QCoreApplication::removeTranslator(translator);
                delete translator;
            }
        });
        // installQtRussian must report success before any text is compared.
        QVERIFY(installQtRussian(*qApp));

        QFileDialog files(nullptr, QStringLiteral("Сохранить в PDF"));
        // Forces Qt's own widget dialog, whose child label and buttons can be looked up here.
        files.setOption(QFileDialog::DontUseNativeDialog);
        files.setAcceptMode(QFileDialog::AcceptSave);
        // "fileNameLabel" is the object name of the file-name label inside Qt's dialog.
        QCOMPARE(files.findChild<QLabel*>(QStringLiteral("fileNameLabel"))->text(), QStringLiteral("&Имя файла:"));
        const auto* buttons = files.findChild<QDialogButtonBox*>();
        QVERIFY(buttons);
        QCOMPARE(buttons->button(QDialogButtonBox::Save)->text(), QStringLiteral("&Сохранить"));
        QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Отмена"));

        QPrinter printer;
        QPrintDialog print(&printer);
        QCOMPARE(print.windowTitle(), QStringLiteral("Печать"));
        QStringList printButtons;
        for (const QPushButton* button : print.findChildren<QPushButton*>())
            printButtons << button->text();
        // The print dialog's buttons are gathered into a list, and the joined list is printed if
        // the check fails.
        QVERIFY2(printButtons.contains(QStringLiteral("&Печать")) && printButtons.contains(QStringLiteral("&Параметры >>")),
                 qPrintable(printButtons.join(u'|')));

        QPrintPreviewDialog preview(&printer);
        QStringList tips;
        // Only actions with a tooltip are collected, and the preview's tools are checked by their
        // tooltips.
        for (const QAction* action : preview.findChildren<QAction*>()) {
            if (!action->toolTip().isEmpty())
                tips << action->toolTip();
        }
        for (const char* tip : {"По ширине", "Увеличить", "Печать", "Параметры страницы"})
            QVERIFY2(tips.contains(QString::fromUtf8(tip)), qPrintable(tips.join(u'|')));
    }

    void cleanupTestCase()
    {
        // The module is destroyed before the database it was built from.
        module.reset();
        db.reset();
    }
};

TABEL_TEST_MAIN(UiPiecesTest)
#include "tst_ui_pieces.moc"
