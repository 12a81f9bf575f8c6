/*
 * Connects to the server as each role's login and as the program's login sys, bypassing the
 * program. It checks that the database itself grants each login what Session allows its AccessRole
 * and refuses everything else with SQLSTATE 42501. Attempts go through runRolledBack, and rows()
 * is compared before and after each, so neither an allowed nor a refused attempt may leave data
 * behind. The data-driven slots cross every login in roleLogins() with every action and with a
 * list of forgeries. The other slots cover the timesheet cells, dropping the database, the
 * tabel-db report on rights and the password command, all on one database seeded in initTestCase.
 */
#include "data/Command.h"
#include "data/Connection.h"
#include "data/DbError.h"
#include "data/Query.h"
#include "rules/RoleLogins.h"
#include "rules/Session.h"
#include "tests/fixture/RolledBackRun.h"
#include "tests/fixture/TestDatabase.h"

#include <QProcess>
#include <QtTest>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

// The server keeps the permissions table: each role's login, connected
// straight to the database and not through the program, may do what the role's
// row allows and is refused (SQLSTATE 42501) everything else, with nothing
// changed; nobody can write a timesheet cell the records do not give, tell a
// rebuild that never happened, accept what the role may not, or drop the database.
class RoleLoginsTest : public QObject
{
    Q_OBJECT

private:
    // Shared by every case. initTestCase seeds it once, and later cases rely on its two records
    // and the March 2026 timesheet built there.
    std::unique_ptr<TestDatabase> db;

    using Outcome = StatementsOutcome;

    // Runs the statements as the given login through runRolledBack. The cases compare rows() after
    // allowed attempts too, so the statements are expected not to stay committed.
    Outcome tryAs(const QString& login, const QString& password, const QStringList& statements)
    {
        return runRolledBack(db->connectionString(login, password), statements);
    }

    // Every row the roles could touch, as text: equal before and after means nothing changed.
    QString rows()
    {
        // Covers shift records, timesheet rows and operation types in id order, plus the number of
        // history rows, joined with '|'. Changes to other tables, such as person or norm, do not
        // show in it.
        return db->scalar(u"select concat_ws('|', (select string_agg(t::text, ',' order by t.id) from accounts_dep.smena t), "
                          u"(select string_agg(t::text, ',' order by t.id) from accounts_dep.h_tabel t), "
                          u"(select string_agg(t::text, ',' order by t.id) from accounts_dep.vid_oper t), "
                          u"(select count(*) from accounts_dep.change_history))"_s)
            .toString();
    }

    struct Run
    {
        int status = -1;
        QString output;
    };

