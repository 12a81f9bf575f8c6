/*
 * Checks the entries that ChangeHistory gives for changes made through the rules (ShiftRecords,
 * MonthRebuild, a Command on the program's connection) and for changes made by direct SQL on the
 * fixture's own connection. For each kind of change it checks the action text, the author, the
 * field texts and the stored time. QtTest runs the slots in declaration order against one shared
 * database, so later slots depend on rows and history written earlier; periodFilters, for example,
 * expects more than ten entries today. Single rows are read with ofRow, which gives newest first,
 * and date ranges with inPeriod, which gives oldest first.
 */
#include "data/Command.h"
#include "data/Connection.h"
#include "data/DbError.h"
#include "data/Unit6.h"
#include "rules/ChangeHistory.h"
#include "rules/MonthRebuild.h"
#include "rules/RuleRefusal.h"
#include "rules/Session.h"
#include "rules/ShiftRecords.h"
#include "rules/WorkstationIdentity.h"
#include "tests/fixture/RecordEntry.h"
#include "tests/fixture/TestDatabase.h"

#include <QRegularExpression>
#include <QtTest>

#include <functional>
#include <memory>

// How the change history reads: for each kind of change, made through the
// rules as the windows make them or from outside the program, the entry a
// person sees (what was done, by whom, what changed, old → new).
class ChangeHistoryTest : public QObject
{
    Q_OBJECT

private:
    // The fixture database. Changes made through its own connection are recorded as made outside
    // the program and are expected to read as outsideWho().
    std::unique_ptr<TestDatabase> db;
    // Holds the connection the rules use. connection() dereferences it, so it must be created in
    // initTestCase before any test runs.
    std::unique_ptr<TestDataModule> module;
    // The date records are entered for. It shows up as "13.03.2026" in the expected texts, while
    // the history's own timestamps are the real current time.
    const QDate friday{2026, 3, 13};
    // Reads go through this session, because roles() shows that only the administrator may read a
    // period.
    const Session administrator{AccessRole::Administrator};
    const Session warehouse{AccessRole::Warehouse};

    // Every rule call and every history read in these tests goes through this connection, not
    // through db.
    Connection& connection() { return (*module)->ADO_DB; }

    // The program's connection says who works on it, as after a sign-in.
    void signIn(AccessRole role)
    {
        // The expected authors show that this identity is what the history names: after
        // signIn(Warehouse) an in-program change reads "Склад (ЦЕХ-2, petrov)". A later signIn
        // replaces the identity for every change that follows.
        WorkstationIdentity(QStringLiteral("ЦЕХ-2"), QStringLiteral("petrov")).applyTo(connection(), Session(role));
    }

    // Builds a record entry on the fixed date; going by the expected texts, it is for worker 1
    // "Петров Пётр" and operation 1 of product "КК-120".
    ShiftRecordEntry entry(int recordId, const QString& quantity, const QString& hours) const
    {
        ShiftRecordEntry e = recordEntry(1, 1, friday);
        // A recordId of 0 makes save add a new record and return its id, as in the "record added"
        // case; a non-zero id updates that record.
        e.recordId = recordId;
        // Quantity and hours are passed as text, as the window edits them.
        e.quantity = quantity;
        e.hours = hours;
        return e;
    }

    ChangeEntry newest(HistorySubject subject, qint64 id)
    {
        // ofRow is newest first, which the descending-id check in actionsReadAsTexts confirms, so
        // front() is the latest change.
        const std::vector<ChangeEntry> entries = ChangeHistory(connection()).ofRow(administrator, subject, id);
        // With no history a default entry comes back. Callers detect this by its id being 0, as
        // the QVERIFY2 in the case loop does.
        return entries.empty() ? ChangeEntry{} : entries.front();
    }

    std::vector<ChangeEntry> today(const QString& table = {}, int worker = 0)
    {
        // The history holds the real time of each change rather than the record date, so today's
        // changes are read from today up to tomorrow, tomorrow excluded.
        const QDate day = QDate::currentDate();
        // An empty table and worker 0 mean no filter, as periodFilters shows by comparing against
        // unfiltered SQL counts.
        return ChangeHistory(connection()).inPeriod(administrator, {day, day.addDays(1), table, worker});
    }

