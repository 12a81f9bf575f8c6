/*
 * Qt Test cases run against a test database and the module's connection to check how the data
 * layer stores results, reads rows in blocks, plans report statements, and behaves when a
 * statement is given up. initTestCase builds the database and module once and adds three operation
 * kinds that later counts and row checks rely on. init clears the shared waits counter and the
 * connection's waiter before each test, so a waiter one test installs never reaches the next. The
 * waiter is the callback the connection calls while a statement is pending; tests cancel through
 * it and expect exactly one call. Stalled servers are made by stopping a server process or by a
 * socket that listens and never answers.
 */
#include "data/BlockFetch.h"
#include "data/DbError.h"
#include "data/RowStore.h"
#include "data/Unit6.h"
#include "tests/fixture/ServerHold.h"
#include "tests/fixture/TestDatabase.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

#include <QSignalSpy>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <optional>
#include <memory>

// How the data layer holds large results, plans report statements, and waits
// for a server that does not answer: cancelling a read keeps the rows,
// cancelling a write leaves nothing, a stalled server costs a new connection.
class StatementWaitTest : public QObject
{
    Q_OBJECT

private:
    // Owns the test database; module is built on it, which is why cleanupTestCase releases module
    // first.
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<TestDataModule> module;

    // Only valid after initTestCase has created module.
    Connection& connection() { return (*module)->ADO_DB; }


    // A waiter that gives up at once; counts how often it was asked.
    int waits = 0;
    // Installs a waiter that counts its calls, checks the statement has not already finished, and
    // cancels it; tests then expect waits to be 1.
    void cancelAtOnce()
    {
        connection().setWaiter([this](PendingStatement& pending) {
            ++waits;
            QVERIFY(!pending.isFinished());
            pending.cancel();
        });
    }

    // Counts through the test database's own scalar rather than connection(), so it runs even
    // while a waiter on connection() is cancelling.
    int count(const QString& table)
    {
        return db->scalar(QStringLiteral("select count(*) from %1").arg(table)).toInt();
    }

private Q_SLOTS:
    void initTestCase()
    {
        db = std::make_unique<TestDatabase>();
        module = std::make_unique<TestDataModule>(*db);
        // Three rows; reportStatementsArePlannedForEachRun expects three ids from 1 and two from
        // 2, so it relies on what this insert leaves.
        db->exec(QStringLiteral("insert into accounts_dep.vid_oper (vid) values ('Штамповка'), ('Гибка'), ('Резка')"));
    }

    void init()
    {
        // Clearing the waiter lets statements wait normally unless a test installs one itself.
        waits = 0;
        connection().setWaiter({});
    }

