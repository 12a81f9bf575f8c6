/*
 * Checks the plant's shift-record rules against a test database, with no window involved.
 * initTestCase seeds the locale, the people, one product, its operation types, operations and
 * norms once. init empties shift records and timesheet rows before every test, so each test starts
 * from the seeded reference rows alone. Most tests write through the `save` helper as
 * administrator dated `friday`, then check the stored rows and every March timesheet cell. The
 * cells are checked against `cellsDifferingFromTheirSums`, which recomputes the sums in its own
 * SQL. The price, rounding and text rules are plain functions and are checked without the
 * database.
 */
#include "data/Connection.h"
#include "data/DbError.h"
#include "data/Query.h"
#include "data/Unit6.h"
#include "rules/CrewLookup.h"
#include "rules/Format.h"
#include "rules/MonthRebuild.h"
#include "rules/PiecePrice.h"
#include "rules/ReferenceData.h"
#include "rules/RuleRefusal.h"
#include "rules/Session.h"
#include "rules/ShiftRecords.h"
#include "rules/ShiftTotals.h"
#include "rules/TableExport.h"
#include "tests/fixture/RecordEntry.h"
#include "tests/fixture/TestDatabase.h"

#include <QtTest>

#include <memory>

// The plant's rules without any window: who may do what, how a shift record
// is stored, deleted and accepted with its timesheet cells, how values read.
class RulesTest : public QObject
{
    Q_OBJECT

private:
    // Owns the test database; cleanupTestCase resets `module` before it, because the module is
    // built on it.
    std::unique_ptr<TestDatabase> db;
    // Data module built on `db`; `connection()` reaches the database through its `ADO_DB`.
    std::unique_ptr<TestDataModule> module;
    // 13 March 2026; saved entries fall on this day or on days counted from it, so the checked
    // cells are March columns such as d13.
    const QDate friday{2026, 3, 13};
    // Used by the `save` helper so that setup records are never refused; role-specific checks
    // build their own Session.
    const Session administrator{AccessRole::Administrator};

    Connection& connection() { return (*module)->ADO_DB; }

    // Puts hours before the shift, unlike recordEntry, so most calls can leave the shift at its
    // default of 1.
    static ShiftRecordEntry entry(int worker, int operation, const QDate& day, int hours, int shift = 1)
    {
        return recordEntry(worker, operation, day, shift, hours);
    }

    // Returns the record's id; for an entry with a recordId set, the tests expect that same id
    // back.
    int save(const ShiftRecordEntry& e) { return ShiftRecords(connection()).save(administrator, e, friday); }

    // Counts every shift record, whatever its date or worker.
    int records() { return db->scalar("select count(*) from accounts_dep.smena").toInt(); }