    // The fixture's own connection is a program-less client: its address as the server sees it.
    QString outsideWho() { return QStringLiteral("вне программы (%1)").arg(db->scalar(
        "select concat_ws(', ', session_user::text, host(inet_client_addr()))").toString()); }

private Q_SLOTS:
    void initTestCase()
    {
        // With the Russian locale, decimals in the texts read with a comma, e.g. "Цена: 10 → 12,5"
        // and "Масса: 1,5".
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        db = std::make_unique<TestDatabase>();
        module = std::make_unique<TestDataModule>(*db);
        // Ids 1 and 2 of these workers, and 1 and 2 of the operations below, are used literally
        // throughout the later tests.
        db->exec("insert into accounts_dep.person (fio) values ('Петров Пётр'), ('Алексеев Алексей')");
        db->exec("insert into accounts_dep.izdel (marka, nom, massa) values ('КК-120', 'Кляммеры концевые', 0.002)");
        db->exec("insert into accounts_dep.vid_oper (vid) values ('Штамповка'), ('Гибка')");
        db->exec("insert into accounts_dep.oper (i_id, vid, naimen, cena_new) values (1, 1, 0, 10), (1, 2, 1, 11)");
        // Rate level 10 belongs to operation 1; the "rate level changed" case expects "Цена: 10 →
        // 12,5" from it.
        db->exec("insert into accounts_dep.norm (o_id, price) values (1, 10), (2, 11)");
        // From here on, in-program changes read as the administrator's, up to the temporary switch
        // in the "accepted" case.
        signIn(AccessRole::Administrator);
    }

