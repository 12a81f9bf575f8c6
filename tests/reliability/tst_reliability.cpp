#include "rules/TimesheetCell.h"
#include "journal/Unit1.h"
#include "journal/Unit11.h"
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
#include "tests/fixture/ReferenceWindows.h"
#include "tests/fixture/WindowSteps.h"
#include "tests/fixture/TestMain.h"
#include "timesheet/Unit19.h"
#include "ui/DBGrid.h"
#include "ui/DatePicker.h"
#include "ui/DigitEdit.h"
#include "rules/InputText.h"
#include "ui/ShowModal.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include <atomic>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <thread>

namespace {

const QString lostConnection = QStringLiteral("Соединение с сервером разорвано");
const QString duplicateRecord = QStringLiteral("Позиция с такими параметрами уже заведена!");

// The rows of every table the application keeps, as a hash per row, by table.
using Snapshot = std::map<QString, QStringList>;

struct Change
{
    QStringList removed; // "table: row hash" of rows gone or changed
    std::map<QString, int> added;
};

Change compare(const Snapshot& before, const Snapshot& after)
{
    Change change;
    for (const auto& [table, rows] : after) {
        const QStringList& old = before.at(table);
        for (const QString& row : old) {
            if (!rows.contains(row))
                change.removed << table + QStringLiteral(": ") + row;
        }
        for (const QString& row : rows) {
            if (!old.contains(row))
                ++change.added[table];
        }
    }
    return change;
}

// Another workstation holding a row: on a thread of its own with a
// connection of its own, it keeps the locks of holdSql until the given number
// of sessions wait for a lock, then either ends the waiting session, as a
// server restart or a broken network would in the middle of a statement, or
// simply commits and lets them go on.
// Inside a transaction the server shows pg_stat_activity as it was at the
// first look; a look that waits for a change needs a fresh one.
void clearActivitySnapshot(Connection& connection)
{
    Query clear(connection);
    clear.setText(QStringLiteral("select pg_stat_clear_snapshot() is null as cleared"));
    clear.open();
    clear.close();
}

class LockHolder
{
public:
    enum class Then { EndTheWaiter, Release };

    LockHolder(const QString& connectionString, QString holdSql, int waiters, Then then)
        : m_thread([=, this, holdSql = std::move(holdSql)] { run(connectionString, holdSql, waiters, then); })
    {
        m_holding.get_future().wait();
    }
    ~LockHolder() { join(); }

    // Empty when the waiters came and were dealt with.
    QString join()
    {
        if (m_thread.joinable())
            m_thread.join();
        return m_error;
    }

private:
    void run(const QString& connectionString, const QString& holdSql, int waiters, Then then)
    {
        bool announced = false;
        try {
            Connection connection;
            connection.setConnectionString(connectionString);
            connection.open();
            Query query(connection);
            connection.transaction([&] {
                query.setText(holdSql);
                query.open();
                query.close();
                m_holding.set_value();
                announced = true;
                query.setText(QStringLiteral("select count(*) as n, coalesce(max(pid), 0) as pid from pg_stat_activity "
                                             "where datname = current_database() and wait_event_type = 'Lock'"));
                int victim = 0;
                for (int attempt = 0; attempt < 400 && victim == 0; ++attempt) {
                    clearActivitySnapshot(connection);
                    query.open();
                    if (query.asInt(QStringLiteral("n")) >= waiters)
                        victim = query.asInt(QStringLiteral("pid"));
                    query.close();
                    if (victim == 0)
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                if (victim == 0)
                    throw std::runtime_error("nobody waited for the lock");
                if (then == Then::Release)
                    return;
                query.setText(QStringLiteral("select pg_terminate_backend(:pid) as done"));
                query.setParam(QStringLiteral("pid"), victim);
                query.open();
                query.close();
            });
        } catch (const std::exception& e) {
            m_error = QString::fromUtf8(e.what());
        }
        if (!announced)
            m_holding.set_value();
    }

    std::promise<void> m_holding;
    QString m_error;
    std::thread m_thread;
};

} // namespace

// The application under bad input, several workstations and a failing
// server, through the real windows and a real database: every text a person
// can paste is stored exactly or refused with a clear message and touches no
// other row; saves at the same moment keep the rules; a connection lost in
// the middle of a write leaves all of the change or none of it.
class ReliabilityTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<TestDataModule> module;
    // The windows these tests drive: the journal, its record editor with the
    // picks it opens through the registry, the reference lists and editors,
    // and the timesheet.
    struct Windows
    {
        MadeWindow<TForm1> journal{Form1};
        MadeWindow<TForm11> editor{Form11};
        ReferenceWindows reference;
        MadeWindow<TForm19> timesheet{Form19};
        windows::ScopedOpeners openers{openersOf(addReferenceOpeners)};
    };
    std::unique_ptr<Windows> windows;
    QStringList tables;
    const QDate friday{2026, 3, 13};