    // Values come back with their type and value; typed NULLs stay typed; a
    // column whose values change type keeps each value as it came.
    void rowStoreKeepsValuesAsTheyCame()
    {
        // The 250 ms makes a lost fraction of a second fail the comparison.
        const QDateTime moment(QDate(2026, 3, 12), QTime(7, 30, 15, 250));
        // Three rows of ten columns. Row two holds typed NULLs of int, double, QDate and
        // QDateTime, and row three a typed NULL QTime and a null QString. The last column changes
        // type each row: int, QString, QByteArray.
        const QList<QVariantList> rows{
            {QVariant(7), QVariant(qlonglong(1) << 40), QVariant::fromValue(short(-3)), QVariant(1.25),
             QVariant(QStringLiteral("Иванов")), QVariant(QDate(2026, 3, 12)), QVariant(moment), QVariant(QTime(23, 59)),
             QVariant(true), QVariant(1)},
            {QVariant(QMetaType::fromType<int>()), QVariant(qlonglong(-5)), QVariant::fromValue(short(12)),
             QVariant(QMetaType::fromType<double>()), QVariant(QStringLiteral("Иванов")), QVariant(QMetaType::fromType<QDate>()),
             QVariant(QMetaType::fromType<QDateTime>()), QVariant(QTime(0, 0)), QVariant(false), QVariant(QStringLiteral("два"))},
            {QVariant(-2), QVariant(qlonglong(0)), QVariant::fromValue(short(0)), QVariant(-0.1),
             QVariant(QString()), QVariant(QDate(1999, 1, 1)), QVariant(moment.addDays(-400)), QVariant(QMetaType::fromType<QTime>()),
             QVariant(true), QVariant(QByteArray("x"))},
        };
        RowStore store;
        // Values are appended in row order and read back by row and column, so 30 appends over 10
        // columns give 3 rows.
        store.reset(int(rows.front().size()));
        for (const QVariantList& row : rows) {
            for (const QVariant& value : row)
                store.append(value);
        }
        QCOMPARE(store.rowCount(), rows.size());
        for (int row = 0; row < rows.size(); ++row) {
            for (int column = 0; column < rows[row].size(); ++column) {
                const QVariant expected = rows[row][column];
                const QVariant stored = store.value(row, column);
                const QByteArray where = QByteArray::number(row) + "," + QByteArray::number(column);
                // The type is compared before equality, so a value coming back with a different
                // type fails even when it converts equal.
                QCOMPARE(stored.metaType(), expected.metaType());
                // Null-ness is checked on its own, so a typed NULL that came back as a plain zero
                // of its type fails here.
                QVERIFY2(stored.isNull() == expected.isNull(), where.constData());
                QVERIFY2(stored == expected, where.constData());
            }
        }
        // Row 3 is past the three stored rows: reading outside gives an invalid QVariant, not a
        // failure.
        QVERIFY(!store.value(3, 0).isValid());
        store.clear();
        QCOMPARE(store.rowCount(), 0);
    }

    // Rows fetched in blocks are the rows fetched value by value: every type
    // the driver gives (dates and timestamps included, which it names by
    // their older codes), NULLs, texts that repeat or differ, in any script,
    // long or with line breaks, numbers with many digits.
    void blockFetchGivesWhatRowByRowGives_data()
    {
        QTest::addColumn<QString>("columns"); // over n from -3 to 600
        // The spot check names one cell and the value it must hold. Rows start at n = -3, so row r
        // is n = r - 3.
        QTest::addColumn<int>("checkedRow");
        QTest::addColumn<int>("checkedColumn");
        QTest::addColumn<QVariant>("checkedValue");
        // Row 4 is n = 1, and column 2 (big) is 1 * 10000000000.
        QTest::newRow("whole numbers")
            << QStringLiteral("n as whole, cast(n as smallint) as small, cast(n as bigint) * 10000000000 as big, "
                              "case when n % 5 <> 0 then n end as sparse")
            << 4 << 2 << QVariant(qlonglong(10000000000));
        // Row 5 is n = 2, and column 0 (amount) is 2 / 4 = 0.5.
        QTest::newRow("numerics")
            << QStringLiteral("cast(n as numeric) / 4 as amount, cast(n as numeric(30, 12)) * 1234567.890123456789 as long_amount, "
                              "round((n - 0.5) * 1.005, 2) as rounded, cast(n as float8) / 3 as ratio, "
                              "case when n % 7 <> 0 then cast(n as numeric(12, 2)) * 1.25 end as sparse")
            << 5 << 0 << QVariant(0.5);
        // Row 3 is n = 0, and 0 % 3 = 0 gives 'Иванов И.И.'. long_text runs 8187 to 8190
        // characters, chr(128512 + …) lies beyond the 16-bit range, and blank gives '', ' пробел '
        // or NULL.
        QTest::newRow("texts")
            << QStringLiteral("case n % 3 when 0 then 'Иванов И.И.' when 1 then 'Петров' end as name, "
                              "'Марка ' || (n / 2) as marka, cast('Операция №' || n as varchar(40)) as short_text, "
                              "repeat(case when n % 2 = 0 then 'Ж' else 'z' end, 8190 - abs(n % 4)) as long_text, "
                              "'строка ' || n || chr(10) || 'вторая' || chr(13) || chr(10) || 'третья' as lines, "
                              "'знак ' || chr(128512 + n % 3) || chr(8364) as beyond_cyrillic, "
                              "case when n % 4 = 0 then '' when n % 4 = 1 then ' пробел ' end as blank")
            << 3 << 0 << QVariant(QStringLiteral("Иванов И.И."));
        // Row 5 is n = 2, and 2 % 4 ≠ 0, so entered is 02:30:15.25 plus 2 hours, which is
        // 04:30:15.250 on 2026-03-29.
        QTest::newRow("dates and timestamps")
            << QStringLiteral("date '2026-12-11' + n as day, case when n % 3 <> 0 then date '1999-12-31' - n * 40 end as sparse_day, "
                              "case when n % 4 <> 0 then timestamp '2026-03-29 02:30:15.25' + n * interval '1 hour' end as entered, "
                              "timestamp '2026-10-25 01:59:59.999' + n * interval '1 minute' as stamp")
            << 5 << 2 << QVariant(QDateTime(QDate(2026, 3, 29), QTime(4, 30, 15, 250)));
        // Row 7 is n = 4, and 4 % 3 = 1 gives 'Петров' in column 3 (fio).
        QTest::newRow("as a journal row")
            << QStringLiteral("n as id, date '2026-12-11' as data, 1 + n % 4 as smena, "
                              "case n % 3 when 0 then 'Иванов И.И.' when 1 then 'Петров' end as fio, "
                              "cast(n as numeric) / 4 as cena, round((n - 1) * cast(n as numeric) / 4, 2) as summa, "
                              "'no' as ok, timestamp '2026-12-11 08:00' + n * interval '1 second' as vvod")
            << 7 << 3 << QVariant(QStringLiteral("Петров"));
    }

