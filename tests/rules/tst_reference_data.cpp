/*
 * Exercises the Workers, Operations and OperationTypes rules against a test database with no
 * window, each test starting from the rows that init inserts. Data-driven tests pair each _data
 * table with its test body: the table names columns and rows, and QFETCH reads them back.
 * expectRefused and expectRowGone take a state() snapshot before the action and compare it
 * afterwards, so any refusal or failure must leave every watched table unchanged. initTestCase and
 * cleanupTestCase create the database and module once for the whole run and destroy them in
 * reverse order.
 */
#include "data/Command.h"
#include "data/Connection.h"
#include "data/DbError.h"
#include "data/Unit6.h"
#include "rules/ReferenceData.h"
#include "rules/RuleRefusal.h"
#include "rules/Session.h"
#include "tests/fixture/TestDatabase.h"

#include <QtTest>

#include <functional>
#include <memory>

// Reference data without any window: who may change it, the duplicate and
// "still in use" rules, and that each change is written whole or not at all.
class ReferenceDataTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> db;
    // Built on *db, so it must be destroyed before db; cleanupTestCase resets it first.
    std::unique_ptr<TestDataModule> module;
    // Used by every test except the access test, so only the rule being tested can refuse.
    const Session administrator{AccessRole::Administrator};

    // Each helper below builds a new rule object on this one module connection on every call.
    Connection& connection() { return (*module)->ADO_DB; }
    Workers workers() { return Workers(connection()); }
    Operations operations() { return Operations(connection()); }
    OperationTypes types() { return OperationTypes(connection()); }

    // Everything the rules may write, as one text to compare before and after.
    QString state()
    {
        // Rows are ordered by key so equal contents give equal text. coalesce keeps a worker with
        // a null department in the list, because `||` with null yields null and string_agg would
        // drop that row. concat_ws skips a whole table whose aggregate is null.
        return db->scalar("select concat_ws(' | ', "
                          "(select string_agg(id || ':' || fio || '/' || coalesce(s_staffpos_hl, ''), ';' order by id) from accounts_dep.person), "
                          "(select string_agg(id || ':' || vid || '/' || naimen || '/' || i_id || '/' || cena_new, ';' order by id) from accounts_dep.oper), "
                          "(select string_agg(o_id || ':' || price, ';' order by o_id, price) from accounts_dep.norm), "
                          "(select string_agg(id || ':' || vid, ';' order by id) from accounts_dep.vid_oper))")
            .toString();
    }

    // Refused with the rule's message, and nothing changed.
    void expectRefused(const std::function<void()>& act, const QString& message)
    {
        // Taken before the action, so the comparison at the end proves that nothing the action
        // wrote remains.
        const QString before = state();
        try {
            act();
            // Reached only if act returns without throwing. Any exception other than RuleRefusal
            // is not caught here.
            QFAIL(qPrintable(QStringLiteral("not refused: ") + message));
        } catch (const RuleRefusal& refusal) {
            QCOMPARE(refusal.message(), message);
        }
        // Checked after the caught refusal too, so a rule that refuses only after writing
        // something fails this check.
        QCOMPARE(state(), before);
    }

    // The same pattern for a row deleted elsewhere: only a DbError of kind RowGone passes, and
    // state() must be unchanged.
    void expectRowGone(const std::function<void()>& act)
    {
        const QString before = state();
        try {
            act();
            QFAIL("a row that is gone was not reported");
        } catch (const DbError& error) {
            QCOMPARE(error.kind(), DbError::Kind::RowGone);
        }
        QCOMPARE(state(), before);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        db = std::make_unique<TestDatabase>();
        // The module is made on the database, so the database has to exist first.
        module = std::make_unique<TestDataModule>(*db);
    }

    // Ids count from 1 in the order given: workers 1 and 2, products 1 and 2,
    // types 1 "Штамповка" and 2 "Гибка", operation 1 (product 1, type 1,
    // finished) with its rate level.
    void init()
    {
        // Clears every table before each test, so one test's rows and ids never reach the next.
        db->clear();
        db->exec("insert into accounts_dep.person (fio, s_staffpos_hl) values ('Петров Пётр', 'ОТК'), ('Алексеев Алексей', 'ОТК')");
        db->exec("insert into accounts_dep.izdel (marka, nom, massa) values ('КК-120', 'Кляммеры', 0.002), ('КК-140', 'Кляммеры', 0.003)");
        db->exec("insert into accounts_dep.vid_oper (vid) values ('Штамповка'), ('Гибка')");
        db->exec("insert into accounts_dep.oper (i_id, vid, naimen, cena_new) values (1, 1, 0, 10)");
        // The single rate level of operation 1, at the same 10 as its cena_new.
        db->exec("insert into accounts_dep.norm (o_id, price) values (1, 10)");
    }

    // ---- Who may change reference data ----

    void onlyTheAdministratorChangesReferenceData_data()
    {
        // The role is stored as an int and turned back into an AccessRole with a cast in the test
        // body.
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("action");
        const QList<std::pair<const char*, AccessRole>> roles{{"nobody", AccessRole::None},
                                                              {"read-only", AccessRole::ReadOnly},
                                                              {"shift master", AccessRole::ShiftMaster},
                                                              {"warehouse", AccessRole::Warehouse},
                                                              {"administrator", AccessRole::Administrator}};
        const QStringList actions{"add worker",    "change worker",    "delete worker",
                                  "add operation", "change operation", "delete operation",
                                  "add type",      "rename type",      "delete type"};
        // Five roles times nine actions gives 45 rows, each named "role, action".
        for (const auto& [name, role] : roles) {
            for (const QString& action : actions)
                QTest::addRow("%s, %s", name, qPrintable(action)) << int(role) << action;
        }
    }

    void onlyTheAdministratorChangesReferenceData()
    {
        QFETCH(int, role);
        QFETCH(QString, action);
        const Session session{AccessRole(role)};
        // Only Administrator is expected to pass. The check on the next line asks the session the
        // same question before anything is written.
        const bool allowed = AccessRole(role) == AccessRole::Administrator;
        QCOMPARE(session.may(Action::EditReference), allowed);
        const QHash<QString, std::function<void()>> acts{
            {"add worker", [&] { workers().save(session, {.name = "Новиков Ник"}); }},
            {"change worker", [&] { workers().save(session, {.id = 1, .name = "Петров Пётр Петрович"}); }},
            {"delete worker", [&] { workers().remove(session, 2); }},
            {"add operation", [&] { operations().save(session, {.productId = 2, .typeId = 1, .minPrice = "7"}); }},
            {"change operation", [&] { operations().save(session, {.id = 1, .productId = 1, .typeId = 1, .kind = 1}); }},
            {"delete operation", [&] { operations().remove(session, 1); }},
            {"add type", [&] { types().save(session, 0, "Резка"); }},
            {"rename type", [&] { types().save(session, 2, "Гибка листа"); }},
            {"delete type", [&] { types().remove(session, 2); }},
        };
        // QHash::value returns an empty std::function for an unknown name, so QVERIFY catches a
        // row whose action text has no entry.
        const std::function<void()>& act = acts.value(action);
        QVERIFY(act);
        if (!allowed) {
            // Every role other than Administrator must get this exact message with state()
            // unchanged.
            expectRefused(act, QStringLiteral("Недостаточно прав для изменения справочников."));
            return;
        }
        const QString before = state();
        act();
        // Each allowed action must change something state() covers. For example, "delete worker"
        // removes worker 2, who has no journal or timesheet records after init.
        QVERIFY(state() != before);
    }

    // ---- Workers ----

    void workerNames_data()
    {
        QTest::addColumn<QString>("typed");
        // An empty stored value pairs with a non-empty refusal.
        QTest::addColumn<QString>("stored");  // empty: refused
        QTest::addColumn<QString>("refusal");
        const QString needed = QStringLiteral("ФИО нужно заполнить!");
        // Tabs and spaces are trimmed from both ends; the inner apostrophe is kept.
        QTest::newRow("blanks around") << " \tО'Брайен Иван  " << "О'Брайен Иван" << QString();
        // The trailing zero-width space must go as well as the no-break space, giving "Ли Ван".
        QTest::newRow("no-break space around") << "\u00a0Ли Ван\u200b" << "Ли Ван" << QString();
        QTest::newRow("empty") << "" << QString() << needed;
        QTest::newRow("blanks only") << " \t\u00a0 " << QString() << needed;
        QTest::newRow("as long as the column") << QString(254, u'Я') << QString(254, u'Я') << QString();
        // The refusal message quotes both the 254 limit and the 255 characters actually typed.
        QTest::newRow("a character longer") << QString(255, u'Я') << QString()
                                            << "Поле \"ФИО\" вмещает не более 254 символов, а введено 255. Сократите текст.";
        // A character outside the BMP counts once, as the server counts it.
        const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
        // Each emoji is two UTF-16 units, so this string is 508 QChars long and must still be
        // accepted as 254 characters.
        QTest::newRow("254 wide characters") << smile.repeated(254) << smile.repeated(254) << QString();
    }

    void workerNames()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(QString, refusal);
        // A refused name is checked on both an insert and a change of worker 1.
        if (!refusal.isEmpty()) {
            expectRefused([&] { workers().save(administrator, {.name = typed, .department = "ОТК"}); }, refusal);
            expectRefused([&] { workers().save(administrator, {.id = 1, .name = typed, .department = "ОТК"}); }, refusal);
            return;
        }
        const int id = workers().save(administrator, {.name = typed, .department = "Цех покраски"});
        // A new worker's returned id is the highest id in the table.
        QCOMPARE(id, db->scalar("select max(id) from accounts_dep.person").toInt());
        QCOMPARE(db->scalar("select fio || '/' || s_staffpos_hl from accounts_dep.person where id = :id", {{"id", id}}).toString(),
                 stored + "/Цех покраски");
        // A change returns the id it was given, here 1.
        QCOMPARE(workers().save(administrator, {.id = 1, .name = typed, .department = "ОТК"}), 1);
        QCOMPARE(db->scalar("select fio from accounts_dep.person where id = 1").toString(), stored);
    }

    void workerChange()
    {
        // Without a department the stored one stays.
        QCOMPARE(workers().save(administrator, {.id = 1, .name = "Петров П."}), 1);
        QCOMPARE(db->scalar("select fio || '/' || s_staffpos_hl from accounts_dep.person where id = 1").toString(),
                 QStringLiteral("Петров П./ОТК"));
        // An explicitly given empty department clears the stored one, unlike an omitted
        // department, which left "ОТК" in place above.
        QCOMPARE(workers().save(administrator, {.id = 1, .name = "Петров П.", .department = QString()}), 1);
        QCOMPARE(db->scalar("select s_staffpos_hl from accounts_dep.person where id = 1").toString(), QString());
        // Deleted on another workstation meanwhile.
        expectRowGone([&] { workers().save(administrator, {.id = 99, .name = "Никто"}); });
        expectRowGone([&] { workers().remove(administrator, 99); });
    }

    void workerStillInUse_data()
    {
        QTest::addColumn<QString>("record");
        QTest::newRow("shift record")
            << "insert into accounts_dep.smena (data, smena, w_id, i_id, o_id, ok) values ('2026-03-13', 1, 2, 1, 1, 'no')";
        QTest::newRow("timesheet row") << "insert into accounts_dep.h_tabel (w_id, smena, month, year, d13) values (2, 1, 3, 2026, 8)";
    }

    void workerStillInUse()
    {
        QFETCH(QString, record);
        // Inserted through adminExec rather than exec.
        db->adminExec(record);
        // Either kind of record alone blocks the deletion of worker 2.
        expectRefused([&] { workers().remove(administrator, 2); },
                      "Работника нельзя удалить: на него заведены записи в журнале или в табеле по времени.");
        // The other worker has none.
        workers().remove(administrator, 1);
        // Worker 1 is deleted, so only "2" remains.
        QCOMPARE(db->scalar("select string_agg(id::text, ',') from accounts_dep.person").toString(), QStringLiteral("2"));
    }

    // ---- Operations ----

    void operationEntries_data()
    {
        // An id of 0 means a new operation; any other id is a change of that operation.
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("product");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("refusal"); // empty: stored
        const QString needed = QStringLiteral("Все поля должны быть заполнены!");
        const QString badPrice = QStringLiteral("min Цена должна быть числом больше нуля, например 12,5!");
        const QString duplicate = QStringLiteral("Операция с такими параметрами уже заведена!");
        // The price is trimmed and read with a decimal comma.
        QTest::newRow("new") << 0 << 2 << 1 << 0 << " 12,5 " << QString();
        QTest::newRow("new, point") << 0 << 2 << 2 << 1 << "0.5" << QString();
        QTest::newRow("no product") << 0 << 0 << 1 << 0 << "5" << needed;
        QTest::newRow("no type") << 0 << 1 << 0 << 0 << "5" << needed;
        QTest::newRow("no price") << 0 << 2 << 1 << 0 << "  " << needed;
        QTest::newRow("price not a number") << 0 << 2 << 1 << 0 << "12р" << badPrice;
        QTest::newRow("price with exponent") << 0 << 2 << 1 << 0 << "1e3" << badPrice;
        QTest::newRow("price zero") << 0 << 2 << 1 << 0 << "0,00" << badPrice;
        QTest::newRow("price negative") << 0 << 2 << 1 << 0 << "-3" << badPrice;
        // Product 1, type 1, kind 0 is operation 1's key, so a new operation with this key is a
        // duplicate.
        QTest::newRow("same product, type and kind") << 0 << 1 << 1 << 0 << "5" << duplicate;
        // Operation 2 (product 1, type 1, kind 1) changed to kind 0 would collide with operation
        // 1. The price is left empty because a change does not take one.
        QTest::newRow("change to another's key") << 2 << 1 << 1 << 0 << "" << duplicate;
        QTest::newRow("change keeping its own key") << 1 << 1 << 1 << 0 << "" << QString();
        QTest::newRow("change of the product and kind") << 1 << 2 << 1 << 1 << "" << QString();
        // A type of 0 counts as unfilled on a change as well.
        QTest::newRow("change without a type") << 1 << 1 << 0 << 1 << "" << needed;
    }

    void operationEntries()
    {
        QFETCH(int, id);
        QFETCH(int, product);
        QFETCH(int, type);
        QFETCH(int, kind);
        QFETCH(QString, price);
        QFETCH(QString, refusal);
        // Operation 2: product 1, type 1, blanks.
        db->exec("insert into accounts_dep.oper (i_id, vid, naimen, cena_new) values (1, 1, 1, 4)");
        // Operation 2 gets two rate levels, 4 and 3, so a change can be seen to leave them alone.
        db->exec("insert into accounts_dep.norm (o_id, price) values (2, 4), (2, 3)");
        const OperationEntry entry{.id = id, .productId = product, .typeId = type, .kind = kind, .minPrice = price};
        if (!refusal.isEmpty()) {
            expectRefused([&] { operations().save(administrator, entry); }, refusal);
            return;
        }
        // Snapshot of every rate level before the save, compared after a change.
        const QString levelsBefore = db->scalar("select string_agg(o_id || ':' || price, ';' order by o_id, price) from accounts_dep.norm").toString();
        const int stored = operations().save(administrator, entry);
        // The stored row must hold exactly the type, kind and product that were given.
        QCOMPARE(db->scalar("select vid || '/' || naimen || '/' || i_id from accounts_dep.oper where id = :id", {{"id", stored}}).toString(),
                 QStringLiteral("%1/%2/%3").arg(type).arg(kind).arg(product));
        if (id != 0) {
            // A change keeps the price it was added with and its rate levels.
            QCOMPARE(stored, id);
            // Only operation 1 is changed successfully, and its cena_new keeps the 10 from init.
            QCOMPARE(db->scalar("select cena_new from accounts_dep.oper where id = 1").toDouble(), 10.0);
            QCOMPARE(db->scalar("select string_agg(o_id || ':' || price, ';' order by o_id, price) from accounts_dep.norm").toString(), levelsBefore);
            return;
        }
        // A new operation comes with its first rate level, so it is listed and priced at once.
        const double typed = QString(price).trimmed().replace(u',', u'.').toDouble();
        QCOMPARE(db->scalar("select cena_new from accounts_dep.oper where id = :id", {{"id", stored}}).toDouble(), typed);
        QCOMPARE(db->scalar("select string_agg(price::text, ';') from accounts_dep.norm where o_id = :id", {{"id", stored}}).toDouble(), typed);
    }

    // The operation and its first rate level are one write: a level the
    // database refuses takes the operation back with it.
    void newOperationIsStoredWholeOrNotAtAll()
    {
        // The trigger raises on every insert into norm, so the operation row itself is inserted
        // but its first level fails.
        db->adminExec("create function accounts_dep.refuse_level() returns trigger language plpgsql as "
                      "$$begin raise exception 'level refused'; end$$");
        db->adminExec("create trigger refuse_level before insert on accounts_dep.norm "
                      "for each row execute function accounts_dep.refuse_level()");
        // The guard drops the trigger and function even when a check fails, so later tests can
        // still insert levels.
        const auto dropRefusal = qScopeGuard([this] {
            db->adminExec("drop trigger if exists refuse_level on accounts_dep.norm");
            db->adminExec("drop function if exists accounts_dep.refuse_level()");
        });
        const QString before = state();
        // The trigger's error reaches the caller as a DbError, and the unchanged state() shows the
        // operation row was rolled back with it.
        QVERIFY_THROWS_EXCEPTION(DbError, operations().save(administrator, {.productId = 2, .typeId = 2, .minPrice = "3"}));
        QCOMPARE(state(), before);
    }

    void operationStillInUse()
    {
        // Operation 2 has no shift records; operation 1 gets one just below.
        db->exec("insert into accounts_dep.oper (i_id, vid, naimen, cena_new) values (2, 2, 0, 4)");
        db->exec("insert into accounts_dep.norm (o_id, price) values (2, 4), (2, 5)");
        db->exec("insert into accounts_dep.smena (data, smena, w_id, i_id, o_id, ok) values ('2026-03-13', 1, 1, 1, 1, 'no')");
        expectRefused([&] { operations().remove(administrator, 1); },
                      "Операцию нельзя удалить: она используется в записях журнала.");
        // Unused: it goes, and its rate levels with it.
        operations().remove(administrator, 2);
        QCOMPARE(db->scalar("select count(*) from accounts_dep.oper where id = 2").toInt(), 0);
        // Removing operation 2 also removes both of its levels.
        QCOMPARE(db->scalar("select count(*) from accounts_dep.norm where o_id = 2").toInt(), 0);
        // Once removed, id 2 reports RowGone for both remove and save.
        expectRowGone([&] { operations().remove(administrator, 2); });
        expectRowGone([&] { operations().save(administrator, {.id = 2, .productId = 2, .typeId = 2}); });
    }

    void readPrice_data()
    {
        QTest::addColumn<QString>("typed");
        // A value below zero marks a row where readPrice must return nullopt.
        QTest::addColumn<double>("price"); // -1: not a price
        QTest::newRow("comma") << "12,5" << 12.5;
        QTest::newRow("point") << "12.5" << 12.5;
        QTest::newRow("blanks around") << " 7 " << 7.0;
        QTest::newRow("leading separator") << ",25" << 0.25;
        QTest::newRow("trailing separator") << "3," << 3.0;
        // The price is rounded to four decimals, and the tie at the fifth digit goes to the even
        // digit: 0.03125 becomes 0.0312.
        QTest::newRow("rounded half to even") << "0,03125" << 0.0312;
        QTest::newRow("two separators") << "1,2,3" << -1.0;
        // A blank used to group thousands is refused, and so is an explicit plus sign.
        QTest::newRow("thousands blank") << "1 000" << -1.0;
        QTest::newRow("sign") << "+5" << -1.0;
        QTest::newRow("letters") << "abc" << -1.0;
    }

    void readPrice()
    {
        QFETCH(QString, typed);
        QFETCH(double, price);
        // readPrice is static, so it needs no connection or session.
        const std::optional<double> read = Operations::readPrice(typed);
        if (price < 0)
            QCOMPARE(read, std::nullopt);
        else
            QCOMPARE(read, std::optional<double>(price));
    }

    // ---- Operation types ----

    void typeNames_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("refusal"); // empty: stored, trimmed
        // Types use a different duplicate message from the one operations use.
        const QString duplicate = QStringLiteral("Такая операция уже заведена!");
        // The quote, percent sign and backslash are stored as typed; only the outer blanks are
        // removed.
        QTest::newRow("new") << 0 << "  Резка 'лазер' 100% \\ " << QString();
        // Duplicates are found regardless of letter case: "гИБКА" matches type 2.
        QTest::newRow("new, other letter case") << 0 << "гИБКА" << duplicate;
        QTest::newRow("new, blanks around an existing name") << 0 << " Гибка\u00a0" << duplicate;
        QTest::newRow("new, empty") << 0 << " " << "Все поля должны быть заполнены!";
        // Renaming a type to its own name, in any letter case, is not a duplicate of itself.
        QTest::newRow("rename to its own name") << 2 << "Гибка" << QString();
        QTest::newRow("rename to its own name in capitals") << 2 << "ГИБКА" << QString();
        QTest::newRow("rename to another's name") << 2 << "штамповка" << duplicate;
        QTest::newRow("as long as the column") << 0 << QString(50, u'Ж') << QString();
        // The limit for a type name is 50 characters; 51 is refused with both counts in the
        // message.
        QTest::newRow("a character longer") << 0 << QString(51, u'Ж')
                                            << "Поле \"Операция\" вмещает не более 50 символов, а введено 51. Сократите текст.";
    }

    void typeNames()
    {
        QFETCH(int, id);
        QFETCH(QString, typed);
        QFETCH(QString, refusal);
        if (!refusal.isEmpty()) {
            expectRefused([&] { types().save(administrator, id, typed); }, refusal);
            return;
        }
        const int stored = types().save(administrator, id, typed);
        if (id != 0)
            QCOMPARE(stored, id);
        QCOMPARE(db->scalar("select vid from accounts_dep.vid_oper where id = :id", {{"id", stored}}).toString(),
                 typed.trimmed().remove(u'\u00a0'));
        // A new type makes a third row; a rename keeps the count at two.
        QCOMPARE(db->scalar("select count(*) from accounts_dep.vid_oper").toInt(), id == 0 ? 3 : 2);
    }

    void typeStillInUse()
    {
        // Type 1 is used by operation 1, while type 2 has no operations and can be deleted.
        expectRefused([&] { types().remove(administrator, 1); }, "Вид операции нельзя удалить: он используется в операциях.");
        types().remove(administrator, 2);
        QCOMPARE(db->scalar("select string_agg(vid, ',') from accounts_dep.vid_oper").toString(), QStringLiteral("Штамповка"));
        // After its deletion, id 2 reports RowGone for both remove and save.
        expectRowGone([&] { types().remove(administrator, 2); });
        expectRowGone([&] { types().save(administrator, 2, "Гибка"); });
    }

    // What a second workstation writes between the check and the write is
    // refused by the database in the rule's words.
    void theDatabaseHoldsTheDuplicateRules()
    {
        try {
            // Command writes straight to the connection without going through OperationTypes, so
            // any refusal here comes from the database itself.
            Command insert(connection());
            insert.setText("insert into accounts_dep.vid_oper (vid) values ('штамповка')");
            insert.execute();
            QFAIL("the database took a duplicate type");
        } catch (const DbError& error) {
            // The database rejects the lowercase copy of type 1 as a duplicate and reports it in
            // the same words as the rule.
            QCOMPARE(error.message(), QStringLiteral("Такая операция уже заведена!"));
        }
    }

    void cleanupTestCase()
    {
        // The module is destroyed before the database it was built on.
        module.reset();
        db.reset();
    }
};

// Runs the suite under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(ReferenceDataTest)
#include "tst_reference_data.moc"
