#include "history/HistoryOpeners.h"
#include "history/Unit25.h"
#include "history/Unit29.h"
#include "journal/Unit1.h"
#include "reference/ReferenceOpeners.h"
#include "reference/Unit4.h"
#include "reference/Unit5.h"
#include "reference/Unit8.h"
#include "reports/ChangeFilterBox.h"
#include "reports/Unit18.h"
#include "reports/Unit27.h"
#include "reports/engine/PagePainter.h"
#include "rules/ReferenceData.h"
#include "rules/RuleRefusal.h"
#include "rules/ShiftRecords.h"
#include "rules/WorkstationIdentity.h"
#include "spreadsheet/DocumentOpener.h"
#include "tests/fixture/RecordEntry.h"
#include "tests/fixture/TestDatabase.h"
#include "tests/fixture/MessageLog.h"
#include "tests/fixture/TestMain.h"
#include "tests/fixture/ReferenceWindows.h"
#include "tests/fixture/ReportWindows.h"
#include "tests/fixture/WindowSteps.h"
#include "tests/fixture/XlsxContents.h"
#include "ui/DatePicker.h"
#include "ui/DigitEdit.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPdfWriter>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// What a history window showed: its caption and, per row, the texts of its columns.
struct ShownHistory
{
    QString caption;
    QList<QStringList> rows;
    bool emptyNote = false;
};

ShownHistory readHistoryWindow()
{
    ShownHistory shown;
    shown.caption = Form25->Label1->text();
    shown.emptyNote = Form25->Label2->isVisible();
    for (int row = 0; row < Form25->Grid1->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < Form25->Grid1->columnCount(); ++column)
            cells << Form25->Grid1->item(row, column)->text();
        shown.rows << cells;
    }
    return shown;
}

// The texts of one element over every page of a laid-out report, in order.
QStringList texts(const report::PreparedReport& prepared, const QString& element)
{
    QStringList result;
    for (const report::Page& page : prepared.pages) {
        for (const report::DrawItem& item : page.items) {
            if (item.kind == report::DrawItem::Kind::Text && item.element == element)
                result << item.text;
        }
    }
    return result;
}

// A change's line of the printed list: the row it was printed for, which row and what was done.
struct PrintedHeader
{
    int row = -1;
    QString subject;
    QString action;
};

std::vector<PrintedHeader> changeHeaders(const report::PreparedReport& prepared)
{
    std::vector<PrintedHeader> headers;
    for (const report::Page& page : prepared.pages) {
        std::vector<int> rows;
        for (const report::PlacedBand& band : page.bands) {
            if (band.name == u"QRGroup2")
                rows.push_back(band.row);
        }
        size_t next = 0;
        for (const report::DrawItem& item : page.items) {
            if (item.band != u"QRGroup2")
                continue;
            // Each printing of the band begins with its background.
            if (item.kind == report::DrawItem::Kind::Fill && item.element.isEmpty())
                headers.push_back({next < rows.size() ? rows[next++] : -1, {}, {}});
            else if (item.element == u"QRDBText3")
                headers.back().subject = item.text;
            else if (item.element == u"QRDBText5")
                headers.back().action = item.text;
        }
    }
    return headers;
}

} // namespace