    // One table of actions: each is made, then the newest entry of its row reads so.
    void actionsReadAsTexts()
    {
        // The record id shared by the cases: the first case sets it, and every later shift-record
        // case reads it through recordId, so the list's order matters.
        int record = 0;
        // row and who are functions because their values are known only after act has run (the new
        // record id) or need a query on the fixture (outsideWho).
        struct Case
        {
            const char* name;
            std::function<void()> act;
            HistorySubject subject;
            std::function<qint64()> row;
            QString action;
            std::function<QString()> who;
            QStringList texts;
        };
        // Builds the expected author of an in-program change, e.g. program("Склад") gives "Склад
        // (ЦЕХ-2, petrov)".
        const auto program = [](const char* role) {
            return [role] { return QString::fromUtf8(role) + QStringLiteral(" (ЦЕХ-2, petrov)"); };
        };
        // Captures record by reference so that it returns the id stored by the "record added"
        // case, not the 0 it held when the lambda was made.
        const auto recordId = [&record] { return qint64(record); };
        // Order: add, change, accept, outside change, delete, then the operation and worker
        // changes. The full history check after the loop relies on the first five.
        const QList<Case> cases{
            {"record added",
             [&] { record = ShiftRecords(connection()).save(administrator, entry(0, "120", "4"), friday); },
             HistorySubject::ShiftRecord, recordId, "Добавление", program("Администратор"),
             {"Дата: 13.03.2026", "Смена: Смена №1", "Фамилия И.О.: Петров Пётр", "Марка изделия: КК-120",
              "Операция: КК-120; Штамповка; Готовая продукция", "Цвет: 0", "Часы: 4", "Кол-во: 120", "Брак: 0",
              "Цена: 10", "Премия (%): 0", "OK: no", "Заведен: 13.03.2026"}},
            {"quantity and hours changed",
             [&] { ShiftRecords(connection()).save(administrator, entry(record, "150", "6"), friday); },
             HistorySubject::ShiftRecord, recordId, "Изменение", program("Администратор"),
             {"Часы: 4 → 6", "Кол-во: 120 → 150"}},
            {"accepted",
             [&] {
                 // Acceptance is done by the warehouse role, so the author must read "Склад";
                 // signing back in as administrator keeps the later cases' authors as expected.
                 signIn(AccessRole::Warehouse);
                 // The current acceptance value "no" is passed, and the entry is expected to read
                 // "OK: no → ok".
                 ShiftRecords(connection()).toggleAcceptance(warehouse, record, QStringLiteral("no"));
                 signIn(AccessRole::Administrator);
             },
             HistorySubject::ShiftRecord, recordId, "Изменение", program("Склад"), {"OK: no → ok"}},
            {"changed outside the program",
             [&] { db->exec("update accounts_dep.smena set brak = 3 where id = :id", {{"id", record}}); },
             HistorySubject::ShiftRecord, recordId, "Изменение", [this] { return outsideWho(); }, {"Брак: 0 → 3"}},
            {"deleted",
             [&] { ShiftRecords(connection()).remove(administrator, record); },
             HistorySubject::ShiftRecord, recordId, "Удаление", program("Администратор"),
             {"Дата: 13.03.2026", "Смена: Смена №1", "Фамилия И.О.: Петров Пётр", "Марка изделия: КК-120",
              "Операция: КК-120; Штамповка; Готовая продукция", "Цвет: 0", "Часы: 6", "Кол-во: 150", "Брак: 3",
              "Цена: 10", "Премия (%): 0", "OK: ok", "Заведен: 13.03.2026"}},
            {"rate level changed",
             [&] { db->exec("update accounts_dep.norm set price = 12.5 where o_id = 1"); },
             HistorySubject::Operation, [] { return qint64(1); }, "Изменение расценки", [this] { return outsideWho(); },
             {"Цена: 10 → 12,5"}},
            {"operation's kind and type changed",
             [&] { db->exec("update accounts_dep.oper set naimen = 2, vid = 2 where id = 1"); },
             HistorySubject::Operation, [] { return qint64(1); }, "Изменение", [this] { return outsideWho(); },
             {"Операция: Штамповка → Гибка", "Вид: Готовая продукция → Заготовки"}},
            {"worker renamed",
             [&] {
                 // The rename runs through a Command on the program's connection, not db->exec, so
                 // it is attributed to the signed-in administrator rather than to an outside
                 // client.
                 Command rename(connection());
                 rename.setText(QStringLiteral("update accounts_dep.person set fio = :fio where id = 1"));
                 rename.setParam(QStringLiteral("fio"), QStringLiteral("Петров Пётр Ильич"));
                 rename.execute();
             },
             HistorySubject::Worker, [] { return qint64(1); }, "Изменение", program("Администратор"),
             {"ФИО: Петров Пётр → Петров Пётр Ильич"}},
        };
        // Each case acts and then checks the newest entry of its row; a failure in one case stops
        // the rest, because they build on each other's state.
        for (const Case& c : cases) {
            const QByteArray name(c.name);
            c.act();
            const ChangeEntry change = newest(c.subject, c.row());
            // The case name is the failure message, so a missing entry points to the case that
            // produced it.
            QVERIFY2(change.id != 0, name.constData());
            QCOMPARE(change.actionText(), c.action);
            QCOMPARE(change.whoText(), c.who());
            QCOMPARE(change.changes, c.texts);
            // The entry's time must equal the stored changed_at exactly, not only be close to it.
            const QDateTime stored = db->scalar("select changed_at from accounts_dep.change_history where id = :id",
                                                {{"id", change.id}}).toDateTime();
            QCOMPARE(change.changedAt, stored);
        }

        // The record's history, newest first, ends with its addition and
        // begins with its deletion; its worker is named as he was then, today's name beside.
        const std::vector<ChangeEntry> history =
            ChangeHistory(connection()).ofRow(administrator, HistorySubject::ShiftRecord, record);
        // The record saw five changes here: add, quantity/hours change, acceptance, outside
        // change, deletion. Read newest first, they give the list below.
        QStringList actions;
        for (const ChangeEntry& change : history)
            actions << change.actionText();
        QCOMPARE(actions, (QStringList{"Удаление", "Изменение", "Изменение", "Изменение", "Добавление"}));
        // Strictly descending ids confirm the newest-first order, independent of timestamps that
        // may be equal.
        QVERIFY(std::is_sorted(history.begin(), history.end(),
                               [](const ChangeEntry& a, const ChangeEntry& b) { return a.id > b.id; }));
        // The deletion happened before the rename, so the worker is named as he was then, with
        // today's name beside it.
        QCOMPARE(history.front().workerName, QStringLiteral("Петров Пётр (теперь: Петров Пётр Ильич)"));
        QCOMPARE(history.front().subjectText(), QStringLiteral("Запись журнала № %1").arg(record));
    }