    void blockFetchGivesWhatRowByRowGives()
    {
        QFETCH(QString, columns);
        QFETCH(int, checkedRow);
        QFETCH(int, checkedColumn);
        QFETCH(QVariant, checkedValue);
        SqlStatement statement;
        // Ordering by n makes both reads return rows in the same order, so they can be compared
        // cell by cell.
        statement.setText(QStringLiteral("select %1 from generate_series(-3, 600) as g(n) order by n").arg(columns));
        // The callback captures shared pointers by value and fills the store through them. The
        // pair is read right after read() returns, so the callback must have run by then.
        const auto read = [&](bool inBlocks) {
            auto rows = std::make_shared<RowStore>();
            auto blocks = std::make_shared<bool>(false);
            connection().read(statement, Connection::Plan::Reuse, [rows, blocks, inBlocks](QSqlQuery& result, CallProgress& progress) {
                if (inBlocks) {
                    *blocks = fetchInBlocks(result, *rows, progress);
                    return;
                }
                // The reference path sizes the store from the record, then appends each value of
                // each row in column order.
                rows->reset(result.record().count());
                while (result.next()) {
                    for (int column = 0; column < result.record().count(); ++column)
                        rows->append(result.value(column));
                }
            });
            return std::make_pair(rows, *blocks);
        };
        const auto byRow = read(false).first;
        const auto [inBlocks, fetchedInBlocks] = read(true);
        QVERIFY2(fetchedInBlocks, "every column's type is one the block fetch reads");
        // generate_series(-3, 600) yields 600 - (-3) + 1 = 604 rows.
        QCOMPARE(inBlocks->rowCount(), 604);
        QCOMPARE(inBlocks->columnCount(), byRow->columnCount());
        for (int row = 0; row < byRow->rowCount(); ++row) {
            for (int column = 0; column < byRow->columnCount(); ++column) {
                const QVariant expected = byRow->value(row, column);
                const QVariant fetched = inBlocks->value(row, column);
                const QByteArray where = QByteArray::number(row) + "," + QByteArray::number(column);
                QVERIFY2(fetched.isNull() == expected.isNull(), where.constData());
                // Qt's driver gives a text's NULL untyped; the block fetch types it as its column.
                if (expected.isNull())
                    continue;
                QVERIFY2(fetched.metaType() == expected.metaType(),
                         (where + " " + fetched.metaType().name() + " " + expected.metaType().name()).constData());
                QVERIFY2(fetched == expected, (where + " " + fetched.toString().left(40).toUtf8() + " / "
                                               + expected.toString().left(40).toUtf8()).constData());
            }
        }
        // Both paths could agree on a wrong value; this cell is checked against a known one.
        QCOMPARE(inBlocks->value(checkedRow, checkedColumn), checkedValue);
    }