    // Takes the whole argument list and reads the administrator password from
    // TestDatabase::adminSecret(). A new password goes into TABEL_DB_NEW_PASSWORD only when one is
    // given: the default QString is null and sets nothing, while an empty but non-null string
    // would still be set. Like the other helper, it waits up to two minutes and joins standard
    // output and then standard error.
    Run tabelDb(const QStringList& arguments, const QString& newPassword = {})
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"TABEL_DB_ADMIN_PASSWORD"_s, TestDatabase::adminSecret());
        if (!newPassword.isNull())
            environment.insert(u"TABEL_DB_NEW_PASSWORD"_s, newPassword);
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(TABEL_DB_PROGRAM), arguments);
        // A run that does not finish in time yields status -1 and empty output.
        if (!process.waitForFinished(120000))
            return {};
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError())};
    }

    // Owners, rights (of tables, columns, functions, the schema and the
    // database), function bodies and triggers of the program.
    QString protectionState()
    {
        // Unlike rows(), this holds no data. It lists relation owners and rights, column rights
        // where any are set, function owners, rights and body hashes, and user triggers with their
        // enabled state, so a disabled trigger shows. It also lists the owners and rights of the
        // schema and the database, as sorted lines.
        return db->scalar(
                     u"select string_agg(line, E'\\n' order by line) from ("
                     u"select 'relation ' || c.oid::regclass::text || ' ' || pg_get_userbyid(c.relowner) || ' ' "
                     u"|| coalesce(c.relacl::text, '') as line from pg_class c where c.relnamespace = 'accounts_dep'::regnamespace "
                     u"union all select 'column ' || a.attrelid::regclass::text || '.' || a.attname || ' ' || a.attacl::text "
                     u"from pg_attribute a join pg_class c on c.oid = a.attrelid "
                     u"where c.relnamespace = 'accounts_dep'::regnamespace and a.attacl is not null "
                     u"union all select 'function ' || p.oid::regprocedure::text || ' ' || pg_get_userbyid(p.proowner) || ' ' "
                     u"|| coalesce(p.proacl::text, '') || ' ' || md5(p.prosrc) from pg_proc p "
                     u"where p.pronamespace = 'accounts_dep'::regnamespace "
                     u"union all select 'trigger ' || tgname || ' ' || tgenabled::text from pg_trigger t join pg_class c on c.oid = t.tgrelid "
                     u"where c.relnamespace = 'accounts_dep'::regnamespace and not t.tgisinternal "
                     u"union all select 'schema ' || pg_get_userbyid(nspowner) || ' ' || coalesce(nspacl::text, '') "
                     u"from pg_namespace where nspname = 'accounts_dep' "
                     u"union all select 'database ' || pg_get_userbyid(datdba) "
                     u"from pg_database where datname = current_database()) lines"_s)
            .toString()
            .remove(u'\r');
    }

    // The role must have an entry in roleLogins(); the result is dereferenced with no check for
    // the end.
    static const RoleLogin& loginOf(AccessRole role)
    {
        return *std::ranges::find_if(roleLogins(), [role](const RoleLogin& login) { return login.role == role; });
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Builds one worker, product and type, operation 1 (naimen 0) and operation 2 (naimen 1)
        // with prices 10 and 4, and two records of worker 1 on 2026-03-02, shift 1, of 8 and 2
        // hours.
        db = std::make_unique<TestDatabase>();
        // Record 1: a finished product's; record 2: a blank's.
        db->exec(u"insert into accounts_dep.person (id, fio) values (1, 'Иванов Иван Иванович')"_s);
        db->exec(u"insert into accounts_dep.izdel (id, marka) values (1, 'КН-120')"_s);
        db->exec(u"insert into accounts_dep.vid_oper (id, vid) values (1, 'Гибка')"_s);
        db->exec(u"insert into accounts_dep.oper (id, i_id, vid, naimen) values (1, 1, 1, 0), (2, 1, 1, 1)"_s);
        db->exec(u"insert into accounts_dep.norm (o_id, price) values (1, 10), (2, 4)"_s);
        db->exec(u"insert into accounts_dep.smena (id, data, smena, w_id, i_id, o_id, cena, kol_vo, time, ok) values "
                 u"(1, '2026-03-02', 1, 1, 1, 1, 10, 5, 8, 'no'), (2, '2026-03-02', 1, 1, 1, 2, 4, 3, 2, 'no')"_s);
        // Moves each serial sequence to 10, so the next generated id is 11. That leaves 3 to 10
        // free for the rows below that name their own ids: 3, 7, 8 and 9.
        db->exec(u"select setval(pg_get_serial_sequence(t, 'id'), 10) from unnest(array['accounts_dep.smena', "
                 u"'accounts_dep.person', 'accounts_dep.izdel', 'accounts_dep.vid_oper', 'accounts_dep.oper']) t"_s);
        // Builds the March 2026 timesheet, giving cell d2 of worker 1, shift 1, 8 + 2 = 10 hours,
        // and writes the first rebuild into the history.
        db->exec(u"select accounts_dep.rebuild_timesheet(3, 2026)"_s);
    }

    void eachRoleMayDoExactlyWhatItsRowAllows_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("role");
        QTest::addColumn<int>("action");
        QTest::addColumn<QStringList>("statements");
        // Each action with its statements. Adding, changing or deleting a record is followed by
        // the update of the cell it touches, so a role allowed the action must also be allowed
        // that call.
        const QList<std::pair<Action, QStringList>> actions{
            {Action::AddRecord,
             {u"insert into accounts_dep.smena (data, smena, w_id, i_id, o_id, cena, kol_vo, time, ok) "
              u"values ('2026-03-03', 1, 1, 1, 1, 10, 2, 4, 'no')"_s,
              u"select accounts_dep.update_timesheet_cell(1, 1, '2026-03-03')"_s}},
            {Action::ChangeRecord,
             {u"update accounts_dep.smena set kol_vo = 7, time = 6 where id = 1"_s,
              u"select accounts_dep.update_timesheet_cell(1, 1, '2026-03-02')"_s}},
            {Action::DeleteRecord,
             {u"delete from accounts_dep.smena where id = 2"_s, u"select accounts_dep.update_timesheet_cell(1, 1, '2026-03-02')"_s}},
            {Action::AcceptRecord, {u"update accounts_dep.smena set ok = 'ok' where id = 1"_s}},
            {Action::EditReference,
             {u"insert into accounts_dep.vid_oper (vid) values ('Покраска')"_s,
              u"update accounts_dep.norm set price = 12 where o_id = 1"_s,
              u"update accounts_dep.person set fio = 'Иванов И. И.' where id = 1"_s}},
            {Action::RebuildTimesheet, {u"select accounts_dep.rebuild_timesheet(3, 2026)"_s}},
            {Action::PeriodChanges, {u"select count(*) from accounts_dep.change_history"_s}},
            // A deleted record brought back under its own number, as its deletion stored it.
            {Action::UndoChange,
             {u"select count(*) from accounts_dep.change_history"_s,
              u"insert into accounts_dep.smena (id, data, smena, w_id, i_id, o_id, cena, kol_vo, time, ok) "
              u"values (3, '2026-03-04', 1, 1, 1, 1, 10, 2, 4, 'no')"_s,
              u"select accounts_dep.update_timesheet_cell(1, 1, '2026-03-04')"_s,
              // A deleted worker and type brought back under their own numbers.
              u"insert into accounts_dep.person (id, fio) values (7, 'Петров Пётр')"_s,
              u"insert into accounts_dep.vid_oper (id, vid) values (7, 'Сверловка')"_s}},
        };
        // One row per login and action, named by the login and the action's number.
        for (const RoleLogin& login : roleLogins()) {
            for (const auto& [action, statements] : actions) {
                QTest::addRow("%s %d", qPrintable(login.login), int(action))
                    << login.login << login.firstPassword << int(login.role) << int(action) << statements;
            }
        }
    }

    void eachRoleMayDoExactlyWhatItsRowAllows()
    {
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(int, role);
        QFETCH(int, action);
        QFETCH(QStringList, statements);
        // Session decides the expected answer, so the database's grants are checked against the
        // program's own permissions rather than against a list kept here.
        const Session session{AccessRole(role)};
        // The history is read for a row's history or a period's changes alike.
        const bool allowed = Action(action) == Action::PeriodChanges
            ? session.may(Action::PeriodChanges) || session.may(Action::RowHistory)
            : session.may(Action(action));
        const QString before = rows();
        const Outcome outcome = tryAs(login, password, statements);
        QVERIFY2(outcome.done == allowed, qPrintable(outcome.text));
        // An allowed login must run every statement. A refused one must fail with 42501,
        // insufficient privilege, and not with some other error.
        if (!allowed)
            QCOMPARE(outcome.sqlState, u"42501"_s);
        // Either way the data is as before.
        QCOMPARE(rows(), before);
    }

    // What every role reads: the journal, the reference data, the timesheet.
    void everyRoleReads()
    {
        // Each login must be able to read the journal, the references, the timesheet and the ERP's
        // persons; a failure names the login and the error.
        for (const RoleLogin& login : roleLogins()) {
            const Outcome outcome = tryAs(login.login, login.firstPassword,
                                          {u"select count(*) from accounts_dep.smena, accounts_dep.person, accounts_dep.oper"_s,
                                           u"select count(*) from accounts_dep.h_tabel"_s,
                                           u"select count(*) from cmn_contractor.person"_s});
            QVERIFY2(outcome.done, qPrintable(login.login + u": "_s + outcome.text));
        }
    }

    void forgeriesAreRefused_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("statement");
        // The four logins named in the role-specific rows below; each must exist in roleLogins().
        const RoleLogin& administrator = loginOf(AccessRole::Administrator);
        const RoleLogin& master = loginOf(AccessRole::ShiftMaster);
        const RoleLogin& warehouse = loginOf(AccessRole::Warehouse);
        const RoleLogin& readOnly = loginOf(AccessRole::ReadOnly);
        // Every login, sys first, tries the same four statements: writing a timesheet cell
        // directly, adding a timesheet row, writing a history row and emptying the history; no
        // login may do any of them.
        QList<std::pair<QString, QString>> everyone{{u"sys"_s, u"kelbrow"_s}};
        for (const RoleLogin& login : roleLogins())
            everyone.append({login.login, login.firstPassword});
        for (const auto& [login, password] : everyone) {
            QTest::addRow("%s writes a cell", qPrintable(login))
                << login << password << u"update accounts_dep.h_tabel set d2 = 12"_s;
            QTest::addRow("%s adds a timesheet row", qPrintable(login))
                << login << password << u"insert into accounts_dep.h_tabel (w_id, smena, month, year, d9) values (1, 2, 3, 2026, 8)"_s;
            QTest::addRow("%s writes the history", qPrintable(login))
                << login << password
                << u"insert into accounts_dep.change_history (table_name, action) values ('h_tabel', 'rebuild')"_s;
            QTest::addRow("%s rewrites the history", qPrintable(login))
                << login << password << u"delete from accounts_dep.change_history"_s;
        }
        // Refused even to the master: a record may not arrive already accepted ('ok').
        QTest::newRow("master adds an accepted record")
            << master.login << master.firstPassword
            << u"insert into accounts_dep.smena (data, smena, w_id, i_id, o_id, cena, kol_vo, time, ok) "
               u"values ('2026-03-04', 1, 1, 1, 1, 10, 2, 4, 'ok')"_s;
        // Ids 9 and 8 are free after initTestCase's setval, yet naming them is refused to the
        // master. The UndoChange rows name their ids for the roles that may undo.
        QTest::newRow("master adds a record under a number of his own")
            << master.login << master.firstPassword
            << u"insert into accounts_dep.smena (id, data, smena, w_id, i_id, o_id, cena, kol_vo, time, ok) "
               u"values (9, '2026-03-04', 1, 1, 1, 1, 10, 2, 4, 'no')"_s;
        QTest::newRow("master adds a worker under a number of his own")
            << master.login << master.firstPassword << u"insert into accounts_dep.person (id, fio) values (8, 'Петров Пётр')"_s;
        QTest::newRow("master adds an operation type under a number of its own")
            << master.login << master.firstPassword << u"insert into accounts_dep.vid_oper (id, vid) values (8, 'Сверловка')"_s;
        // Record 2 belongs to operation 2, the blank's (naimen 1), so here the warehouse's right
        // on the ok column alone does not decide.
        QTest::newRow("warehouse accepts a blank's record")
            << warehouse.login << warehouse.firstPassword << u"update accounts_dep.smena set ok = 'ok' where id = 2"_s;
        // cena lies outside ok, the one column of smena the warehouse may write.
        QTest::newRow("warehouse changes a price")
            << warehouse.login << warehouse.firstPassword << u"update accounts_dep.smena set cena = 99 where id = 1"_s;
        QTest::newRow("read-only writes a price")
            << readOnly.login << readOnly.firstPassword << u"update accounts_dep.norm set price = 99"_s;
        // sys may only check the version, so it can neither add a record nor rebuild a month.
        QTest::newRow("sys adds a record")
            << u"sys"_s << u"kelbrow"_s
            << u"insert into accounts_dep.smena (data, smena, w_id, i_id, o_id, kol_vo) values ('2026-03-05', 1, 1, 1, 1, 1)"_s;
        QTest::newRow("sys rebuilds a month") << u"sys"_s << u"kelbrow"_s << u"select accounts_dep.rebuild_timesheet(3, 2026)"_s;
        // Even the administrator role's login can neither disable the history trigger nor truncate
        // the records.
        QTest::newRow("administrator switches the history off")
            << administrator.login << administrator.firstPassword
            << u"alter table accounts_dep.smena disable trigger smena_history"_s;
        QTest::newRow("administrator empties the records")
            << administrator.login << administrator.firstPassword << u"truncate accounts_dep.smena"_s;
    }

    void forgeriesAreRefused()
    {
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(QString, statement);
        const QString before = rows();
        // Each forgery is one statement. It must be refused with 42501 and leave rows() as it was.
        const Outcome outcome = tryAs(login, password, {statement});
        QVERIFY2(!outcome.done, qPrintable(statement));
        QCOMPARE(outcome.sqlState, u"42501"_s);
        QCOMPARE(rows(), before);
    }

    // The rebuild's note of earlier versions is gone: only a rebuild writes one.
    void aRebuildCannotBeToldWithoutOne()
    {
        // to_regprocedure returns null for a function that does not exist, which shows the
        // function is gone before anyone calls it.
        QVERIFY(db->scalar(u"select to_regprocedure('accounts_dep.note_timesheet_rebuild(integer, integer, integer)') is null"_s)
                    .toBool());
        const RoleLogin& administrator = loginOf(AccessRole::Administrator);
        // The call then fails as undefined (42883) rather than as refused, since there is nothing
        // to refuse.
        const Outcome forged = tryAs(administrator.login, administrator.firstPassword,
                                     {u"select accounts_dep.note_timesheet_rebuild(2, 2019, 12345)"_s});
        QVERIFY(!forged.done);
        QCOMPARE(forged.sqlState, u"42883"_s); // no such function
    }

    // The cells are the records' hours, whoever asks for them.
    void cellsFollowTheRecords()
    {
        const RoleLogin& master = loginOf(AccessRole::ShiftMaster);
        // Unlike the other attempts, this runs in its own connection and transaction and stays in
        // the database. The master adds a third record of 3 hours for worker 1 on 2026-03-02,
        // shift 1, then updates that cell.
        Connection connection;
        connection.setConnectionString(db->connectionString(master.login, master.firstPassword));
        connection.open();
        connection.transaction([&] {
            Command add(connection);
            add.setText(u"insert into accounts_dep.smena (data, smena, w_id, i_id, o_id, cena, kol_vo, time, ok, color) "
                        u"values ('2026-03-02', 1, 1, 1, 1, 10, 9, 3, 'no', 1)"_s);
            add.execute();
            Command cell(connection);
            cell.setText(u"select accounts_dep.update_timesheet_cell(1, 1, '2026-03-02')"_s);
            cell.execute();
        });
        // 8 + 2 + 3 = 13 hours in d2.
        QCOMPARE(db->scalar(u"select d2 from accounts_dep.h_tabel where w_id = 1 and smena = 1 and month = 3 and year = 2026"_s)
                     .toInt(),
                 13);
        // Deleting every record above id 2 removes the master's record (id 11 by the sequence).
        // The rebuild then brings d2 back to 8 + 2 = 10.
        db->exec(u"delete from accounts_dep.smena where id > 2"_s);
        db->exec(u"select accounts_dep.rebuild_timesheet(3, 2026)"_s);
        QCOMPARE(db->scalar(u"select d2 from accounts_dep.h_tabel where w_id = 1 and smena = 1"_s).toInt(), 10);
        // Two rebuilds are in the history: initTestCase's and this one. The rebuilds the role
        // cases ran left none.
        QCOMPARE(db->scalar(u"select count(*) from accounts_dep.change_history where action = 'rebuild'"_s).toInt(), 2);
    }

    // Nobody but the server's administrator drops or renames the database.
    void theDatabaseIsNoLoginsToDrop()
    {
        // sys and every role login, each trying both DROP and RENAME from the server's postgres
        // database.
        QList<std::pair<QString, QString>> everyone{{u"sys"_s, u"kelbrow"_s}};
        for (const RoleLogin& login : roleLogins())
            everyone.append({login.login, login.firstPassword});
        for (const auto& [login, password] : everyone) {
            for (const QString& sql : {u"DROP DATABASE %1"_s, u"ALTER DATABASE %1 RENAME TO %1_gone"_s}) {
                Connection connection;
                connection.setConnectionString(buildOther(login, password));
                connection.open();
                Command command(connection);
                command.setText(sql.arg(db->name()));
                try {
                    // QFAIL ends the case if the statement succeeds. A DbError with an SQLSTATE
                    // other than 42501 fails the comparison.
                    command.execute();
                    QFAIL(qPrintable(login + u": "_s + sql));
                } catch (const DbError& error) {
                    QCOMPARE(error.sqlState(), u"42501"_s);
                }
            }
        }
        // The owner is still tabel_owner.
        QCOMPARE(db->scalar(u"select pg_get_userbyid(datdba)::text from pg_database where datname = current_database()"_s)
                     .toString(),
                 u"tabel_owner"_s);
    }

    // The check names the owner, the logins and their rights; a right taken
    // from a login or given beyond its role is found, and the administrator's
    // upgrade puts it back; a second upgrade changes nothing.
    void checkReportsAndUpgradeMends()
    {
        // Both commands run with --with-erp-link, and the upgrade runs as the test server's
        // administrator login.
        const QStringList check{u"check"_s, db->name(), u"localhost"_s, u"--with-erp-link"_s};
        const QStringList upgrade{u"upgrade"_s, db->name(), u"localhost"_s, u"--with-erp-link"_s, u"--admin-user"_s,
                                  TestDatabase::adminLogin()};
        const Run clean = tabelDb(check);
        QCOMPARE(clean.status, 0);
        // The untouched database passes. The report lists the owner, sys as version check only,
        // and the warehouse login with read rights plus UPDATE on ok.
        QVERIFY2(clean.output.contains(u"Владелец базы данных: tabel_owner."_s), qPrintable(clean.output));
        QVERIFY2(clean.output.contains(u"Вход программы sys: только проверка версии"_s), qPrintable(clean.output));
        QVERIFY2(clean.output.contains(u"tabel_sklad — Склад: чтение; UPDATE (ok) accounts_dep.smena"_s), qPrintable(clean.output));
        QVERIFY2(!clean.output.contains(u"ПРЕДУПРЕЖДЕНИЕ"_s), qPrintable(clean.output));

        // Taken before the drift, so the mend can be compared against it.
        const QString protectedState = protectionState();
        // Four kinds of drift: a right taken from the read-only login, a right given to it, a
        // column right beyond the warehouse role, and a table right given to sys. The check must
        // name each.
        db->adminExec(u"REVOKE SELECT ON accounts_dep.person FROM tabel_prosmotr"_s);
        db->adminExec(u"GRANT INSERT ON accounts_dep.person TO tabel_prosmotr"_s);
        db->adminExec(u"GRANT UPDATE (cena) ON accounts_dep.smena TO tabel_sklad"_s);
        db->adminExec(u"GRANT SELECT ON accounts_dep.smena TO sys"_s);
        const Run drifted = tabelDb(check);
        for (const QString& gap : {u"tabel_prosmotr: нет права SELECT accounts_dep.person"_s,
                                   u"tabel_prosmotr: лишние права на таблицу accounts_dep.person"_s,
                                   u"tabel_sklad: лишние права на таблицу accounts_dep.smena"_s,
                                   u"sys: лишние права на таблицу accounts_dep.smena"_s})
            QVERIFY2(drifted.output.contains(gap), qPrintable(drifted.output));

        // Without --role-logins too: the database keeps its role logins.
        const Run mended = tabelDb(upgrade);
        // Without --role-logins the upgrade still mends the role logins' rights, back to exactly
        // the state before the drift.
        QCOMPARE(mended.status, 0);
        QVERIFY2(mended.output.contains(u"входы ролей с правами своей роли"_s), qPrintable(mended.output));
        QCOMPARE(protectionState(), protectedState);
        // With --role-logins as well, a second upgrade finds nothing to add and changes nothing.
        const Run again = tabelDb(upgrade + QStringList{u"--role-logins"_s});
        QCOMPARE(again.status, 0);
        QVERIFY2(again.output.contains(u"добавлять нечего"_s), qPrintable(again.output));
        QCOMPARE(protectionState(), protectedState);
    }

    // The administrator changes a login's password; one that another login
    // already signs in with is refused. (The logins are the server's, shared by
    // every test database there: the password is set to the one it has.)
    void passwordsAreChangedByTheAdministrator()
    {
        const RoleLogin& master = loginOf(AccessRole::ShiftMaster);
        const RoleLogin& readOnly = loginOf(AccessRole::ReadOnly);
        // The password command takes the login to change, the database, the host and the
        // administrator; every call hands the new password over through the environment.
        const QStringList command{u"password"_s, master.login, db->name(), u"localhost"_s, u"--admin-user"_s,
                                  TestDatabase::adminLogin()};
        // The read-only login's password is refused for the master because another login already
        // signs in with it.
        const Run taken = tabelDb(command, readOnly.firstPassword);
        QCOMPARE(taken.status, 1);
        QVERIFY2(taken.output.contains(u"Этим паролем уже входит tabel_prosmotr"_s), qPrintable(taken.output));
        // A password that starts with a space is refused too.
        const Run blank = tabelDb(command, u" forelap"_s);
        QCOMPARE(blank.status, 1);
        // Setting the master's password to the one it already has keeps the shared logins working
        // for other test databases, as the next sign-in shows.
        const Run set = tabelDb(command, master.firstPassword);
        QCOMPARE(set.status, 0);
        QVERIFY2(set.output.contains(u"Пароль входа tabel_master (Мастер смены) изменён."_s), qPrintable(set.output));
        QVERIFY(tryAs(master.login, master.firstPassword, {u"select 1"_s}).done);
        // sys is not a role login, so the command refuses to change its password.
        const Run unknown = tabelDb({u"password"_s, u"sys"_s, db->name(), u"localhost"_s, u"--admin-user"_s,
                                     TestDatabase::adminLogin()},
                                    u"x"_s);
        QCOMPARE(unknown.status, 1);
        // Never on the command line.
        QCOMPARE(tabelDb(command + QStringList{u"forelap"_s}, master.firstPassword).status, 1);
    }

    // Destroys the TestDatabase once the last case has run.
    void cleanupTestCase() { db.reset(); }

private:
    // Points the connection at the server's postgres database. The replacement needs the
    // connection string to hold "DATABASE=" followed by the name and a semicolon; otherwise the
    // string is left pointing at the test database.
    QString buildOther(const QString& login, const QString& password)
    {
        // To the server's own database: a database cannot be dropped from inside itself.
        return db->connectionString(login, password).replace(u"DATABASE="_s + db->name() + u';', u"DATABASE=postgres;"_s);
    }
};

QTEST_GUILESS_MAIN(RoleLoginsTest)
#include "tst_role_logins.moc"