    // An operation's history holds its rate levels: added with it, changed,
    // deleted (the level is gone, its stored row still names the operation).
    void operationHistoryHoldsItsRateLevels()
    {
        // A new operation, so that its whole history is produced within this test; max(id) finds
        // its id.
        db->exec("insert into accounts_dep.oper (i_id, vid, naimen, cena_new) values (1, 1, 1, 5)");
        const qint64 operation = db->scalar("select max(id) from accounts_dep.oper").toLongLong();
        // Two levels, 5 and 6. The update then changes 6 to 7 and the delete removes 5; all three
        // and the two additions belong to this operation.
        db->exec("insert into accounts_dep.norm (o_id, price) values (:o, 5), (:o, 6)", {{"o", operation}});
        db->exec("update accounts_dep.norm set price = 7 where o_id = :o and price = 6", {{"o", operation}});
        db->exec("delete from accounts_dep.norm where o_id = :o and price = 5", {{"o", operation}});
        // A change to operation 2's level; the expected list shows it must not appear in this
        // operation's history.
        db->exec("update accounts_dep.norm set price = 99 where o_id = 2"); // another operation's level

        // Each entry is reduced to the first word of its subject, its action and its texts joined
        // with "; ", so that a rate level's entry reads as "Расценка …".
        QStringList read;
        for (const ChangeEntry& change :
             ChangeHistory(connection()).ofRow(administrator, HistorySubject::Operation, operation))
            read << change.subjectText().section(u' ', 0, 0) + u' ' + change.actionText() + u' '
                        + change.changes.join(QStringLiteral("; "));
        // Newest first: the level's deletion leads and the operation's own addition comes last.
        QCOMPARE(read, (QStringList{
                           "Расценка Удаление расценки Цена: 5",
                           "Расценка Изменение расценки Цена: 6 → 7",
                           "Расценка Добавление расценки Цена: 6",
                           "Расценка Добавление расценки Цена: 5",
                           "Операция Добавление Марка изделия: КК-120; Операция: Штамповка; Вид: Заготовки; min Цена: 5",
                       }));
    }