    // The texts come as they are stored, whatever their script or length.
    void blockFetchReadsTextsWhole()
    {
        SqlStatement statement;
        // One row: a long text, text with a line break, a character beyond 16 bits, a text NULL
        // and an empty string.
        statement.setText(QStringLiteral(
            "select repeat('Ж', 8190) as long_text, 'Щука' || chr(10) || 'ёж' as lines, chr(128512) || 'я' as beyond, "
            "cast(null as text) as nothing, '' as empty"));
        auto rows = std::make_shared<RowStore>();
        auto blocks = std::make_shared<bool>(false);
        connection().read(statement, Connection::Plan::Reuse, [rows, blocks](QSqlQuery& result, CallProgress& progress) {
            *blocks = fetchInBlocks(result, *rows, progress);
        });
        QVERIFY(*blocks);
        QCOMPARE(rows->rowCount(), 1);
        QCOMPARE(rows->value(0, 0).toString(), QString(8190, QChar(u'Ж')));
        QVERIFY(rows->value(0, 1).toString().startsWith(QStringLiteral("Щука")));
        QVERIFY(rows->value(0, 1).toString().endsWith(QStringLiteral("\nёж")));
        // chr(128512) and \U0001F600 name the same code point, which QString holds as a surrogate
        // pair.
        QCOMPARE(rows->value(0, 2).toString(), QString::fromUtf16(u"\U0001F600я"));
        QVERIFY(rows->value(0, 3).isNull());
        // A NULL text comes typed as QString, unlike the row-by-row driver path.
        QCOMPARE(rows->value(0, 3).metaType(), QMetaType::fromType<QString>());
        // An empty string stays non-null, distinct from the NULL in column 3.
        QVERIFY(!rows->value(0, 4).isNull());
        QCOMPARE(rows->value(0, 4).toString(), QString());
    }

    // A statement kept prepared turns to one generic plan after a few runs; a
    // report's statement is planned for the values of every run.
    void reportStatementsArePlannedForEachRun_data()
    {
        QTest::addColumn<bool>("eachRun");
        QTest::newRow("kept prepared") << false;
        QTest::newRow("planned each run") << true;
    }

    void reportStatementsArePlannedForEachRun()
    {
        QFETCH(bool, eachRun);
        // The marker gives each data row its own statement text, so the later
        // pg_prepared_statements lookup finds only this row's statement.
        const QString marker = eachRun ? QStringLiteral("each_run") : QStringLiteral("kept");
        Query report(connection());
        report.setPlanEachRun(eachRun);
        report.setText(QStringLiteral("select id as %1 from accounts_dep.vid_oper where id >= :first order by id").arg(marker));
        // Eight runs alternate :first between 1 and 2, expecting 3 rows and then 2. PostgreSQL's
        // default plan cache uses custom plans for the first five runs, so eight runs give a kept
        // statement room to go generic.
        for (int run = 0; run < 8; ++run) {
            // Closing first lets the new parameter take effect on open.
            report.close();
            report.setParam(QStringLiteral("first"), 1 + run % 2);
            report.open();
            QCOMPARE(report.recordCount(), 3 - run % 2);
        }
        // Asked in the session the report statements ran in.
        Query plans(connection());
        // pg_prepared_statements lists only the current session's statements, so the same flag is
        // set to reach the session the report used.
        plans.setPlanEachRun(eachRun);
        // coalesce turns "no matching statement" into 0 rather than NULL.
        plans.setText(QStringLiteral("select coalesce(sum(generic_plans), 0) as generic, coalesce(sum(custom_plans), 0) as custom "
                                     "from pg_prepared_statements where statement like :text"));
        plans.setParam(QStringLiteral("text"), QStringLiteral("%as ") + marker + QStringLiteral(" from%"));
        plans.open();
        if (eachRun) {
            QCOMPARE(plans.asInt(QStringLiteral("generic")), 0);
        } else {
            QVERIFY2(plans.asInt(QStringLiteral("generic")) > 0, "the kept statement is expected to go generic");
        }
    }

