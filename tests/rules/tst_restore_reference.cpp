#include "data/Connection.h"
#include "data/Unit6.h"
#include "rules/ChangeHistory.h"
#include "rules/DeletedReferences.h"
#include "rules/ReferenceData.h"
#include "rules/RuleRefusal.h"
#include "rules/Session.h"
#include "tests/fixture/TestDatabase.h"

#include <QtTest>

#include <functional>
#include <memory>

// Deleted workers, operations (with their rate levels) and operation types
// brought back from their history: the same row, column for column, as the
// deletion's history row holds it; or, while something newer took its place,
// nothing at all.
class RestoreReferenceTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<TestDataModule> module;
    const Session administrator{AccessRole::Administrator};

    Connection& connection() { return (*module)->ADO_DB; }
    DeletedReferences restorer() { return DeletedReferences(connection()); }

    static QString tableOf(HistorySubject subject)
    {
        return subject == HistorySubject::Worker      ? QStringLiteral("person")
               : subject == HistorySubject::Operation ? QStringLiteral("oper")
                                                      : QStringLiteral("vid_oper");
    }

    // The row as the server holds it, every column; an operation's rate levels with it.
    QString storedRow(HistorySubject subject, qint64 id)
    {
        QString row = db->scalar(QStringLiteral("select to_jsonb(t)::text from accounts_dep.%1 t where t.id = :id").arg(tableOf(subject)),
                                 {{"id", id}}).toString();
        if (subject == HistorySubject::Operation)
            row += u'|' + db->scalar("select string_agg(to_jsonb(n)::text, ',' order by n.price) from accounts_dep.norm n "
                                     "where n.o_id = :id", {{"id", id}}).toString();
        return row;
    }

    // The row's last deletion, read from the history by SQL of its own.
    qint64 deletionOf(HistorySubject subject, qint64 id)
    {
        return db->scalar("select max(id) from accounts_dep.change_history where table_name = :tab and row_id = :id "
                          "and action = 'delete'", {{"tab", tableOf(subject)}, {"id", id}}).toLongLong();
    }

    // Everything restoring could write, to compare before and after a refusal.
    QString state()
    {
        return db->scalar("select concat_ws(' | ', (select count(*) from accounts_dep.change_history), "
                          "(select string_agg(to_jsonb(t)::text, ';' order by id) from accounts_dep.person t), "
                          "(select string_agg(to_jsonb(t)::text, ';' order by id) from accounts_dep.oper t), "
                          "(select string_agg(to_jsonb(t)::text, ';' order by o_id, price) from accounts_dep.norm t), "
                          "(select string_agg(to_jsonb(t)::text, ';' order by id) from accounts_dep.vid_oper t), "
                          "(select string_agg(s_code || s_caption, ';' order by s_code) from cmn_contractor.person))")
            .toString();
    }

    // Refused with a message that contains the words; nothing stored.
    void expectRefused(const Session& session, qint64 deletion, const QString& words)
    {
        const QString before = state();
        try {
            restorer().restore(session, deletion);
            QFAIL(qPrintable(QStringLiteral("not refused: ") + words));
        } catch (const RuleRefusal& refusal) {
            QVERIFY2(refusal.message().contains(words), qPrintable(refusal.message()));
        }
        QCOMPARE(state(), before);
    }

    // A row of the kind made through the rules; its id. An operation is of
    // product 1, a type of that name, blanks, with two rate levels.
    qint64 add(HistorySubject subject, const QString& name)
    {
        switch (subject) {
        case HistorySubject::Worker:
            return Workers(connection()).save(administrator, {0, name, QStringLiteral("Цех 2")});
        case HistorySubject::OperationType:
            return OperationTypes(connection()).save(administrator, 0, name);
        case HistorySubject::Operation: {
            const int type = OperationTypes(connection()).save(administrator, 0, name);
            const int id = Operations(connection()).save(administrator, {0, 1, type, 1, QStringLiteral("12,5")});
            db->exec("insert into accounts_dep.norm (o_id, price) values (:id, 10.25)", {{"id", id}});
            return id;
        }
        case HistorySubject::ShiftRecord:
            break;
        }
        return 0;
    }

    void remove(HistorySubject subject, qint64 id)
    {
        if (subject == HistorySubject::Worker)
            Workers(connection()).remove(administrator, int(id));
        else if (subject == HistorySubject::Operation)
            Operations(connection()).remove(administrator, int(id));
        else
            OperationTypes(connection()).remove(administrator, int(id));
    }

    qint64 addAndDelete(HistorySubject subject, const QString& name)
    {
        const qint64 id = add(subject, name);
        remove(subject, id);
        return id;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        db = std::make_unique<TestDatabase>();
        module = std::make_unique<TestDataModule>(*db);
        db->exec("insert into accounts_dep.izdel (marka, nom) values ('КК-120', 'Кляммеры')");
    }

    void eachKindComesBackAsItWas_data()
    {
        QTest::addColumn<int>("subject");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("historyRows"); // the restore's: the row's, an operation's levels too
        QTest::newRow("worker") << int(HistorySubject::Worker) << QStringLiteral("Сидоров Семён") << 1;
        QTest::newRow("operation with its rate levels") << int(HistorySubject::Operation) << QStringLiteral("Гибка") << 3;
        QTest::newRow("operation type") << int(HistorySubject::OperationType) << QStringLiteral("Покраска") << 1;
    }

    // Column for column as before the deletion, and as the deletion's history
    // row holds it; the same number; "Восстановление" naming the deletion.
    void eachKindComesBackAsItWas()
    {
        QFETCH(int, subject);
        QFETCH(QString, name);
        QFETCH(int, historyRows);
        const auto kind = HistorySubject(subject);
        const qint64 id = add(kind, name);
        const QString before = storedRow(kind, id);
        remove(kind, id);
        const qint64 deletion = deletionOf(kind, id);
        QCOMPARE(storedRow(kind, id), kind == HistorySubject::Operation ? QStringLiteral("|") : QString());
        const int history = db->scalar("select count(*) from accounts_dep.change_history").toInt();

        const std::vector<DeletedReference> listed = restorer().ofKind(administrator, kind);
        QVERIFY(!listed.empty());
        QCOMPARE(listed.front().rowId, id);
        QCOMPARE(listed.front().deletionId, deletion);
        QCOMPARE(listed.front().name, kind == HistorySubject::Operation ? QStringLiteral("КК-120; %1; Заготовки").arg(name) : name);

        QCOMPARE(restorer().restore(administrator, deletion), id);

        QCOMPARE(storedRow(kind, id), before);
        // Every column as the deletion's history row holds it, by the server's own comparison.
        QVERIFY(db->scalar(QStringLiteral("select h.old_values = (select to_jsonb(t) from accounts_dep.%1 t where t.id = h.row_id) "
                                          "from accounts_dep.change_history h where h.id = :d").arg(tableOf(kind)),
                           {{"d", deletion}}).toBool());
        if (kind == HistorySubject::Operation) {
            // The levels the deletion took with it, every one back, and no other.
            QCOMPARE(db->scalar("select string_agg(l.old_values::text, ',' order by l.old_values->>'price') "
                                "from accounts_dep.change_history l, accounts_dep.change_history d where d.id = :d "
                                "and l.table_name = 'norm' and l.action = 'delete' and l.row_id = d.row_id "
                                "and l.changed_at = d.changed_at", {{"d", deletion}}).toString(),
                     db->scalar("select string_agg(to_jsonb(n)::text, ',' order by n.price::text) from accounts_dep.norm n "
                                "where n.o_id = :id", {{"id", id}}).toString());
            QCOMPARE(db->scalar("select count(*) from accounts_dep.norm where o_id = :id", {{"id", id}}).toInt(), 2);
        }
        if (kind == HistorySubject::Worker) {
            // The ERP person the journal and the reports name him by is back too.
            QCOMPARE(db->scalar("select s_caption from cmn_contractor.person where s_code = :code", {{"code", QString::number(id)}})
                         .toString(),
                     name);
        }
        QCOMPARE(db->scalar("select count(*) from accounts_dep.change_history").toInt(), history + historyRows);
        // The row's own entry and, for an operation, its levels' name the deletion.
        QStringList actions;
        for (const ChangeEntry& entry : ChangeHistory(connection()).ofRow(administrator, kind, id)) {
            // The levels deleted with the operation may come after its own deletion.
            if (entry.id <= deletion || entry.action != u"insert")
                continue;
            actions.prepend(entry.actionText());
            QCOMPARE(entry.restoredDeletion, std::optional<qint64>(deletion));
        }
        const QStringList expected = kind == HistorySubject::Operation
                                         ? QStringList{"Восстановление", "Восстановление расценки", "Восстановление расценки"}
                                         : QStringList{"Восстановление"};
        QCOMPARE(actions, expected);
        for (const DeletedReference& still : restorer().ofKind(administrator, kind))
            QVERIFY(still.rowId != id);

        // Its number is in use now: a second restore is refused, and so is
        // the first deletion once the row was deleted again.
        expectRefused(administrator, deletion, QStringLiteral("№ %1 уже есть в справочнике").arg(id));
        remove(kind, id);
        expectRefused(administrator, deletion,
                      QStringLiteral("по последнему удалению (изменение № %1)").arg(deletionOf(kind, id)));
        QCOMPARE(restorer().restore(administrator, deletionOf(kind, id)), id);
        QCOMPARE(storedRow(kind, id), before);
    }

    // What took the row's place since is named; nothing is stored.
    void refusedWhileSomethingNewerTookItsPlace()
    {
        // A worker of the same name added after the deletion, or renamed so since.
        const qint64 worker = addAndDelete(HistorySubject::Worker, QStringLiteral("Кузнецов Карп"));
        const qint64 deletion = deletionOf(HistorySubject::Worker, worker);
        const int newcomer = Workers(connection()).save(administrator, {0, QStringLiteral("кузнецов карп "), {}});
        expectRefused(administrator, deletion,
                      QStringLiteral("На место удалённого заведён работник «кузнецов карп» (№ %1): восстановить нельзя.").arg(newcomer));
        Workers(connection()).save(administrator, {newcomer, QStringLiteral("Иванов Иван"), {}});
        Workers(connection()).save(administrator, {newcomer, QStringLiteral("Кузнецов Карп"), {}});
        expectRefused(administrator, deletion, QStringLiteral("«Кузнецов Карп» (№ %1)").arg(newcomer));
        Workers(connection()).save(administrator, {newcomer, QStringLiteral("Иванов Иван"), {}});
        QCOMPARE(restorer().restore(administrator, deletion), worker);
        // A namesake who was there before the deletion took no one's place.
        add(HistorySubject::Worker, QStringLiteral("Петров Пётр"));
        const qint64 twin = addAndDelete(HistorySubject::Worker, QStringLiteral("Петров Пётр"));
        QCOMPARE(restorer().restore(administrator, deletionOf(HistorySubject::Worker, twin)), twin);

        // A type of the same name whatever its letter case; an operation of the same product, type and kind.
        const qint64 type = addAndDelete(HistorySubject::OperationType, QStringLiteral("Резка"));
        const int sameType = OperationTypes(connection()).save(administrator, 0, QStringLiteral("РЕЗКА"));
        expectRefused(administrator, deletionOf(HistorySubject::OperationType, type),
                      QStringLiteral("На место удалённого заведён вид операции «РЕЗКА» (№ %1)").arg(sameType));
        const qint64 operation = addAndDelete(HistorySubject::Operation, QStringLiteral("Сварка"));
        const int operationType = db->scalar("select (old_values->>'vid')::integer from accounts_dep.change_history where id = :d",
                                             {{"d", deletionOf(HistorySubject::Operation, operation)}}).toInt();
        const int sameOperation = Operations(connection()).save(administrator, {0, 1, operationType, 1, QStringLiteral("3")});
        expectRefused(administrator, deletionOf(HistorySubject::Operation, operation),
                      QStringLiteral("На место удалённой заведена операция «КК-120; Сварка; Заготовки» (№ %1)").arg(sameOperation));

        // An operation whose type is gone waits for its type.
        Operations(connection()).remove(administrator, sameOperation);
        OperationTypes(connection()).remove(administrator, operationType);
        expectRefused(administrator, deletionOf(HistorySubject::Operation, operation),
                      QStringLiteral("Вид операции № %1 удалён из справочника: сначала восстановите его.").arg(operationType));
        QCOMPARE(restorer().restore(administrator, deletionOf(HistorySubject::OperationType, operationType)), operationType);
        QCOMPARE(restorer().restore(administrator, deletionOf(HistorySubject::Operation, operation)), operation);

        // Nothing but a deletion of reference data is restored here.
        expectRefused(administrator, deletionOf(HistorySubject::Operation, operation) + 1000000, QStringLiteral("восстанавливать нечего"));
    }

    // Only the administrator restores, and lists what was deleted.
    void onlyTheAdministrator()
    {
        const qint64 type = addAndDelete(HistorySubject::OperationType, QStringLiteral("Зачистка"));
        for (const AccessRole role : {AccessRole::ShiftMaster, AccessRole::Warehouse, AccessRole::ReadOnly, AccessRole::None}) {
            const Session session(role);
            expectRefused(session, deletionOf(HistorySubject::OperationType, type), Session::refusalMessage(Action::UndoChange));
            QVERIFY_THROWS_EXCEPTION(RuleRefusal, restorer().ofKind(session, HistorySubject::OperationType));
        }
    }

    void cleanupTestCase()
    {
        module.reset();
        db.reset();
    }
};

QTEST_GUILESS_MAIN(RestoreReferenceTest)
#include "tst_restore_reference.moc"
