/*
 * Checks what accounts_dep.change_history holds after each kind of change, and that the program's
 * connection cannot remove or halt it. A single program connection carries the workstation
 * identity, and each step re-applies it with the signed-in role. Each step runs on that
 * connection, then reads the history rows past the highest id seen before it. Those rows are
 * compared column by column with a list of expected Row values. Every test begins with setUpPlant,
 * which reseeds the data and empties the history, so row counts and ids start from a known point.
 */
#include "data/Command.h"
#include "data/Connection.h"
#include "data/DbError.h"
#include "data/Query.h"
#include "rules/MonthRebuild.h"
#include "rules/Session.h"
#include "rules/ShiftRecords.h"
#include "rules/WorkstationIdentity.h"
#include "tests/fixture/RecordEntry.h"
#include "tests/fixture/TestDatabase.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

// The change history as the database keeps it: what each action of the program
// (and of anyone else) leaves in accounts_dep.change_history, and that the
// program's login can neither erase it nor switch it off.
class HistoryRecordingTest : public QObject
{
    Q_OBJECT

private:
    // The fixture's own connections; changes made through db->exec count as changes from outside
    // the program, and their rows carry TestDatabase::adminLogin() as db_login with no program
    // role, workstation or OS user.
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<Connection> program; // the program's connection, with its identity
    const Session administrator{AccessRole::Administrator};
    // These two values are what workstation and os_user must hold in every history row written
    // through program.
    const WorkstationIdentity identity{u"ws-7"_s, u"ivanova"_s};
    const QDate day{2026, 3, 12};

    // One history row as expected. old/new: the values the row must hold (all of
    // them for an update, where the keys must be exactly these); keys: how many
    // columns the object has (0: none, the value is NULL).
    struct Row
    {
        QString table{};
        QString action{};
        QString oldValues{};
        // Zero means old_values must be NULL. Otherwise the JSON must have exactly this many keys,
        // while oldValues may list only some of them, as for the 19-column row of an insert or
        // delete.
        int oldKeys = 0;
        QString newValues{};
        int newKeys = 0;
        // An invalid QVariant means w_id must be NULL, as for the rebuild row or a rate change.
        QVariant worker{};   // w_id, or NULL
        QString role{};      // empty: a change from outside the program
        // The record's id is only known once the first step has run, so row_id is resolved against
        // record when rows are compared, not when the list is built.
        bool rowIsRecord = false; // row_id is the record the steps work on, else rowId
        // An invalid value here, with rowIsRecord false, means row_id must be NULL.
        QVariant rowId{};
    };

    // Set by the first step's save and used by every later step; the steps run in list order, so
    // this value carries from one to the next.
    int record = 0; // the shift record the steps add, change, accept and delete

    // With recordId left at 0 the save adds a new record; the later steps pass record so the same
    // row is changed.
    ShiftRecordEntry entry(const QString& quantity, const QString& hours, int recordId = 0) const
    {
        ShiftRecordEntry e = recordEntry(1, 1, day);
        e.recordId = recordId;
        e.quantity = quantity;
        e.hours = hours;
        return e;
    }

    // Goes through Command rather than the fixture, so a refusal surfaces as the DbError the
    // privilege test catches.
    void run(Connection& connection, const QString& sql)
    {
        Command command(connection);
        command.setText(sql);
        command.execute();
    }

    // coalesce gives 0 for an empty history, so "id > 0" then selects every row.
    qlonglong lastHistoryId() { return db->scalar(u"select coalesce(max(id), 0) from accounts_dep.change_history"_s).toLongLong(); }

    // Text that does not parse yields an empty object, which then fails the key-count check
    // instead of passing silently.
    static QJsonObject object(const QString& json) { return QJsonDocument::fromJson(json.toUtf8()).object(); }

    // The values of expected within actual, and the number of keys.
    static void compareValues(const QString& what, const QString& actualText, const QString& expectedText, int keys)
    {
        // Callers pass an empty string for a NULL column, so a NULL column with zero keys passes
        // here.
        if (keys == 0) {
            QVERIFY2(actualText.isEmpty(), qPrintable(what + u" should be NULL: "_s + actualText));
            return;
        }
        const QJsonObject actual = object(actualText);
        // The key count is exact, so an update that logged an unchanged column would fail even if
        // every listed value matched.
        QVERIFY2(actual.size() == keys, qPrintable(u"%1: %2 keys instead of %3: %4"_s.arg(what).arg(actual.size()).arg(keys).arg(actualText)));
        const QJsonObject expected = object(expectedText);
        // Only the expected keys are compared, by QJsonValue. JSON numbers are doubles, so a
        // stored 10 equals the expected 10, and 12.5 must match 12.5.
        for (auto it = expected.begin(); it != expected.end(); ++it) {
            QVERIFY2(actual.value(it.key()) == it.value(),
                     qPrintable(u"%1.%2: %3 instead of %4"_s.arg(what, it.key(), actualText, expectedText)));
        }
    }