    // A read the user stops waiting for: the rows shown stay, the server
    // cancelled the statement, and the next read works; a list and a report.
    void cancellingAReadKeepsTheRows_data()
    {
        QTest::addColumn<bool>("report");
        QTest::newRow("list") << false;
        QTest::newRow("report") << true;
    }

    void cancellingAReadKeepsTheRows()
    {
        QFETCH(bool, report);
        Query& types = (*module)->Vid_oper;
        // The module's shared query is switched for this row, and the guard sets it back to false
        // so later tests see it as before.
        types.setPlanEachRun(report);
        const auto restore = qScopeGuard([&] { types.setPlanEachRun(false); });
        types.close();
        types.open();
        // The row count read before cancelling is what must survive the cancel.
        const int rows = types.recordCount();
        QVERIFY(rows > 0);
        cancelAtOnce();
        {
            // While holder lives, the refresh is expected to wait, so the waiter is asked. Once
            // the block ends the hold is gone and the refresh afterwards succeeds.
            const TableHolder holder(db->adminConnectionString(), QStringLiteral("accounts_dep.vid_oper"));
            try {
                types.refresh();
                QFAIL("the read was not cancelled");
            } catch (const DbError& error) {
                QCOMPARE(error.kind(), DbError::Kind::Cancelled);
            }
            QCOMPARE(waits, 1);
            // After the cancel the query stays open with its earlier rows.
            QVERIFY(types.isActive());
            QCOMPARE(types.recordCount(), rows);
        }
        types.refresh();
        QCOMPARE(types.recordCount(), rows);
        // No statement is left pending after the cancel and the later read.
        QVERIFY(!connection().isWaiting());
    }

    // A report read stopped while its rows come (the first few thousand at
    // once, then slowly): the rows shown stay, the waiter saw the rows read
    // counted, the fetch stopped so that its session stays the connection's,
    // and the next read works.
    void cancellingAReadInItsFetchKeepsTheRows()
    {
        Query report(connection());
        report.setPlanEachRun(true);
        // The first 5000 rows come at once, then every 64th row sleeps 1 ms. For a million rows
        // that is about (1000000 - 5000) / 64 ≈ 15547 sleeps, roughly 15.5 s, so the cancel lands
        // during the fetch.
        report.setText(QStringLiteral("select g from generate_series(1, :rows) g "
                                      "where g <= 5000 or case when g % 64 = 0 then pg_sleep(0.001)::text else '' end = ''"));
        // A 10-row run first gives the query rows to keep.
        report.setParam(QStringLiteral("rows"), 10);
        report.open();
        QCOMPARE(report.recordCount(), 10);
        constexpr int kRows = 1000000;
        qint64 seen = 0;
        // The waiter waits up to 30 s until some rows are counted, records how many, then cancels.
        connection().setWaiter([&](PendingStatement& pending) {
            ++waits;
            QTRY_VERIFY_WITH_TIMEOUT(pending.rowsRead() > 0, 30000);
            seen = pending.rowsRead();
            pending.cancel();
        });
        // The number of Qt connections is recorded so the check after the cancel shows no
        // connection was added.
        const int names = QSqlDatabase::connectionNames().size();
        report.setParam(QStringLiteral("rows"), kRows);
        try {
            report.refresh();
            QFAIL("the read was not cancelled");
        } catch (const DbError& error) {
            QCOMPARE(error.kind(), DbError::Kind::Cancelled);
        }
        QCOMPARE(waits, 1);
        // The cancel came after some rows but before all of them.
        QVERIFY2(seen > 0 && seen < kRows, qPrintable(QString::number(seen)));
        QCOMPARE(report.recordCount(), 10);
        // The rows shown are still those of the 10-row run, starting at g = 1.
        QCOMPARE(report.asInt(QStringLiteral("g")), 1);
        QCOMPARE(QSqlDatabase::connectionNames().size(), names);
        QVERIFY(!connection().isWaiting());
        // The waiter is cleared so the next refresh is not cancelled too.
        connection().setWaiter({});
        report.setParam(QStringLiteral("rows"), 20);
        report.refresh();
        QCOMPARE(report.recordCount(), 20);
    }