    // Names in a change's texts are those in force when it was made, read from
    // the history itself: a worker, a product mark and an operation type
    // renamed since read as they were, today's name beside; one deleted since
    // keeps the name it had. Products' own changes are recorded.
    void namesReadAsTheyWere()
    {
        // New worker, product, type, operation and rate, so that the renames below touch only rows
        // that this test's records use.
        db->exec("insert into accounts_dep.person (fio) values ('Сидоров С.')");
        db->exec("insert into accounts_dep.izdel (marka, nom, massa) values ('ПР-1', 'Профиль', 1.5)");
        db->exec("insert into accounts_dep.vid_oper (vid) values ('Резка')");
        const int worker = db->scalar("select max(id) from accounts_dep.person").toInt();
        const int product = db->scalar("select max(id) from accounts_dep.izdel").toInt();
        const int type = db->scalar("select max(id) from accounts_dep.vid_oper").toInt();
        db->exec("insert into accounts_dep.oper (i_id, vid, naimen, cena_new) values (:i, :v, 0, 3)", {{"i", product}, {"v", type}});
        const int operation = db->scalar("select max(id) from accounts_dep.oper").toInt();
        db->exec("insert into accounts_dep.norm (o_id, price) values (:o, 3)", {{"o", operation}});

        ShiftRecordEntry before = entry(0, "10", "2");
        before.workerId = worker;
        before.productId = product;
        before.operationId = operation;
        // The first record is saved while the old names are in force.
        const int first = ShiftRecords(connection()).save(administrator, before, friday);
        // The renames are made outside the program; the second record is saved after them.
        db->exec("update accounts_dep.person set fio = 'Сидоров Семён' where id = :id", {{"id", worker}});
        db->exec("update accounts_dep.izdel set marka = 'ПР-2' where id = :id", {{"id", product}});
        db->exec("update accounts_dep.vid_oper set vid = 'Рубка' where id = :id", {{"id", type}});
        ShiftRecordEntry after = before;
        // The second record differs from the first only in shift 2, so it stores as a separate
        // record.
        after.shift = 2;
        const int second = ShiftRecords(connection()).save(administrator, after, friday);

        const auto additionOf = [&](int record) {
            const std::vector<ChangeEntry> history =
                ChangeHistory(connection()).ofRow(administrator, HistorySubject::ShiftRecord, record);
            // ofRow is newest first, so back() is the record's addition.
            return history.back();
        };
        const auto namesIn = [](const ChangeEntry& change) {
            // Keeps only the lines that carry names: worker, product mark and operation.
            return change.changes.filter(QRegularExpression(QStringLiteral("^(Фамилия|Марка|Операция)")));
        };
        // The first addition shows the old names with the current ones beside; the second was made
        // under the current names, so nothing is added.
        QCOMPARE(namesIn(additionOf(first)),
                 (QStringList{"Фамилия И.О.: Сидоров С. (теперь: Сидоров Семён)", "Марка изделия: ПР-1 (теперь: ПР-2)",
                              "Операция: ПР-1; Резка; Готовая продукция (теперь: ПР-2; Рубка; Готовая продукция)"}));
        QCOMPARE(additionOf(first).workerName, QStringLiteral("Сидоров С. (теперь: Сидоров Семён)"));
        QCOMPARE(namesIn(additionOf(second)), (QStringList{"Фамилия И.О.: Сидоров Семён", "Марка изделия: ПР-2",
                                                           "Операция: ПР-2; Рубка; Готовая продукция"}));

        // The product's own history: its addition and its new mark.
        QStringList productChanges;
        // The product's entries are picked from today's izdel changes by row id, because earlier
        // tests also changed products.
        for (const ChangeEntry& change : today(QStringLiteral("izdel"))) {
            if (change.rowId == product)
                productChanges << change.subjectText() + u' ' + change.actionText() + u' ' + change.changes.join(QStringLiteral("; "));
        }
        QCOMPARE(productChanges, (QStringList{
                                     QStringLiteral("Изделие № %1 Добавление Марка изделия: ПР-1; Наименование: Профиль; Масса: 1,5").arg(product),
                                     QStringLiteral("Изделие № %1 Изменение Марка изделия: ПР-1 → ПР-2").arg(product)}));

        // Gone since: the record, its operation and the product read as they were.
        ShiftRecords(connection()).remove(administrator, first);
        ShiftRecords(connection()).remove(administrator, second);
        db->exec("delete from accounts_dep.oper where id = :id", {{"id", operation}});
        db->exec("delete from accounts_dep.izdel where id = :id", {{"id", product}});
        // With the product and operation gone, their names read exactly as stored, with no current
        // name beside them.
        QCOMPARE(namesIn(additionOf(first)),
                 (QStringList{"Фамилия И.О.: Сидоров С. (теперь: Сидоров Семён)", "Марка изделия: ПР-1",
                              "Операция: ПР-1; Резка; Готовая продукция"}));
        QCOMPARE(namesIn(additionOf(second)),
                 (QStringList{"Фамилия И.О.: Сидоров Семён", "Марка изделия: ПР-2", "Операция: ПР-2; Рубка; Готовая продукция"}));
    }

