/*
 * Checks that once November 2026 is closed, nothing dated in it can change. The rules classes
 * refuse with one fixed message, each role login and the server administrator are refused on the
 * server, and an everything() snapshot must stay the same. The same message text comes back from
 * MonthClose::refusalOf when a DbError carries it, so the server's refusal reads like the rules'
 * own. State carries over between slots, which QtTest runs in declaration order. initTestCase
 * seeds three records and closes November, one test closes then reopens December, and the last
 * reopens, changes and recloses November, then reads the history.
 */
#include "data/Command.h"
#include "data/Connection.h"
#include "data/DbError.h"
#include "data/Query.h"
#include "data/Unit6.h"
#include "rules/ChangeHistory.h"
#include "rules/DaysOff.h"
#include "rules/MonthClose.h"
#include "rules/MonthRebuild.h"
#include "rules/RoleLogins.h"
#include "rules/RuleRefusal.h"
#include "rules/Session.h"
#include "rules/ShiftAcceptance.h"
#include "rules/ShiftRecords.h"
#include "tests/fixture/RolledBackRun.h"
#include "tests/fixture/RecordEntry.h"
#include "tests/fixture/TestDatabase.h"

#include <QtTest>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

// A closed month: nothing dated in it changes, by the rules or by any login
// straight on the server, and the refusal reads the same either way; closing
// and reopening are the administrator's and are kept in the history.
class MonthCloseTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> db;
    // A second session, to show that a close made on one connection holds on another at once.
    std::unique_ptr<Connection> workstation;
    std::unique_ptr<Connection> otherWorkstation;
    const Session administrator{AccessRole::Administrator};
    const Session warehouse{AccessRole::Warehouse};
    const QDate november{2026, 11, 1};
    const QDate nov10{2026, 11, 10};
    const QDate nov12{2026, 11, 12};
    const QDate dec10{2026, 12, 10};
    const QDate dec11{2026, 12, 11};

    std::unique_ptr<Connection> connect()
    {
        auto connection = std::make_unique<Connection>();
        connection->setConnectionString(db->connectionString());
        connection->open();
        // Marks the session as the administrator role on the server, the value the server side
        // reads for who made a change.
        connection->setSessionValue(u"tabel.role"_s, roleText(AccessRole::Administrator));
        // With this message hook, a DbError raised on this connection carries the text the data
        // module would show, which closeOnOneWorkstationHoldsOnTheOther expects to start with the
        // rules' words.
        connection->setRuleMessages(&TDataModule6::ruleMessage); // as the data module's connection

        return connection;
    }

    // Record 1 (worker 1, not accepted) and 2 (worker 2, accepted) on
    // 10.11.2026, record 3 (worker 1) on 10.12.2026; both months' timesheets built.
    ShiftRecordEntry stored(int id)
    {
        // Reads a stored record back into an entry, so each change below starts from the saved
        // values and alters one field.
        Query record(*workstation);
        record.setText(u"select * from accounts_dep.smena where id = :id"_s);
        record.setParam(u"id"_s, id);
        record.open();
        ShiftRecordEntry e;
        e.recordId = id;
        e.workerId = record.asInt(u"w_id"_s);
        e.productId = record.asInt(u"i_id"_s);
        e.operationId = record.asInt(u"o_id"_s);
        e.day = record.asDate(u"data"_s);
        e.shift = record.asInt(u"smena"_s);
        e.quantity = QString::number(record.asInt(u"kol_vo"_s));
        e.rejects = QString::number(record.asInt(u"brak"_s));
        e.hours = QString::number(record.asInt(u"time"_s));
        return e;
    }

    // A new record for the given worker and day, used both inside November and in December.
    static ShiftRecordEntry newEntry(int worker, const QDate& day) { return recordEntry(worker, 1, day, 1, 2, 50); }

    // Every row a write could touch, and the history's length.
    QString everything()
    {
        // Every smena row and every h_tabel row as text in id order, then the history row count,
        // joined by '|'. Any write that stuck, even one cell, changes this string.
        return db->scalar(u"select concat_ws('|', (select string_agg(t::text, ',' order by t.id) from accounts_dep.smena t), "
                          u"(select string_agg(t::text, ',' order by t.id) from accounts_dep.h_tabel t), "
                          u"(select count(*) from accounts_dep.change_history))"_s)
            .toString();
    }

    QString refusal()
    {
        // The message names the day the month was closed, read from month_close each time because
        // it depends on when initTestCase or the last reclose ran.
        const QString closedOn = db->scalar(u"select to_char(changed_at, 'DD.MM.YYYY') from accounts_dep.month_close "
                                            u"where month = '2026-11-01'"_s)
                                     .toString();
        return u"Месяц 11.2026 закрыт %1 (Администратор). Изменения записей этого месяца невозможны."_s.arg(closedOn);
    }

    static const RoleLogin& loginOf(AccessRole role)
    {
        return *std::ranges::find_if(roleLogins(), [role](const RoleLogin& login) { return login.role == role; });
    }

    static StatementsOutcome tryAs(const QString& connectionString, const QString& sql)
    {
        // A fresh session on the given connection string runs the statement through runRolledBack.
        // The December twins that succeed leave nothing, as the final everything() comparison
        // requires.
        return runRolledBack(connectionString, {sql});
    }