    // A write in a transaction cancelled at its second statement: the first is
    // rolled back too, and the user reads that nothing was saved.
    void cancellingAWriteLeavesNothing()
    {
        const int before = count(QStringLiteral("accounts_dep.vid_oper"));
        cancelAtOnce();
        // Holding person makes the second statement (the update) wait, while the insert into
        // vid_oper goes through first.
        const TableHolder holder(db->adminConnectionString(), QStringLiteral("accounts_dep.person"));
        Command add(connection());
        add.setText(QStringLiteral("insert into accounts_dep.vid_oper (vid) values (:vid)"));
        add.setParam(QStringLiteral("vid"), QStringLiteral("Сварка"));
        Command touch(connection());
        touch.setText(QStringLiteral("update accounts_dep.person set fio = fio where id = :id"));
        touch.setParam(QStringLiteral("id"), 1);
        try {
            connection().transaction([&] {
                add.execute();
                touch.execute();
            });
            QFAIL("the write was not cancelled");
        } catch (const DbError& error) {
            // Inside a transaction the cancel is not reported as Cancelled but as an error saying
            // the changes were not saved.
            QVERIFY(error.kind() != DbError::Kind::Cancelled);
            QVERIFY2(error.message().contains(QStringLiteral("Изменения не сохранены")), qPrintable(error.message()));
        }
        QCOMPARE(waits, 1);
        // An unchanged count shows the insert that had already run was rolled back.
        QCOMPARE(count(QStringLiteral("accounts_dep.vid_oper")), before);
        QVERIFY(!connection().inTransaction());
    }

    // The process serving the program's main session, or its reading session.
    int backendOf(bool reader)
    {
        Query pid(connection());
        // The flag picks the session, as with report statements; pg_backend_pid names the server
        // process of that session.
        pid.setPlanEachRun(reader);
        pid.setText(QStringLiteral("select pg_backend_pid() as pid"));
        pid.open();
        return pid.asInt(QStringLiteral("pid"));
    }

    bool backendAlive(int pid)
    {
        // Checked through the test database's own connection; pg_stat_activity lists a process
        // while it exists.
        return db->scalar(QStringLiteral("select count(*) from pg_stat_activity where pid = :pid"), {{"pid", pid}}).toInt() > 0;
    }

    // The server stops answering (its process stopped) at each kind of call:
    // the wait reaches the waiter, giving up returns control, the next action
    // runs on a fresh session while the old one is still stopped, and once the
    // server answers again the database holds exactly what was committed, the
    // sessions left behind closed.
    void stoppedBackendAtEachCall_data()
    {
        QTest::addColumn<QString>("at");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("added");
        // Kinds are stored as ints so the column can hold -1, meaning no DbError is expected (the
        // rollback row ends in the action's own exception).
        const int cancelled = int(DbError::Kind::Cancelled);
        const int statement = int(DbError::Kind::Statement);
        const int unconfirmed = int(DbError::Kind::Unconfirmed);
        QTest::newRow("statement") << "statement" << cancelled << 0;
        QTest::newRow("fetch") << "fetch" << cancelled << 0;
        QTest::newRow("begin") << "begin" << statement << 0;
        QTest::newRow("statement in a transaction") << "write" << statement << 0;
        // Only the commit row adds a row: the commit reached the server, though its answer did
        // not.
        QTest::newRow("commit") << "commit" << unconfirmed << 1;
        QTest::newRow("rollback") << "rollback" << -1 << 0;
    }

