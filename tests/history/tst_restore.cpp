#include "data/Connection.h"
#include "data/Unit6.h"
#include "rules/ChangeHistory.h"
#include "rules/DeletedRecords.h"
#include "rules/MonthClose.h"
#include "rules/RecordStates.h"
#include "rules/RuleRefusal.h"
#include "rules/Session.h"
#include "rules/ShiftRecords.h"
#include "rules/WorkstationIdentity.h"
#include "tests/fixture/RecordEntry.h"
#include "tests/fixture/TestDatabase.h"

#include <QtTest>

#include <functional>
#include <memory>

// Deleted shift records brought back from the change history: the same
// record as before its deletion, column for column, its timesheet cells
// summing it again, one history row each; or, when a rule of a new record
// refuses any of them, nothing at all.
class RestoreTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<TestDataModule> module;
    const QDate friday{2026, 3, 13};
    const Session administrator{AccessRole::Administrator};

    Connection& connection() { return (*module)->ADO_DB; }

    ShiftRecordEntry entry(int worker, int operation, int shift, int hours, int quantity = 10) const
    {
        return recordEntry(worker, operation, friday, shift, hours, quantity, 1);
    }

    // The record as the server holds it, every column.
    QString storedRow(int id)
    {
        return db->scalar("select to_jsonb(s)::text from accounts_dep.smena s where id = :id", {{"id", id}}).toString();
    }

    // The deletion of a record: the last history row of its deletion.
    qint64 deletionOf(int id)
    {
        return db->scalar("select max(id) from accounts_dep.change_history where table_name = 'smena' "
                          "and row_id = :id and action = 'delete'", {{"id", id}}).toLongLong();
    }

    // Timesheet cells that differ from the hours of their records (either way).
    int wrongCells()
    {
        return db->scalar(
                   "select count(*) from (select s.w_id, s.smena, s.data, sum(s.time) as hours from accounts_dep.smena s "
                   "group by 1, 2, 3) r where r.hours <> coalesce((select (to_jsonb(h) ->> ('d' || extract(day from r.data)))::integer "
                   "from accounts_dep.h_tabel h where h.w_id = r.w_id and h.smena = r.smena "
                   "and h.month = extract(month from r.data) and h.year = extract(year from r.data)), 0)")
                   .toInt()
               + db->scalar(
                     "select count(*) from accounts_dep.h_tabel h, generate_series(1, 31) d "
                     "where coalesce((to_jsonb(h) ->> ('d' || d))::integer, 0) <> coalesce((select sum(s.time) "
                     "from accounts_dep.smena s where s.w_id = h.w_id and s.smena = h.smena and extract(day from s.data) = d "
                     "and extract(month from s.data) = h.month and extract(year from s.data) = h.year), 0)")
                     .toInt();
    }

    int historyRows() { return db->scalar("select count(*) from accounts_dep.change_history").toInt(); }

    std::vector<DeletedRecord> deletedToday(int worker = 0)
    {
        const QDate today = QDate::currentDate();
        return DeletedRecords(connection()).inPeriod(administrator, {today, today.addDays(1), {}, worker});
    }

    // Deletes the records through the rules, brings them back in one step and
    // checks each is as it was: every column (against the row its deletion
    // stored, read by the server itself), its cells, one history row.
    void deleteAndRestore(const std::vector<int>& ids)
    {
        QStringList before;
        for (const int id : ids)
            before << storedRow(id);
        std::vector<qint64> deletions;
        for (const int id : ids) {
            ShiftRecords(connection()).remove(administrator, id);
            deletions.push_back(deletionOf(id));
        }
        QCOMPARE(wrongCells(), 0);
        const int history = historyRows();

        QCOMPARE(DeletedRecords(connection()).restore(administrator, deletions), ids);

        for (size_t i = 0; i < ids.size(); ++i) {
            QCOMPARE(storedRow(ids[i]), before[int(i)]);
            QVERIFY(db->scalar("select h.old_values = (select to_jsonb(s) from accounts_dep.smena s where s.id = h.row_id) "
                               "from accounts_dep.change_history h where h.id = :d", {{"d", deletions[i]}}).toBool());
            const std::vector<ChangeEntry> rowHistory =
                ChangeHistory(connection()).ofRow(administrator, HistorySubject::ShiftRecord, ids[i]);
            QCOMPARE(rowHistory.front().actionText(), QStringLiteral("Восстановление"));
            QCOMPARE(rowHistory.front().restoredDeletion, std::optional<qint64>(deletions[i]));
            QVERIFY(rowHistory.front().changes.first().endsWith(QStringLiteral("(изменение № %1)").arg(deletions[i])));
        }
        // One history row a record; the cells written again leave none.
        QCOMPARE(historyRows(), history + int(ids.size()));
        QCOMPARE(wrongCells(), 0);
        for (const DeletedRecord& listed : deletedToday())
            QVERIFY(std::find(ids.begin(), ids.end(), listed.recordId) == ids.end());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        db = std::make_unique<TestDatabase>();
        module = std::make_unique<TestDataModule>(*db);
        QStringList workers;
        for (int i = 1; i <= 12; ++i)
            workers << QStringLiteral("('Рабочий %1')").arg(i);
        db->exec("insert into accounts_dep.person (fio) values " + workers.join(u','));
        db->exec("insert into accounts_dep.izdel (marka, nom) values ('КК-120', 'Кляммеры')");
        db->exec("insert into accounts_dep.vid_oper (vid) values ('Штамповка'), ('Гибка')");
        db->exec("insert into accounts_dep.oper (i_id, vid, naimen, cena_new) values (1, 1, 0, 10), (1, 2, 0, 4)");
        db->exec("insert into accounts_dep.norm (o_id, price) values (1, 10), (2, 4)");
        WorkstationIdentity(QStringLiteral("ЦЕХ-2"), QStringLiteral("petrov")).applyTo(connection(), administrator);
    }

    // An accepted record comes back accepted, with the price it was stored at
    // although the rate has changed since.
    void singleRecord()
    {
        const int id = ShiftRecords(connection()).save(administrator, entry(1, 1, 1, 8), friday);
        ShiftRecords(connection()).toggleAcceptance(administrator, id, QStringLiteral("no"));
        db->exec("update accounts_dep.norm set price = 12 where o_id = 1");
        deleteAndRestore({id});
        QCOMPARE(db->scalar("select ok || ' ' || cena from accounts_dep.smena where id = :id", {{"id", id}}).toString(),
                 QStringLiteral("ok 10"));
    }

    void crewDay()
    {
        std::vector<ShiftRecordEntry> crew;
        for (int worker = 1; worker <= 10; ++worker)
            crew.push_back(entry(worker, 2, 2, 6, 100 + worker));
        const std::vector<int> ids = ShiftRecords(connection()).saveAll(administrator, crew, friday);
        deleteAndRestore(ids);
    }

    // The list names the worker as he was when the record was deleted, today's
    // name beside; the record comes back under his number.
    void workerRenamedSince()
    {
        const int first = ShiftRecords(connection()).save(administrator, entry(11, 1, 3, 4), friday);
        const int second = ShiftRecords(connection()).save(administrator, entry(11, 2, 3, 4), friday);
        const QString before = storedRow(first);
        ShiftRecords(connection()).remove(administrator, first);
        ShiftRecords(connection()).remove(administrator, second);
        db->exec("update accounts_dep.person set fio = 'Рабочий 11 (Иванов)' where id = 11");
        const std::vector<DeletedRecord> listed = deletedToday(11);
        QCOMPARE(int(listed.size()), 2);
        QCOMPARE(listed.front().recordId, first);
        QCOMPARE(listed.front().worker, QStringLiteral("Рабочий 11 (теперь: Рабочий 11 (Иванов))"));
        QCOMPARE(listed.front().operation, QStringLiteral("КК-120; Штамповка; Готовая продукция"));
        QCOMPARE(listed.front().day, QStringLiteral("13.03.2026"));
        QCOMPARE(listed.front().shift, QStringLiteral("Смена №3"));
        QCOMPARE(listed.front().hours, QStringLiteral("4"));
        QCOMPARE(listed.front().accepted, QStringLiteral("нет"));
        QCOMPARE(listed.front().who, QStringLiteral("Администратор (ЦЕХ-2, petrov)"));
        QVERIFY(deletedToday(12).empty());
        QCOMPARE(DeletedRecords(connection()).restore(administrator, {listed.front().deletionId, listed.back().deletionId}),
                 (std::vector<int>{first, second}));
        QCOMPARE(storedRow(first), before);
        QCOMPARE(db->scalar("select w_id from accounts_dep.smena where id = :id", {{"id", second}}).toInt(), 11);
        QCOMPARE(wrongCells(), 0);
        QVERIFY(deletedToday(11).empty());
    }

    // A refused restore names each refused row with its reason and stores nothing.
    void refusals()
    {
        ShiftRecords records(connection());
        const int kept = records.save(administrator, entry(12, 1, 1, 10), friday);
        const int duplicated = records.save(administrator, entry(12, 2, 1, 2), friday);
        const int longDay = records.save(administrator, entry(12, 1, 2, 8), friday);
        records.remove(administrator, duplicated);
        records.remove(administrator, longDay);
        const qint64 duplicateDeletion = deletionOf(duplicated);
        const qint64 longDayDeletion = deletionOf(longDay);
        // Entered since: the same record again, and hours that leave 6 of the
        // day; the refused first row's hours count for the second, as in a crew.
        records.save(administrator, entry(12, 2, 1, 2), friday);
        records.save(administrator, entry(12, 2, 2, 6), friday);
        Q_UNUSED(kept);

        const auto state = [this] {
            return QString::number(historyRows()) + u' '
                   + db->scalar("select string_agg(id::text, ',' order by id) from accounts_dep.smena").toString();
        };
        const QString before = state();
        try {
            DeletedRecords(connection()).restore(administrator, {duplicateDeletion, longDayDeletion, duplicateDeletion});
            QFAIL("restored");
        } catch (const EntriesRefused& refused) {
            QCOMPARE(int(refused.rows().size()), 3);
            QCOMPARE(refused.rows()[0], (RefusedEntry{0, QStringLiteral("Позиция с такими параметрами уже заведена!")}));
            QCOMPARE(refused.rows()[1].row, 1);
            QVERIFY2(refused.rows()[1].reason.contains(QStringLiteral("получается 28 ч.")), qPrintable(refused.rows()[1].reason));
            QCOMPARE(refused.rows()[2].row, 2);
            QVERIFY(refused.message().startsWith(QStringLiteral("Ничего не записано.")));
        }
        QCOMPARE(state(), before);
        QCOMPARE(wrongCells(), 0);

        // Nothing comes back into a closed month.
        const QDate march(2026, 3, 1);
        MonthClose(connection()).close(administrator, march);
        try {
            DeletedRecords(connection()).restore(administrator, {longDayDeletion});
            QFAIL("restored into a closed month");
        } catch (const EntriesRefused& refused) {
            QCOMPARE(int(refused.rows().size()), 1);
            QVERIFY2(refused.rows()[0].reason.startsWith(QStringLiteral("Месяц 03.2026 закрыт ")), qPrintable(refused.rows()[0].reason));
        }
        QCOMPARE(state().section(u' ', 1), before.section(u' ', 1));
        MonthClose(connection()).reopen(administrator, march, QStringLiteral("проверка восстановления"));

        // Only the administrator restores, and sees what was deleted.
        for (const AccessRole role : {AccessRole::ShiftMaster, AccessRole::Warehouse, AccessRole::ReadOnly}) {
            const Session session(role);
            QVERIFY(!session.may(Action::UndoChange));
            QVERIFY_THROWS_EXCEPTION(RuleRefusal, DeletedRecords(connection()).restore(session, {longDayDeletion}));
            const QDate today = QDate::currentDate();
            QVERIFY_THROWS_EXCEPTION(RuleRefusal, DeletedRecords(connection()).inPeriod(session, {today, today.addDays(1), {}, 0}));
        }
        QCOMPARE(state().section(u' ', 1), before.section(u' ', 1)); // the close and reopening are in the history
    }

    // A record taken back to the state after its addition: worker, quantity
    // and the price as stored then, the cells of both workers right, one
    // history row naming the state; refused by the rules of a changed record.
    void takeBackQuantityAndWorker()
    {
        ShiftRecords records(connection());
        ShiftRecordEntry e = entry(1, 2, 1, 3, 120);
        e.recordId = records.save(administrator, e, friday);
        const int id = e.recordId;
        const auto newestChange = [&] {
            return db->scalar("select max(id) from accounts_dep.change_history where table_name = 'smena' and row_id = :id",
                              {{"id", id}}).toLongLong();
        };
        const qint64 added = newestChange();
        const QDateTime addedAt = db->scalar("select changed_at from accounts_dep.change_history where id = :id",
                                             {{"id", added}}).toDateTime();
        const QString asAdded = storedRow(id);
        e.quantity = QStringLiteral("150");
        records.save(administrator, e, friday);
        db->exec("update accounts_dep.norm set price = 5 where o_id = 2");
        e.workerId = 2;
        records.save(administrator, e, friday);
        const qint64 movedToSecond = newestChange();
        QCOMPARE(db->scalar("select cena from accounts_dep.smena where id = :id", {{"id", id}}).toDouble(), 5.0);

        RecordStates(connection()).returnTo(administrator, added);
        QCOMPARE(storedRow(id), asAdded);
        QCOMPARE(wrongCells(), 0);
        QCOMPARE(newestChange(), movedToSecond + 1);
        const ChangeEntry back = ChangeHistory(connection()).ofRow(administrator, HistorySubject::ShiftRecord, id).front();
        QCOMPARE(back.actionText(), QStringLiteral("Возврат к состоянию от %1").arg(addedAt.toString("dd.MM.yyyy hh:mm")));
        QCOMPARE(back.revertsTo, std::optional<qint64>(added));
        QCOMPARE(back.changes, (QStringList{"Фамилия И.О.: Рабочий 2 → Рабочий 1", "Кол-во: 150 → 120", "Цена: 5 → 4"}));
        // A change of one's own later in the same session is no longer marked.
        e.workerId = 1;
        e.quantity = QStringLiteral("121");
        records.save(administrator, e, friday);
        QVERIFY(!ChangeHistory(connection()).ofRow(administrator, HistorySubject::ShiftRecord, id).front().revertsTo);
        RecordStates(connection()).returnTo(administrator, added);

        // The refusal's message; marked when anything changed all the same.
        const auto refused = [&](qint64 change) -> QString {
            const QString before = storedRow(id) + QString::number(historyRows());
            try {
                RecordStates(connection()).returnTo(administrator, change);
            } catch (const RuleRefusal& refusal) {
                const bool unchanged = storedRow(id) + QString::number(historyRows()) == before && wrongCells() == 0;
                return unchanged ? refusal.message() : QStringLiteral("changed: ") + refusal.message();
            }
            return QStringLiteral("not refused");
        };
        QVERIFY(refused(added).startsWith(QStringLiteral("Запись № %1 уже в состоянии от ").arg(id)));
        // Worker 2 has the same record now, then 22 hours of the day.
        ShiftRecordEntry same = entry(2, 2, 1, 3, 5);
        same.recordId = records.save(administrator, same, friday);
        QCOMPARE(refused(movedToSecond), QStringLiteral("Позиция с такими параметрами уже заведена!"));
        records.remove(administrator, same.recordId);
        records.save(administrator, entry(2, 1, 1, 16), friday);
        const QString hours = refused(movedToSecond);
        QVERIFY2(hours.startsWith(QStringLiteral("У работника Рабочий 2 за 13.03.2026 получается 25 ч.")), qPrintable(hours));
        QVERIFY_THROWS_EXCEPTION(RuleRefusal, RecordStates(connection()).returnTo(Session(AccessRole::ShiftMaster), movedToSecond));
    }
};

QTEST_GUILESS_MAIN(RestoreTest)
#include "tst_restore.moc"