    // The inserts below leave their own history rows, and the truncate that follows removes them.
    void setUpPlant()
    {
        db->clear();
        db->exec(u"insert into accounts_dep.person (id, fio) values (1, 'Иванов Иван'), (2, 'Петров Пётр')"_s);
        db->exec(u"insert into accounts_dep.izdel (id, marka) values (1, 'КН-120')"_s);
        db->exec(u"insert into accounts_dep.vid_oper (id, vid) values (1, 'Гибка')"_s);
        db->exec(u"insert into accounts_dep.oper (id, i_id, vid, naimen, cena_new) values (1, 1, 1, 0, 10)"_s);
        db->exec(u"insert into accounts_dep.norm (o_id, price) values (1, 10)"_s);
        // The plant's rows are there; the history starts now.
        db->adminExec(u"truncate accounts_dep.change_history"_s);
    }

    int smenaRows() { return db->scalar(u"select count(*) from accounts_dep.smena"_s).toInt(); }

    // A trigger of the administrator's that refuses every new timesheet row or cell.
    void refuseTimesheet()
    {
        db->adminExec(u"create function accounts_dep.refuse_timesheet() returns trigger language plpgsql as "
                      u"$$ begin raise exception 'табель закрыт'; end $$"_s);
        db->adminExec(u"create trigger refuse_timesheet before insert or update on accounts_dep.h_tabel "
                      u"for each row execute function accounts_dep.refuse_timesheet()"_s);
    }

    void allowTimesheet()
    {
        // The trigger goes first because it depends on the function.
        db->adminExec(u"drop trigger refuse_timesheet on accounts_dep.h_tabel"_s);
        db->adminExec(u"drop function accounts_dep.refuse_timesheet()"_s);
    }

private Q_SLOTS:
    void initTestCase()
    {
        db = std::make_unique<TestDatabase>();
        program = std::make_unique<Connection>();
        program->setConnectionString(db->connectionString());
        program->open();
        // The identity is applied once on its own and once with the administrator session. Each
        // step later re-applies it with that step's role.
        identity.applyTo(*program);
        identity.applyTo(*program, administrator);
    }

    void cleanupTestCase()
    {
        // The connection is released before the database fixture it was opened against.
        program.reset();
        db.reset();
    }