    void stoppedBackendAtEachCall()
    {
        QFETCH(QString, at);
        QFETCH(int, kind);
        QFETCH(int, added);
        const int before = count(QStringLiteral("accounts_dep.vid_oper"));
        // Both process ids are taken before any stop, while the sessions still answer.
        const int mainBackend = backendOf(false);
        const int readerBackend = backendOf(true);
        {
            // A trial stop on the main process; if isStopped reports false, this user cannot stop
            // processes and the row is skipped.
            StoppedBackend probe(mainBackend);
            if (!probe.isStopped())
                QSKIP("the server's processes cannot be stopped from this user");
        }
        std::unique_ptr<StoppedBackend> stopped;
        int stoppedPid = 0;
        // The stop lambda keeps the pid for the later checks that a fresh session is used and that
        // the old process goes away.
        const auto stop = [&](int pid) {
            stoppedPid = pid;
            stopped = std::make_unique<StoppedBackend>(pid);
        };
        // Counts reconnected signals; only the Unconfirmed row waits for one.
        QSignalSpy reread(&connection(), &Connection::reconnected);
        Command add(connection());
        add.setText(QStringLiteral("insert into accounts_dep.vid_oper (vid) values (:vid)"));
        add.setParam(QStringLiteral("vid"), QStringLiteral("Сварка ") + at);
        std::optional<DbError> failure;
        // Every row gives up at the first wait, except fetch, which installs its own waiter below.
        cancelAtOnce();
        try {
            if (at == QLatin1String("statement")) {
                stop(mainBackend);
                Query types(connection());
                types.setText(QStringLiteral("select id from accounts_dep.vid_oper where id >= :first"));
                types.setParam(QStringLiteral("first"), 1);
                types.open();
            } else if (at == QLatin1String("fetch")) {
                // The first block of rows comes at once, the next one slowly:
                // the reader is inside the driver's next fetch when stopped.
                connection().setWaiter([&](PendingStatement& pending) {
                    ++waits;
                    // The waiter waits until the first 4096 rows are read, stops the reader's
                    // process mid-fetch, then cancels.
                    QTRY_VERIFY_WITH_TIMEOUT(pending.rowsRead() >= 4096, 30000);
                    stop(readerBackend);
                    pending.cancel();
                });
                Query report(connection());
                report.setPlanEachRun(true);
                report.setText(QStringLiteral("select g from generate_series(1, :rows) g "
                                              "where g <= 4096 or pg_sleep(0.005)::text = ''"));
                report.setParam(QStringLiteral("rows"), 100000);
                report.open();
            } else if (at == QLatin1String("begin")) {
                stop(mainBackend);
                // The process is stopped before the transaction begins, so the begin itself waits.
                connection().transaction([&] { add.execute(); });
            } else if (at == QLatin1String("write")) {
                connection().transaction([&] {
                    add.execute();
                    // The first insert succeeds; the second waits on the stopped process.
                    stop(mainBackend);
                    add.execute();
                });
            } else if (at == QLatin1String("commit")) {
                connection().transaction([&] {
                    add.execute();
                    // Stopping after the insert leaves only the commit to wait.
                    stop(mainBackend);
                });
            } else if (at == QLatin1String("rollback")) {
                connection().transaction([&] {
                    add.execute();
                    stop(mainBackend);
                    // The action's own exception leads the transaction to roll back against the
                    // stopped process; the runtime_error is expected to come out, not a DbError.
                    throw std::runtime_error("the action fails");
                });
            }
            // Reached only if nothing threw.
            QFAIL("the call was not given up");
        } catch (const DbError& error) {
            failure = error;
        } catch (const std::runtime_error&) {
            QCOMPARE(at, QStringLiteral("rollback"));
        }
        QCOMPARE(waits, 1);
        QVERIFY(stopped && stopped->isStopped());
        // Rows with kind -1 expect no DbError, so only the others check its kind and message.
        if (kind >= 0) {
            QVERIFY(failure.has_value());
            QCOMPARE(int(failure->kind()), kind);
            if (failure->kind() == DbError::Kind::Statement)
                QCOMPARE(failure->message(), QStringLiteral("Действие отменено: сервер не ответил. Изменения не сохранены."));
            if (failure->kind() == DbError::Kind::Unconfirmed)
                QCOMPARE(failure->message(), QStringLiteral("Сервер не подтвердил запись. Проверьте, сохранились ли изменения."));
        }
        QVERIFY(!connection().isWaiting());
        QVERIFY(!connection().inTransaction());

        // The next action, while the old session is still stopped.
        connection().setWaiter({});
        // For fetch the stopped process was the reader's, so the reading session is asked;
        // otherwise the main one. A different pid means a fresh session.
        QVERIFY(backendOf(at == QLatin1String("fetch")) != stoppedPid);
        Query types(connection());
        types.setText(QStringLiteral("select id from accounts_dep.vid_oper"));
        types.open();

        stopped->resume();
        // Terminating the process avoids waiting out the roughly 480 s slow fetch.
        if (at == QLatin1String("fetch")) // its slow fetch would go on for a while
            db->scalar(QStringLiteral("select pg_terminate_backend(:pid)"), {{"pid", stoppedPid}});
        QTRY_VERIFY_WITH_TIMEOUT(!backendAlive(stoppedPid), 30000);
        // Only the commit row's insert survives, so added is 1 there and 0 elsewhere.
        QCOMPARE(count(QStringLiteral("accounts_dep.vid_oper")), before + added);
        // A write whose outcome the user was told is unknown: the lists are read again.
        if (kind == int(DbError::Kind::Unconfirmed))
            QTRY_VERIFY_WITH_TIMEOUT(reread.count() > 0, 10000);
        types.refresh();
        QCOMPARE(types.recordCount(), before + added);
        // Removes this row's inserts, all named 'Сварка ' plus the row name, so the next row's
        // count starts clean.
        db->exec(QStringLiteral("delete from accounts_dep.vid_oper where vid like 'Сварка %'"));
    }

