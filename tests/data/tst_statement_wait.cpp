#include "data/DbError.h"
#include "data/RowStore.h"
#include "data/Unit6.h"
#include "tests/fixture/TestDatabase.h"

#include <QSqlDatabase>
#include <QtTest>

#include <csignal>
#include <memory>

// How the data layer holds large results, plans report statements, and waits
// for a server that does not answer: cancelling a read keeps the rows,
// cancelling a write leaves nothing, a stalled server costs a new connection.
class StatementWaitTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<TestDataModule> module;

    Connection& connection() { return (*module)->ADO_DB; }

    // A second workstation that holds a table, so that statements on it wait.
    struct TableHolder
    {
        Connection other;
        explicit TableHolder(const TestDatabase& database, const QString& table)
        {
            other.setConnectionString(database.adminConnectionString()); // may lock any table
            other.open();
            other.database().transaction();
            Command lock(other);
            lock.setText(QStringLiteral("lock table %1 in access exclusive mode").arg(table));
            lock.execute();
        }
        ~TableHolder() { other.database().rollback(); }
    };

    // A waiter that gives up at once; counts how often it was asked.
    int waits = 0;
    void cancelAtOnce()
    {
        connection().setWaiter([this](PendingStatement& pending) {
            ++waits;
            QVERIFY(!pending.isFinished());
            pending.cancel();
        });
    }

    int count(const QString& table)
    {
        return db->scalar(QStringLiteral("select count(*) from %1").arg(table)).toInt();
    }