private Q_SLOTS:
    void initTestCase()
    {
        db = std::make_unique<TestDatabase>();
        db->exec(u"insert into accounts_dep.person (id, fio) values (1, 'Иванов Иван Иванович'), (2, 'Петров Пётр Петрович')"_s);
        db->exec(u"insert into accounts_dep.izdel (id, marka) values (1, 'КН-120')"_s);
        db->exec(u"insert into accounts_dep.vid_oper (id, vid) values (1, 'Гибка')"_s);
        db->exec(u"insert into accounts_dep.oper (id, i_id, vid, naimen) values (1, 1, 1, 0)"_s);
        db->exec(u"insert into accounts_dep.norm (o_id, price) values (1, 10)"_s);
        db->exec(u"insert into accounts_dep.smena (id, data, smena, w_id, i_id, o_id, cena, kol_vo, brak, time, ok) values "
                 u"(1, '2026-11-10', 1, 1, 1, 1, 10, 100, 0, 8, 'no'), (2, '2026-11-10', 1, 2, 1, 1, 10, 80, 1, 6, 'ok'), "
                 u"(3, '2026-12-10', 1, 1, 1, 1, 10, 90, 0, 4, 'no')"_s);
        // Moves the id sequence past the fixed ids 1 to 3, so records added later do not collide
        // with them.
        db->exec(u"select setval(pg_get_serial_sequence('accounts_dep.smena', 'id'), 10)"_s);
        // Both months need built timesheets, so the rebuild and cell writes below have h_tabel
        // rows to refuse or change.
        db->exec(u"select accounts_dep.rebuild_timesheet(11, 2026), accounts_dep.rebuild_timesheet(12, 2026)"_s);
        workstation = connect();
        otherWorkstation = connect();
        // Closed through the rules, which also writes the month_close row refusal() reads its date
        // from.
        MonthClose(*workstation).close(administrator, november);
    }

    void closeIsTheAdministratorsAndStatesItsMonth()
    {
        const MonthClose months(*workstation);
        QCOMPARE(months.refusalFor(nov12), std::optional<QString>(refusal()));
        QCOMPARE(months.refusalFor(dec10), std::nullopt);
        QVERIFY(months.state(november).closed);
        QCOMPARE(months.state(november).changedBy, u"Администратор"_s);
        // Only record 1 is unaccepted ('no'); record 2 is 'ok'.
        QCOMPARE(months.state(november).notAccepted, 1);
        QCOMPARE(months.state(dec10).records, 1);
        // The list runs from the first month with records to the last one, latest first.
        const std::vector<MonthState> listed = months.months(QDate(2026, 12, 13));
        QCOMPARE(listed.size(), size_t(2));
        QCOMPARE(listed[0].month, QDate(2026, 12, 1));
        QVERIFY(!listed[0].closed);
        QVERIFY(listed[1].closed);

        // What a report's title says of its period (up to, not including, its end).
        const struct
        {
            QDate from, to;
            const char* note;
        } periods[] = {
            {november, QDate(2026, 12, 1), " (месяц закрыт)"},
            {QDate(2026, 11, 5), QDate(2026, 11, 20), " (месяц закрыт)"},
            {QDate(2026, 10, 1), QDate(2026, 12, 2), " (закрыты месяцы: 11.2026)"},
            {QDate(2026, 12, 1), QDate(2027, 1, 1), ""},
        };
        for (const auto& period : periods)
            QCOMPARE(months.periodNote(period.from, period.to), QString::fromUtf8(period.note));

        // Each of these roles must get the general refusal for CloseMonth, not the month's words.
        for (const AccessRole role : {AccessRole::ShiftMaster, AccessRole::Warehouse, AccessRole::ReadOnly}) {
            try {
                MonthClose(*workstation).close(Session(role), QDate(2026, 12, 1));
                QFAIL("a role other than the administrator closed a month");
            } catch (const RuleRefusal& refused) {
                QCOMPARE(refused.message(), Session::refusalMessage(Action::CloseMonth));
            }
        }
        // A reason of blanks only counts as no reason, and closing an already closed month is
        // refused too. Neither may change the state.
        QVERIFY_THROWS_EXCEPTION(RuleRefusal, MonthClose(*workstation).reopen(administrator, november, u"  "_s));
        QVERIFY_THROWS_EXCEPTION(RuleRefusal, MonthClose(*workstation).close(administrator, november));
        QVERIFY(months.state(november).closed);
    }

    // Every way the rules write records or cells, each refused with the
    // month's words before anything is tried: nothing changes, no history.
    void rulesRefuseEveryWriteOfAClosedMonth()
    {
        Connection& c = *workstation;
        const QString before = everything();
        const QString words = refusal();
        // Applies one change to a stored record, so each write differs from the saved row only in
        // what it names.
        const auto changed = [this](int id, const std::function<void(ShiftRecordEntry&)>& change) {
            ShiftRecordEntry e = stored(id);
            change(e);
            return e;
        };
        // The writes cover adding, changing each field, moving a record within, out of and into
        // the month, deleting, accepting and unaccepting, accepting in bulk, rebuilding and
        // repricing a day. Record 3 is December's, so moving it into November must be refused as
        // well.
        const QList<std::pair<const char*, std::function<void()>>> writes{
            {"add", [&] { ShiftRecords(c).save(administrator, newEntry(1, nov12), dec11); }},
            {"change of quantity", [&] { ShiftRecords(c).save(administrator, changed(1, [](auto& e) { e.quantity = u"120"_s; }), dec11); }},
            {"change of hours", [&] { ShiftRecords(c).save(administrator, changed(1, [](auto& e) { e.hours = u"7"_s; }), dec11); }},
            {"change of worker", [&] { ShiftRecords(c).save(administrator, changed(2, [](auto& e) { e.workerId = 1; e.hours = u"1"_s; }), dec11); }},
            {"change of shift", [&] { ShiftRecords(c).save(administrator, changed(1, [](auto& e) { e.shift = 2; }), dec11); }},
            {"move within the month", [&] { ShiftRecords(c).save(administrator, changed(1, [this](auto& e) { e.day = nov12; }), dec11); }},
            {"move out of the month", [&] { ShiftRecords(c).save(administrator, changed(1, [this](auto& e) { e.day = dec11; }), dec11); }},
            {"move into the month", [&] { ShiftRecords(c).save(administrator, changed(3, [this](auto& e) { e.day = nov12; }), dec11); }},
            {"delete", [&] { ShiftRecords(c).remove(administrator, 1); }},
            {"accept", [&] { ShiftRecords(c).toggleAcceptance(administrator, 1, u"no"_s); }},
            {"accept by the warehouse", [&] { ShiftRecords(c).toggleAcceptance(warehouse, 1, u"no"_s); }},
            {"unaccept", [&] { ShiftRecords(c).toggleAcceptance(administrator, 2, u"ok"_s); }},
            {"accept all", [&] { ShiftAcceptance(c).acceptAll(administrator, PendingAcceptance{{1}, 1000.0}); }},
            {"rebuild", [&] { MonthRebuild::run(administrator, c, 11, 2026); }},
            {"reprice the day", [&] { DaysOffCalendar(c).repriceDay(administrator, nov10); }},
        };
        for (const auto& [name, write] : writes) {
            try {
                // The write must throw RuleRefusal. Any other exception leaves the test, and no
                // exception reaches QFAIL.
                write();
                QFAIL(qPrintable(u"not refused: "_s + QString::fromUtf8(name)));
            } catch (const RuleRefusal& refused) {
                QVERIFY2(refused.message() == words, qPrintable(QString::fromUtf8(name) + u": "_s + refused.message()));
            }
            // Checked after each write, so a write that changed something before it was refused is
            // named.
            QVERIFY2(everything() == before, name);
        }

        // A crew's entry with one row in the month: that row is named, nothing stored.
        try {
            // Only the second entry is in November, yet neither is stored. The refusal names that
            // entry by its position, 1 counting from zero, with the month's words.
            ShiftRecords(c).saveAll(administrator, {newEntry(2, dec11), newEntry(2, nov12)}, dec11);
            QFAIL("a crew row in a closed month was stored");
        } catch (const EntriesRefused& refused) {
            QCOMPARE(refused.rows(), (std::vector<RefusedEntry>{{1, words}}));
        }
        QCOMPARE(everything(), before);
    }

    // Straight on the server, as every login: a login that may do the write
    // is refused with the month's words, one that may not by its rights;
    // the same writes in an open month go through.
    void serverRefusesEveryLogin_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("connection");
        QTest::addColumn<int>("role"); // -1: not a role of the program (the server's administrator)
        // One row per role login, connecting with that login's first password.
        for (const RoleLogin& login : roleLogins()) {
            QTest::newRow(qPrintable(login.login))
                << login.login << db->connectionString(login.login, login.firstPassword) << int(login.role);
        }
        // Not a program role, so every write is treated as one this login may do.
        QTest::newRow("server administrator") << TestDatabase::adminLogin() << db->adminConnectionString() << -1;
    }

    void serverRefusesEveryLogin()
    {
        QFETCH(QString, connection);
        QFETCH(int, role);
        const QString before = everything();
        const QString words = refusal();
        struct Write
        {
            const char* sql;
            Action action;
            // The December twin must succeed when the login may do the write, which shows the
            // refusal came from the month and not the statement. It is null where no twin is
            // tried: moving record 3 into November, and unaccepting record 2.
            const char* openTwin; // the same write in December
        };
        const Write writes[] = {
            {"insert into accounts_dep.smena (data, smena, w_id, i_id, o_id, cena, kol_vo, time, ok) "
             "values ('2026-11-12', 1, 1, 1, 1, 10, 5, 1, 'no')",
             Action::AddRecord,
             "insert into accounts_dep.smena (data, smena, w_id, i_id, o_id, cena, kol_vo, time, ok) "
             "values ('2026-12-12', 1, 1, 1, 1, 10, 5, 1, 'no')"},
            {"update accounts_dep.smena set kol_vo = 1 where id = 1", Action::ChangeRecord,
             "update accounts_dep.smena set kol_vo = 1 where id = 3"},
            {"update accounts_dep.smena set cena = 99 where id = 1", Action::ChangeRecord,
             "update accounts_dep.smena set cena = 99 where id = 3"},
            {"update accounts_dep.smena set data = '2026-12-11' where id = 1", Action::ChangeRecord,
             "update accounts_dep.smena set data = '2026-12-11' where id = 3"},
            {"update accounts_dep.smena set data = '2026-11-11' where id = 3", Action::ChangeRecord, nullptr},
            {"delete from accounts_dep.smena where id = 1", Action::DeleteRecord, "delete from accounts_dep.smena where id = 3"},
            {"update accounts_dep.smena set ok = 'ok' where id = 1", Action::AcceptRecord,
             "update accounts_dep.smena set ok = 'ok' where id = 3"},
            {"update accounts_dep.smena set ok = 'no' where id = 2", Action::AcceptRecord, nullptr},
            // The cells' function is for every role that writes records, as adding is.
            {"select accounts_dep.update_timesheet_cell(1, 1, '2026-11-10')", Action::AddRecord,
             "select accounts_dep.update_timesheet_cell(1, 1, '2026-12-10')"},
            {"select accounts_dep.rebuild_timesheet(11, 2026)", Action::RebuildTimesheet,
             "select accounts_dep.rebuild_timesheet(12, 2026)"},
        };
        for (const Write& write : writes) {
            const QString sql = QString::fromUtf8(write.sql);
            // Session::may decides which refusal to expect: the month's words for a login with the
            // right, missing rights otherwise.
            const bool allowed = role < 0 || Session(AccessRole(role)).may(write.action);
            const StatementsOutcome outcome = tryAs(connection, sql);
            QVERIFY2(!outcome.done, qPrintable(u"not refused: "_s + sql));
            if (allowed) {
                // The month check raises MonthClose::refusedState with the same words the rules
                // give.
                QVERIFY2(outcome.sqlState == QLatin1String(MonthClose::refusedState), qPrintable(sql + u": "_s + outcome.text));
                QVERIFY2(outcome.text.contains(words), qPrintable(outcome.text));
                // The rules read the server's refusal as their own.
                QCOMPARE(MonthClose::refusalOf(DbError(outcome.text, outcome.sqlState)), std::optional<QString>(words));
            } else {
                // A login without the right is refused on privileges (42501) instead.
                QVERIFY2(outcome.sqlState == u"42501", qPrintable(sql + u": "_s + outcome.text));
            }
            if (allowed && write.openTwin) {
                const StatementsOutcome open = tryAs(connection, QString::fromUtf8(write.openTwin));
                QVERIFY2(open.done, qPrintable(QString::fromUtf8(write.openTwin) + u": "_s + open.text));
            }
        }
        // Neither the refused writes nor the rolled-back twins may leave any change.
        QCOMPARE(everything(), before);
        // Nobody but the close's function writes the closed months.
        const StatementsOutcome reopened = tryAs(connection, u"update accounts_dep.month_close set closed = false"_s);
        // Role logins must be refused on privileges. The server administrator's outcome is not
        // checked.
        if (role >= 0)
            QVERIFY2(!reopened.done && reopened.sqlState == u"42501", qPrintable(reopened.text));
    }

    // A month closed on one workstation holds on the other at once, and the
    // server refuses what the other's rules were not asked about.
    void closeOnOneWorkstationHoldsOnTheOther()
    {
        // The other session sees November closed without having closed it itself.
        QCOMPARE(MonthClose(*otherWorkstation).refusalFor(nov10), std::optional<QString>(refusal()));
        MonthClose(*workstation).close(administrator, QDate(2026, 12, 1));
        const QString before = everything();
        QVERIFY_THROWS_EXCEPTION(RuleRefusal, ShiftRecords(*otherWorkstation).save(administrator, newEntry(2, dec11), dec11));
        try {
            // A plain update inside a transaction skips the rules, so only the server can refuse
            // it, here for December, which was closed a moment ago on the first workstation.
            otherWorkstation->transaction([&] {
                Command update(*otherWorkstation);
                update.setText(u"update accounts_dep.smena set kol_vo = 2 where id = 3"_s);
                update.execute();
            });
            QFAIL("the server let a write into a closed month");
        } catch (const DbError& error) {
            // The message the user reads is the rules' own words.
            QVERIFY2(error.message().startsWith(u"Месяц 12.2026 закрыт "_s), qPrintable(error.message()));
        }
        QCOMPARE(everything(), before);
        // Leaves December open again, with a reason, after this test's check.
        MonthClose(*workstation).reopen(administrator, QDate(2026, 12, 1), u"Закрыт по ошибке"_s);
    }

    // Close, reopen with a reason, change, close again: each step in the
    // history with who did it and why; reference data stays free meanwhile.
    void reopenChangeCloseAgainIsInTheHistory()
    {
        // Only history rows past this id belong to this test's steps.
        const qlonglong since = db->scalar(u"select coalesce(max(id), 0) from accounts_dep.change_history"_s).toLongLong();
        MonthClose months(*workstation);
        months.reopen(administrator, november, u"Пересчёт брака"_s);
        QVERIFY(!months.state(november).closed);
        ShiftRecordEntry e = stored(1);
        e.quantity = u"110"_s;
        // Changes record 1's quantity from 100 to 110 while the month is open.
        ShiftRecords(*workstation).save(administrator, e, dec11);
        months.close(administrator, november);
        // Rate levels still change after the close; closed records keep their price.
        Command rate(*workstation);
        rate.setText(u"update accounts_dep.norm set price = 12 where o_id = 1"_s);
        rate.execute();
        QCOMPARE(db->scalar(u"select cena from accounts_dep.smena where id = 1"_s).toDouble(), 10.0);

        const std::vector<ChangeEntry> changes =
            ChangeHistory(*workstation).inPeriod(administrator, {QDate(2026, 1, 1), QDate(2100, 1, 1), {}, 0});
        QStringList steps;
        for (const ChangeEntry& change : changes) {
            // Older rows are skipped, as are h_tabel rows, so only the close, the record, the
            // close again and the rate remain.
            if (change.id <= since || change.table == u"h_tabel")
                continue;
            QCOMPARE(change.programRole, u"Администратор"_s);
            // Keeps only the lines for closed state, reopen reason, quantity and price, so other
            // logged columns do not disturb the comparison.
            const QString what =
                change.changes.filter(QRegularExpression(u"^(Закрыт|Причина открытия|Кол-во|Цена):"_s)).join(u"; "_s);
            // The subject's text before " №" names the kind of change without its row number.
            steps << change.subjectText().section(u" №"_s, 0, 0) + u": "_s + what;
        }
        // The reopen shows Закрыт going да → нет with the reason added, the close going нет → да
        // with the reason cleared. The record and rate changes appear in the order they were made.
        QCOMPARE(steps, (QStringList{
                            u"Закрытие месяца: Закрыт: да → нет; Причина открытия: — → Пересчёт брака"_s,
                            u"Запись журнала: Кол-во: 100 → 110"_s,
                            u"Закрытие месяца: Закрыт: нет → да; Причина открытия: Пересчёт брака → —"_s,
                            u"Расценка операции: Цена: 10 → 12"_s,
                        }));
    }
};

QTEST_GUILESS_MAIN(MonthCloseTest)
#include "tst_month_close.moc"