    // Each action and the history rows it leaves, in order, on one record.
    void actionsLeaveTheirRows()
    {
        setUpPlant();
        // The program_role text expected for rows written while signed in as administrator.
        const QString admin = u"Администратор"_s;
        struct Step
        {
            const char* name;
            // Applied through identity.applyTo just before act runs, so the row's program_role
            // follows it.
            AccessRole role; // signed in as
            std::function<void()> act;
            QList<Row> rows;
        };
        // An insert logs the whole new row (19 keys) and a delete the whole old row. An update
        // logs only the changed columns: 120→150 and 4→6 give {"kol_vo": 120, "time": 4} →
        // {"kol_vo": 150, "time": 6}. An unchanged save, a failed rebuild and a failed save must
        // leave no row. A successful rebuild leaves one h_tabel "rebuild" row with no row_id or
        // worker.
        const QList<Step> steps{
            {"add a record", AccessRole::Administrator,
             [&] { record = ShiftRecords(*program).save(administrator, entry(u"120"_s, u"4"_s), day); },
             {{.table = u"smena"_s, .action = u"insert"_s,
               .newValues = uR"({"w_id": 1, "o_id": 1, "kol_vo": 120, "time": 4, "ok": "no", "data": "2026-03-12"})"_s,
               .newKeys = 19, .worker = 1, .role = admin, .rowIsRecord = true}}},
            {"change its quantity and hours", AccessRole::Administrator,
             [&] { ShiftRecords(*program).save(administrator, entry(u"150"_s, u"6"_s, record), day); },
             {{.table = u"smena"_s, .action = u"update"_s, .oldValues = uR"({"kol_vo": 120, "time": 4})"_s, .oldKeys = 2,
               .newValues = uR"({"kol_vo": 150, "time": 6})"_s, .newKeys = 2, .worker = 1, .role = admin, .rowIsRecord = true}}},
            {"save it unchanged", AccessRole::Administrator,
             [&] { ShiftRecords(*program).save(administrator, entry(u"150"_s, u"6"_s, record), day); }, {}},
            {"accept it", AccessRole::Warehouse,
             [&] { ShiftRecords(*program).toggleAcceptance(Session(AccessRole::Warehouse), record, u"no"_s); },
             {{.table = u"smena"_s, .action = u"update"_s, .oldValues = uR"({"ok": "no"})"_s, .oldKeys = 1,
               .newValues = uR"({"ok": "ok"})"_s, .newKeys = 1, .worker = 1, .role = u"Склад"_s, .rowIsRecord = true}}},
            {"a month rebuild", AccessRole::Administrator,
             [&] { MonthRebuild::run(administrator, *program, 3, 2026); },
             {{.table = u"h_tabel"_s, .action = u"rebuild"_s, .newValues = uR"({"month": 3, "year": 2026, "rows": 1})"_s,
               .newKeys = 3, .role = admin}}},
            {"a rebuild that fails and rolls back", AccessRole::Administrator,
             [&] {
                 refuseTimesheet();
                 // The guard drops the trigger when the lambda returns, including the early return
                 // a failed check makes, so later steps write h_tabel freely.
                 const auto allow = qScopeGuard([&] { allowTimesheet(); });
                 QVERIFY_THROWS_EXCEPTION(DbError, MonthRebuild::run(administrator, *program, 3, 2026));
             },
             {}},
            {"a save that fails and rolls back", AccessRole::Administrator,
             [&] {
                 refuseTimesheet();
                 const auto allow = qScopeGuard([&] { allowTimesheet(); });
                 // An unchanged record count shows the smena insert was undone along with the
                 // refused h_tabel write, not just the cell update.
                 const int before = smenaRows();
                 ShiftRecordEntry second = entry(u"5"_s, u"1"_s);
                 // A second record for the same day and worker, on another shift than the one the
                 // first step added.
                 second.shift = 2;
                 QVERIFY_THROWS_EXCEPTION(DbError, ShiftRecords(*program).save(administrator, second, day));
                 QCOMPARE(smenaRows(), before);
             },
             {}},
            {"delete it", AccessRole::Administrator,
             [&] { ShiftRecords(*program).remove(administrator, record); },
             {{.table = u"smena"_s, .action = u"delete"_s,
               .oldValues = uR"({"id": 0, "w_id": 1, "kol_vo": 150, "time": 6, "ok": "ok"})"_s, .oldKeys = 19, .worker = 1,
               .role = admin, .rowIsRecord = true}}},
            {"change a rate level", AccessRole::Administrator,
             [&] { run(*program, u"update accounts_dep.norm set price = 12.5 where o_id = 1"_s); },
             {{.table = u"norm"_s, .action = u"update"_s, .oldValues = uR"({"price": 10})"_s, .oldKeys = 1,
               .newValues = uR"({"price": 12.5})"_s, .newKeys = 1, .role = admin, .rowId = 1}}},
            {"rename a worker", AccessRole::Administrator,
             [&] { run(*program, u"update accounts_dep.person set fio = 'Иванов Иван Петрович' where id = 1"_s); },
             {{.table = u"person"_s, .action = u"update"_s, .oldValues = uR"({"fio": "Иванов Иван"})"_s, .oldKeys = 1,
               .newValues = uR"({"fio": "Иванов Иван Петрович"})"_s, .newKeys = 1, .worker = 1, .role = admin, .rowId = 1}}},
            {"an update from outside the program", AccessRole::Administrator,
             [&] { db->exec(u"update accounts_dep.person set s_staffpos_hl = 'Штамповщик' where id = 2"_s); },
             {{.table = u"person"_s, .action = u"update"_s, .oldValues = uR"({"s_staffpos_hl": null})"_s, .oldKeys = 1,
               .newValues = uR"({"s_staffpos_hl": "Штамповщик"})"_s, .newKeys = 1, .worker = 2, .rowId = 2}}},
        };
        for (const Step& step : steps) {
            const QString what = QLatin1String(step.name);
            // Rows with a higher id than this are the ones the step left.
            const qlonglong before = lastHistoryId();
            identity.applyTo(*program, Session(step.role));
            step.act();
            // A failed check inside act only returns from the lambda, so the loop has to stop here
            // itself.
            if (QTest::currentTestFailed())
                return;
            Query rows(*program);
            rows.setText(u"select table_name, row_id, action, old_values::text as old_values, new_values::text as new_values, "
                         u"w_id, program_role, workstation, os_user, db_login, client_addr::text as client_addr "
                         u"from accounts_dep.change_history where id > :last order by id"_s);
            rows.setParam(u"last"_s, before);
            rows.open();
            QVERIFY2(rows.recordCount() == step.rows.size(),
                     qPrintable(u"%1: %2 history rows instead of %3"_s.arg(what).arg(rows.recordCount()).arg(step.rows.size())));
            int index = 0;
            for (rows.first(); !rows.eof(); rows.next(), ++index) {
                Row expected = step.rows[index];
                const QVariant rowId = expected.rowIsRecord ? QVariant(record) : expected.rowId;
                // A deleted record's whole row names its own id.
                expected.oldValues.replace(u"\"id\": 0"_s, u"\"id\": %1"_s.arg(record));
                QVERIFY2(rows.asString(u"table_name"_s) == expected.table && rows.asString(u"action"_s) == expected.action,
                         qPrintable(what + u": "_s + rows.asString(u"table_name"_s) + u' ' + rows.asString(u"action"_s)));
                QCOMPARE(rows.isNull(u"row_id"_s), !rowId.isValid());
                if (rowId.isValid())
                    QCOMPARE(rows.asInt(u"row_id"_s), rowId.toInt());
                compareValues(what + u" old"_s, rows.isNull(u"old_values"_s) ? QString() : rows.asString(u"old_values"_s),
                              expected.oldValues, expected.oldKeys);
                compareValues(what + u" new"_s, rows.isNull(u"new_values"_s) ? QString() : rows.asString(u"new_values"_s),
                              expected.newValues, expected.newKeys);
                // compareValues' checks return only from compareValues, so a failure is caught
                // here before the remaining columns are compared.
                if (QTest::currentTestFailed())
                    return;
                QCOMPARE(rows.isNull(u"w_id"_s), !expected.worker.isValid());
                if (expected.worker.isValid())
                    QCOMPARE(rows.asInt(u"w_id"_s), expected.worker.toInt());
                // Who: the program's three values, or none from outside; the login and address always.
                const bool inProgram = !expected.role.isEmpty();
                QCOMPARE(rows.isNull(u"program_role"_s), !inProgram);
                QCOMPARE(rows.asString(u"program_role"_s), expected.role);
                QCOMPARE(rows.asString(u"workstation"_s), inProgram ? u"ws-7"_s : QString());
                QCOMPARE(rows.asString(u"os_user"_s), inProgram ? u"ivanova"_s : QString());
                // The server's own login: the administrator role's from the program, the set-up's from outside.
                QCOMPARE(rows.asString(u"db_login"_s), inProgram ? u"tabel_administrator"_s : TestDatabase::adminLogin());
                // The client address is expected on every row, from the program or from outside.
                QVERIFY(!rows.asString(u"client_addr"_s).isEmpty());
            }
        }
    }

