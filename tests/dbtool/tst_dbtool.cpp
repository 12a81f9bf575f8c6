/*
 * Runs the tabel-db program as a child process against one shared test database and judges its
 * check and upgrade commands by exit status, by lines of their output and by what they leave in
 * the database. Each case first puts the database into a known state through TestDatabase: it
 * clears and seeds rows, drops rules or hands objects to another login. It then runs the program
 * and compares fingerprint() texts taken before and after, so an unchanged text shows the run
 * wrote nothing. QtTest calls the slots in declaration order on the same database, and the last
 * case drops the program's and the ERP's schemas, which no case after it could seed.
 */
#include "tests/fixture/TestDatabase.h"

#include <QProcess>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

// tabel-db run as an administrator runs it, on a test database: the check names
// what stands in the way and changes nothing, the upgrade adds all or nothing.
class DbToolTest : public QObject
{
    Q_OBJECT

private:
    // The database every case works on, made once in initTestCase with program-only logins and
    // shared, state and all, from one case to the next.
    std::unique_ptr<TestDatabase> db;

    // Outcome of one program run. Status stays at -1 when the run timed out or did not exit
    // normally, so such a run never equals the 0 or 1 the cases expect.
    struct Run
    {
        int status = -1;
        QString output;
    };

    // Starts TABEL_DB_PROGRAM with the command, the database name, the host and then any extra
    // arguments, and hands the administrator password over in the environment, not on the command
    // line. It waits up to 120000 ms, two minutes. Standard output and standard error are read
    // only after the end and joined in that order, so a case can search both for a line but cannot
    // rely on how the two were interleaved.
    Run tabelDb(const QString& command, const QStringList& extra = {})
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"TABEL_DB_ADMIN_PASSWORD"_s, u"tabel_admin"_s);
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(TABEL_DB_PROGRAM), QStringList{command, db->name(), u"localhost"_s} + extra);
        // A run that does not finish in time yields a default Run: status -1 and empty output.
        if (!process.waitForFinished(120000))
            return {};
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError())};
    }

    // The upgrade by the server administrator of the local set-up.
    Run adminUpgrade(const QStringList& extra = {})
    {
        // Appends --admin-user with the local administrator login, then any extra arguments; the
        // bare tabelDb(u"upgrade"_s) calls below run as the program's own login instead.
        return tabelDb(u"upgrade"_s, QStringList{u"--admin-user"_s, u"tabel_admin"_s} + extra);
    }

    // Every row of every table of the program and the ERP, and every column, index,
    // constraint, trigger, owner and grant there: equal texts mean nothing was changed.
    QString fingerprint()
    {
        // The program's schema and the four ERP schemas, written as an SQL list in parentheses
        // because every query below puts it after "in".
        const QString schemas = u"('accounts_dep', 'cmn_contractor', 'hrms_staffpos', 'cmn_department', 'adm_role')"_s;
        // Builds one line for each column (type, nullability, default), index definition,
        // constraint with its validated flag, user trigger, relation with owner and rights,
        // function with owner, rights and a hash of its body, and schema with owner and rights.
        // Sorting the lines before joining makes the text independent of catalog order, so two
        // fingerprints differ only when an object or a right differs.
        QString text = db->scalar(
            u"select string_agg(line, E'\\n' order by line) from ("
            u"select 'column ' || table_schema || '.' || table_name || '.' || column_name || ' ' || data_type || ' ' "
            u"|| is_nullable || ' ' || coalesce(column_default, '') as line from information_schema.columns "
            u"where table_schema in %1 "
            u"union all select 'index ' || schemaname || ' ' || indexdef from pg_indexes where schemaname in %1 "
            u"union all select 'constraint ' || n.nspname || '.' || c.conname || ' ' || pg_get_constraintdef(c.oid) || ' ' || c.convalidated "
            u"from pg_constraint c join pg_namespace n on n.oid = c.connamespace where n.nspname in %1 "
            u"union all select 'trigger ' || t.tgname || ' ' || t.tgrelid::regclass::text from pg_trigger t "
            u"join pg_class c on c.oid = t.tgrelid join pg_namespace n on n.oid = c.relnamespace "
            u"where n.nspname in %1 and not t.tgisinternal "
            u"union all select 'relation ' || c.oid::regclass::text || ' ' || pg_get_userbyid(c.relowner) || ' ' "
            u"|| coalesce(c.relacl::text, '') from pg_class c join pg_namespace n on n.oid = c.relnamespace "
            u"where n.nspname in %1 "
            u"union all select 'function ' || p.oid::regprocedure::text || ' ' || pg_get_userbyid(p.proowner) || ' ' "
            u"|| coalesce(p.proacl::text, '') || ' ' || md5(p.prosrc) from pg_proc p "
            u"join pg_namespace n on n.oid = p.pronamespace where n.nspname in %1 "
            u"union all select 'schema ' || nspname || ' ' || pg_get_userbyid(nspowner) || ' ' || coalesce(nspacl::text, '') "
            u"from pg_namespace where nspname in %1"
            u") lines"_s.arg(schemas)).toString().remove(u'\r'); // the driver's line ends
        // The base tables of the same schemas, qualified and joined by spaces in name order; views
        // are left out, and each table's rows are summed up below.
        const QString tables = db->scalar(
            u"select string_agg(table_schema || '.' || table_name, ' ' order by table_schema, table_name) from information_schema.tables "
            u"where table_schema in %1 and table_type = 'BASE TABLE'"_s.arg(schemas)).toString();
        for (const QString& table : tables.split(u' ', Qt::SkipEmptyParts)) {
            // Appends "schema.table count hash". The hash is taken over the rows' own hashes once
            // they are sorted, so it is the same whatever order the server returns the rows in. An
            // empty table gives count 0 and, through coalesce, an empty hash. For example, the
            // seeded accounts_dep.oper adds a line starting "accounts_dep.oper 2 ".
            text += u'\n' + table + u' '
                + db->scalar(u"select count(*) || ' ' || coalesce(md5(string_agg(md5(t::text), '' order by md5(t::text))), '') "
                             u"from %1 t"_s.arg(table)).toString();
        }
        return text;
    }

    // A small plant whose database lacks the rules the violations below break.
    void seedWithoutRules()
    {
        // Starts from clear() and seeds two workers, two products, two operation types, one
        // operation per product, two shift records on 2024-03-12 and one timesheet row for worker
        // 1, shift 1. These rows break none of the five rules, so only what a case adds later can
        // violate them.
        db->clear();
        db->exec(u"INSERT INTO accounts_dep.person (id, fio) VALUES (1, 'Иванов Иван Иванович'), (2, 'Петрова Анна')"_s);
        db->exec(u"INSERT INTO accounts_dep.izdel (id, marka) VALUES (1, 'КН-120'), (2, 'СМ-4')"_s);
        db->exec(u"INSERT INTO accounts_dep.vid_oper (id, vid) VALUES (1, 'Гибка'), (2, 'Резка')"_s);
        db->exec(u"INSERT INTO accounts_dep.oper (id, i_id, vid, naimen) VALUES (1, 1, 1, 0), (2, 2, 2, 1)"_s);
        db->exec(u"INSERT INTO accounts_dep.smena (data, smena, w_id, i_id, o_id, kol_vo, ok) VALUES "
                 u"('2024-03-12', 1, 1, 1, 1, 10, 'no'), ('2024-03-12', 2, 2, 2, 2, 5, 'ok')"_s);
        db->adminExec(u"INSERT INTO accounts_dep.h_tabel (w_id, smena, month, year, d12) VALUES (1, 1, 3, 2024, 8)"_s);
        // Removes the five rules of missingRules(): the two unique indexes here and the three
        // foreign keys below. IF EXISTS lets the seed run whether or not an earlier case's upgrade
        // has put them back.
        db->adminExec(u"DROP INDEX IF EXISTS accounts_dep.smena_record_uq, accounts_dep.oper_vid_naimen_izdel_uq"_s);
        db->adminExec(u"ALTER TABLE accounts_dep.smena DROP CONSTRAINT IF EXISTS smena_w_id_fk, DROP CONSTRAINT IF EXISTS smena_o_id_fk"_s);
        db->adminExec(u"ALTER TABLE accounts_dep.h_tabel DROP CONSTRAINT IF EXISTS h_tabel_w_id_fk"_s);
    }

    // Each kind of violation as an old database may hold it: the rows, the line
    // the check reports and the first row it shows.
    struct Violation
    {
        QString rows;
        QString headline;
        QString sample;
        // The DELETE that removes exactly the rows that rows added and nothing of the seed. For
        // example, kol_vo 3 and 4 match no seeded record, since those have 10 and 5.
        QString mend;
    };
    static QList<std::pair<const char*, Violation>> violations()
    {
        // Five kinds, one for each name in missingRules() and in the same order. The headline
        // counts include the seed. The two duplicate records share their key with the seeded
        // record of worker 1 on 2024-03-12, shift 1, which gives 3. Operation 3 repeats operation
        // 2 (type 2, product 2, naimen 1), which gives 2. The first entry is also the duplicate
        // the mended database must refuse at the end.
        return {
            {"duplicate shift record key",
             {u"INSERT INTO accounts_dep.smena (data, smena, w_id, i_id, o_id, kol_vo) VALUES "
              u"('2024-03-12', 1, 1, 1, 1, 3), ('2024-03-12', 1, 1, 1, 1, 4)"_s,
              u"[smena_record_uq]: 3 записи смены"_s,
              u"Иванов И. И., КН-120, Гибка, 12.03.2024, смена 1 — 3 записи смены"_s,
              u"DELETE FROM accounts_dep.smena WHERE kol_vo IN (3, 4)"_s}},
            {"duplicate operation",
             {u"INSERT INTO accounts_dep.oper (id, i_id, vid, naimen) VALUES (3, 2, 2, 1)"_s,
              u"[oper_vid_naimen_izdel_uq]: 2 операции"_s,
              u"Резка, СМ-4, заготовки"_s,
              u"DELETE FROM accounts_dep.oper WHERE id = 3"_s}},
            {"shift record of a missing worker",
             {u"INSERT INTO accounts_dep.smena (data, smena, w_id, i_id, o_id, kol_vo) VALUES "
              u"('2024-03-13', 2, 77, 2, 2, 1), ('2024-03-14', 2, 78, 2, 2, 1)"_s,
              u"[smena_w_id_fk]: 2 записи смены"_s,
              u"работник № 77, СМ-4, Резка, 13.03.2024, смена 2"_s,
              u"DELETE FROM accounts_dep.smena WHERE w_id IN (77, 78)"_s}},
            {"shift record of a missing operation",
             {u"INSERT INTO accounts_dep.smena (data, smena, w_id, i_id, o_id, kol_vo, color) VALUES "
              u"('2024-03-15', 3, 2, 1, 55, 1, 1)"_s,
              u"[smena_o_id_fk]: 1 запись смены"_s,
              u"Петрова А., КН-120, операция № 55, 15.03.2024, смена 3, грунт"_s,
              u"DELETE FROM accounts_dep.smena WHERE o_id = 55"_s}},
            {"timesheet row of a missing worker",
             {u"INSERT INTO accounts_dep.h_tabel (w_id, smena, month, year) VALUES (99, 4, 3, 2024)"_s,
              u"[h_tabel_w_id_fk]: 1 строка табеля"_s,
              u"работник № 99, смена 4, 03.2024"_s,
              u"DELETE FROM accounts_dep.h_tabel WHERE w_id = 99"_s}},
        };
    }

    // The five rules the seed drops. The check is expected to name every one of them, whether or
    // not rows stand in its way.
    QStringList missingRules()
    {
        return {u"smena_record_uq"_s, u"oper_vid_naimen_izdel_uq"_s, u"smena_w_id_fk"_s, u"smena_o_id_fk"_s,
                u"h_tabel_w_id_fk"_s};
    }

    // Counts the two unique indexes in accounts_dep plus the three foreign keys that are
    // validated, from 0 with none to 5 with all. A foreign key that is present but not validated
    // is not counted, and the constraints are matched by name across all schemas.
    int rulesPresent()
    {
        return db->scalar(u"select (select count(*) from pg_indexes where schemaname = 'accounts_dep' "
                          u"and indexname in ('smena_record_uq', 'oper_vid_naimen_izdel_uq')) + "
                          u"(select count(*) from pg_constraint where convalidated "
                          u"and conname in ('smena_w_id_fk', 'smena_o_id_fk', 'h_tabel_w_id_fk'))"_s).toInt();
    }