private Q_SLOTS:
    void initTestCase()
    {
        db = std::make_unique<TestDatabase>();
        module = std::make_unique<TestDataModule>(*db);
        db->exec(QStringLiteral("insert into accounts_dep.vid_oper (vid) values ('Штамповка'), ('Гибка'), ('Резка')"));
    }

    void init()
    {
        waits = 0;
        connection().setWaiter({});
    }

    // Values come back with their type and value; typed NULLs stay typed; a
    // column whose values change type keeps each value as it came.
    void rowStoreKeepsValuesAsTheyCame()
    {
        const QDateTime moment(QDate(2026, 3, 12), QTime(7, 30, 15, 250));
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
                QCOMPARE(stored.metaType(), expected.metaType());
                QVERIFY2(stored.isNull() == expected.isNull(), where.constData());
                QVERIFY2(stored == expected, where.constData());
            }
        }
        QVERIFY(!store.value(3, 0).isValid());
        store.clear();
        QCOMPARE(store.rowCount(), 0);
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
        const QString marker = eachRun ? QStringLiteral("each_run") : QStringLiteral("kept");
        Query report(connection());
        report.setPlanEachRun(eachRun);
        report.setText(QStringLiteral("select id as %1 from accounts_dep.vid_oper where id >= :first order by id").arg(marker));
        for (int run = 0; run < 8; ++run) {
            report.close();
            report.setParam(QStringLiteral("first"), 1 + run % 2);
            report.open();
            QCOMPARE(report.recordCount(), 3 - run % 2);
        }
        // Asked in the session the report statements ran in.
        Query plans(connection());
        plans.setPlanEachRun(eachRun);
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
        types.setPlanEachRun(report);
        const auto restore = qScopeGuard([&] { types.setPlanEachRun(false); });
        types.close();
        types.open();
        const int rows = types.recordCount();
        QVERIFY(rows > 0);
        cancelAtOnce();
        {
            const TableHolder holder(*db, QStringLiteral("accounts_dep.vid_oper"));
            try {
                types.refresh();
                QFAIL("the read was not cancelled");
            } catch (const DbError& error) {
                QCOMPARE(error.kind(), DbError::Kind::Cancelled);
            }
            QCOMPARE(waits, 1);
            QVERIFY(types.isActive());
            QCOMPARE(types.recordCount(), rows);
        }
        types.refresh();
        QCOMPARE(types.recordCount(), rows);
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
        report.setText(QStringLiteral("select g from generate_series(1, :rows) g "
                                      "where g <= 5000 or case when g % 64 = 0 then pg_sleep(0.001)::text else '' end = ''"));
        report.setParam(QStringLiteral("rows"), 10);
        report.open();
        QCOMPARE(report.recordCount(), 10);
        constexpr int kRows = 1000000;
        qint64 seen = 0;
        connection().setWaiter([&](PendingStatement& pending) {
            ++waits;
            QTRY_VERIFY_WITH_TIMEOUT(pending.rowsRead() > 0, 30000);
            seen = pending.rowsRead();
            pending.cancel();
        });
        const int names = QSqlDatabase::connectionNames().size();
        report.setParam(QStringLiteral("rows"), kRows);
        try {
            report.refresh();
            QFAIL("the read was not cancelled");
        } catch (const DbError& error) {
            QCOMPARE(error.kind(), DbError::Kind::Cancelled);
        }
        QCOMPARE(waits, 1);
        QVERIFY2(seen > 0 && seen < kRows, qPrintable(QString::number(seen)));
        QCOMPARE(report.recordCount(), 10);
        QCOMPARE(report.asInt(QStringLiteral("g")), 1);
        QCOMPARE(QSqlDatabase::connectionNames().size(), names);
        QVERIFY(!connection().isWaiting());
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
        const TableHolder holder(*db, QStringLiteral("accounts_dep.person"));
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
            QVERIFY(error.kind() != DbError::Kind::Cancelled);
            QVERIFY2(error.message().contains(QStringLiteral("Изменения не сохранены")), qPrintable(error.message()));
        }
        QCOMPARE(waits, 1);
        QCOMPARE(count(QStringLiteral("accounts_dep.vid_oper")), before);
        QVERIFY(!connection().inTransaction());
    }

    // A server that does not answer even the cancel (its process stopped):
    // control comes back, the next action runs on a new connection, and the
    // connection left behind is closed once the server answers it; for a list
    // and for a report, which reads in a session of its own.
    void stalledServerLeavesItsConnectionBehind_data()
    {
        QTest::addColumn<bool>("report");
        QTest::newRow("list") << false;
        QTest::newRow("report") << true;
    }

    void stalledServerLeavesItsConnectionBehind()
    {
        QFETCH(bool, report);
        // A report read first, so that both sessions are open; then a
        // statement with a value (kept prepared, or planned for its run)
        // stalls in the session it runs in.
        Query earlier(connection());
        earlier.setPlanEachRun(true);
        earlier.setText(QStringLiteral("select id from accounts_dep.vid_oper"));
        earlier.open();
        Query pid(connection());
        pid.setPlanEachRun(report);
        pid.setText(QStringLiteral("select pg_backend_pid() as pid"));
        pid.open();
        const int backend = pid.asInt(QStringLiteral("pid"));
        pid.close();
        if (::kill(backend, SIGSTOP) != 0)
            QSKIP("the server's processes cannot be stopped from this user");
        bool resumed = false;
        const auto resume = qScopeGuard([&] {
            if (!resumed)
                ::kill(backend, SIGCONT);
        });
        const int names = QSqlDatabase::connectionNames().size();
        cancelAtOnce();
        Query types(connection());
        types.setPlanEachRun(report);
        types.setText(QStringLiteral("select id, vid from accounts_dep.vid_oper where id >= :first"));
        types.setParam(QStringLiteral("first"), 1);
        try {
            types.open();
            QFAIL("the read was not cancelled");
        } catch (const DbError& error) {
            QCOMPARE(error.kind(), DbError::Kind::Cancelled);
        }
        QCOMPARE(QSqlDatabase::connectionNames().size(), names + 1);
        types.open();
        QVERIFY(types.recordCount() > 0);
        earlier.refresh();
        QVERIFY(earlier.recordCount() > 0);
        pid.close();
        pid.open();
        QVERIFY(pid.asInt(QStringLiteral("pid")) != backend);

        ::kill(backend, SIGCONT);
        resumed = true;
        QTRY_VERIFY_WITH_TIMEOUT((types.refresh(), QSqlDatabase::connectionNames().size() == names), 10000);
    }

    void cleanupTestCase()
    {
        module.reset();
        db.reset();
    }
};

QTEST_GUILESS_MAIN(StatementWaitTest)
#include "tst_statement_wait.moc"