    // A connection the server dropped opens again with the workstation's values.
    void identityOutlivesALostConnection()
    {
        setUpPlant();
        // Sets the role whose name the history row must show after the reconnect.
        identity.applyTo(*program, administrator);
        const int pid = [&] {
            Query query(*program);
            query.setText(u"select pg_backend_pid() as pid"_s);
            query.open();
            return query.asInt(u"pid"_s);
        }();
        // Ended from the fixture's connection, as the server would drop a session.
        db->exec(u"select pg_terminate_backend(%1)"_s.arg(pid));
        // Waits until the backend is really gone, so the read below meets a dead session rather
        // than racing the termination.
        QTRY_COMPARE(db->scalar(u"select count(*) from pg_stat_activity where pid = %1"_s.arg(pid)).toInt(), 0);
        // The read meets the loss and runs again on a new session.
        Query read(*program);
        read.setText(u"select pg_backend_pid() as pid"_s);
        read.open();
        // A new pid shows the read ran on a new session rather than the old one.
        QVERIFY(read.asInt(u"pid"_s) != pid);
        run(*program, u"update accounts_dep.person set fio = 'Петров Пётр Ильич' where id = 2"_s);
        // Only this update touched person 2 since setUpPlant emptied the history, so exactly one
        // row matches. Its values show the identity was applied again on the new session.
        QCOMPARE(db->scalar(u"select program_role || ' ' || workstation || ' ' || os_user from accounts_dep.change_history "
                            u"where table_name = 'person' and row_id = 2"_s).toString(),
                 u"Администратор ws-7 ivanova"_s);
    }