    // Every timesheet cell of March against the hours of the records, computed
    // here on its own: the cells that differ, as "worker/shift/day: cell≠sum".
    QStringList cellsDifferingFromTheirSums()
    {
        // One select per day column d1 to d31, joined by union all, turning the timesheet row into
        // one row per day.
        QStringList days;
        for (int day = 1; day <= 31; ++day)
            days << QStringLiteral("select %1 as day, d%1 as cell, w_id, smena from accounts_dep.h_tabel "
                                   "where month = 3 and year = 2026").arg(day);
        // Each cell is left-joined to the summed hours of its worker, shift and day, so a cell
        // with no records must read 0. A mismatch becomes text such as "1/1/13: 99≠4". coalesce
        // gives an empty string when nothing differs.
        const QString sql = QStringLiteral(
            "select coalesce(string_agg(c.w_id || '/' || c.smena || '/' || c.day || ': ' || c.cell || '≠' || "
            "coalesce(s.hours, 0), ', ' order by c.w_id, c.smena, c.day), '') from (%1) c "
            "left join (select w_id, smena, extract(day from data)::int as day, sum(time) as hours "
            "from accounts_dep.smena where data >= '2026-03-01' and data < '2026-04-01' group by 1, 2, 3) s "
            "on s.w_id = c.w_id and s.smena = c.smena and s.day = c.day "
            "where c.cell <> coalesce(s.hours, 0)")
                                .arg(days.join(QStringLiteral(" union all ")));
        const QString differing = db->scalar(sql).toString();
        // Records whose worker and shift have no timesheet row at all.
        const int withoutRow = db->scalar(
            "select count(*) from accounts_dep.smena s where time <> 0 and not exists (select 1 from accounts_dep.h_tabel h "
            "where h.w_id = s.w_id and h.smena = s.smena and h.month = extract(month from s.data) "
            "and h.year = extract(year from s.data))").toInt();
        // Splitting an empty string would yield one empty item, and comparisons with an empty list
        // would then fail.
        QStringList result = differing.isEmpty() ? QStringList{} : differing.split(QStringLiteral(", "));
        // Only records with non-zero hours count, so a record of 0 hours needs no timesheet row.
        if (withoutRow > 0)
            result << QStringLiteral("%1 records without a timesheet row").arg(withoutRow);
        return result;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Russian number formatting gives the comma decimals expected by oneTextForOneValue.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        db = std::make_unique<TestDatabase>();
        module = std::make_unique<TestDataModule>(*db);
        // The tests refer to the six people by ids 1 to 6, in the order they are inserted by these
        // two statements.
        db->exec("insert into accounts_dep.person (fio) values ('Петров Пётр'), ('Алексеев Алексей')");
        // A crew: 3, 4 and 6 work in one department (one caption stored with blanks around it), 5 in another.
        db->exec("insert into accounts_dep.person (fio, s_staffpos_hl) values ('Фомин Фома', 'Цех штамповки'), "
                 "('Борисов Борис', ' Цех штамповки '), ('Гусев Гусь', 'Цех покраски'), ('Васильев Василий', 'Цех штамповки')");
        // The only product; every operation below belongs to it, and the crew records store its id
        // 1.
        db->exec("insert into accounts_dep.izdel (marka, nom, massa) values ('КК-120', 'Кляммеры концевые', 0.002)");
        db->exec("insert into accounts_dep.vid_oper (vid) values ('Штамповка'), ('Гибка')");
        // Operations 1 and 2 with rates 10 and 11; crewSaveStoresEveryRow expects 12 and 13.2 from
        // them on shift 3.
        db->exec("insert into accounts_dep.oper (i_id, vid, naimen, cena_new) values (1, 1, 0, 10), (1, 2, 0, 11)");
        db->exec("insert into accounts_dep.norm (o_id, price) values (1, 10), (2, 11)");
    }

    void init()
    {
        // Only records and timesheet rows are cleared; people, operations and types stay, so their
        // ids stay fixed across tests.
        db->exec("delete from accounts_dep.smena");
        db->adminExec("delete from accounts_dep.h_tabel");
    }

    // ---- Session and permissions ----

    void permissions_data()
    {
        // The role is carried as an int and cast back to AccessRole in the test.
        QTest::addColumn<int>("role");
        QTest::addColumn<bool>("add");
        QTest::addColumn<bool>("change");
        QTest::addColumn<bool>("remove");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<bool>("rebuild");
        QTest::addColumn<bool>("blanks"); // sees the kind "Заготовки"
        QTest::addColumn<bool>("reference"); // workers, operations, types (each kind in tst_reference_data)
        QTest::newRow("nobody") << int(AccessRole::None) << false << false << false << false << false << false << false;
        QTest::newRow("read-only") << int(AccessRole::ReadOnly) << false << false << false << false << false << true << false;
        QTest::newRow("shift master") << int(AccessRole::ShiftMaster) << true << false << false << false << false << true << false;
        // The warehouse may accept records but not add, change or delete them, and does not see
        // blanks.
        QTest::newRow("warehouse") << int(AccessRole::Warehouse) << false << false << false << true << false << false << false;
        QTest::newRow("administrator") << int(AccessRole::Administrator) << true << true << true << true << true << true << true;
    }