    // One history row per rebuild, however many timesheet rows it writes.
    void rebuildReadsAsOneEntry()
    {
        // Three shift rows in March 2026, inserted directly, are the input of the rebuild.
        db->exec("insert into accounts_dep.smena (data, smena, w_id, i_id, o_id, cena, kol_vo, brak, color, time, ok) "
                 "values ('2026-03-02', 1, 1, 1, 1, 1, 1, 0, 0, 8, 'no'), ('2026-03-03', 2, 2, 1, 1, 1, 1, 0, 0, 8, 'no'), "
                 "('2026-03-04', 1, 2, 1, 1, 1, 1, 0, 0, 8, 'no')");
        // Today's timesheet entries already present; any earlier rebuilds today are counted so
        // that only this run's entry is compared.
        const int before = int(today(QStringLiteral("h_tabel")).size());
        MonthRebuild::run(administrator, connection(), 3, 2026);
        const std::vector<ChangeEntry> rebuilds = today(QStringLiteral("h_tabel"));
        // The rebuild writes three timesheet rows but adds exactly one history entry.
        QCOMPARE(int(rebuilds.size()), before + 1);
        const int rows = db->scalar("select count(*) from accounts_dep.h_tabel where month = 3 and year = 2026").toInt();
        QCOMPARE(rows, 3);
        // inPeriod is oldest first, so back() is this rebuild's entry.
        QCOMPARE(rebuilds.back().actionText(), QStringLiteral("Пересчёт"));
        QCOMPARE(rebuilds.back().subjectText(), QStringLiteral("Табель по времени"));
        QCOMPARE(rebuilds.back().changes, QStringList{"Пересчёт табеля за 03.2026 (3 строки)"});
    }

    // The changes of a period pass the filters by table and by worker, oldest
    // first; a period that ends before today's changes holds none of them.
    void periodFilters()
    {
        // The same half-open day as today(), so the SQL count and the read cover the same entries.
        const auto count = [this](const QString& where) {
            return db->scalar("select count(*) from accounts_dep.change_history where changed_at >= current_date "
                              "and changed_at < current_date + 1" + where).toInt();
        };
        const std::vector<ChangeEntry> all = today();
        // Relies on the changes made by the earlier tests in this file.
        QVERIFY(all.size() > 10);
        QCOMPARE(int(all.size()), count({}));
        QVERIFY(std::is_sorted(all.begin(), all.end(),
                               [](const ChangeEntry& a, const ChangeEntry& b) { return a.id < b.id; }));
        // Each table that ChangeHistory lists must filter to exactly the SQL count, and only
        // entries of that table may pass.
        for (const QString& table : ChangeHistory::tables()) {
            const std::vector<ChangeEntry> ofTable = today(table);
            QCOMPARE(int(ofTable.size()), count(QStringLiteral(" and table_name = '%1'").arg(table)));
            for (const ChangeEntry& change : ofTable)
                QCOMPARE(change.table, table);
        }
        // Worker 2 was never renamed in this file, so every entry names him by his current name.
        const std::vector<ChangeEntry> ofWorker = today({}, 2);
        QCOMPARE(int(ofWorker.size()), count(QStringLiteral(" and w_id = 2")));
        QVERIFY(!ofWorker.empty());
        for (const ChangeEntry& change : ofWorker)
            QCOMPARE(change.workerName, QStringLiteral("Алексеев Алексей"));
        QCOMPARE(int(today(QStringLiteral("smena"), 2).size()), count(QStringLiteral(" and w_id = 2 and table_name = 'smena'")));

        const QDate day = QDate::currentDate();
        // A period that ends today excludes today, since the end bound is exclusive, so none of
        // today's changes is read.
        QVERIFY(ChangeHistory(connection()).inPeriod(administrator, {day.addDays(-30), day, {}, 0}).empty());

        // Every change gives at least one printed line, each with its own texts.
        const ChangeLines lines(all);
        int texts = 0;
        for (const ChangeEntry& change : all)
            texts += std::max(1, int(change.changes.size()));
        QCOMPARE(lines.count(), texts);
        QCOMPARE(lines.changeCount(), int(all.size()));
        // Each change's texts in order, each line with its change's columns.
        int line = 0;
        for (const ChangeEntry& change : all) {
            for (int text = 0; text < std::max(1, int(change.changes.size())); ++text, ++line) {
                const ChangeLine read = lines.at(line);
                QCOMPARE(read.changeId, change.id);
                // Only a change's first line opens it; the later lines continue the same change.
                QCOMPARE(lines.opensChange(line), text == 0);
                QCOMPARE(read.subject, change.subjectText());
                QCOMPARE(read.who, change.whoText());
                // value() gives an empty string past the end, which matches the single line of a
                // change that has no texts.
                QCOMPARE(read.text, change.changes.value(text));
            }
        }
    }