    // On the protected database the program's login may read the history and
    // write its rows, but nothing that would erase the history or stop it.
    void programLoginCannotEraseOrStopTheHistory_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::newRow("update history") << u"update accounts_dep.change_history set action = 'insert'"_s;
        QTest::newRow("delete history") << u"delete from accounts_dep.change_history"_s;
        QTest::newRow("truncate history") << u"truncate accounts_dep.change_history"_s;
        QTest::newRow("forge history") << u"insert into accounts_dep.change_history (table_name, action) values ('smena', 'insert')"_s;
        // Each of these three tries to stop the trigger on smena from firing.
        QTest::newRow("disable the trigger on smena") << u"alter table accounts_dep.smena disable trigger smena_history"_s;
        QTest::newRow("disable all triggers on smena") << u"alter table accounts_dep.smena disable trigger all"_s;
        QTest::newRow("drop the trigger") << u"drop trigger smena_history on accounts_dep.smena"_s;
        QTest::newRow("drop history") << u"drop table accounts_dep.change_history"_s;
        QTest::newRow("drop the schema") << u"drop schema accounts_dep cascade"_s;
        // Replacing the function with one that returns null would keep the triggers in place but
        // have them record nothing.
        QTest::newRow("replace the trigger function")
            << u"create or replace function accounts_dep.note_change() returns trigger language plpgsql as "
               u"$$ begin return null; end $$"_s;
        // A truncate does not fire row-level triggers, so it would empty the records without a row
        // per record in the history.
        QTest::newRow("truncate records past the triggers") << u"truncate accounts_dep.smena"_s;
        // In PostgreSQL, the replica setting stops ordinary (origin-mode) triggers from firing for
        // the session.
        QTest::newRow("replication mode skips triggers") << u"set session_replication_role = replica"_s;
    }

    void programLoginCannotEraseOrStopTheHistory()
    {
        QFETCH(QString, statement);
        setUpPlant();
        // Gives the history one row, so an erase that succeeded would show in the count.
        db->exec(u"update accounts_dep.person set fio = 'Петров П.' where id = 2"_s);
        const int rows = db->scalar(u"select count(*) from accounts_dep.change_history"_s).toInt();
        QCOMPARE(rows, 1);
        // tgenabled 'O' is PostgreSQL's mark for a trigger that fires in normal sessions; a
        // disabled trigger shows 'D' instead.
        const QString triggersOn = u"select count(*) from pg_trigger where tgname like '%_history' and tgenabled = 'O'"_s;
        const int recording = db->scalar(triggersOn).toInt();
        QVERIFY(recording >= 7); // smena, oper, norm, person, vid_oper, calendar, izdel
        try {
            run(*program, statement);
            // Reached only if the statement ran without error; QFAIL returns from the test.
            QFAIL("the program's login was allowed");
        } catch (const DbError& error) {
            // 42501 is insufficient_privilege, so the refusal must come from missing rights, not
            // from any other error.
            QVERIFY2(error.sqlState() == u"42501", qPrintable(error.sqlState() + u": "_s + error.driverText()));
        }
        QCOMPARE(db->scalar(u"select count(*) from accounts_dep.change_history"_s).toInt(), rows);
        QCOMPARE(db->scalar(triggersOn).toInt(), recording);
        // Every history trigger still there and enabled: one on each table the history keeps.
        QCOMPARE(db->scalar(u"select count(*) from pg_trigger where tgname like '%_history' and tgenabled = 'O'"_s).toInt(),
                 db->scalar(u"select count(*) from pg_trigger t join pg_class c on c.oid = t.tgrelid "
                            u"where c.relnamespace = 'accounts_dep'::regnamespace and c.relname in "
                            u"('smena', 'oper', 'norm', 'person', 'vid_oper', 'calendar', 'month_close', 'izdel') "
                            u"and t.tgname = c.relname || '_history'"_s).toInt());
        QVERIFY(db->scalar(u"select count(*) from pg_trigger where tgname like '%_history'"_s).toInt() >= 6);
        // Still recording, and the program's work goes on.
        db->exec(u"update accounts_dep.person set fio = 'Петров Пётр' where id = 2"_s);
        QCOMPARE(db->scalar(u"select count(*) from accounts_dep.change_history"_s).toInt(), rows + 1);
    }
};

QTEST_GUILESS_MAIN(HistoryRecordingTest)
#include "tst_history_recording.moc"