    // Products and operations whose marks are the hostile texts, for the filters.
    static QStringList hostileMarks()
    {
        return {QStringLiteral("O'Brien \\ \"x\""), QStringLiteral("'; drop table accounts_dep.smena; --"),
                QStringLiteral("100%_"), QStringLiteral("1000"), QStringLiteral("100 x"),
                QStringLiteral("Ив\x01ан"), QStringLiteral("Краска \U0001F3A8")};
    }

    Snapshot snapshot()
    {
        Snapshot result;
        for (const QString& table : tables) {
            const QString rows = db->scalar(QStringLiteral("select coalesce(string_agg(md5(t::text), ',' order by md5(t::text)), '') "
                                                           "from %1 t").arg(table)).toString();
            result[table] = rows.isEmpty() ? QStringList{} : rows.split(u',');
        }
        return result;
    }

    // Checks that an action left every row as it was, apart from the rows it added.
    void expectOnlyAdded(const Snapshot& before, const std::map<QString, int>& added, const QString& what)
    {
        const Change change = compare(before, snapshot());
        QVERIFY2(change.removed.isEmpty(), qPrintable(what + QStringLiteral(" changed ") + change.removed.join(u' ')));
        QStringList actual, expected;
        for (const auto& [table, count] : change.added)
            actual << QStringLiteral("%1 +%2").arg(table).arg(count);
        for (const auto& [table, count] : added)
            expected << QStringLiteral("%1 +%2").arg(table).arg(count);
        QVERIFY2(actual == expected, qPrintable(what + QStringLiteral(": added ") + actual.join(u' ')
                                                + QStringLiteral(" instead of ") + expected.join(u' ')));
    }

    // What a person does with a text from elsewhere: the clipboard, then Ctrl+V.
    static void paste(QLineEdit* edit, const QString& text)
    {
        edit->clear();
        QGuiApplication::clipboard()->setText(text);
        edit->setFocus();
        QTest::keySequence(edit, QKeySequence::Paste);
    }

    void openJournal(int shift = 1)
    {
        Form1->today = [this] { return friday; };
        Form1->show();
        QRadioButton* buttons[] = {Form1->RadioButton1, Form1->RadioButton2, Form1->RadioButton3, Form1->RadioButton4};
        buttons[shift - 1]->click();
        Form1->CBox1->setChecked(false);
    }

    // The editor filled for worker and operation through the picks.
    void fillEditor(int worker, int operation, const QString& hours)
    {
        {
            const ScopedShowModalHandler pick([&](QDialog&) {
                QVERIFY(Form5->DBGrid1->query()->locate("id", worker));
                Form5->Button2->click();
            });
            Form11->Button3->click();
        }
        {
            const ScopedShowModalHandler pick([&](QDialog&) {
                QVERIFY(Form4->DBGrid1->query()->locate("id", operation));
                Form4->Button2->click();
            });
            Form11->Button4->click();
        }
        Form11->Edit3->setText(QStringLiteral("10"));
        Form11->Edit4->setText(QStringLiteral("0"));
        Form11->Edit6->setText(hours);
    }

    // "Добавить" in the journal; editorSteps act on the open editor.
    void inEditor(const std::function<void()>& editorSteps)
    {
        const ScopedShowModalHandler editor([&](QDialog& dialog) {
            QCOMPARE(&dialog, static_cast<QDialog*>(Form11));
            editorSteps();
        });
        Form1->Button1->click();
    }