    // Each operation of the rules asks the session itself: a refused one
    // says why and leaves the database as it was, whoever called it.
    void permissions()
    {
        QFETCH(int, role);
        QFETCH(bool, add);
        QFETCH(bool, change);
        QFETCH(bool, remove);
        QFETCH(bool, accept);
        QFETCH(bool, rebuild);
        QFETCH(bool, blanks);
        QFETCH(bool, reference);
        // A session of the row's role; the helper `save` still works as administrator.
        const Session session{AccessRole(role)};
        ShiftRecords shiftRecords(connection());
        // Saved as administrator, so the record to change, accept and delete exists whatever the
        // role.
        const int existing = save(entry(1, 1, friday, 4));
        // Snapshot of the three things the actions below can write: records, d13 cells and
        // operation types.
        const auto state = [&] {
            return db->scalar("select string_agg(concat_ws(' ', id, w_id, o_id, time, ok), ';' order by id) "
                              "from accounts_dep.smena").toString()
                   + db->scalar("select string_agg(d13::text, ';' order by id) from accounts_dep.h_tabel").toString()
                   + db->scalar("select string_agg(vid, ';' order by id) from accounts_dep.vid_oper").toString();
        };
        // Allowed: the database changed; refused: the action's message, nothing changed.
        const auto expect = [&](bool allowed, Action action, const std::function<void()>& act) {
            const QString before = state();
            if (allowed) {
                act();
                // An allowed action must change the snapshot; the refusal message only labels the
                // failure.
                QVERIFY2(state() != before, qPrintable(Session::refusalMessage(action)));
                return;
            }
            // A refused action must throw RuleRefusal with its action's exact message and leave
            // the snapshot as it was.
            try {
                act();
                QFAIL(qPrintable(QStringLiteral("not refused: ") + Session::refusalMessage(action)));
            } catch (const RuleRefusal& refusal) {
                QCOMPARE(refusal.message(), Session::refusalMessage(action));
            }
            QCOMPARE(state(), before);
        };
        QCOMPARE(session.may(Action::AddRecord), add);
        expect(add, Action::AddRecord, [&] { shiftRecords.save(session, entry(2, 1, friday, 3), friday); });
        // A crew is added by the same right.
        expect(add, Action::AddRecord, [&] { shiftRecords.saveAll(session, {entry(3, 1, friday, 8)}, friday); });
        // Same key as `existing` with 6 hours instead of 4, so an allowed change alters the stored
        // time.
        ShiftRecordEntry changed = entry(1, 1, friday, 6);
        changed.recordId = existing;
        expect(change, Action::ChangeRecord, [&] { shiftRecords.save(session, changed, friday); });
        // The shown text "no" makes the toggle write "ok", so an allowed acceptance changes the
        // row.
        expect(accept, Action::AcceptRecord, [&] { shiftRecords.toggleAcceptance(session, existing, QStringLiteral("no")); });
        // Runs after the change and the acceptance, which need the record still present.
        expect(remove, Action::DeleteRecord, [&] { shiftRecords.remove(session, existing); });
        // Every d13 is forced to 99, so an allowed rebuild visibly changes cells even after the
        // record was deleted.
        db->adminExec("update accounts_dep.h_tabel set d13 = 99");
        expect(rebuild, Action::RebuildTimesheet, [&] { MonthRebuild::run(session, connection(), 3, 2026); });
        // Id 0 saves a new type; the next line deletes it again, since init does not clear types
        // between data rows.
        expect(reference, Action::EditReference, [&] { OperationTypes(connection()).save(session, 0, QStringLiteral("Резка")); });
        db->exec("delete from accounts_dep.vid_oper where vid = 'Резка'");
        QCOMPARE(session.seesProductKind(ProductKind::Blanks), blanks);
        // The kind a report reads: the warehouse reads finished products whatever it asks for.
        const ProductKind held = AccessRole(role) == AccessRole::Warehouse ? ProductKind::Finished : ProductKind::Blanks;
        QCOMPARE(session.productKindToRead(ProductKind::Blanks), held);
        QCOMPARE(session.productKindToRead(ProductKind::All),
                 AccessRole(role) == AccessRole::Warehouse ? ProductKind::Finished : ProductKind::All);
        // Every role except `None` sees finished products.
        QCOMPARE(session.seesProductKind(ProductKind::Finished), role != int(AccessRole::None));
    }