// The windows that show the change history: the journal's "История записи"
// (button, context menu, Ctrl+H), the operations' and workers' lists, and
// "Изменения за период" of the summary reports, printed and exported.
class HistoryWindowsTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<TestDataModule> module;
    // The windows these tests drive: the journal, the reference lists and the
    // summary reports, which open the change history through the registry,
    // and the history's windows.
    struct Windows
    {
        MadeWindow<TForm1> journal{Form1};
        ReferenceWindows reference;
        ReportWindows reports;
        MadeWindow<TForm25> history{Form25};
        MadeWindow<TForm29> deletedRecords{Form29};
        windows::ScopedOpeners openers{openersOf(addHistoryOpeners, addReferenceOpeners)};
    };
    std::unique_ptr<Windows> windows;

    // The windows that take a session get the one of a sign-in.
    static void signInAs(const Session& session)
    {
        Form1->applySession(session);
        Form18->applySession(session);
    }
    std::unique_ptr<QTemporaryDir> folder;
    QStringList opened;
    ScopedOpenDocumentHandler opener{[this](const QString& path) {
        opened << path;
        return true;
    }};
    const QDate friday{2026, 3, 13};
    const Session administrator{AccessRole::Administrator};
    int kept = 0;    // added, changed and accepted
    int other = 0;   // added only
    int deleted = 0; // added and deleted

    Connection& connection() { return (*module)->ADO_DB; }

    // The program's connection says who works on it, as after a sign-in.
    void signIn(AccessRole role)
    {
        WorkstationIdentity(QStringLiteral("ЦЕХ-2"), QStringLiteral("petrov")).applyTo(connection(), Session(role));
    }

    int save(int recordId, int worker, int operation, const QString& quantity)
    {
        ShiftRecordEntry e = recordEntry(worker, operation, friday);
        e.recordId = recordId;
        e.quantity = quantity;
        return ShiftRecords(connection()).save(administrator, e, friday);
    }

    void openJournalOn(int recordId)
    {
        Form1->today = [this] { return friday; };
        Form1->show();
        QVERIFY(TForm1::shiftQuery(1).locate(QStringLiteral("id"), recordId));
    }

    // Runs an opening with the history window answered by the test.
    std::optional<ShownHistory> historyShownBy(const std::function<void()>& open)
    {
        std::optional<ShownHistory> shown;
        const ScopedShowModalHandler handler(dialogSteps({{Form25, [&] { shown = readHistoryWindow(); }}}));
        open();
        return shown;
    }

    static QString whereToday() { return QStringLiteral(" changed_at >= current_date and changed_at < current_date + 1"); }