    // A long period's read tells its progress up to the whole, and stops when
    // told to: a cancelled read, nothing returned.
    void periodReadTellsProgressAndStops()
    {
        const QDate day = QDate::currentDate();
        const ChangeFilter filter{day, day.addDays(1), {}, 0};
        // The reference count read without progress, to compare against the counted read.
        const int changes = int(today().size());
        QVERIFY(changes > 0);
        std::vector<std::pair<int, int>> told;
        // The callback returns true to keep going; every call it receives is recorded.
        const std::vector<ChangeEntry> read = ChangeHistory(connection()).inPeriod(administrator, filter, [&](int done, int total) {
            told.emplace_back(done, total);
            return true;
        });
        QCOMPARE(int(read.size()), changes);
        QVERIFY(told.size() >= 2);
        // The reported total is twice the number of changes; progress starts at 0 of that total
        // and ends at the full total.
        QCOMPARE(told.front(), std::make_pair(0, 2 * changes));
        QCOMPARE(told.back(), std::make_pair(2 * changes, 2 * changes));

        bool stopped = false;
        try {
            // Returning false on the first call must abort the read with a DbError of kind
            // Cancelled.
            ChangeHistory(connection()).inPeriod(administrator, filter, [](int, int) { return false; });
        } catch (const DbError& error) {
            // stopped stays false if nothing is thrown, so a read that ignores the stop fails the
            // check.
            stopped = error.kind() == DbError::Kind::Cancelled;
        }
        QVERIFY(stopped);
    }

    // Row histories for whoever works with the journal's records; the changes
    // of a period for the administrator alone.
    void roles_data()
    {
        // Each row gives a role and whether it may read a row history and a period's changes.
        QTest::addColumn<int>("role");
        QTest::addColumn<bool>("rowHistory");
        QTest::addColumn<bool>("period");
        QTest::newRow("read-only") << int(AccessRole::ReadOnly) << false << false;
        QTest::newRow("shift master") << int(AccessRole::ShiftMaster) << true << false;
        QTest::newRow("warehouse") << int(AccessRole::Warehouse) << true << false;
        QTest::newRow("administrator") << int(AccessRole::Administrator) << true << true;
    }

    void roles()
    {
        QFETCH(int, role);
        QFETCH(bool, rowHistory);
        QFETCH(bool, period);
        const Session session{AccessRole(role)};
        ChangeHistory history(connection());
        const QDate day = QDate::currentDate();
        // A RuleRefusal counts as a refusal; any other exception is not caught and fails the test.
        const auto allowed = [](const std::function<void()>& read) {
            try {
                read();
                return true;
            } catch (const RuleRefusal&) {
                return false;
            }
        };
        // Row history is tried on worker 1, which exists, so only the role decides the outcome.
        QCOMPARE(allowed([&] { history.ofRow(session, HistorySubject::Worker, 1); }), rowHistory);
        QCOMPARE(allowed([&] { history.inPeriod(session, {day, day.addDays(1), {}, 0}); }), period);
    }
};

// Runs the tests without a GUI application, since this file opens no windows.
QTEST_GUILESS_MAIN(ChangeHistoryTest)
#include "tst_change_history.moc"