    // What the windows offer each role besides the writes above: they enable
    // their commands by these answers and the rules refuse by them, so the
    // table is asserted here once and each window shows one role allowed and
    // one refused.
    void whatEachRoleMayOpen_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<bool>("browse");        // another date, shift or day-off state; "Обновить"
        QTest::addColumn<bool>("timesheet");
        QTest::addColumn<bool>("periodReports"); // by workers and products, the workbook, the charts
        QTest::addColumn<bool>("productDetail");
        QTest::addColumn<bool>("rowHistory");
        QTest::addColumn<bool>("periodChanges");
        QTest::addColumn<bool>("undo");          // deleted records restored, a change taken back
        QTest::addColumn<bool>("closeMonth");
        // Each row gives, in column order, what `may` answers for the eight actions below.
        QTest::newRow("nobody") << int(AccessRole::None) << false << false << false << false << false << false << false << false;
        QTest::newRow("read-only") << int(AccessRole::ReadOnly) << false << false << true << true << false << false << false << false;
        QTest::newRow("shift master") << int(AccessRole::ShiftMaster) << true << false << false << true << true << false << false << false;
        QTest::newRow("warehouse") << int(AccessRole::Warehouse) << true << false << false << true << true << false << false << false;
        QTest::newRow("administrator") << int(AccessRole::Administrator) << true << true << true << true << true << true << true << true;
    }

    void whatEachRoleMayOpen()
    {
        QFETCH(int, role);
        QFETCH(bool, browse);
        QFETCH(bool, timesheet);
        QFETCH(bool, periodReports);
        QFETCH(bool, productDetail);
        QFETCH(bool, rowHistory);
        QFETCH(bool, periodChanges);
        QFETCH(bool, undo);
        QFETCH(bool, closeMonth);
        const Session session{AccessRole(role)};
        // Each action paired with the answer the row expects for it.
        const std::pair<Action, bool> expected[] = {
            {Action::BrowseJournal, browse},   {Action::OpenTimesheet, timesheet},
            {Action::PeriodReports, periodReports}, {Action::ProductDetailReport, productDetail},
            {Action::RowHistory, rowHistory}, {Action::PeriodChanges, periodChanges},
            {Action::UndoChange, undo},       {Action::CloseMonth, closeMonth},
        };
        for (const auto& [action, allowed] : expected) {
            // `may` and `require` must agree: `require` returns quietly when allowed and throws
            // RuleRefusal otherwise.
            QVERIFY2(session.may(action) == allowed, qPrintable(Session::refusalMessage(action)));
            if (allowed)
                session.require(action);
            else
                QVERIFY_THROWS_EXCEPTION(RuleRefusal, session.require(action));
        }
    }

    void signInDecidesTheRoleOnce_data()
    {
        QTest::addColumn<QString>("password");
        // The role is decided by the password alone.
        QTest::addColumn<int>("role"); // -1: refused
        QTest::newRow("read-only") << "ledgro" << int(AccessRole::ReadOnly);
        QTest::newRow("shift master") << "forelap" << int(AccessRole::ShiftMaster);
        QTest::newRow("warehouse") << "storq" << int(AccessRole::Warehouse);
        QTest::newRow("administrator") << "63570284" << int(AccessRole::Administrator);
        QTest::newRow("second administrator") << "8604" << int(AccessRole::Administrator);
        // Differs from the shift master's password only in letter case and is refused, so the
        // comparison is case-sensitive.
        QTest::newRow("letter case counts") << "Forelap" << -1;
        QTest::newRow("empty") << "" << -1;
    }

    void signInDecidesTheRoleOnce()
    {
        QFETCH(QString, password);
        QFETCH(int, role);
        // An empty optional means refused and is compared as -1.
        const std::optional<Session> session = Session::signIn(password);
        QCOMPARE(session ? int(session->role()) : -1, role);
    }

    // ---- Shift records and their timesheet cells ----

    // Every step keeps each cell of the month equal to the hours of its records.
    void cellsFollowEverySaveChangeAndDeletion()
    {
        ShiftRecords shiftRecords(connection());
        // Worker 1 on shift 1 gets 4 + 3 hours on the 13th, so that cell reads 7; worker 2 works 6
        // hours on shift 3.
        const int first = save(entry(1, 1, friday, 4));
        const int second = save(entry(1, 2, friday, 3));
        save(entry(2, 1, friday, 6, 3));
        QCOMPARE(cellsDifferingFromTheirSums(), QStringList{});
        QCOMPARE(db->scalar("select d13 from accounts_dep.h_tabel where w_id = 1 and smena = 1").toInt(), 7);

        // A change to another worker, day and shift fixes the cell it leaves and the one it reaches.
        ShiftRecordEntry moved = entry(2, 2, friday.addDays(3), 5, 2);
        // A set recordId makes save change that record, moving it to worker 2, operation 2, the
        // 16th and shift 2.
        moved.recordId = second;
        QCOMPARE(save(moved), second);
        QCOMPARE(cellsDifferingFromTheirSums(), QStringList{});
        // The cell left drops from 7 to 4; the cell reached, d16 of worker 2 on shift 2, reads 5.
        QCOMPARE(db->scalar("select d13 from accounts_dep.h_tabel where w_id = 1 and smena = 1").toInt(), 4);
        QCOMPARE(db->scalar("select d16 from accounts_dep.h_tabel where w_id = 2 and smena = 2").toInt(), 5);

        // A deletion takes the record's own worker, shift and date.
        shiftRecords.remove(administrator, second);
        QCOMPARE(cellsDifferingFromTheirSums(), QStringList{});
        shiftRecords.remove(administrator, first);
        QCOMPARE(cellsDifferingFromTheirSums(), QStringList{});
        // Both of worker 1's records are gone; the timesheet row stays, with 0 in the cell.
        QCOMPARE(db->scalar("select d13 from accounts_dep.h_tabel where w_id = 1 and smena = 1").toInt(), 0);
        QCOMPARE(records(), 1);

        // A record deleted meanwhile elsewhere: the data layer's "row gone", nothing else changes.
        try {
            // Deleting an id already gone raises the data layer's DbError rather than a
            // RuleRefusal.
            shiftRecords.remove(administrator, first);
            QFAIL("a deleted record was deleted again");
        } catch (const DbError& error) {
            QCOMPARE(error.kind(), DbError::Kind::RowGone);
        }
        QCOMPARE(records(), 1);
    }

    void refusedEntries_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        // Every empty-field case shares this one message.
        const QString empty = QStringLiteral("Все поля должны быть заполнены!");
        QTest::newRow("no worker") << "worker" << "0" << empty;
        QTest::newRow("no operation") << "operation" << "0" << empty;
        QTest::newRow("hours empty") << "hours" << "" << empty;
        // Marks the entry as painting without giving it a colour.
        QTest::newRow("colour of a painting operation") << "painting" << "" << empty;
        QTest::newRow("letters") << "quantity" << "12a" << "В поле «Кол-во» можно вводить только цифры!";
        // 40000 exceeds 32767, the bound the message names.
        QTest::newRow("rejects beyond their column") << "rejects" << "40000"
                                                     << "Слишком большое число в поле «Брак»: не больше 32767.";
        // 11 exceeds the quantity 10 that the fixture's entries carry, as the crew rows read back
        // show.
        QTest::newRow("rejects above the quantity") << "rejects" << "11" << "Брак не может быть больше количества!";
        // Beyond 2147483647, the bound the message names for the quantity.
        QTest::newRow("quantity beyond its column") << "quantity" << "99999999999"
                                                    << "Слишком большое число в поле «Кол-во»: не больше 2147483647.";
        QTest::newRow("hours beyond the timesheet") << "hours" << "40000"
                                                    << "Слишком большое число в поле «Время»: не больше 32767.";
        QTest::newRow("duplicate") << "duplicate" << "" << "Позиция с такими параметрами уже заведена!";
    }

    void refusedEntries()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, message);
        // Worker 2, operation 1, shift 1 on the 13th: the key the "duplicate" row copies.
        save(entry(2, 1, friday, 2));
        ShiftRecordEntry e = entry(1, 1, friday, 4);
        if (field == u"worker")
            e.workerId = value.toInt();
        else if (field == u"operation")
            e.operationId = value.toInt();
        else if (field == u"hours")
            e.hours = value;
        else if (field == u"painting")
            e.painting = true;
        else if (field == u"quantity")
            e.quantity = value;
        else if (field == u"rejects")
            e.rejects = value;
        else if (field == u"duplicate") {
            e.workerId = 2; // the saved record's key; other hours do not make it another record
            e.hours = QStringLiteral("5");
        }
        try {
            save(e);
            QFAIL("the entry was stored");
        } catch (const RuleRefusal& refusal) {
            QCOMPARE(refusal.message(), message);
        }
        // Only the record saved at the start exists, and its cell still matches its hours.
        QCOMPARE(records(), 1);
        QCOMPARE(cellsDifferingFromTheirSums(), QStringList{});
    }

    void acceptanceToggle()
    {
        ShiftRecords shiftRecords(connection());
        const int id = save(entry(1, 1, friday, 4));
        // Pairs of shown text and the text written: "ok" and "да" write "no", while "no" and an
        // unknown "xx" write "ok". The result follows the shown text, not the stored value, since
        // "да" writes "no" over a stored "no".
        const QList<std::pair<QString, QString>> cases{{"no", "ok"}, {"ok", "no"}, {"да", "no"}, {"xx", "ok"}};
        for (const auto& [shown, written] : cases) {
            QCOMPARE(shiftRecords.toggleAcceptance(administrator, id, shown), written);
            QCOMPARE(db->scalar("select ok from accounts_dep.smena where id = :id", {{"id", id}}).toString(), written);
        }
    }

    // ---- A crew's records, stored together ----

    // Every row stored with its price (shift 3: × 1.2) and numbers; each cell the sum of its
    // worker's hours, a worker with two rows of the day included.
    void crewSaveStoresEveryRow()
    {
        // All on shift 3; worker 3 has two rows, for operations 1 and 2.
        std::vector<ShiftRecordEntry> crew{entry(3, 1, friday, 8, 3), entry(4, 1, friday, 7, 3), entry(6, 1, friday, 8, 3),
                                           entry(3, 2, friday, 2, 3)};
        crew[1].quantity = QStringLiteral("250");
        crew[1].rejects = QStringLiteral("4");
        // The ids come back in the order of the entries.
        const std::vector<int> ids = ShiftRecords(connection()).saveAll(administrator, crew, friday);
        QCOMPARE(ids.size(), crew.size());
        // The expected prices are 10 × 1.2 = 12 and 11 × 1.2 = 13.2 for shift 3. Rows without
        // their own numbers read quantity 10 and rejects 0, and every row reads "no" for
        // acceptance.
        QCOMPARE(db->scalar("select string_agg(concat_ws(' ', w_id, o_id, i_id, data, smena, color, cena, kol_vo, brak, time, ok, "
                            "vvod::date), '; ' order by id) from accounts_dep.smena where id in (:a, :b, :c, :d)",
                            {{"a", ids[0]}, {"b", ids[1]}, {"c", ids[2]}, {"d", ids[3]}}).toString(),
                 QStringLiteral("3 1 1 2026-03-13 3 0 12 10 0 8 no 2026-03-13; 4 1 1 2026-03-13 3 0 12 250 4 7 no 2026-03-13; "
                                "6 1 1 2026-03-13 3 0 12 10 0 8 no 2026-03-13; 3 2 1 2026-03-13 3 0 13.2 10 0 2 no 2026-03-13"));
        QCOMPARE(records(), 4);
        QCOMPARE(cellsDifferingFromTheirSums(), QStringList{});
        // Worker 3's cell adds both of his rows: 8 + 2 = 10.
        QCOMPARE(db->scalar("select d13 from accounts_dep.h_tabel where w_id = 3 and smena = 3").toInt(), 10);
    }

    void crewSaveRefusedStoresNothing_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<QStringList>("reasons");
        // Rows are zero-based indexes into the crew.
        QTest::newRow("already stored") << "stored" << QList<int>{1} << QStringList{"Позиция с такими параметрами уже заведена!"};
        // Row 2 repeats row 0's key, and the message names row 0 one-based as row 1.
        QTest::newRow("twice in the crew") << "twice" << QList<int>{2} << QStringList{"Такая же позиция уже есть в строке 1."};
        // Every faulty row is reported together, not just the first.
        QTest::newRow("every faulty row named") << "fields" << QList<int>{0, 2}
                                               << QStringList{"Все поля должны быть заполнены!",
                                                              "Брак не может быть больше количества!"};
        QTest::newRow("worker deleted meanwhile") << "deleted" << QList<int>{1}
                                                 << QStringList{"Работник не найден: возможно, его удалили на другом рабочем месте."};
    }

    void crewSaveRefusedStoresNothing()
    {
        QFETCH(QString, fault);
        QFETCH(QList<int>, rows);
        QFETCH(QStringList, reasons);
        // The only record that should remain after each refused crew.
        save(entry(4, 2, friday, 3));
        std::vector<ShiftRecordEntry> crew{entry(3, 1, friday, 8), entry(4, 1, friday, 8), entry(6, 1, friday, 8)};
        if (fault == u"stored") {
            crew[1].operationId = 2; // the record saved above
            crew[1].hours = QStringLiteral("5");
        } else if (fault == u"twice") {
            // Row 2 now carries row 0's worker and operation; different hours do not make it
            // another record.
            crew[2].workerId = 3;
            crew[2].hours = QStringLiteral("1");
        } else if (fault == u"fields") {
            // Row 0 lacks hours, and row 2's 11 rejects exceed its quantity of 10.
            crew[0].hours.clear();
            crew[2].rejects = QStringLiteral("11");
        } else if (fault == u"deleted") {
            // A worker without records, deleted on another workstation after the foreman listed him.
            db->exec("insert into accounts_dep.person (fio) values ('Уволенный Ушедший')");
            // The new person's id is taken, then the person is deleted before the crew is saved.
            crew[1].workerId = db->scalar("select max(id) from accounts_dep.person").toInt();
            db->exec("delete from accounts_dep.person where id = :id", {{"id", crew[1].workerId}});
        }
        try {
            ShiftRecords(connection()).saveAll(administrator, crew, friday);
            QFAIL("the crew was stored");
        } catch (const EntriesRefused& refusal) {
            QList<int> refusedRows;
            QStringList refusedReasons;
            for (const RefusedEntry& row : refusal.rows()) {
                refusedRows << row.row;
                refusedReasons << row.reason;
                // The joined message must hold "строка N: reason" for every row, with N one-based.
                QVERIFY2(refusal.message().contains(QStringLiteral("строка %1: %2").arg(row.row + 1).arg(row.reason)),
                         qPrintable(refusal.message()));
            }
            QCOMPARE(refusedRows, rows);
            QCOMPARE(refusedReasons, reasons);
        }
        // Nothing of the crew was written: one record, and no timesheet row for any worker but 4.
        QCOMPARE(records(), 1);
        QCOMPARE(cellsDifferingFromTheirSums(), QStringList{});
        QCOMPARE(db->scalar("select count(*) from accounts_dep.h_tabel where w_id <> 4").toInt(), 0);
    }

    void crewLookup()
    {
        const CrewLookup lookup(connection());
        // Reduces a crew to its member ids in the order returned.
        const auto ids = [](const std::vector<CrewMember>& crew) {
            QList<int> result;
            for (const CrewMember& member : crew)
                result << member.id;
            return result;
        };
        // By name; the caption with blanks around it is the same department.
        QCOMPARE(ids(lookup.department(6)), (QList<int>{4, 6, 3}));
        QCOMPARE(lookup.department(4).front(), (CrewMember{4, QStringLiteral("Борисов Борис")}));
        QCOMPARE(ids(lookup.department(5)), QList<int>{5});
        // Worker 1 has no department caption.
        QCOMPARE(ids(lookup.department(1)), QList<int>{1}); // no department: the worker alone

        // The last day before the crew's day on which the operation was done in that shift.
        save(entry(1, 1, friday.addDays(-7), 8));
        save(entry(3, 1, friday.addDays(-3), 8));
        save(entry(6, 1, friday.addDays(-3), 8));
        save(entry(5, 1, friday.addDays(-2), 8, 2)); // another shift
        save(entry(4, 2, friday.addDays(-1), 8));    // another operation
        save(entry(4, 1, friday, 8));                // the crew's own day does not count
        // Before the 13th, the latest such day is the 10th, giving workers 6 and 3; before the
        // 10th it is the 6th, giving worker 1; shift 4 has no records.
        QCOMPARE(ids(lookup.lastTime(1, 1, 1, friday)), (QList<int>{6, 3}));
        QCOMPARE(ids(lookup.lastTime(1, 1, 1, friday.addDays(-3))), QList<int>{1});
        QCOMPARE(ids(lookup.lastTime(1, 1, 4, friday)), QList<int>{});
    }

    // ---- The price rule ----


    void piecePriceRule_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<bool>("dayOff");
        QTest::addColumn<int>("shift");
        QTest::addColumn<double>("price");
        // Workday surcharges by shift: ×1, ×1, ×1.2, ×1.5; a day off doubles each.
        const QList<double> onWorkdays{10, 10, 12, 15};
        const QList<double> onDaysOff{20, 20, 24, 30};
        for (int shift = 1; shift <= 4; ++shift) {
            QTest::addRow("10, shift %d", shift) << 10.0 << false << shift << onWorkdays[shift - 1];
            QTest::addRow("10, day off, shift %d", shift) << 10.0 << true << shift << onDaysOff[shift - 1];
        }
        // Shift 0 adds no surcharge.
        QTest::newRow("shift 0 as no surcharge") << 10.0 << false << 0 << 10.0;
        // More than four decimals: the price is rounded to four.
        QTest::newRow("1.23456, shift 1") << 1.23456 << false << 1 << 1.2346;
        // 1.23456 × 1.2 = 1.481472, rounded to four decimals as 1.4815.
        QTest::newRow("1.23456, shift 3") << 1.23456 << false << 3 << 1.4815;   // 1.481472
        // A day off on shift 4 multiplies by 2 × 1.5 = 3, giving 3.70368 and then 3.7037.
        QTest::newRow("1.23456, day off, shift 4") << 1.23456 << true << 4 << 3.7037; // 3.70368
        // An exact half goes to the even last digit.
        QTest::newRow("half down to even") << 0.03125 << false << 1 << 0.0312;
        QTest::newRow("half up to even") << 0.09375 << false << 1 << 0.0938;
    }

    void piecePriceRule()
    {
        QFETCH(double, rate);
        QFETCH(bool, dayOff);
        QFETCH(int, shift);
        QFETCH(double, price);
        // The braces pass the day-off flag and the shift together as the second argument.
        QCOMPARE(piecePrice(rate, {dayOff, shift}), price);
    }

    // ---- One text for one value ----

    void oneTextForOneValue_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 10.0 << "10";
        QTest::newRow("fraction") << 12.5 << "12,5";
        QTest::newRow("no thousands separator") << 1234567.125 << "1234567,125";
        // In binary the sum is slightly above 0.3, yet it must print as "0,3".
        QTest::newRow("kopecks") << 0.1 + 0.2 << "0,3";
        QTest::newRow("negative") << -3.75 << "-3,75";
        // Fifteen significant digits.
        QTest::newRow("a third") << 1.0 / 3 << "0,333333333333333";
        // Printed in full rather than in exponent form.
        QTest::newRow("tiny, no exponent") << 1e-11 << "0,00000000001";
        // Printed without a minus sign.
        QTest::newRow("negative zero") << -0.0 << "0";
        QTest::newRow("small") << 0.0001 << "0,0001";
    }

    // The editor's amount, the grid's cell and the workbook's cell agree.
    void oneTextForOneValue()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(amountText(value), text);
        QCOMPARE(valueText(QVariant(value)), text);
        // The value goes through the server as float8 and must read back to the same text.
        Query rows(connection());
        rows.setText(QStringLiteral("select :v::float8 as v"));
        rows.setParam(QStringLiteral("v"), value);
        rows.open();
        QStringList written;
        QStringList captions;
        // One column: the caption "Значение" and a cell built from each row. The cell callback
        // collects texts in write order, and the progress callback records captions and returns
        // true each time.
        TableExport::write(rows, {{TableCell{QStringLiteral("Значение")}, [](const Query& row) {
                                       return TableCell{amountText(row.asDouble(QStringLiteral("v")))};
                                   }}},
                           [&](int, int, const TableCell& cell) { written << cell.text; },
                           [&](int written, int total) {
                               captions << TableExport::progressCaption(written, total);
                               return true;
                           });
        // The header caption comes first, then the single row's text.
        QCOMPARE(written, (QStringList{QStringLiteral("Значение"), text}));
        // For one row of one, the last progress caption reads "Excel (1 из 1)".
        QCOMPARE(captions.last(), QStringLiteral("Excel (1 из 1)"));
        QCOMPARE(valueText(rows.value(QStringLiteral("v"))), text);
    }

    // A period is read before its "по" date; it is printed and named by the
    // last day read.
    void periodPrintsItsLastDay_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("text");
        // The "to" date is excluded, so the printed end is the day before it: 1 December gives
        // 30.11.
        QTest::newRow("November") << QDate(2026, 11, 1) << QDate(2026, 12, 1) << "01.11.2026 по 30.11.2026";
        QTest::newRow("over the new year") << QDate(2025, 12, 1) << QDate(2026, 1, 1) << "01.12.2025 по 31.12.2025";
        QTest::newRow("leap February") << QDate(2028, 2, 1) << QDate(2028, 3, 1) << "01.02.2028 по 29.02.2028";
        QTest::newRow("one day") << QDate(2026, 3, 13) << QDate(2026, 3, 14) << "13.03.2026 по 13.03.2026";
    }

    void periodPrintsItsLastDay()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QString, text);
        // " по " is the separator between the two printed dates.
        QCOMPARE(periodText(from, to, QStringLiteral(" по ")), text);
    }

    // What a record earns and a shift's sums: kopecks as the server rounds them.
    void shiftTotalsAddWhatTheRecordsEarn()
    {
        // (101 − 1) × 0.755 = 75.5: pieces minus rejects, times the price.
        QCOMPARE(recordAmount(101, 1, 0.755), 75.5);
        // 10 × 1.2346 = 12.346, rounded to 12.35.
        QCOMPARE(recordAmount(10, 0, 1.2346), 12.35);
        QCOMPARE(recordAmount(3, 0, 0.335), 1.01); // 1.005: half a kopeck up, not binary noise down
        // Each add takes pieces, rejects, hours and price. Pieces come to 101 + 10 + 3 = 114 and
        // hours to 7 + 8 + 8 = 23. The amount 75.5 + 12.35 + 1.01 = 88.86 is the sum of each
        // record's rounded amount.
        ShiftTotals totals;
        totals.add(101, 1, 7, 0.755);
        totals.add(10, 0, 8, 1.2346);
        totals.add(3, 0, 8, 0.335);
        QCOMPARE(totals.records, 3);
        QCOMPARE(totals.pieces, 114);
        QCOMPARE(totals.rejects, 1);
        QCOMPARE(totals.hours, 23);
        QCOMPARE(totals.amount, 88.86);
    }

    void roundingHalfToEven()
    {
        // Rounds to four decimals with ties to even, like the piece price.
        QCOMPARE(roundAmount(0.03125), 0.0312);
        QCOMPARE(roundAmount(0.09375), 0.0938);
        QCOMPARE(roundAmount(1.23456), 1.2346);
    }

    void cleanupTestCase()
    {
        // The module goes before the database it was built on.
        module.reset();
        db.reset();
    }
};

// A test main without a GUI application.
QTEST_GUILESS_MAIN(RulesTest)
#include "tst_rules.moc"