private Q_SLOTS:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        db = std::make_unique<TestDatabase>();
        module = std::make_unique<TestDataModule>(*db);
        db->exec("insert into accounts_dep.person (fio) values ('Петров Пётр'), ('Алексеев Алексей')");
        db->exec("insert into accounts_dep.izdel (marka, nom, massa) values ('КК-120', 'Кляммеры концевые', 0.002)");
        db->exec("insert into accounts_dep.vid_oper (vid) values ('Штамповка'), ('Гибка')");
        db->exec("insert into accounts_dep.oper (i_id, vid, naimen, cena_new) values (1, 1, 0, 2), (1, 2, 0, 3)");
        db->exec("insert into accounts_dep.norm (o_id, price) values (1, 2), (2, 3)");
        // Enough changes for the printed list to break a change across two pages.
        db->exec("insert into accounts_dep.izdel (marka, nom) values ('КК-121', 'Кляммеры')");

        signIn(AccessRole::Administrator);
        kept = save(0, 1, 1, QStringLiteral("120"));
        save(kept, 1, 1, QStringLiteral("150"));
        signIn(AccessRole::Warehouse);
        ShiftRecords(connection()).toggleAcceptance(Session(AccessRole::Warehouse), kept, QStringLiteral("no"));
        signIn(AccessRole::Administrator);
        other = save(0, 2, 2, QStringLiteral("7"));
        deleted = save(0, 2, 1, QStringLiteral("5"));
        ShiftRecords(connection()).remove(administrator, deleted);
        // From outside the program: a rate level and a worker's name.
        db->exec("update accounts_dep.norm set price = 2.5 where o_id = 1");
        db->exec("update accounts_dep.person set fio = 'Алексеев Алексей Ильич' where id = 2");
        db->exec("update accounts_dep.vid_oper set vid = 'Гибка листа' where id = 2");
    }

    void init()
    {
        windows = std::make_unique<Windows>();
        signInAs(administrator);
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(folder->isValid());
        Form18->Excel.setOutputFolder(folder->filePath(QStringLiteral("Документы")));
    }

    void cleanup()
    {
        windows.reset();
        folder.reset();
    }

    // The button, the grid's context menu and Ctrl+H all open the history of
    // the current record (the context menu first makes its row current),
    // newest first, and the journal stays where it was.
    void journalOpensTheRecordsHistory_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("button") << "button";
        QTest::newRow("context menu") << "menu";
        QTest::newRow("Ctrl+H") << "key";
    }

    void journalOpensTheRecordsHistory()
    {
        QFETCH(QString, way);
        openJournalOn(way == u"menu" ? other : kept);
        const std::optional<ShownHistory> shown = historyShownBy([&] {
            if (way == u"button") {
                Form1->Button9->click();
            } else if (way == u"key") {
                Form1->activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(Form1));
                QTest::keyClick(Form1->DBGrid2, Qt::Key_H, Qt::ControlModifier);
            } else {
                const int row = [&] {
                    Query& rows = TForm1::shiftQuery(1);
                    for (int r = 0; r < rows.recordCount(); ++r) {
                        if (rows.valueAt(r, QStringLiteral("id")).toInt() == kept)
                            return r;
                    }
                    return -1;
                }();
                QVERIFY(row >= 0);
                const QPoint at = Form1->DBGrid2->visualRect(Form1->DBGrid2->model()->index(row, 0)).center();
                QContextMenuEvent event(QContextMenuEvent::Mouse, at, Form1->DBGrid2->viewport()->mapToGlobal(at));
                QApplication::sendEvent(Form1->DBGrid2->viewport(), &event);
                QVERIFY(Form1->PopupMenu1->isVisible());
                QTest::mouseClick(Form1->PopupMenu1, Qt::LeftButton, {},
                                  Form1->PopupMenu1->actionGeometry(Form1->N12).center());
            }
        });
        QVERIFY(shown.has_value());
        QCOMPARE(shown->caption, QStringLiteral("Запись № %1: Петров Пётр, 13.03.2026, Смена №1").arg(kept));
        QCOMPARE(shown->rows.size(), 3);
        QStringList actions;
        QStringList whens;
        for (const QStringList& row : shown->rows) {
            actions << row[2];
            whens << row[0];
        }
        QCOMPARE(actions, (QStringList{"Изменение", "Изменение", "Добавление"}));
        QCOMPARE(shown->rows[0][1], QStringLiteral("Склад (ЦЕХ-2, petrov)"));
        QCOMPARE(shown->rows[0][3], QStringLiteral("OK: no → ok"));
        QCOMPARE(shown->rows[1][1], QStringLiteral("Администратор (ЦЕХ-2, petrov)"));
        QCOMPARE(shown->rows[1][3], QStringLiteral("Кол-во: 120 → 150"));
        QVERIFY(shown->rows[2][3].split(u'\n').contains(QStringLiteral("Кол-во: 120")));
        const QString stored = db->scalar("select string_agg(to_char(changed_at, 'DD.MM.YYYY HH24:MI:SS'), ',' order by id desc) "
                                          "from accounts_dep.change_history where table_name = 'smena' and row_id = :id",
                                          {{"id", kept}}).toString();
        QCOMPARE(whens.join(u','), stored);
        QVERIFY(!shown->emptyNote);
        QCOMPARE(TForm1::shiftQuery(1).asInt(QStringLiteral("id")), kept);
        QCOMPARE(Form1->DateT->date(), friday);
        Form1->hide();
    }

    // The rights to a record's history and to the changes of a period reach
    // the windows (each role's are the rules' test): one role with both, one
    // with neither.
    void roles_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<bool>("recordHistory");
        QTest::addColumn<bool>("periodChanges");
        QTest::newRow("read-only") << int(AccessRole::ReadOnly) << false << false;
        QTest::newRow("administrator") << int(AccessRole::Administrator) << true << true;
    }

    void roles()
    {
        QFETCH(int, role);
        QFETCH(bool, recordHistory);
        QFETCH(bool, periodChanges);
        signInAs(Session(AccessRole(role)));
        QCOMPARE(Form1->Button9->isEnabled(), recordHistory);
        QCOMPARE(Form1->N12->isEnabled(), recordHistory);
        QCOMPARE(Form18->GroupBox2->isEnabled(), periodChanges);
        // Restoring deleted records is the administrator's, from the journal and from the changes.
        QCOMPARE(Form1->N15->isEnabled(), periodChanges);
        QCOMPARE(Form18->GroupBox2->Button5->isEnabled(), periodChanges);
        if (!periodChanges) {
            QVERIFY_THROWS_EXCEPTION(RuleRefusal, Form29->showDeleted(Session(AccessRole(role)), friday, friday));
        }
        // The lists offer a row's history by the same right.
        bool listShown = false;
        {
            const ScopedShowModalHandler handler(dialogSteps({{Form4, [&] {
                                                                   listShown = true;
                                                                   QCOMPARE(Form4->Button6->isEnabled(), recordHistory);
                                                                   QCOMPARE(Form4->N1->isEnabled(), recordHistory);
                                                               }}}));
            Form4->showAsList(Session(AccessRole(role)));
        }
        QVERIFY(listShown);
        // The rules refuse it whichever way it is asked.
        if (!periodChanges)
            QVERIFY_THROWS_EXCEPTION(RuleRefusal, Form18->ChangesClick());
        if (!recordHistory) {
            QVERIFY_THROWS_EXCEPTION(RuleRefusal, Form25->showHistory(Session(AccessRole(role)), HistorySubject::ShiftRecord,
                                                                     kept, QString()));
        }
    }

    // The operations list shows the operation's changes and its rate levels';
    // the workers and operation types lists their rows'. Only in list mode.
    void listsShowTheirRowsHistory()
    {
        std::optional<ShownHistory> operation;
        {
            const ScopedShowModalHandler handler(dialogSteps({
                {Form4, [&] {
                     QVERIFY(Form4->Button6->isVisible());
                     QVERIFY(DataModule6->Oper.locate(QStringLiteral("id"), 1));
                     Form4->Button6->click();
                 }},
                {Form25, [&] { operation = readHistoryWindow(); }},
            }));
            Form4->showAsList(administrator);
        }
        QVERIFY(operation.has_value());
        QCOMPARE(operation->caption, QStringLiteral("Операция № 1: КК-120; Штамповка; Готовая продукция"));
        QCOMPARE(operation->rows.size(), 3); // the level changed, the level added, the operation added
        QCOMPARE(operation->rows[0][2], QStringLiteral("Изменение расценки"));
        QCOMPARE(operation->rows[0][3], QStringLiteral("Цена: 2 → 2,5"));
        QVERIFY(operation->rows[0][1].startsWith(QStringLiteral("вне программы (")));

        // The workers list has no room for a button: Ctrl+H, wherever the focus is.
        std::optional<ShownHistory> worker;
        {
            const ScopedShowModalHandler handler(dialogSteps({
                {Form5, [&] {
                     QVERIFY(DataModule6->Workers.locate(QStringLiteral("id"), 2));
                     Form5->activateWindow();
                     QVERIFY(QTest::qWaitForWindowActive(Form5));
                     Form5->Edit1->setFocus();
                     QTest::keyClick(Form5->Edit1, Qt::Key_H, Qt::ControlModifier);
                 }},
                {Form25, [&] { worker = readHistoryWindow(); }},
            }));
            Form5->showAsList(administrator);
        }
        QVERIFY(worker.has_value());
        QCOMPARE(worker->caption, QStringLiteral("Работник № 2: Алексеев Алексей Ильич"));
        QCOMPARE(worker->rows.first()[3], QStringLiteral("ФИО: Алексеев Алексей → Алексеев Алексей Ильич"));
        QCOMPARE(worker->rows.last()[2], QStringLiteral("Добавление"));

        // The operation types list: Ctrl+H as well.
        std::optional<ShownHistory> type;
        {
            const ScopedShowModalHandler handler(dialogSteps({
                {Form8, [&] {
                     QVERIFY(DataModule6->Vid_oper.locate(QStringLiteral("id"), 2));
                     Form8->activateWindow();
                     QVERIFY(QTest::qWaitForWindowActive(Form8));
                     Form8->DBGrid1->setFocus();
                     QTest::keyClick(Form8->DBGrid1, Qt::Key_H, Qt::ControlModifier);
                 }},
                {Form25, [&] { type = readHistoryWindow(); }},
            }));
            Form8->showAsList(administrator);
        }
        QVERIFY(type.has_value());
        QCOMPARE(type->caption, QStringLiteral("Вид операции № 2: Гибка листа"));
        QCOMPARE(type->rows.size(), 2);
        QCOMPARE(type->rows.first()[3], QStringLiteral("Операция: Гибка → Гибка листа"));
        QCOMPARE(type->rows.last()[2], QStringLiteral("Добавление"));

        // Picking a worker offers no history.
        bool pickShown = false;
        {
            const ScopedShowModalHandler handler(dialogSteps({{Form5, [&] {
                                                                   pickShown = true;
                                                                   QVERIFY(!Form5->N1->isEnabled());
                                                               }}}));
            Form5->showAsPick();
        }
        QVERIFY(pickShown);
    }

    // A deleted record is in no list: its history is looked up by its number.
    void deletedRecordByItsNumber()
    {
        openJournalOn(kept);
        std::optional<ShownHistory> shown;
        {
            const ScopedShowModalHandler handler(dialogSteps({{Form25, [&] {
                                                                   typeText(Form25->Edit1, QString::number(deleted));
                                                                   QTest::keyClick(Form25->Edit1, Qt::Key_Return);
                                                                   shown = readHistoryWindow();
                                                                   QVERIFY(Form25->isVisible());
                                                               }}}));
            Form1->Button9->click();
        }
        QVERIFY(shown.has_value());
        QCOMPARE(shown->caption, QStringLiteral("Запись № %1").arg(deleted));
        QCOMPARE(shown->rows.size(), 2);
        QCOMPARE(shown->rows[0][2], QStringLiteral("Удаление"));
        // Named as he was when the record was deleted, today's name beside.
        QVERIFY(shown->rows[0][3].split(u'\n').contains(
            QStringLiteral("Фамилия И.О.: Алексеев Алексей (теперь: Алексеев Алексей Ильич)")));
        QCOMPARE(shown->rows[1][2], QStringLiteral("Добавление"));
        Form1->hide();
    }

    // A row without recorded changes says so.
    void rowWithoutHistory()
    {
        std::optional<ShownHistory> shown = historyShownBy(
            [&] { Form25->showHistory(administrator, HistorySubject::Operation, 999999, QStringLiteral("Операция № 999999")); });
        QVERIFY(shown.has_value());
        QVERIFY(shown->rows.isEmpty());
        QVERIFY(shown->emptyNote);
    }

    // "Изменения за период": the printed list, its PDF and its workbook hold
    // the changes the history table holds for the period and the filter, in
    // the order they were made.
    void periodChangesAgreeWithTheHistory_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("worker");
        QTest::newRow("all") << QString() << 0;
        QTest::newRow("shift records") << "smena" << 0;
        QTest::newRow("worker 2") << QString() << 2;
        QTest::newRow("workers") << "person" << 0;
        QTest::newRow("shift records of worker 1") << "smena" << 1;
    }

    void periodChangesAgreeWithTheHistory()
    {
        QFETCH(QString, table);
        QFETCH(int, worker);
        const QDate today = QDate::currentDate();
        Form18->DTPicker1->setDate(today);
        Form18->DTPicker2->setDate(today.addDays(1));
        ChangeFilterBox& box = *Form18->GroupBox2;
        box.ComboBox1->setCurrentIndex(box.ComboBox1->findData(table));
        box.setWorker(worker, worker == 0 ? QString() : QStringLiteral("рабочий %1").arg(worker));

        // The history table itself: per change its row and action, in order.
        QString where = whereToday();
        if (!table.isEmpty())
            where += QStringLiteral(" and table_name = '%1'").arg(table);
        if (worker != 0)
            where += QStringLiteral(" and w_id = %1").arg(worker);
        const QStringList stored = db->scalar(
            "select string_agg(coalesce(row_id::text, '-') || ' ' || action, ',' order by id) "
            "from accounts_dep.change_history where" + where).toString().split(u',', Qt::SkipEmptyParts);
        QVERIFY(!stored.isEmpty());

        // The pages as the preview has them (the lines are let go when it closes).
        std::optional<report::PreparedReport> shown;
        {
            const ScopedShowModalHandler preview([&](QDialog& dialog) {
                QCOMPARE(dialog.objectName(), QStringLiteral("ReportPreview"));
                shown = Form27->QuickRep1.prepared();
            });
            box.Button3->click();
        }
        QVERIFY(shown.has_value());
        const report::PreparedReport& prepared = *shown;
        QVERIFY(texts(prepared, QStringLiteral("QRLabel1")).first().startsWith(QStringLiteral("   Изменения за период с ")));
        const QMap<QString, QString> actionWords{{"insert", "Добавление"}, {"update", "Изменение"},
                                                 {"delete", "Удаление"}, {"rebuild", "Пересчёт"}};
        // Each change's line, as printed, with the row it was printed for: a
        // change going on over a page break is named again on the next page.
        const ChangeLines lines(ChangeHistory(connection()).inPeriod(administrator, {today, today.addDays(1), table, worker}));
        QStringList printed;
        QStringList subjects;
        int repeated = 0;
        for (const PrintedHeader& header : changeHeaders(prepared)) {
            QVERIFY(header.row >= 0 && header.row < lines.count());
            const ChangeLine line = lines.at(header.row);
            QCOMPARE(header.subject, line.subject);
            QCOMPARE(header.action, line.action);
            if (!lines.opensChange(header.row))
            {
                ++repeated; // named again after a page break
                continue;
            }
            const QString number = header.subject.contains(u'№') ? header.subject.section(QStringLiteral("№ "), 1)
                                                                  : QStringLiteral("-");
            // A rate level's action is its operation's level's ("Изменение расценки").
            printed << number + u' ' + actionWords.key(QString(header.action).remove(QStringLiteral(" расценки")));
            subjects << header.subject;
        }
        QCOMPARE(printed, stored);
        if (table.isEmpty() && worker == 0) // two pages, a change across the break
            QVERIFY(prepared.pages.size() > 1 && repeated > 0);
        QCOMPARE(texts(prepared, QStringLiteral("QRExpr1")), QStringList{QString::number(stored.size())});
        const QStringList detail = texts(prepared, QStringLiteral("QRDBText6"));
        if (table.isEmpty() && worker == 0) {
            QVERIFY(detail.contains(QStringLiteral("Кол-во: 120 → 150")));
            QVERIFY(detail.contains(QStringLiteral("Цена: 2 → 2,5")));
        }

        // The PDF of those pages reads the same.
        const QString pdf = folder->filePath(QStringLiteral("changes.pdf"));
        {
            QPdfWriter writer(pdf);
            writer.setResolution(300);
            QVERIFY(report::PagePainter::print(prepared, writer));
        }
        QProcess toText;
        toText.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QVERIFY(toText.waitForFinished(30000));
        const QString pdfText = QString::fromUtf8(toText.readAllStandardOutput());
        for (const QString& line : detail)
            QVERIFY2(pdfText.contains(line), qPrintable(line));
        for (const QString& subject : subjects)
            QVERIFY2(pdfText.contains(subject), qPrintable(subject));
        QVERIFY(pdfText.contains(QRegularExpression(QStringLiteral("Изменений:\\s+%1\\s").arg(stored.size()))));

        // The workbook: one line per printed text, the same columns.
        opened.clear();
        box.Button4->click();
        QCOMPARE(opened.size(), 1);
        QVERIFY(QFileInfo(opened.front()).fileName().startsWith(QStringLiteral("Изменения за период ")));
        const XlsxContents book(opened.front());
        QCOMPARE(book.error(), QString());
        QCOMPARE(book.cell(QStringLiteral("A1"))->text, QStringLiteral("Когда"));
        QCOMPARE(book.cell(QStringLiteral("F1"))->text, QStringLiteral("Изменение"));
        QStringList workbookTexts;
        QStringList workbookSubjects;
        for (int row = 2; book.cell(QStringLiteral("A%1").arg(row)); ++row) {
            workbookSubjects << book.cell(QStringLiteral("C%1").arg(row))->text;
            workbookTexts << book.cell(QStringLiteral("F%1").arg(row))->text;
        }
        QCOMPARE(workbookTexts, detail);
        workbookSubjects.removeDuplicates();
        QStringList distinctSubjects = subjects;
        distinctSubjects.removeDuplicates();
        QCOMPARE(workbookSubjects, distinctSubjects);
        QCOMPARE(box.Button4->text(), QStringLiteral("Excel")); // idle again after the export
    }

    // "Вернуть это состояние" in a record's history: offered on an earlier
    // state only, asked first, and the journal shows the record as it was.
    void takeBackFromTheRecordsHistory()
    {
        openJournalOn(kept);
        MessageLog answers(AnswerYes);
        std::optional<ShownHistory> after;
        {
            const ScopedShowModalHandler handler(dialogSteps({{Form25, [&] {
                QVERIFY(Form25->Button3->isVisible());
                Form25->Grid1->selectRow(0);
                QVERIFY(!Form25->Button3->isEnabled()); // the state it is in
                Form25->Grid1->selectRow(2);            // its addition
                QVERIFY(Form25->Button3->isEnabled());
                Form25->Button3->click();
                after = readHistoryWindow();
            }}}));
            Form1->Button9->click();
        }
        QVERIFY(after.has_value());
        QCOMPARE(after->rows.size(), 4);
        QVERIFY(after->rows[0][2].startsWith(QStringLiteral("Возврат к состоянию от ")));
        QCOMPARE(after->rows[0][3], QStringLiteral("Кол-во: 150 → 120\nOK: ok → no"));
        QCOMPARE(answers.texts().size(), 1);
        QVERIFY(answers.texts().first().startsWith(QStringLiteral("Вернуть запись к состоянию после изменения от ")));
        QCOMPARE(TForm1::shiftQuery(1).asInt(QStringLiteral("id")), kept);
        QCOMPARE(TForm1::shiftQuery(1).asInt(QStringLiteral("kol_vo")), 120);
        Form1->hide();

        // Not offered to a role that may not take changes back.
        signInAs(Session(AccessRole::ShiftMaster));
        openJournalOn(kept);
        bool hidden = false;
        {
            const ScopedShowModalHandler handler(dialogSteps({{Form25, [&] { hidden = !Form25->Button3->isVisible(); }}}));
            Form1->Button9->click();
        }
        QVERIFY(hidden);
        Form1->hide();
    }

    // "Удалённые записи" from the journal: today's deleted records as they
    // were; a marked row the rules refuse is named in its row and nothing is
    // stored; the marked ones come back in one step and the journal shows them.
    void deletedRecordsComeBack()
    {
        const int second = save(0, 1, 2, QStringLiteral("11"));
        ShiftRecords(connection()).remove(administrator, second);
        // The same record as the deleted one, stored meanwhile.
        const int duplicate = save(0, 2, 1, QStringLiteral("9"));
        openJournalOn(kept);
        Form1->today = [] { return QDate::currentDate(); };
        const auto rowOf = [](int record) {
            for (int row = 0; row < Form29->Grid1->rowCount(); ++row) {
                if (Form29->Grid1->item(row, TForm29::Number)->text() == QString::number(record))
                    return row;
            }
            return -1;
        };
        const auto mark = [&](int record, bool marked) {
            const int row = rowOf(record);
            QVERIFY(row >= 0);
            Form29->Grid1->item(row, TForm29::Mark)->setCheckState(marked ? Qt::Checked : Qt::Unchecked);
        };
        const auto count = [this] { return db->scalar("select count(*) from accounts_dep.smena").toInt(); };
        MessageLog messages;
        bool shown = false;
        {
            const ScopedShowModalHandler handler(dialogSteps({{Form29, [&] {
                shown = true;
                const int row = rowOf(deleted);
                QVERIFY(row >= 0);
                QCOMPARE(Form29->Grid1->item(row, TForm29::Worker)->text(),
                         QStringLiteral("Алексеев Алексей (теперь: Алексеев Алексей Ильич)"));
                QCOMPARE(Form29->Grid1->item(row, TForm29::Quantity)->text(), QStringLiteral("5"));
                QCOMPARE(Form29->Grid1->item(row, TForm29::Day)->text(), QStringLiteral("13.03.2026"));
                QCOMPARE(Form29->Grid1->item(row, TForm29::Who)->text(), QStringLiteral("Администратор (ЦЕХ-2, petrov)"));
                mark(deleted, true);
                mark(second, true);
                const int before = count();
                Form29->Button3->click();
                QCOMPARE(count(), before);
                QCOMPARE(Form29->Grid1->item(rowOf(deleted), TForm29::Refusal)->text(),
                         QStringLiteral("Позиция с такими параметрами уже заведена!"));
                QVERIFY(Form29->Grid1->item(rowOf(second), TForm29::Refusal)->text().isEmpty());
                QVERIFY(messages.texts().last().startsWith(QStringLiteral("Ничего не записано.")));

                // Out of the way: the duplicate deleted, the list read again.
                ShiftRecords(connection()).remove(administrator, duplicate);
                Form29->Button1->click();
                mark(deleted, true);
                mark(second, true);
                Form29->Button3->click();
                QCOMPARE(count(), before - 1 + 2);
                QCOMPARE(messages.texts().last(), QStringLiteral("Восстановлено: 2 записи."));
                QCOMPARE(rowOf(deleted), -1);
                QCOMPARE(rowOf(second), -1);
                QVERIFY(rowOf(duplicate) >= 0);
                Form29->Button4->click();
            }}}));
            Form1->N15->trigger();
        }
        QVERIFY(shown);
        // The journal, on the records' date still, shows them back.
        QCOMPARE(Form1->DateT->date(), friday);
        QStringList ids;
        for (int row = 0; row < TForm1::shiftQuery(1).recordCount(); ++row)
            ids << TForm1::shiftQuery(1).valueAt(row, QStringLiteral("id")).toString();
        QVERIFY(ids.contains(QString::number(deleted)));
        QVERIFY(ids.contains(QString::number(second)));
        Form1->hide();
    }

    // A deleted worker from the workers list's "Удалённые…": the history of
    // the latest deleted, "Восстановить" on its deletion; one refused (a
    // namesake took his place), one brought back, and the list stands on him.
    void deletedWorkerComesBackFromTheList()
    {
        const int restored = Workers(connection()).save(administrator, {0, QStringLiteral("Смирнов Савва"), {}});
        const int replaced = Workers(connection()).save(administrator, {0, QStringLiteral("Орлов Олег"), {}});
        Workers(connection()).remove(administrator, restored);
        Workers(connection()).remove(administrator, replaced);
        const int newcomer = Workers(connection()).save(administrator, {0, QStringLiteral("Орлов Олег"), {}});
        MessageLog answers(AnswerYes);
        std::optional<ShownHistory> refused;
        std::optional<ShownHistory> back;
        int standsOn = 0;
        {
            const ScopedShowModalHandler handler(dialogSteps({
                {Form5, [&] {
                     QVERIFY(Form5->N2->isVisible());
                     Form5->N2->trigger();
                     standsOn = DataModule6->Workers.asInt(QStringLiteral("id"));
                 }},
                {Form25, [&] {
                     // The latest deleted first: refused, nothing stored.
                     QVERIFY(Form25->Button4->isVisible());
                     Form25->Grid1->selectRow(0);
                     QVERIFY(Form25->Button4->isEnabled());
                     Form25->Button4->click();
                     refused = readHistoryWindow();
                     // The other one from the list of deleted workers.
                     int item = -1;
                     for (int i = 0; i < Form25->ComboBox1->count(); ++i) {
                         if (Form25->ComboBox1->itemData(i).toInt() == restored)
                             item = i;
                     }
                     QVERIFY(item > 0);
                     Form25->ComboBox1Change(item);
                     Form25->Grid1->selectRow(0);
                     Form25->Button4->click();
                     back = readHistoryWindow();
                     QVERIFY(!Form25->Button4->isEnabled());
                     // A double click on the restoring goes to the deletion it names.
                     Form25->Grid1->selectRow(0);
                     Form25->Grid1DblClick();
                     QCOMPARE(Form25->Grid1->currentRow(), 1);
                 }},
            }));
            Form5->showAsList(administrator);
        }
        QVERIFY(refused.has_value() && back.has_value());
        QCOMPARE(refused->caption, QStringLiteral("Работник № %1: Орлов Олег").arg(replaced));
        QCOMPARE(refused->rows[0][2], QStringLiteral("Удаление"));
        QCOMPARE(answers.texts().at(1),
                 QStringLiteral("На место удалённого заведён работник «Орлов Олег» (№ %1): восстановить нельзя.").arg(newcomer));
        QCOMPARE(back->caption, QStringLiteral("Работник № %1: Смирнов Савва").arg(restored));
        QCOMPARE(back->rows.size(), 3);
        QCOMPARE(back->rows[0][2], QStringLiteral("Восстановление"));
        QVERIFY(answers.texts().last().startsWith(QStringLiteral("Работник № %1: восстановить, как было до удаления ").arg(restored)));
        QCOMPARE(standsOn, restored);
        QCOMPARE(db->scalar("select count(*) from accounts_dep.person where id in (:a, :b)", {{"a", restored}, {"b", replaced}}).toInt(), 1);

        // Not offered to a role that may not restore.
        bool offered = true;
        {
            const ScopedShowModalHandler handler(dialogSteps({{Form5, [&] { offered = Form5->N2->isVisible(); }}}));
            Form5->showAsList(Session(AccessRole::ShiftMaster));
        }
        QVERIFY(!offered);
    }
};

TABEL_TEST_MAIN(HistoryWindowsTest)
#include "tst_history_windows.moc"