    void addRecord(int worker, int operation, const QString& hours)
    {
        inEditor([&] {
            fillEditor(worker, operation, hours);
            Form11->Button1->click();
            QVERIFY(!Form11->isVisible());
        });
    }

    int cell(int worker, int shift, const QDate& day)
    {
        return db->scalar(QStringLiteral("select coalesce((select d%1 from accounts_dep.h_tabel where w_id=:w and smena=:s "
                                         "and month=:m and year=:y), -1)").arg(day.day()),
                          {{"w", worker}, {"s", shift}, {"m", day.month()}, {"y", day.year()}})
            .toInt();
    }

    int records() { return db->scalar("select count(*) from accounts_dep.smena").toInt(); }

    // Timesheet cells of March 2026 that disagree with the records' hours, either way.
    int disagreeingCells()
    {
        return db->scalar(
                   "with days as (select w_id, smena, extract(day from data)::int as d, sum(time) as hours "
                   "  from accounts_dep.smena where data >= '2026-03-01' and data < '2026-04-01' group by 1, 2, 3), "
                   "cells as (select h.w_id, h.smena, n as d, (to_jsonb(h) ->> ('d' || n))::int as hours "
                   "  from accounts_dep.h_tabel h, generate_series(1, 31) n where h.month = 3 and h.year = 2026) "
                   "select count(*) from days full join cells using (w_id, smena, d) "
                   "where coalesce(days.hours, 0) <> coalesce(cells.hours, 0)")
            .toInt();
    }

    int duplicateTimesheetRows()
    {
        return db->scalar("select count(*) from (select 1 from accounts_dep.h_tabel group by w_id, smena, month, year "
                          "having count(*) > 1) d").toInt();
    }

    void chooseMarch()
    {
        Form19->ComboBox1->setCurrentIndex(2);
        Q_EMIT Form19->ComboBox1->activated(2);
        const int yearIndex = Form19->ComboBox2->findText(QStringLiteral("2026"));
        QVERIFY(yearIndex >= 0);
        Form19->ComboBox2->setCurrentIndex(yearIndex);
        Q_EMIT Form19->ComboBox2->activated(yearIndex);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        db = std::make_unique<TestDatabase>();
        module = std::make_unique<TestDataModule>(*db);
        tables = db->scalar("select string_agg(format('%I.%I', table_schema, table_name), ',' order by 1) "
                            "from information_schema.tables where table_type = 'BASE TABLE' and table_schema in "
                            "('accounts_dep', 'cmn_contractor', 'hrms_staffpos', 'cmn_department', 'adm_role')")
                     .toString()
                     .split(u',');
        QVERIFY(tables.contains(QStringLiteral("accounts_dep.smena")));
        QVERIFY(tables.contains(QStringLiteral("cmn_contractor.person")));
    }

    void init()
    {
        db->clear();
        db->exec("insert into accounts_dep.person (fio) values ('Петров Пётр'), ('Алексеев Алексей'), ('1000 лет')");
        db->exec("insert into accounts_dep.vid_oper (vid) values ('Штамповка'), ('Порошковая краска'), ('100 x')");
        db->exec("insert into accounts_dep.izdel (marka, nom, massa) values ('КК-120', 'Кляммеры концевые', 0.002)");
        db->exec("insert into accounts_dep.oper (i_id, vid, naimen, cena_new) values (1, 1, 0, 10), (1, 2, 0, 12.5)");
        db->exec("insert into accounts_dep.norm (o_id, price) values (1, 10), (2, 12.5)");
        for (const QString& mark : hostileMarks()) {
            db->exec("insert into accounts_dep.izdel (marka) values (:m)", {{"m", mark}});
            db->exec("insert into accounts_dep.oper (i_id, vid, naimen, cena_new) "
                     "values ((select max(id) from accounts_dep.izdel), 1, 0, 5)");
            db->exec("insert into accounts_dep.norm (o_id, price) values ((select max(id) from accounts_dep.oper), 5)");
        }
        for (int shift = 1; shift <= 4; ++shift)
            (*module)->smenaQuery(shift).setParam("ok", "ta");
        windows = std::make_unique<Windows>();
        Form1->applySession(Session(AccessRole::Administrator));
        Form19->applySession(Session(AccessRole::Administrator));
    }

