#include "data/Connection.h"
#include "data/Query.h"
#include "rules/DaysOff.h"
#include "rules/PiecePrice.h"
#include "rules/RuleRefusal.h"
#include "rules/Session.h"
#include "rules/ShiftRecords.h"
#include "tests/fixture/RecordEntry.h"
#include "tests/fixture/TestDatabase.h"

#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

// What a record earns, decided by the rules from the database: the unit price
// from the rate levels and the calendar of days off, the amount, the hours of
// a worker's day. Each figure is checked against SQL of the test's own.
class WagesTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> db;
    // Two workstations: what one marks in the calendar the other prices by.
    std::unique_ptr<Connection> first;
    std::unique_ptr<Connection> second;
    const Session administrator{AccessRole::Administrator};

    // December 2026: Wednesday the 9th, Friday the 11th, the weekend 12th–13th.
    const QDate wednesday{2026, 12, 9};
    const QDate friday{2026, 12, 11};
    const QDate saturday{2026, 12, 12};
    const QDate sunday{2026, 12, 13};

    static std::unique_ptr<Connection> connect(const TestDatabase& database)
    {
        auto connection = std::make_unique<Connection>();
        connection->setConnectionString(database.connectionString());
        connection->open();
        return connection;
    }

    static ShiftRecordEntry entry(int worker, int operation, const QDate& day, int shift, int hours, int pieces = 300,
                                  int rejects = 2)
    {
        return recordEntry(worker, operation, day, shift, hours, pieces, rejects);
    }

    int records() { return db->scalar("select count(*) from accounts_dep.smena").toInt(); }

    // The price a record should have, worked out here from the tables alone:
    // the lowest rate level, × 2 on a day off by the calendar's own rule, the
    // shift's surcharge, rounded to 4 decimals.
    static QString expectedPriceSql()
    {
        return QStringLiteral(
            "round(round((select min(n.price) from accounts_dep.norm n where n.o_id = s.o_id)::numeric, 4)"
            " * case when exists (select 1 from accounts_dep.calendar c where c.day = s.data and c.day_off) then 2"
            "        when exists (select 1 from accounts_dep.calendar c where c.day = s.data and not c.day_off) then 1"
            "        when extract(dow from s.data) in (0, 6) then 2 else 1 end"
            " * case s.smena when 3 then 1.2 when 4 then 1.5 else 1 end, 4)");
    }