    // A server that never answers the connecting (a listener that says
    // nothing): the wait reaches the waiter, giving up returns control, and
    // the next opening works.
    void connectingToASilentServerCanBeGivenUp()
    {
        // The listener accepts connections into its backlog but never reads or writes, so the
        // client's connection handshake waits.
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        QVERIFY(listener >= 0);
        const auto closeListener = qScopeGuard([listener] { ::close(listener); });
        // The zeroed address leaves port 0, so bind takes a free port, which getsockname reads
        // back.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        QVERIFY(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
        QVERIFY(::listen(listener, 4) == 0);
        QVERIFY(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0);
        QString silent = db->connectionString();
        // The test database's string is expected to hold PORT=5432 and SERVER=localhost; the
        // QVERIFY below checks that at least one was replaced.
        silent.replace(QStringLiteral("PORT=5432"), QStringLiteral("PORT=%1").arg(ntohs(address.sin_port)));
        // The listener is bound to IPv4 loopback only, while localhost may resolve to an IPv6
        // address.
        silent.replace(QStringLiteral("SERVER=localhost"), QStringLiteral("SERVER=127.0.0.1"));
        QVERIFY(silent != db->connectionString());

        // A separate Connection, so the module's connection and its waiter are untouched.
        Connection station;
        int asked = 0;
        station.setWaiter([&](PendingStatement& pending) {
            ++asked;
            pending.cancel();
        });
        station.setConnectionString(silent);
        try {
            station.open();
            QFAIL("the connecting was not given up");
        } catch (const DbError& error) {
            QCOMPARE(error.kind(), DbError::Kind::Cancelled);
        }
        QCOMPARE(asked, 1);
        // After giving up, the connection is left closed.
        QVERIFY(!station.isOpen());
        // The same Connection opens normally with the real string, showing the give-up left
        // nothing behind.
        station.setConnectionString(db->connectionString());
        station.open();
        Query types(station);
        types.setText(QStringLiteral("select id from accounts_dep.vid_oper"));
        types.open();
        QVERIFY(types.recordCount() > 0);
    }

    void cleanupTestCase()
    {
        // The module goes first because it was built on the database.
        module.reset();
        db.reset();
    }
};

// A test main without a GUI application; QTRY_* and QSignalSpy run on its event loop.
QTEST_GUILESS_MAIN(StatementWaitTest)
#include "tst_statement_wait.moc"