    void cleanup() { windows.reset(); }

    // Each text goes through every field that reaches the database or a filter.
    // Names are stored exactly as the field holds them once trimmed (one line,
    // control characters dropped) or refused, also when longer than the column; the
    // filters take the text literally; the number fields take no such text
    // and refuse it with a message when it is there anyway.
    void hostileInput_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("worker"); // stored name, or the refusal when it starts with "!"
        QTest::addColumn<QString>("type");
        const QString quotes = QStringLiteral("O'Brien \\ \"x\" \\' ''");
        const QString injection = QStringLiteral("'; drop table accounts_dep.smena; --");
        const QString wildcards = QStringLiteral("100%_");
        const QString emoji = QStringLiteral("Покраска \U0001F3A8 \U0001D11E");
        QTest::newRow("quotes and backslashes") << quotes << quotes << quotes;
        QTest::newRow("statement in a name") << injection << injection << injection;
        QTest::newRow("percent and underscore") << wildcards << wildcards << wildcards;
        QTest::newRow("control characters") << QStringLiteral("\t\x01Ив\x02ан\x7f\x1b ") << QStringLiteral("Иван")
                                            << QStringLiteral("Иван");
        QTest::newRow("control characters only") << QStringLiteral("\x01\x02\x7f")
                                                 << QStringLiteral("!ФИО нужно заполнить!")
                                                 << QStringLiteral("!Все поля должны быть заполнены!");
        const auto tooLong = [](const QString& field, int limit, int length) {
            return QStringLiteral("!Поле \"%1\" вмещает не более %2 символов, а введено %3. Сократите текст.")
                .arg(field).arg(limit).arg(length);
        };
        QTest::newRow("beyond the column") << QString(300, u'Ж') << tooLong("ФИО", 254, 300)
                                           << tooLong("Операция", 50, 300);
        QTest::newRow("outside the BMP") << emoji << emoji << emoji;
        // A character of two UTF-16 units counts as one, as the server counts it.
        QTest::newRow("outside the BMP beyond the column's end")
            << QString(253, u'Ж') + QStringLiteral("\U0001F3A8\U0001F3A8") << tooLong("ФИО", 254, 255)
            << tooLong("Операция", 50, 255);
        QTest::newRow("outside the BMP at the column's end")
            << QString(49, u'Я') + QStringLiteral("\U0001F3A8") << QString(49, u'Я') + QStringLiteral("\U0001F3A8")
            << QString(49, u'Я') + QStringLiteral("\U0001F3A8");
    }

    void hostileInput()
    {
        QFETCH(QString, text);
        QFETCH(QString, worker);
        QFETCH(QString, type);
        MessageLog log;

        // Worker name (TForm2) and operation type name (TForm9), added through their lists.
        const auto addName = [&](ReferenceList* list, TabelForm* editor, QLineEdit* field, const QString& expected,
                                 const QString& table, const QString& column) {
            const Snapshot before = snapshot();
            log.clear();
            const ScopedShowModalHandler dialogs([&](QDialog& dialog) {
                if (&dialog == list) {
                    list->Button1->click();
                    list->Button4->click();
                    return;
                }
                QCOMPARE(&dialog, static_cast<QDialog*>(editor));
                paste(field, text);
                editor->findChild<QPushButton*>(QStringLiteral("Button1"))->click();
                if (editor->isVisible())
                    editor->reject();
            });
            list->showAsList(Session(AccessRole::Administrator));
            if (expected.startsWith(u'!')) {
                QCOMPARE(log.texts(), QStringList{expected.mid(1)});
                expectOnlyAdded(before, {}, table);
                return;
            }
            QCOMPARE(log.texts(), QStringList{});
            QCOMPARE(db->scalar(QStringLiteral("select count(*) from %1 where %2 = :t").arg(table, column),
                                {{"t", expected}}).toInt(), 1);
            // The change history records the new row, and only it.
            std::map<QString, int> added{{table, 1}, {QStringLiteral("accounts_dep.change_history"), 1}};
            if (table == u"accounts_dep.person") {
                added[QStringLiteral("cmn_contractor.person")] = 1;
                QCOMPARE(db->scalar("select count(*) from cmn_contractor.person where s_caption = :t", {{"t", expected}})
                             .toInt(), 1);
            }
            expectOnlyAdded(before, added, table);
        };
        addName(Form5, Form2, Form2->Edit1, worker, QStringLiteral("accounts_dep.person"), QStringLiteral("fio"));
        if (QTest::currentTestFailed())
            return;
        addName(Form8, Form9, Form9->Edit1, type, QStringLiteral("accounts_dep.vid_oper"), QStringLiteral("vid"));
        if (QTest::currentTestFailed())
            return;

        // The list filters: the text taken literally, compared with the rows by the server.
        log.clear();
        const Snapshot before = snapshot();
        const std::pair<ReferenceList*, QString> lists[] = {
            {Form5, QStringLiteral("fio")}, {Form3, QStringLiteral("marka")},
            {Form8, QStringLiteral("vid")}, {Form4, QStringLiteral("marka")}};
        for (const auto& [list, field] : lists) {
            const ScopedShowModalHandler filter([&, list = list, field = field](QDialog&) {
                DBGrid& grid = *list->DBGrid1;
                QStringList all;
                for (int row = 0; row < grid.model()->rowCount(); ++row)
                    all << grid.query()->valueAt(row, field).toString();
                paste(list->Edit1, text);
                const QString typed = list->Edit1->text();
                // The operations list takes a filter of nothing visible for no filter.
                const bool everything = list == Form4 && trimmedInput(typed).isEmpty();
                QStringList expected;
                for (const QString& value : all) {
                    if (everything) {
                        expected << value;
                        continue;
                    }
                    if (db->scalar("select upper(left(:v, char_length(:t))) = upper(:t)", {{"v", value}, {"t", typed}})
                            .toBool())
                        expected << value;
                }
                QStringList shown;
                for (int row = 0; row < grid.model()->rowCount(); ++row)
                    shown << grid.query()->valueAt(row, field).toString();
                QVERIFY2(shown == expected, qPrintable(list->objectName() + QStringLiteral(": ") + shown.join(u'|')));
                list->Button4->click();
            });
            list->showAsPick();
            if (QTest::currentTestFailed())
                return;
        }
        QCOMPARE(log.texts(), QStringList{});
        expectOnlyAdded(before, {}, QStringLiteral("filters"));

        // "min Цена" of a new operation: not a price, refused, nothing written.
        {
            const ScopedShowModalHandler dialogs([&](QDialog& dialog) {
                if (&dialog == Form4) {
                    Form4->Button1Click();
                } else if (&dialog == Form3) {
                    QVERIFY(Form3->DBGrid1->query()->locate("marka", QStringLiteral("КК-120")));
                    Form3->Button2->click();
                } else if (&dialog == Form8) {
                    QVERIFY(Form8->DBGrid1->query()->locate("vid", QStringLiteral("100 x")));
                    Form8->Button2->click();
                } else {
                    QCOMPARE(&dialog, static_cast<QDialog*>(Form10));
                    Form10->Button3->click();
                    Form10->Button4->click();
                    paste(Form10->Edit3, text);
                    Form10->Button1->click();
                    QVERIFY(Form10->isVisible());
                    Form10->reject();
                }
            });
            log.clear();
            Form4->showAsList(Session(AccessRole::Administrator));
            const QString refusal = trimmedInput(text).isEmpty()
                ? QStringLiteral("Все поля должны быть заполнены!")
                : QStringLiteral("min Цена должна быть числом больше нуля, например 12,5!");
            QCOMPARE(log.texts(), QStringList{refusal});
            expectOnlyAdded(before, {}, QStringLiteral("min Цена"));
        }

        // The editor's number fields take digits only, pasted text included;
        // a text that is there all the same is refused by "Запись".
        openJournal();
        inEditor([&] {
            fillEditor(1, 1, QStringLiteral("4"));
            for (DigitEdit* edit : {Form11->Edit3, Form11->Edit4, Form11->Edit6}) {
                const QString kept = edit->text();
                paste(edit, text);
                QCOMPARE(edit->text(), QString());
                edit->setText(kept);
                edit->insert(text);
                QCOMPARE(edit->text(), kept);

                edit->setText(text);
                log.clear();
                Form11->Button1->click();
                QVERIFY(Form11->isVisible());
                QCOMPARE(log.calls().size(), 1);
                const QString message = log.texts().first();
                QVERIFY2(message == u"Все поля должны быть заполнены!" || message.contains(u"только цифры"),
                         qPrintable(edit->objectName() + QStringLiteral(": ") + message));
                edit->setText(kept);
            }
            Form11->reject();
        });
        expectOnlyAdded(before, {}, QStringLiteral("editor"));
    }

    // Two workstations save the same record at the same moment: both pass the
    // count, the unique index lets one through, the other is told the rule.
    // (Two different records of one worker's day at once add up in the
    // timesheet cell: tst_editor's concurrentSavesAddUp.)
    void sameRecordFromTwoWorkstations()
    {
        openJournal();
        std::promise<void> inserted;
        std::promise<void> release;
        QString otherError;
        const QString connectionString = (*module)->ADO_DB.connectionString();
        std::thread other([&] {
            try {
                TDataModule6 workstation;
                workstation.ADO_DB.setConnectionString(connectionString);
                workstation.ADO_DB.open();
                const QVariantHash key{{"w_id", 1}, {"o_id", 1}, {"i_id", 1}, {"data", friday}, {"smena", 1}, {"color", 0}};
                Command save(workstation.ADO_DB);
                workstation.ADO_DB.transaction([&] {
                    if (workstation.CheckDuplicate(
                            "select count(id) as cnt from accounts_dep.smena where w_id=:w_id and o_id=:o_id and i_id=:i_id "
                            "and data=:data and smena=:smena and color=:color", duplicateRecord, key))
                        throw std::runtime_error("refused before the insert");
                    save.setText("insert into accounts_dep.smena (w_id, i_id, o_id, cena, kol_vo, brak, data, smena, color, "
                                 "time, ok) values (:w_id, :i_id, :o_id, 10, 5, 0, :data, :smena, :color, 3, 'no')");
                    for (auto it = key.cbegin(); it != key.cend(); ++it)
                        save.setParam(it.key(), it.value());
                    save.execute();
                    updateTimesheetCell(workstation.ADO_DB, 1, 1, friday);
                    inserted.set_value();
                    // Commits once this workstation's insert waits for it.
                    Query waiting(workstation.ADO_DB);
                    waiting.setText("select count(*) as n from pg_stat_activity where datname = current_database() "
                                    "and wait_event_type = 'Lock'");
                    for (int attempt = 0; attempt < 300; ++attempt) {
                        clearActivitySnapshot(workstation.ADO_DB);
                        waiting.open();
                        const bool found = waiting.asInt("n") > 0;
                        waiting.close();
                        if (found)
                            return;
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    }
                    throw std::runtime_error("the other save never waited");
                });
            } catch (const std::exception& e) {
                otherError = QString::fromUtf8(e.what());
                inserted.set_value();
            }
        });
        MessageLog log;
        inEditor([&] {
            fillEditor(1, 1, QStringLiteral("4"));
            inserted.get_future().wait();
            Form11->Button1->click();
            QVERIFY(Form11->isVisible());
            Form11->reject();
        });
        other.join();
        QCOMPARE(otherError, QString());
        QCOMPARE(log.texts(), QStringList{duplicateRecord});
        QCOMPARE(records(), 1);
        QCOMPARE(db->scalar("select time from accounts_dep.smena").toInt(), 3);
        QCOMPARE(cell(1, 1, friday), 3);
        // And the journal goes on: the next record is saved.
        addRecord(1, 3, QStringLiteral("2"));
        QCOMPARE(cell(1, 1, friday), 5);
    }

    // Month rebuilds in the timesheet window while two other workstations save
    // records of the same month through their data modules: nobody fails, no
    // timesheet row is doubled, and the cells agree with the records.
    void rebuildsRacingSaves()
    {
        for (int day = 2; day <= 6; ++day)
            db->exec("insert into accounts_dep.smena (data, smena, w_id, i_id, o_id, cena, time, ok) "
                     "values (:d, 1, 1, 1, 1, 10, 8, 'no'), (:d, 1, 2, 1, 1, 10, 7, 'no')",
                     {{"d", QDate(2026, 3, day)}});
        Form19->show();
        chooseMarch();
        std::atomic<bool> stop = false;
        std::atomic<int> saves = 0;
        const QString connectionString = (*module)->ADO_DB.connectionString();
        QStringList errors[2];
        const auto workstation = [&](int number) {
            try {
                TDataModule6 station;
                station.ADO_DB.setConnectionString(connectionString);
                station.ADO_DB.open();
                Command insert(station.ADO_DB);
                insert.setText("insert into accounts_dep.smena (data, smena, w_id, i_id, o_id, cena, color, time, ok) "
                               "values (:d, 1, :w, 1, 1, 10, :c, :t, 'no')");
                for (int i = 0; !stop || i < 10; ++i) {
                    const QDate day(2026, 3, 2 + i % 5);
                    const int worker = 1 + (i + number) % 2;
                    try {
                        station.ADO_DB.transaction([&] {
                            insert.setParam("d", day);
                            insert.setParam("w", worker);
                            insert.setParam("c", 1 + number * 100000 + i);
                            insert.setParam("t", 1 + i % 3);
                            insert.execute();
                            updateTimesheetCell(station.ADO_DB, worker, 1, day);
                        });
                        ++saves;
                    } catch (const DbError& e) {
                        errors[number] << e.message();
                    }
                }
            } catch (const std::exception& e) {
                errors[number] << QString::fromUtf8(e.what());
            }
        };
        std::thread first(workstation, 0);
        std::thread second(workstation, 1);
        MessageLog log;
        for (int run = 0; run < 15; ++run)
            QTest::mouseClick(Form19->Button1, Qt::LeftButton);
        stop = true;
        first.join();
        second.join();
        QCOMPARE(log.texts(), QStringList{});
        QCOMPARE(errors[0] + errors[1], QStringList{});
        QVERIFY(saves >= 20);
        QCOMPARE(duplicateTimesheetRows(), 0);
        QCOMPARE(disagreeingCells(), 0);
        Form19->hide();
    }

    // The moment the race above can hit: a save has locked its worker's
    // timesheet row when a rebuild takes the table and wants to delete that
    // row. Neither may wait for the other in a circle: both go through, and
    // the month agrees with the records.
    void rebuildMeetsASaveAtOneRow()
    {
        db->exec("insert into accounts_dep.smena (data, smena, w_id, i_id, o_id, cena, time, ok) "
                 "values ('2026-03-02', 1, 1, 1, 1, 10, 8, 'no')");
        db->adminExec("insert into accounts_dep.h_tabel (w_id, smena, month, year, d2) values (1, 1, 3, 2026, 8)");
        Form19->show();
        chooseMarch();
        const QString connectionString = (*module)->ADO_DB.connectionString();
        // Held until the save and the rebuild both wait; the save came first.
        // Timesheet rows are locked by the database's functions alone: the holder is the server's administrator.
        LockHolder holder(db->adminConnectionString(), QStringLiteral("select id from accounts_dep.h_tabel for update"), 2,
                          LockHolder::Then::Release);
        QString saveError;
        std::thread workstation([&] {
            try {
                TDataModule6 station;
                station.ADO_DB.setConnectionString(connectionString);
                station.ADO_DB.open();
                Command insert(station.ADO_DB);
                insert.setText("insert into accounts_dep.smena (data, smena, w_id, i_id, o_id, cena, time, ok) "
                               "values ('2026-03-03', 1, 1, 1, 1, 10, 5, 'no')");
                station.ADO_DB.transaction([&] {
                    insert.execute();
                    updateTimesheetCell(station.ADO_DB, 1, 1, QDate(2026, 3, 3));
                });
            } catch (const std::exception& e) {
                saveError = QString::fromUtf8(e.what());
            }
        });
        QTRY_COMPARE(db->scalar("select count(*) from pg_stat_activity where datname = current_database() "
                                "and wait_event_type = 'Lock'").toInt(), 1);
        MessageLog log;
        QTest::mouseClick(Form19->Button1, Qt::LeftButton);
        workstation.join();
        QCOMPARE(holder.join(), QString());
        QCOMPARE(saveError, QString());
        QCOMPARE(log.texts(), QStringList{});
        QCOMPARE(duplicateTimesheetRows(), 0);
        QCOMPARE(disagreeingCells(), 0);
        QCOMPARE(cell(1, 1, QDate(2026, 3, 3)), 5);
        Form19->hide();
    }

    // The server ends the session while a save, a deletion or a month rebuild
    // waits inside its transaction: one clear message, the window stays, the
    // database holds none of the change, and doing it again works.
    void connectionLostInTheMiddle_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("save") << "save";
        QTest::newRow("deletion") << "deletion";
        QTest::newRow("month rebuild") << "rebuild";
    }

    void connectionLostInTheMiddle()
    {
        QFETCH(QString, action);
        openJournal();
        addRecord(1, 1, QStringLiteral("4"));
        addRecord(1, 3, QStringLiteral("3"));
        db->adminExec("update accounts_dep.h_tabel set d1 = 6"); // what a completed rebuild would set back to 0
        QCOMPARE(cell(1, 1, friday), 7);
        if (action == u"rebuild") {
            Form19->show();
            chooseMarch();
        }
        const Snapshot before = snapshot();
        MessageLog log(AnswerYes);
        // The worker's timesheet row: a save and a deletion lock it after their
        // first write, the rebuild deletes it after taking the table.
        const auto killedDuring = [&](const std::function<void()>& step) {
            LockHolder killer(db->adminConnectionString(),
                              QStringLiteral("select id from accounts_dep.h_tabel where w_id = 1 for update"), 1,
                              LockHolder::Then::EndTheWaiter);
            step();
            QCOMPARE(killer.join(), QString());
        };
        const auto toldOnce = [&](const QStringList& first) {
            QCOMPARE(log.texts().size(), first.size() + 1);
            QCOMPARE(log.texts().mid(0, first.size()), first);
            QVERIFY2(log.texts().last().startsWith(lostConnection), qPrintable(log.texts().last()));
            // The server's own words only in the details, never in the message.
            QVERIFY2(!log.calls().last().details.isEmpty(), "the server's words are missing from the details");
            QVERIFY2(!log.texts().last().contains(log.calls().last().details), qPrintable(log.texts().last()));
            log.clear();
        };

        if (action == u"save") {
            inEditor([&] {
                fillEditor(1, 4, QStringLiteral("2"));
                killedDuring([] { Form11->Button1->click(); });
                toldOnce({});
                QVERIFY(Form11->isVisible());
                QCOMPARE(Form11->Edit6->text(), QStringLiteral("2"));
                expectOnlyAdded(before, {}, action);
                Form11->Button1->click();
                QVERIFY(!Form11->isVisible());
            });
            QCOMPARE(log.texts(), QStringList{});
            QCOMPARE(records(), 3);
            QCOMPARE(cell(1, 1, friday), 9);
        } else if (action == u"deletion") {
            Query& journal = *Form1->DBGrid2->query();
            QVERIFY(journal.locate("o_id", 3));
            killedDuring([] { Form1->Button3->click(); });
            toldOnce({QStringLiteral("Удалить позицию из списка?")});
            expectOnlyAdded(before, {}, action);
            QCOMPARE(journal.recordCount(), 2);
            QVERIFY(journal.locate("o_id", 3));
            Form1->Button3->click();
            QCOMPARE(log.texts(), QStringList{QStringLiteral("Удалить позицию из списка?")});
            QCOMPARE(records(), 1);
            QCOMPARE(cell(1, 1, friday), 4);
        } else {
            killedDuring([] { QTest::mouseClick(Form19->Button1, Qt::LeftButton); });
            toldOnce({});
            expectOnlyAdded(before, {}, action);
            QVERIFY(Form19->PB->isHidden());
            QTest::mouseClick(Form19->Button1, Qt::LeftButton);
            QCOMPARE(log.texts(), QStringList{});
            QCOMPARE(cell(1, 1, QDate(2026, 3, 1)), 0);
            QCOMPARE(disagreeingCells(), 0);
            Form19->hide();
        }
    }

    void cleanupTestCase()
    {
        windows.reset();
        module.reset();
        db.reset();
    }
};

TABEL_TEST_MAIN(ReliabilityTest)
#include "tst_reliability.moc"