private Q_SLOTS:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        db = std::make_unique<TestDatabase>();
        first = connect(*db);
        second = connect(*db);
        db->exec("insert into accounts_dep.person (fio) values ('Иванов Иван'), ('Петров Пётр')");
        db->exec("insert into accounts_dep.izdel (marka, nom, massa) values ('КК-120', 'Кляммеры концевые', 0.002)");
        db->exec("insert into accounts_dep.vid_oper (vid) values ('Гибка'), ('Штамповка')");
        db->exec("insert into accounts_dep.oper (i_id, vid, naimen, cena_new) values (1, 1, 0, 0.42), (1, 2, 0, 1.23456)");
        // Operation 1: two rate levels, the lower one prices; operation 2: more decimals than a price keeps.
        db->exec("insert into accounts_dep.norm (o_id, price) values (1, 0.5), (1, 0.42), (2, 1.23456)");
    }

    void init()
    {
        db->clearRecords();
    }

    // ---- The price ----

    // Every kind of date in every shift, stored through the rules, each price
    // equal to the one the test's SQL works out; the weekend's marks made on
    // one workstation, the records stored on the other.
    void priceOfEveryKindOfDay()
    {
        DaysOffCalendar calendar(*first);
        calendar.setDayOff(administrator, sunday, false);                  // a Sunday worked
        calendar.setDayOff(administrator, wednesday, true, u"Праздник"_s); // a holiday in the week
        ShiftRecords shiftRecords(*second);
        int worker = 1;
        for (const QDate& day : {wednesday, friday, saturday, sunday}) {
            for (int shift = 1; shift <= 4; ++shift) {
                for (int operation = 1; operation <= 2; ++operation)
                    shiftRecords.save(administrator, entry(worker, operation, day, shift, 1), friday);
            }
        }
        QCOMPARE(records(), 32);
        QCOMPARE(db->scalar(QStringLiteral("select coalesce(string_agg(s.data || '/' || s.smena || '/' || s.o_id || ': ' || s.cena "
                                           "|| '≠' || %1, ', '), '') from accounts_dep.smena s where abs(s.cena - %1) > 0.00001")
                                .arg(expectedPriceSql()))
                     .toString(),
                 QString());
        // The figures themselves, where the rule's surcharges meet.
        const auto price = [&](const QDate& day, int shift, int operation) {
            return db->scalar("select cena from accounts_dep.smena where data = :d and smena = :s and o_id = :o",
                              {{"d", day}, {"s", shift}, {"o", operation}}).toDouble();
        };
        QCOMPARE(price(friday, 3, 1), 0.504);
        QCOMPARE(price(saturday, 3, 1), 1.008);
        QCOMPARE(price(sunday, 4, 1), 0.63);
        QCOMPARE(price(wednesday, 4, 2), 3.7038);
        QCOMPARE(price(friday, 3, 2), 1.4815);
    }

    // A changed record is priced anew by its own date and shift.
    void changedRecordPricedByItsOwnDate()
    {
        ShiftRecords shiftRecords(*first);
        ShiftRecordEntry e = entry(1, 1, sunday, 3, 6);
        e.recordId = shiftRecords.save(administrator, e, sunday);
        QCOMPARE(db->scalar("select cena from accounts_dep.smena").toDouble(), 1.008);
        e.day = friday;
        shiftRecords.save(administrator, e, sunday);
        QCOMPARE(db->scalar("select cena from accounts_dep.smena").toDouble(), 0.504);
    }

    // ---- The calendar ----

    void calendarSharedByWorkstations()
    {
        db->adminExec("truncate accounts_dep.change_history");
        DaysOffCalendar here(*first);
        DaysOffCalendar there(*second);
        QVERIFY(!there.isDayOff(friday));
        QVERIFY(there.isDayOff(saturday));
        QCOMPARE(unitPrice(*second, 1, friday, 1), 0.42);

        here.setDayOff(administrator, friday, true, u"  День завода "_s);
        QVERIFY(there.isDayOff(friday));
        QCOMPARE(there.holidayName(friday), u"День завода"_s);
        QCOMPARE(unitPrice(*second, 1, friday, 1), 0.84);
        here.setDayOff(administrator, saturday, false);
        QVERIFY(!there.isDayOff(saturday));
        QCOMPARE(there.marks(2026), (std::vector<CalendarMark>{{friday, true, u"День завода"_s}, {saturday, false, {}}}));
        QCOMPARE(there.marks(2027), std::vector<CalendarMark>{});

        // Back to the weekday's own state: the mark goes.
        there.setDayOff(administrator, friday, false);
        there.setDayOff(administrator, saturday, true);
        QVERIFY(!here.isDayOff(friday));
        QCOMPARE(unitPrice(*first, 1, friday, 1), 0.42);
        QCOMPARE(db->scalar("select count(*) from accounts_dep.calendar").toInt(), 0);
        // Each change of the calendar is in the change history.
        QCOMPARE(db->scalar("select count(*) from accounts_dep.change_history where table_name = 'calendar'").toInt(), 4);
    }

    void calendarWrittenOnlyByReferenceEditors_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("administrator") << int(AccessRole::Administrator) << true;
        QTest::newRow("shift master") << int(AccessRole::ShiftMaster) << false;
        QTest::newRow("warehouse") << int(AccessRole::Warehouse) << false;
        QTest::newRow("read-only") << int(AccessRole::ReadOnly) << false;
    }

    void calendarWrittenOnlyByReferenceEditors()
    {
        QFETCH(int, role);
        QFETCH(bool, allowed);
        const Session session(static_cast<AccessRole>(role));
        DaysOffCalendar calendar(*first);
        try {
            calendar.setDayOff(session, friday, true);
            QVERIFY(allowed);
        } catch (const RuleRefusal&) {
            QVERIFY(!allowed);
        }
        QCOMPARE(calendar.isDayOff(friday), allowed);
        QCOMPARE(session.may(Action::EditReference), allowed);
    }

    // Repricing a date: exactly its records change price, by the calendar;
    // hours and cells stay; one history row per changed record.
    void repricingADay()
    {
        ShiftRecords shiftRecords(*first);
        shiftRecords.save(administrator, entry(1, 1, friday, 1, 8), friday);
        shiftRecords.save(administrator, entry(2, 2, friday, 3, 8), friday);
        shiftRecords.save(administrator, entry(1, 1, friday.addDays(-1), 1, 8), friday);
        db->adminExec("truncate accounts_dep.change_history");
        const QString cells = QStringLiteral("select string_agg(w_id || '/' || smena || '/' || d10 || '/' || d11, ' ' order by id) "
                                             "from accounts_dep.h_tabel");
        const QString cellsBefore = db->scalar(cells).toString();

        DaysOffCalendar calendar(*second);
        calendar.setDayOff(administrator, friday, true);
        QCOMPARE(calendar.recordsOn(friday), 2);
        QCOMPARE(calendar.repriceDay(administrator, friday), 2);
        QCOMPARE(db->scalar("select string_agg(data || ' ' || cena, '; ' order by id) from accounts_dep.smena").toString(),
                 u"2026-12-11 0.84; 2026-12-11 2.963; 2026-12-10 0.42"_s);
        QCOMPARE(db->scalar(cells).toString(), cellsBefore);
        QCOMPARE(db->scalar("select string_agg(action || ' ' || (select string_agg(k, ',') from jsonb_object_keys(new_values) k), '; ') "
                            "from accounts_dep.change_history where table_name = 'smena'").toString(),
                 u"update cena; update cena"_s);
        // A second repricing finds nothing to change.
        QCOMPARE(calendar.repriceDay(administrator, friday), 0);
        try {
            calendar.repriceDay(Session(AccessRole::ShiftMaster), friday);
            QFAIL("a shift master repriced stored records");
        } catch (const RuleRefusal&) {
        }
    }

    // ---- The amount ----

    // The rules' amount and the server's agree to the kopeck, ties included.
    void amountEqualInRulesAndSql_data()
    {
        QTest::addColumn<int>("pieces");
        QTest::addColumn<int>("rejects");
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("amount");
        QTest::newRow("rejects taken off") << 333 << 3 << 0.444 << 146.52;
        QTest::newRow("kopecks") << 300 << 2 << 0.504 << 150.19;
        QTest::newRow("less than a kopeck") << 148 << 0 << 0.0001 << 0.01;
        QTest::newRow("binary noise") << 3 << 0 << 0.1 << 0.3;
        QTest::newRow("half away from zero") << 10 << 0 << 1.2345 << 12.35;
        QTest::newRow("half, odd kopeck") << 101 << 0 << 0.755 << 76.26;
        QTest::newRow("a price of six decimals") << 3 << 0 << 13.123456 << 39.37;
        QTest::newRow("all rejects") << 12 << 12 << 3.7038 << 0.0;
        QTest::newRow("large") << 2000000000 << 0 << 9999.9999 << 19999999800000.0;
    }

    void amountEqualInRulesAndSql()
    {
        QFETCH(int, pieces);
        QFETCH(int, rejects);
        QFETCH(double, price);
        QFETCH(double, amount);
        QCOMPARE(recordAmount(pieces, rejects, price), amount);
        const double sql = db->scalar(QStringLiteral("select %1 from (select cast(:q as integer) as kol_vo, cast(:r as smallint) as brak, "
                                                     "cast(:p as double precision) as cena) x")
                                          .arg(recordAmountSql(u"x"_s)),
                                      {{"q", pieces}, {"r", rejects}, {"p", price}})
                               .toDouble();
        QCOMPARE(sql, amount);
    }

    // ---- Hours of a day ----

    void hoursOfADayRefused_data()
    {
        QTest::addColumn<QList<int>>("storedShifts"); // the worker's records stored first, by shift
        QTest::addColumn<QList<int>>("storedHours");
        QTest::addColumn<int>("shift");
        QTest::addColumn<int>("hours");
        QTest::addColumn<int>("total");
        QTest::newRow("one record") << QList<int>{} << QList<int>{} << 1 << 25 << 25;
        QTest::newRow("the same shift") << QList<int>{1} << QList<int>{20} << 1 << 5 << 25;
        QTest::newRow("across shifts") << QList<int>{1, 3} << QList<int>{8, 8} << 4 << 9 << 25;
        QTest::newRow("far over") << QList<int>{} << QList<int>{} << 2 << 99 << 99;
    }

    void hoursOfADayRefused()
    {
        QFETCH(QList<int>, storedShifts);
        QFETCH(QList<int>, storedHours);
        QFETCH(int, shift);
        QFETCH(int, hours);
        QFETCH(int, total);
        ShiftRecords shiftRecords(*first);
        for (int i = 0; i < storedShifts.size(); ++i)
            shiftRecords.save(administrator, entry(1, 1, friday, storedShifts[i], storedHours[i]), friday);
        // Another worker's hours and the same worker's of another date do not count.
        shiftRecords.save(administrator, entry(2, 2, friday, shift, 20), friday);
        shiftRecords.save(administrator, entry(1, 2, saturday, shift, 20), friday);
        const int before = records();
        const QString cells = db->scalar("select string_agg(d11::text, ',' order by id) from accounts_dep.h_tabel").toString();
        const QString expected = u"У работника Иванов Иван за 11.12.2026 получается %1 ч. (во всех сменах), больше 24 ч. в сутки. "
                                 u"Ничего не записано."_s.arg(total);
        try {
            shiftRecords.save(administrator, entry(1, 2, friday, shift, hours), friday);
            QFAIL("the hours were stored");
        } catch (const RuleRefusal& refusal) {
            QCOMPARE(refusal.message(), expected);
        }
        // The same as a crew's row, after a row of another worker that would be stored.
        try {
            shiftRecords.saveAll(administrator, {entry(2, 1, friday, 2, 1), entry(1, 2, friday, shift, hours)}, friday);
            QFAIL("the crew's hours were stored");
        } catch (const EntriesRefused& refusal) {
            QCOMPARE(refusal.rows(), (std::vector<RefusedEntry>{{1, expected}}));
        }
        QCOMPARE(records(), before);
        QCOMPARE(db->scalar("select string_agg(d11::text, ',' order by id) from accounts_dep.h_tabel").toString(), cells);
    }

    void hoursOfADayUpToTheLimit()
    {
        ShiftRecords shiftRecords(*first);
        ShiftRecordEntry changed = entry(1, 1, friday, 1, 20);
        changed.recordId = shiftRecords.save(administrator, changed, friday);
        shiftRecords.save(administrator, entry(1, 1, friday, 4, 4), friday);
        // A change counts the record's new hours, not its old ones as well.
        changed.hours = u"16"_s;
        shiftRecords.save(administrator, changed, friday);
        changed.hours = u"21"_s;
        QVERIFY_THROWS_EXCEPTION(RuleRefusal, shiftRecords.save(administrator, changed, friday));
        // A crew's rows of one worker add up: 16 + 4 + 3 + 1 is 24, one more hour is too many.
        shiftRecords.saveAll(administrator, {entry(1, 2, friday, 1, 3), entry(1, 2, friday, 3, 1)}, friday);
        try {
            shiftRecords.saveAll(administrator, {entry(2, 1, friday, 2, 12), entry(2, 2, friday, 2, 13)}, friday);
            QFAIL("a crew's rows of one worker over a day were stored");
        } catch (const EntriesRefused& refusal) {
            QCOMPARE(refusal.rows().size(), size_t(1));
            QCOMPARE(refusal.rows().front().row, 1);
            QVERIFY2(refusal.rows().front().reason.contains(u"Петров Пётр за 11.12.2026 получается 25 ч."_s),
                     qPrintable(refusal.rows().front().reason));
        }
        QCOMPARE(db->scalar("select sum(time) from accounts_dep.smena where w_id = 1 and data = :d", {{"d", friday}}).toInt(), 24);
        QCOMPARE(db->scalar("select count(*) from accounts_dep.smena where w_id = 2").toInt(), 0);
    }
};

QTEST_GUILESS_MAIN(WagesTest)
#include "tst_wages.moc"