private Q_SLOTS:
    void initTestCase() { db = std::make_unique<TestDatabase>(TestDatabase::Logins::ProgramOnly); }

    // One row per violation kind, named by its description. mend is not needed here because every
    // row starts again from seedWithoutRules().
    void eachViolationIsReportedAndBlocksTheUpgrade_data()
    {
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("headline");
        QTest::addColumn<QString>("sample");
        for (const auto& [name, violation] : violations())
            QTest::newRow(name) << violation.rows << violation.headline << violation.sample;
    }

    // With one kind of violation present, both commands must fail and change nothing. The upgrade
    // must add none of the five rules, not even the four that no row blocks.
    void eachViolationIsReportedAndBlocksTheUpgrade()
    {
        QFETCH(QString, rows);
        QFETCH(QString, headline);
        QFETCH(QString, sample);
        seedWithoutRules();
        db->adminExec(rows);
        // Taken after the offending rows are in, so the comparisons below measure only what the
        // check and the upgrade did.
        const QString before = fingerprint();

        const Run check = tabelDb(u"check"_s);
        QCOMPARE(check.status, 1);
        const QStringList lines = check.output.split(u'\n');
        // The headline is matched at the end of a line and the sample at the start of a trimmed
        // line. Whatever the program prints before the headline, or as indentation before the
        // sample, does not matter.
        QVERIFY2(std::ranges::any_of(lines, [&](const QString& l) { return l.endsWith(headline); }), qPrintable(check.output));
        QVERIFY2(std::ranges::any_of(lines, [&](const QString& l) { return l.trimmed().startsWith(sample); }),
                 qPrintable(check.output));
        // Only this one kind stands in the way; the others' missing rules are merely missing.
        QCOMPARE(check.output.count(u"]: "_s), 1);
        // Each of the five, the blocking one included, must appear followed either by " на " or by
        // ": ".
        for (const QString& rule : missingRules())
            QVERIFY2(check.output.contains(rule + u" на "_s) || check.output.contains(rule + u": "_s), qPrintable(rule));
        QCOMPARE(fingerprint(), before);

        const Run upgrade = adminUpgrade();
        QCOMPARE(upgrade.status, 1);
        QVERIFY2(upgrade.output.contains(u"Обновление отменено: база не изменена."_s), qPrintable(upgrade.output));
        QVERIFY(upgrade.output.contains(headline));
        QCOMPARE(fingerprint(), before);
        // All or nothing: the refused upgrade has not added even the four rules that had no
        // violations.
        QCOMPARE(rulesPresent(), 0);
    }

    // With all five kinds present, the check reports five blocking lines and the upgrade is
    // refused. After the mends the rules are still missing but nothing stands in their way, and
    // only the administrator's upgrade may add them, once.
    void mendedDatabaseIsUpgradedOnceAndForAll()
    {
        seedWithoutRules();
        for (const auto& [name, violation] : violations())
            db->adminExec(violation.rows);
        const Run check = tabelDb(u"check"_s);
        QCOMPARE(check.status, 1);
        // One blocking line per kind, since each kind breaks a different rule.
        QCOMPARE(check.output.count(u"]: "_s), 5);
        QCOMPARE(adminUpgrade().status, 1);

        for (const auto& [name, violation] : violations())
            db->adminExec(violation.mend);
        // After the mends the rows are the seed's again, which the row counts after the upgrade
        // confirm.
        const QString mended = fingerprint();
        const Run checkMended = tabelDb(u"check"_s);
        QCOMPARE(checkMended.status, 1); // the rules are still missing
        // The check still fails, but its part that lists what stands in the way is gone.
        QVERIFY(!checkMended.output.contains(u"Мешают"_s));
        QCOMPARE(fingerprint(), mended);

        // The program's login may not add rules to the protected tables; the
        // administrator may, and the protection stays as it was.
        const Run refused = tabelDb(u"upgrade"_s);
        QCOMPARE(refused.status, 1);
        QVERIFY2(refused.output.contains(u"--admin-user"_s), qPrintable(refused.output));
        QCOMPARE(fingerprint(), mended);
        const Run upgrade = adminUpgrade();
        QCOMPARE(upgrade.status, 0);
        // Five objects: the two indexes and three foreign keys, all validated, as rulesPresent()
        // counts them.
        QVERIFY2(upgrade.output.contains(u"добавлено объектов — 5"_s), qPrintable(upgrade.output));
        QCOMPARE(rulesPresent(), 5);
        // Nothing but the rules was added: the rows are the mended ones.
        QCOMPARE(db->scalar(u"select count(*) from accounts_dep.smena"_s).toInt(), 2);
        QCOMPARE(db->scalar(u"select count(*) from accounts_dep.oper"_s).toInt(), 2);

        const QString upgraded = fingerprint();
        const Run again = adminUpgrade();
        QCOMPARE(again.status, 0);
        QVERIFY2(again.output.contains(u"добавлять нечего"_s), qPrintable(again.output));
        QCOMPARE(fingerprint(), upgraded);
        // With every rule in place and no violations, the check now passes. The first violation's
        // records repeat the seeded key, so inserting them must throw.
        QCOMPARE(tabelDb(u"check"_s).status, 0);

        // The rules now hold: the database refuses a new duplicate.
        QVERIFY_THROWS_EXCEPTION(DbError, db->exec(violations().first().second.rows));
    }

    // A plant's database from before the change history: years of records, every
    // object the program's login's own. The upgrade keeps every row and the history
    // starts with the next change; the check warns until the administrator's
    // upgrade protects it, once and for all.
    void plantWithYearsOfRecordsGetsItsHistory()
    {
        // Builds a plant with 20 workers and one operation, then removes the history objects and
        // gives everything to sys, the program's login.
        db->clear();
        db->exec(u"INSERT INTO accounts_dep.person (id, fio) SELECT n, 'Работник ' || n FROM generate_series(1, 20) n"_s);
        db->exec(u"INSERT INTO accounts_dep.izdel (id, marka) VALUES (1, 'КН-120')"_s);
        db->exec(u"INSERT INTO accounts_dep.vid_oper (id, vid) VALUES (1, 'Гибка')"_s);
        db->exec(u"INSERT INTO accounts_dep.oper (id, i_id, vid, naimen) VALUES (1, 1, 1, 0)"_s);
        // Adds one record per worker for every Monday to Friday (isodow below 6) from 2021-01-01
        // to 2025-12-31, with kol_vo 100 plus the worker's number, so worker 3 has 103 on each
        // day. The 1826 days hold 1304 weekdays, and 1304 × 20 = 26080 records.
        db->exec(u"INSERT INTO accounts_dep.smena (data, smena, w_id, i_id, o_id, kol_vo, time, ok) "
                 u"SELECT d, 1, w, 1, 1, 100 + w, 8, 'ok' FROM generate_series(date '2021-01-01', date '2025-12-31', "
                 u"interval '1 day') d, generate_series(1, 20) w WHERE extract(isodow from d) < 6"_s);
        // As such a plant has it: no history objects, and everything its login's.
        db->adminExec(u"DROP TABLE accounts_dep.change_history"_s);
        // CASCADE also drops the triggers that call the function, so no history trigger is left on
        // any table.
        db->adminExec(u"DROP FUNCTION accounts_dep.note_change() CASCADE"_s);
        // The timesheet functions go too, so the upgrade must create them again.
        db->adminExec(u"DROP FUNCTION accounts_dep.update_timesheet_cell(integer, integer, date), "
                      u"accounts_dep.rebuild_timesheet(integer, integer)"_s);
        // Object by object: REASSIGN OWNED would also hand over every other
        // database the owner role has on this server.
        db->adminExec(u"DO $$ DECLARE r record; BEGIN "
                      u"EXECUTE format('ALTER DATABASE %I OWNER TO sys', current_database()); "
                      u"ALTER SCHEMA accounts_dep OWNER TO sys; "
                      u"FOR r IN SELECT c.oid::regclass::text AS name FROM pg_class c "
                      u"WHERE c.relnamespace = 'accounts_dep'::regnamespace AND c.relkind = 'r' LOOP "
                      u"EXECUTE format('ALTER TABLE %s OWNER TO sys', r.name); END LOOP; "
                      u"FOR r IN SELECT p.oid::regprocedure::text AS name FROM pg_proc p "
                      u"WHERE p.pronamespace = 'accounts_dep'::regnamespace LOOP "
                      u"EXECUTE format('ALTER FUNCTION %s OWNER TO sys', r.name); END LOOP; END $$"_s);
        // A count plus a hash of every record in id order. The same text before and after the
        // upgrades shows every record kept unchanged.
        const QString records = u"select count(*) || ' ' || md5(string_agg(t::text, ',' order by t.id)) from accounts_dep.smena t"_s;
        const QString plantRecords = db->scalar(records).toString();
        QVERIFY2(plantRecords.startsWith(u"26080 "_s), qPrintable(plantRecords)); // five years of working days, 20 workers

        // Before the upgrade the check fails and names the history table and its trigger on smena
        // among the missing objects.
        const Run check = tabelDb(u"check"_s);
        QCOMPARE(check.status, 1);
        QVERIFY2(check.output.contains(u"таблица accounts_dep.change_history"_s), qPrintable(check.output));
        QVERIFY2(check.output.contains(u"триггер smena_history на accounts_dep.smena"_s), qPrintable(check.output));

        // The program's login installs the history; the warning names the command that protects it.
        const QString protectCommand = u"tabel-db upgrade %1 localhost --admin-user postgres"_s.arg(db->name());
        // Run as the program's own login, with no --admin-user. The upgrade installs the history
        // and succeeds, yet warns that this login can switch the history off.
        const Run upgrade = tabelDb(u"upgrade"_s);
        QCOMPARE(upgrade.status, 0);
        QVERIFY2(upgrade.output.contains(u"ПРЕДУПРЕЖДЕНИЕ: Историю изменений можно отключить входом программы sys"_s),
                 qPrintable(upgrade.output));
        QVERIFY2(upgrade.output.contains(protectCommand), qPrintable(upgrade.output));
        QCOMPARE(db->scalar(records).toString(), plantRecords);
        // The history starts empty: the records already there are not written into it.
        QCOMPARE(db->scalar(u"select count(*) from accounts_dep.change_history"_s).toInt(), 0);
        // 2023-06-01 is a Thursday, so worker 3 has a record there with kol_vo 103. The one change
        // is logged with only the changed column in its old and new values.
        db->exec(u"UPDATE accounts_dep.smena SET kol_vo = 99 WHERE data = '2023-06-01' AND w_id = 3"_s);
        QCOMPARE(db->scalar(u"select old_values::text || ' ' || new_values::text from accounts_dep.change_history"_s).toString(),
                 u"{\"kol_vo\": 103} {\"kol_vo\": 99}"_s);

        // The unprotected state passes the check with status 0 but still warns, and it names the
        // login's ownership of the database.
        const Run unprotected = tabelDb(u"check"_s);
        QCOMPARE(unprotected.status, 0);
        QVERIFY2(unprotected.output.contains(u"ПРЕДУПРЕЖДЕНИЕ: Историю изменений можно отключить"_s), qPrintable(unprotected.output));
        QVERIFY2(unprotected.output.contains(protectCommand), qPrintable(unprotected.output));
        QVERIFY2(unprotected.output.contains(u"владеет базой данных и может её удалить или переименовать"_s),
                 qPrintable(unprotected.output));
        // And so it can: the login switches its record's trigger off, which the check then finds.
        db->exec(u"ALTER TABLE accounts_dep.smena DISABLE TRIGGER smena_history"_s);
        // A disabled history trigger, unlike the warning above, fails the check and is listed as a
        // trigger to switch on.
        const Run switchedOff = tabelDb(u"check"_s);
        QCOMPARE(switchedOff.status, 1);
        QVERIFY2(switchedOff.output.contains(u"включение отключённого триггера smena_history"_s), qPrintable(switchedOff.output));

        // The administrator's upgrade switches it on again and protects the history.
        const Run protect = adminUpgrade();
        // Run as the administrator, the upgrade enables the trigger again and protects the
        // history, so neither command warns any more.
        QCOMPARE(protect.status, 0);
        QVERIFY2(protect.output.contains(u"защита истории изменений"_s), qPrintable(protect.output));
        QVERIFY2(!protect.output.contains(u"ПРЕДУПРЕЖДЕНИЕ"_s), qPrintable(protect.output));
        const Run protectedCheck = tabelDb(u"check"_s);
        QCOMPARE(protectedCheck.status, 0);
        QVERIFY2(!protectedCheck.output.contains(u"ПРЕДУПРЕЖДЕНИЕ"_s), qPrintable(protectedCheck.output));
        // The database itself now belongs to tabel_owner instead of sys.
        QCOMPARE(db->scalar(u"select datdba::regrole::text from pg_database where datname = current_database()"_s).toString(),
                 u"tabel_owner"_s);
        // From here sys can neither disable the trigger nor empty the history; both statements
        // throw.
        QVERIFY_THROWS_EXCEPTION(DbError, db->exec(u"ALTER TABLE accounts_dep.smena DISABLE TRIGGER smena_history"_s));
        QVERIFY_THROWS_EXCEPTION(DbError, db->exec(u"DELETE FROM accounts_dep.change_history"_s));

        // A second upgrade, the administrator's or the program's, changes nothing.
        const QString protectedState = fingerprint();
        // Both runs in the list happen before the loop body. Each fingerprint comparison therefore
        // sees the state after both upgrades.
        for (const Run& again : {adminUpgrade(), tabelDb(u"upgrade"_s)}) {
            QCOMPARE(again.status, 0);
            QVERIFY2(again.output.contains(u"добавлять нечего"_s), qPrintable(again.output));
            QCOMPARE(fingerprint(), protectedState);
        }
        // A right the program needs taken away is named, and the administrator's upgrade gives it back.
        db->adminExec(u"REVOKE INSERT ON accounts_dep.smena FROM sys"_s);
        const Run lacking = tabelDb(u"check"_s);
        QVERIFY2(lacking.output.contains(u"ПРЕДУПРЕЖДЕНИЕ: Входу программы sys не хватает прав (не может читать и писать "
                                         u"строки таблиц программы)"_s),
                 qPrintable(lacking.output));
        QVERIFY2(!lacking.output.contains(u"можно отключить"_s), qPrintable(lacking.output));
        QCOMPARE(adminUpgrade().status, 0);
        QCOMPARE(fingerprint(), protectedState);

        // Every record kept, the one change too, and the workers' link to the ERP still works.
        QCOMPARE(db->scalar(u"select count(*) from accounts_dep.smena"_s).toInt(), 26080);
        QCOMPARE(db->scalar(u"select count(*) from accounts_dep.change_history"_s).toInt(), 1);
        db->exec(u"INSERT INTO accounts_dep.person (id, fio) VALUES (21, 'Новиков Н. Н.')"_s);
        QCOMPARE(db->scalar(u"select s_caption from cmn_contractor.person where s_code = '21'"_s).toString(), u"Новиков Н. Н."_s);
        QCOMPARE(db->scalar(u"select count(*) from accounts_dep.change_history"_s).toInt(), 2);
    }

    // A plant's database: the ERP's own tables, with columns and rows of their own,
    // and no program objects yet.
    void plantErpTablesStayUntouched()
    {
        // A database its program's login owns, as a plant's made before the protection.
        db->adminExec(u"ALTER DATABASE %1 OWNER TO sys"_s.arg(db->name()));
        // Leaves a database owned by sys with no program or ERP schemas and no t_integer domain.
        db->adminExec(u"DROP SCHEMA accounts_dep, cmn_contractor, hrms_staffpos, cmn_department, adm_role CASCADE"_s);
        db->adminExec(u"DROP DOMAIN public.t_integer"_s);

        // Without the ERP's table and type, the upgrade refuses and creates no accounts_dep
        // schema.
        const Run bare = tabelDb(u"upgrade"_s);
        QCOMPARE(bare.status, 1);
        QVERIFY2(bare.output.contains(u"Нет таблицы ERP cmn_contractor.person"_s), qPrintable(bare.output));
        QVERIFY2(bare.output.contains(u"Нет типа ERP t_integer"_s), qPrintable(bare.output));
        QCOMPARE(db->scalar(u"select count(*) from pg_namespace where nspname = 'accounts_dep'"_s).toInt(), 0);

        // The program's login builds the ERP objects itself, with columns of their own such as
        // s_inn NOT NULL and d_birth, then adds one or two rows to each table.
        db->exec(u"CREATE DOMAIN public.t_integer AS integer"_s);
        for (const QString& schemaName : {u"cmn_contractor"_s, u"hrms_staffpos"_s, u"cmn_department"_s, u"adm_role"_s})
            db->exec(u"CREATE SCHEMA "_s + schemaName);
        db->exec(u"CREATE TABLE cmn_contractor.person (id numeric(15) PRIMARY KEY, s_code varchar(254), "
                 u"s_caption varchar(254), s_inn varchar(12) NOT NULL, d_birth date)"_s);
        db->exec(u"CREATE TABLE hrms_staffpos.staffpos (id numeric(15), id_department numeric(15), s_code text, "
                 u"s_caption text, d_begin date, d_end date, s_description text, n_rate numeric)"_s);
        db->exec(u"CREATE TABLE cmn_department.department (id numeric(15), id_branch numeric(15), s_code text, "
                 u"s_caption text, s_description text, id_parent numeric(15), s_phone text)"_s);
        db->exec(u"CREATE TABLE adm_role.roles (id numeric(15), s_name varchar(30), s_caption text, d_begin date, "
                 u"d_end date, b_active boolean, s_grants text)"_s);
        // The second person's s_code 'А-18' is not a number, which the upgrade must refuse.
        db->exec(u"INSERT INTO cmn_contractor.person VALUES (5001, '17', 'Сидоров Олег', '770101010101', '1980-05-01'), "
                 u"(5002, 'А-18', 'Кузнецова Вера', '770202020202', NULL)"_s);
        db->exec(u"INSERT INTO hrms_staffpos.staffpos VALUES (1, 10, '01', 'Штамповщик', '2015-01-01', NULL, NULL, 1.0)"_s);
        db->exec(u"INSERT INTO cmn_department.department VALUES (10, 1, '01', 'Цех', NULL, NULL, '12-34')"_s);
        db->exec(u"INSERT INTO adm_role.roles VALUES (1, 'tabel', 'Табель', NULL, NULL, true, 'all')"_s);

        // An employee code that is not a number breaks every join of the journal.
        const QString erpBefore = fingerprint();
        const Run refused = tabelDb(u"upgrade"_s);
        QCOMPARE(refused.status, 1);
        // The refusal counts one ERP employee under [s_code] and shows the offending code.
        QVERIFY2(refused.output.contains(u"[s_code]: 1 сотрудник ERP"_s), qPrintable(refused.output));
        QVERIFY2(refused.output.contains(u"Кузнецова В., код 'А-18'"_s), qPrintable(refused.output));
        QCOMPARE(fingerprint(), erpBefore);

        // With the code made numeric, the upgrade succeeds. It runs without --with-erp-link, so it
        // reports no person_sync_erp trigger.
        db->exec(u"UPDATE cmn_contractor.person SET s_code = '18' WHERE id = 5002"_s);
        const QString erp = fingerprint();
        const Run upgrade = tabelDb(u"upgrade"_s);
        QCOMPARE(upgrade.status, 0);
        QVERIFY2(!upgrade.output.contains(u"person_sync_erp"_s), qPrintable(upgrade.output));
        const QString upgraded = fingerprint();
        // Every line about the ERP's schemas is as it was; only accounts_dep is new.
        auto erpLines = [](const QString& text) {
            QStringList lines = text.split(u'\n');
            lines.removeIf([](const QString& l) { return l.contains(u"accounts_dep"_s); });
            return lines;
        };
        QCOMPARE(erpLines(upgraded), erpLines(erp));
        QVERIFY(upgraded.contains(u"accounts_dep.smena"_s));

        // Without the link a new worker stays the program's own.
        db->exec(u"INSERT INTO accounts_dep.person (fio) VALUES ('Новиков Н. Н.')"_s);
        // Still the two ERP persons: without the link trigger the new worker is not copied to the
        // ERP.
        QCOMPARE(db->scalar(u"select count(*) from cmn_contractor.person"_s).toInt(), 2);
        QCOMPARE(tabelDb(u"check"_s).status, 0);
        // The link is checked only when asked for, and then missing.
        const Run linkCheck = tabelDb(u"check"_s, {u"--with-erp-link"_s});
        QCOMPARE(linkCheck.status, 1);
        QVERIFY2(linkCheck.output.contains(u"триггер person_sync_erp"_s), qPrintable(linkCheck.output));
    }
};

QTEST_GUILESS_MAIN(DbToolTest)
#include "tst_dbtool.moc"
