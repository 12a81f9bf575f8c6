/*
 * Tests the data layer against a real PostgreSQL server. It covers the shared module's catalogue
 * and journal queries, and Query's client-side result set with its filters, navigation, editing
 * and row merging. It also covers Command, the database's keys and triggers, transactions, and how
 * errors and lost connections are reported. initTestCase creates one TestDatabase and one
 * TestDataModule. Before every test and data row, init clears the database, seeds a small plant
 * and resets the shared queries, so each test starts from the same rows. Tests borrow the module's
 * Control, DelSmena and H_Tabel_ins as scratch statements and set their text themselves.
 */
#include "data/DbError.h"
#include "data/SqlStatement.h"
#include "data/Unit6.h"
#include "tests/fixture/ServerGone.h"
#include "tests/fixture/TestDatabase.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

// The data layer against the real server: the catalogue's queries on a small
// plant, the client-side result set, editing, filters and transactions.
class DataLayerTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<TestDataModule> module;
    // The date of every seeded shift record, and the DATA parameter that init gives the journal
    // queries.
    const QDate day{2026, 3, 12};

    // Ends the data module's session as a server restart or an administrator would.
    QStringList column(Query& query, const QString& field)
    {
        QStringList values;
        // Reads rows by index with valueAt, without moving the current row; with a filter on, only
        // the rows the filter lets through are counted and read.
        for (int row = 0; row < query.recordCount(); ++row)
            values.append(query.valueAt(row, field).toString());
        return values;
    }

private Q_SLOTS:
    void initTestCase()
    {
        db = std::make_unique<TestDatabase>();
        module = std::make_unique<TestDataModule>(*db);
    }

    void init()
    {
        // After clear, the inserts below get ids in their order, and tests rely on them: person 1
        // is Яковлев Пётр, 2 is Андреев Антон and 3 is Борисов Борис.
        db->clear();
        db->exec(QStringLiteral(
            "INSERT INTO accounts_dep.person (fio, s_staffpos_hl) VALUES "
            "('Яковлев Пётр', 'Штамповщик'), ('Андреев Антон', 'Маляр'), ('Борисов Борис', 'Сварщик')"));
        // Product 1 is КК-120; its mass of 0.001234567 reads back through Izdel as 0.00123.
        db->exec(QStringLiteral(
            "INSERT INTO accounts_dep.izdel (marka, nom, massa) VALUES "
            "('КК-120', 'Кляммеры концевые', 0.001234567), ('СМ 4,2х19', 'Саморезы', 0.5)"));
        db->exec(QStringLiteral(
            "INSERT INTO accounts_dep.vid_oper (vid) VALUES ('Штамповка'), ('Гибка'), ('Порошковая краска')"));
        // Operation 3 has no rate level.
        db->exec(QStringLiteral(
            "INSERT INTO accounts_dep.oper (i_id, vid, naimen, cena_new) VALUES "
            "(1, 1, 0, 1.5), (1, 2, 1, 2.0), (2, 1, 0, 0.7)"));
        // Operation 1 gets two rate levels and operation 2 gets one.
        db->exec(QStringLiteral(
            "INSERT INTO accounts_dep.norm (o_id, price) VALUES (1, 1.23456), (1, 2.5), (2, 0.75)"));
        // Shift 1 gets four records, shift 2 gets three with ok NULL, 'ta' and 'no', and shifts 3
        // and 4 get one each. By worker, 1 has two records, 2 has four and 3 has three;
        // transactionRollsBackEverythingOnFailure counts on these numbers.
        db->exec(QStringLiteral(
            "INSERT INTO accounts_dep.smena (data, smena, w_id, i_id, o_id, cena, kol_vo, brak, color, time, ok, vvod) VALUES "
            "(:d, 1, 2, 1, 2, 0.755, 101, 0, 0, 4, 'ok', :d), "
            "(:d, 1, 2, 1, 1, 1.2346, 10, 1, 1015, 4, 'no', :d), "
            "(:d, 1, 2, 1, 1, 1.2346, 10, 0, 1, 2, 'да', :d), "
            "(:d, 1, 1, 2, 1, 0.7, 5, 0, 0, 8, 'no', :d), "
            "(:d, 2, 3, 1, 1, 1.5, 7, 0, 0, 8, NULL, :d), "
            "(:d, 2, 1, 1, 1, 1.5, 8, 0, 0, 8, 'ta', :d), "
            "(:d, 2, 2, 1, 1, 1.5, 9, 0, 0, 8, 'no', :d), "
            "(:d, 3, 3, 1, 1, 1.8, 4, 0, 0, 8, 'no', :d), "
            "(:d, 4, 3, 2, 1, 2.25, 3, 0, 0, 2, 'ok', :d)"),
            {{QStringLiteral("d"), day}});
        // Each journal query is closed so its next open reads the new rows, then given this day
        // and the mark "ta".
        for (Query* q : {&(*module)->Smena1, &(*module)->Smena2, &(*module)->Smena3, &(*module)->Smena4}) {
            q->close();
            q->setParam(QStringLiteral("DATA"), day);
            q->setParam(QStringLiteral("ok"), QStringLiteral("ta"));
        }
        (*module)->Workers.close();
        (*module)->Workers.setFiltered(false);
        (*module)->Vid_oper.close();
    }

    void catalogueQueriesDeliverTheirFields_data()
    {
        // Each row names a module query and the fields its result must have.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("fields");
        // The four shift queries share one field list; H_Tabel_1 to H_Tabel_3 share another, with
        // day columns d1 to d31.
        const QStringList smena{"id", "data", "smena", "i_id", "o_id", "w_id", "cena", "fio", "marka", "vid", "naimen",
                                "nmn", "kol_vo", "brak", "summa", "color", "time", "ok", "vvod", "prize", "id_doc",
                                "id_doc_item", "f_gds_qty_use", "id_gds_use", "id_cons_use"};
        QStringList hTabel{"fio", "w_id", "month", "year", "smena", "id", "summ"};
        for (int d = 1; d <= 31; ++d)
            hTabel.append(QStringLiteral("d%1").arg(d));
        QTest::newRow("Workers") << "Workers" << QStringList{"id", "fio", "s_staffpos_hl"};
        QTest::newRow("Izdel") << "Izdel" << QStringList{"MARKA", "ID", "nom", "massa"};
        QTest::newRow("Oper") << "Oper" << QStringList{"id", "MARKA", "VID", "NAIMEN", "i_id", "oper_vid", "nmn", "norma", "cena"};
        QTest::newRow("Vid_oper") << "Vid_oper" << QStringList{"VID", "ID"};
        for (const char* name : {"Smena1", "Smena2", "Smena3", "Smena4"})
            QTest::newRow(name) << name << smena;
        for (const char* name : {"H_Tabel_1", "H_Tabel_2", "H_Tabel_3"})
            QTest::newRow(name) << name << hTabel;
    }

    void catalogueQueriesDeliverTheirFields()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, fields);
        // Maps the row's name to the module's own query object, so one test body covers all of
        // them.
        const QHash<QString, Query*> byName{
            {"Workers", &(*module)->Workers}, {"Izdel", &(*module)->Izdel}, {"Oper", &(*module)->Oper},
            {"Vid_oper", &(*module)->Vid_oper}, {"Smena1", &(*module)->Smena1}, {"Smena2", &(*module)->Smena2},
            {"Smena3", &(*module)->Smena3}, {"Smena4", &(*module)->Smena4}, {"H_Tabel_1", &(*module)->H_Tabel_1},
            {"H_Tabel_2", &(*module)->H_Tabel_2}, {"H_Tabel_3", &(*module)->H_Tabel_3}};
        Query* query = byName.value(name);
        QVERIFY(query);
        // Written as administrator: worker 1 gets March 2026 rows for shifts 1 to 3 with only d1
        // and d31 set, so every timesheet query has something to return.
        db->adminExec(QStringLiteral("INSERT INTO accounts_dep.h_tabel (w_id, smena, month, year, d1, d31) VALUES "
                                "(1, 1, 3, 2026, 8, 4), (1, 2, 3, 2026, 2, 0), (1, 3, 3, 2026, 0, 6)"));
        // Every query gets the month and year parameters, and the close before open makes the new
        // values count.
        query->setParam(QStringLiteral("MNTH"), 3);
        query->setParam(QStringLiteral("yea"), 2026);
        query->close();
        query->open();
        QVERIFY(!query->isEmpty());
        for (const QString& field : fields)
            QVERIFY2(query->hasField(field), qPrintable(field));
        // summ must equal the days' sum, here only d1 + d31; for example 8 + 4 = 12 for shift 1,
        // so unset days add nothing.
        if (name.startsWith(u"H_Tabel"))
            QCOMPARE(query->asInt(QStringLiteral("summ")), query->asInt(QStringLiteral("d1")) + query->asInt(QStringLiteral("d31")));
        query->close();
    }

    void journalQueryPricesAndNames()
    {
        Query& smena1 = (*module)->Smena1;
        // None of shift 1's four records is marked "ta", so all four appear.
        smena1.open();
        // Sorted by name, then mark, type, kind and colour.
        QCOMPARE(column(smena1, "fio"), (QStringList{"Андреев Антон", "Андреев Антон", "Андреев Антон", "Яковлев Пётр"}));
        // Андреев Антон's three records sort by type name, Гибка first; the two Штамповка records
        // then sort by colour, 1 before 1015.
        QCOMPARE(column(smena1, "vid"), (QStringList{"Гибка", "Штамповка", "Штамповка", "Штамповка"}));
        QCOMPARE(column(smena1, "color"), (QStringList{"0", "1", "1015", "0"}));
        // nmn follows the operation's naimen: 1 gives Заготовки and 0 gives Готовая продукция.
        QCOMPARE(column(smena1, "nmn"), (QStringList{"Заготовки", "Готовая продукция", "Готовая продукция", "Готовая продукция"}));
        // (101 - 0) * 0.755 = 76.255 rounds half up to kopecks in numeric arithmetic.
        QCOMPARE(smena1.valueAt(0, "summa").toDouble(), 76.26);
        // summa is (kol_vo - brak) * cena: the colour-1015 record has 10 made and 1 rejected, so 9
        // * 1.2346 = 11.1114, shown as 11.11.
        QCOMPARE(smena1.valueAt(2, "summa").toDouble(), 11.11); // 9 * 1.2346
        QCOMPARE(smena1.asDate("data"), day);
    }

    void journalQueryLeavesOutNullAndFilterMarks()
    {
        Query& smena2 = (*module)->Smena2;
        smena2.open();
        // NULL never compares unequal, and "ta" is the excluded mark itself.
        QCOMPARE(column(smena2, "fio"), (QStringList{"Андреев Антон"}));
        // A shift number outside 1 to 4 falls back to shift 1's query text, while a valid number
        // returns the module's own query object.
        QCOMPARE((*module)->smenaQuery(7).text(), (*module)->Smena1.text());
        QCOMPARE(&(*module)->smenaQuery(4), &(*module)->Smena4);
    }

    void operationsWithoutRateLevelsAreNotListed()
    {
        Query& oper = (*module)->Oper;
        // Closed and reopened so it reads init's operations, not rows left from an earlier test.
        oper.close();
        oper.open();
        // Only operations 1 and 2, which have rate levels, both of product КК-120 and ordered by
        // type name.
        QCOMPARE(column(oper, "id"), (QStringList{"2", "1"})); // КК-120: Гибка, Штамповка; operation 3 has no level
        QVERIFY(oper.locate("id", 1));
        // Operation 1 has two rate levels and reads norma 2; its cena 1.2346 is its 1.23456 level
        // at four decimal places.
        QCOMPARE(oper.asLongLong("norma"), 2);
        QCOMPARE(oper.asDouble("cena"), 1.2346);
        QCOMPARE(oper.asString("nmn"), QStringLiteral("Готовая продукция"));
        oper.close();
    }

    void checkDuplicate_data()
    {
        // count is how many rows the duplicate query finds; any count above zero is a duplicate.
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("duplicate");
        QTest::newRow("none") << 0 << false;
        QTest::newRow("one") << 1 << true;
        QTest::newRow("two") << 2 << true;
    }

    void checkDuplicate()
    {
        QFETCH(int, count);
        QFETCH(bool, duplicate);
        db->exec(QStringLiteral("INSERT INTO accounts_dep.vid_oper (vid) SELECT 'Повтор' FROM generate_series(1, :n) g WHERE false"),
                 {{"n", count}});
        // refusal carries the message shown to the user when a duplicate is found.
        QSignalSpy refusals(&**module, &TDataModule6::refusal);
        // The query counts n rows only when TEXT equals кл'юч, quote included, so a duplicate
        // shows that the parameter reached the server intact; TEXT in upper case still binds
        // :text.
        const bool result = (*module)->CheckDuplicate(
            QStringLiteral("select count(*) cnt from generate_series(1, :n) where :text = 'кл''юч'"),
            QStringLiteral("Такая операция уже заведена!"),
            {{QStringLiteral("n"), count}, {QStringLiteral("TEXT"), QStringLiteral("кл'юч")}});
        QCOMPARE(result, duplicate);
        QCOMPARE(refusals.count(), duplicate ? 1 : 0);
        if (duplicate)
            QCOMPARE(refusals.first().first().toString(), QStringLiteral("Такая операция уже заведена!"));
        // CheckDuplicate leaves Control closed whatever it found.
        QVERIFY(!(*module)->Control.isActive());
    }

    void failingStatementThrowsWithServerText()
    {
        Query& control = (*module)->Control;
        control.close();
        control.setText(QStringLiteral("select * from accounts_dep.no_such_table"));
        try {
            control.open();
            QFAIL("no error");
        } catch (const DbError& e) {
            // The error carries the server's text, which names the missing table.
            QVERIFY2(e.message().contains(u"no_such_table"), qPrintable(e.message()));
        }
        // A failed open leaves the query inactive rather than half open.
        QVERIFY(!control.isActive());
        // The same query works again afterwards.
        control.setText(QStringLiteral("select count(*) as cnt from accounts_dep.SMENA"));
        control.open();
        // The field is found as CNT although the server names it cnt; the nine records are init's.
        QCOMPARE(control.asInt("CNT"), 9);
        control.close();
    }

    void filterNavigationAndLocate()
    {
        Query& workers = (*module)->Workers;
        // Two more people make five, one of them with a quote, a percent sign and an underscore in
        // the name.
        db->exec(QStringLiteral("INSERT INTO accounts_dep.person (fio) VALUES ('Ан''на %_ 100'), ('андронов')"));
        workers.setText(QStringLiteral("select * from accounts_dep.person order by fio"));
        workers.open();
        QCOMPARE(workers.recordCount(), 5);

        // startsWith ignores letter case: "АНД" matches both Андреев Антон and андронов, and FIO
        // finds the fio field.
        workers.setFilter(QueryFilter::startsWith(QStringLiteral("FIO"), QStringLiteral("АНД")));
        QCOMPARE(workers.recordCount(), 5); // not yet switched on
        workers.setFiltered(true);
        QCOMPARE(column(workers, "fio"), (QStringList{"Андреев Антон", "андронов"}));
        // Switching the filter on moves to the first row it lets through; record numbers count
        // from 1.
        QCOMPARE(workers.recNo(), 1);

        // A typed quote or percent sign is an ordinary character.
        workers.setFilter(QueryFilter::startsWith(QStringLiteral("fio"), QStringLiteral("Ан'на %")));
        QCOMPARE(column(workers, "fio"), (QStringList{"Ан'на %_ 100"}));
        // No name starts with a percent sign, so nothing matches.
        workers.setFilter(QueryFilter::startsWith(QStringLiteral("fio"), QStringLiteral("%")));
        QCOMPARE(workers.recordCount(), 0);
        // With no rows the query is at eof, recNo is 0 and every field reads null.
        QVERIFY(workers.eof());
        QCOMPARE(workers.recNo(), 0);
        QVERIFY(workers.value("fio").isNull());

        // Changing the filter while filtering is on applies at once.
        workers.setFilter(QueryFilter::equals(QStringLiteral("id"), 3));
        QCOMPARE(column(workers, "fio"), (QStringList{"Борисов Борис"}));
        workers.setFiltered(false);
        // Filtering off shows all five rows again.
        QCOMPARE(workers.recordCount(), 5);

        // Walking, record numbers and locate.
        workers.last();
        // Row 5 is the last. eof is set only by moving past it, and recNo stays 5 there.
        QCOMPARE(workers.recNo(), 5);
        QVERIFY(!workers.eof());
        workers.next();
        QVERIFY(workers.eof());
        QCOMPARE(workers.recNo(), 5);
        workers.first();
        QCOMPARE(workers.asString("fio"), QStringLiteral("Ан'на %_ 100"));
        // setRecNo moves to a row by its number among the rows shown.
        workers.setRecNo(2);
        QCOMPARE(workers.asString("fio"), QStringLiteral("Андреев Антон"));
        // locate moves to a row whose field equals the value and returns true; the field name
        // ignores letter case.
        QVERIFY(workers.locate("FIO", QStringLiteral("Яковлев Пётр")));
        QCOMPARE(workers.recNo(), 4);
        // A failed locate returns false and leaves the current row where it was.
        QVERIFY(!workers.locate("fio", QStringLiteral("Никто")));
        QCOMPARE(workers.recNo(), 4);
        // Reading a field the result set lacks throws DbError.
        QVERIFY_THROWS_EXCEPTION(DbError, workers.value("no_such_field"));
        workers.close();
        // Workers belongs to the shared module, so its text is set back here; init only closes it
        // and switches its filter off.
        workers.setText(QStringLiteral("select * from accounts_dep.person"));
    }

    // Rows read by key are put in order here, the neighbours confirmed by the
    // server: merged when it confirms, nothing changed when it does not, all
    // read again when a row entered elsewhere comes right before a row read.
    void rowsReadByKeyArePlacedInOrder()
    {
        // A query of its own on the module's connection, ordered by name, which is the order
        // mergeRowsPlaced keeps.
        Query workers((*module)->ADO_DB);
        workers.setText(QStringLiteral("select id, fio from accounts_dep.person order by fio"));
        workers.open();
        // Every key the table holds now, passed to the merge so it can notice rows the list never
        // read.
        const auto keysNow = [&] {
            Query ids((*module)->ADO_DB);
            ids.setText(QStringLiteral("select id from accounts_dep.person"));
            ids.open();
            QVariantList keys;
            for (int row = 0; row < ids.recordCount(); ++row)
                keys.append(ids.valueAt(row, QStringLiteral("id")));
            return keys;
        };
        // Builds a statement that reads only the given keys, in name order. The keys travel as one
        // array text such as {4}, cast on the server, so one parameter carries any number of keys.
        const auto byKeys = [](const QVariantList& keys) {
            SqlStatement rows;
            rows.setText(QStringLiteral("select id, fio from accounts_dep.person where id = any(cast(:keys as integer[])) order by fio"));
            QStringList texts;
            for (const QVariant& key : keys)
                texts.append(key.toString());
            rows.setParam(QStringLiteral("keys"), QStringLiteral("{%1}").arg(texts.join(u',')));
            return rows;
        };
        std::vector<std::pair<QVariant, QVariant>> asked;
        std::vector<std::pair<QVariantList, QVariantList>> askedOrder;
        bool confirm = true;
        // The confirming callback: it records each neighbour pair the merge asks about, by key and
        // by order value, and answers with confirm.
        const auto inOrder = [&](const std::vector<Query::Neighbours>& neighbours) {
            asked.clear();
            askedOrder.clear();
            for (const Query::Neighbours& pair : neighbours) {
                asked.emplace_back(pair.before, pair.after);
                askedOrder.emplace_back(pair.beforeOrder, pair.afterOrder);
            }
            return confirm;
        };
        const auto merge = [&](int id) {
            // Merges one changed key, with fio as the only order field.
            return workers.mergeRowsPlaced(byKeys, QStringLiteral("id"), {id}, keysNow(), {QStringLiteral("fio")}, inOrder);
        };
        const int boris = db->scalar("select id from accounts_dep.person where fio = 'Борисов Борис'").toInt();
        const int petr = db->scalar("select id from accounts_dep.person where fio = 'Яковлев Пётр'").toInt();

        // A new person added after the list was read.
        const int added = db->scalar("insert into accounts_dep.person (fio) values ('Васильев Иван') returning id").toInt();
        confirm = false;
        // Without confirmation the merge changes nothing and reports Unconfirmed.
        QCOMPARE(merge(added), Query::Merge::Unconfirmed);
        QCOMPARE(column(workers, "fio"), (QStringList{"Андреев Антон", "Борисов Борис", "Яковлев Пётр"}));
        confirm = true;
        // Confirmed, the new row goes between Борисов Борис and Яковлев Пётр. The two pairs asked
        // about are its neighbour on each side.
        QCOMPARE(merge(added), Query::Merge::Merged);
        QCOMPARE(column(workers, "fio"), (QStringList{"Андреев Антон", "Борисов Борис", "Васильев Иван", "Яковлев Пётр"}));
        QCOMPARE(asked.size(), size_t(2));
        QCOMPARE(asked[0], std::make_pair(QVariant(boris), QVariant(added)));
        QCOMPARE(asked[1], std::make_pair(QVariant(added), QVariant(petr)));
        QCOMPARE(askedOrder[0], std::make_pair(QVariantList{"Борисов Борис"}, QVariantList{"Васильев Иван"}));
        QCOMPARE(askedOrder[1], std::make_pair(QVariantList{"Васильев Иван"}, QVariantList{"Яковлев Пётр"}));

        // Changed in place, and moved by its new name.
        db->exec("update accounts_dep.person set fio = 'Аркадьев Иван' where id = :id", {{"id", added}});
        // The renamed row leaves its old place and is put between Андреев Антон and Борисов Борис
        // by its new name.
        QCOMPARE(merge(added), Query::Merge::Merged);
        QCOMPARE(column(workers, "fio"), (QStringList{"Андреев Антон", "Аркадьев Иван", "Борисов Борис", "Яковлев Пётр"}));

        // Entered elsewhere: not shown unless it comes right before the row read.
        db->exec("insert into accounts_dep.person (fio) values ('Юрьев Юрий')");
        // Юрьев Юрий is not in the list, but the renamed row sorts far from it, so the merge
        // succeeds without showing it.
        db->exec("update accounts_dep.person set fio = 'Аркадьев Иван Петрович' where id = :id", {{"id", added}});
        QCOMPARE(merge(added), Query::Merge::Merged);
        QCOMPARE(column(workers, "fio"),
                 (QStringList{"Андреев Антон", "Аркадьев Иван Петрович", "Борисов Борис", "Яковлев Пётр"}));
        // Renamed so that Юрьев Юрий, never read, comes right before it. The merge answers ReadAll
        // and, as the comparison shows, leaves the rows as they were for the caller to read again.
        db->exec("update accounts_dep.person set fio = 'Юрьева Анна' where id = :id", {{"id", added}});
        QCOMPARE(merge(added), Query::Merge::ReadAll);
        QCOMPARE(column(workers, "fio"),
                 (QStringList{"Андреев Антон", "Аркадьев Иван Петрович", "Борисов Борис", "Яковлев Пётр"}));
    }

    void updatableOperationTypes()
    {
        Query& types = (*module)->Vid_oper;
        types.open();
        // Vid_oper is ordered by type name and writes its rows back.
        QCOMPARE(column(types, "vid"), (QStringList{"Гибка", "Порошковая краска", "Штамповка"}));

        // append starts a new row, setField fills it by column name in any letter case, and post
        // inserts it with the quotes stored as typed.
        types.append();
        types.setField(QStringLiteral("VID"), QStringLiteral("Эмаль 'кистью'"));
        types.post();
        QCOMPARE(types.asString("vid"), QStringLiteral("Эмаль 'кистью'")); // stands on the new row
        QCOMPARE(db->scalar("select count(*) from accounts_dep.vid_oper where vid = 'Эмаль ''кистью'''").toInt(), 1);

        QVERIFY(types.locate("vid", QStringLiteral("Гибка")));
        // The key is kept to check that edit and post update this same row in place.
        const int id = types.asInt("id");
        types.edit();
        types.setField(QStringLiteral("vid"), QStringLiteral("Гибка листа"));
        types.post();
        QCOMPARE(db->scalar("select vid from accounts_dep.vid_oper where id = :id", {{"id", id}}).toString(),
                 QStringLiteral("Гибка листа"));
        QCOMPARE(types.asInt("id"), id);

        // Deleting the last row leaves the new last row current. The new type sorts
        // last and is the one no operation uses.
        types.last();
        const QString lastName = types.asString("vid");
        // Removes the new type, which sorts last, leaving three rows with the current row on the
        // new last one.
        types.remove();
        QCOMPARE(db->scalar("select count(*) from accounts_dep.vid_oper where vid = :v", {{"v", lastName}}).toInt(), 0);
        QCOMPARE(types.recordCount(), 3);
        QCOMPARE(types.recNo(), 3);

        // Only the result set's own columns can be written.
        types.append();
        // A name that is not a column of the result set throws DbError; cancel then drops the
        // unposted row.
        QVERIFY_THROWS_EXCEPTION(DbError, types.setField(QStringLiteral("vid = vid; drop table x; --"), 1));
        types.cancel();

        // The unique index refuses a second type that differs only in letter case.
        types.append();
        // Differs from the edited Гибка листа only in letter case, so post throws.
        types.setField(QStringLiteral("vid"), QStringLiteral("ГИБКА ЛИСТА"));
        QVERIFY_THROWS_EXCEPTION(DbError, types.post());
        types.cancel();
        types.close();
    }

    void workersAreErpPersons()
    {
        // An insert into accounts_dep.person must appear in cmn_contractor.person with the id as
        // text in s_code, and the rename and delete below must follow it there.
        db->exec(QStringLiteral("INSERT INTO accounts_dep.person (fio, s_staffpos_hl) VALUES ('Новиков Ян', 'Упаковщик')"));
        const int id = db->scalar("select id from accounts_dep.person where fio = 'Новиков Ян'").toInt();
        // s_code is cast to integer here and compared as text below; both find the same row.
        QCOMPARE(db->scalar("select s_caption from cmn_contractor.person where s_code::t_integer = :id", {{"id", id}}).toString(),
                 QStringLiteral("Новиков Ян"));
        db->exec(QStringLiteral("UPDATE accounts_dep.person SET fio = 'Новиков Ян Ильич' WHERE id = :id"), {{"id", id}});
        QCOMPARE(db->scalar("select s_caption from cmn_contractor.person where s_code = :c", {{"c", QString::number(id)}}).toString(),
                 QStringLiteral("Новиков Ян Ильич"));
        db->exec(QStringLiteral("DELETE FROM accounts_dep.person WHERE id = :id"), {{"id", id}});
        QCOMPARE(db->scalar("select count(*) from cmn_contractor.person where s_code = :c", {{"c", QString::number(id)}}).toInt(), 0);
    }

    // Every key refuses what would leave a row naming nothing; the refused statement
    // changes nothing, and the error names the key that the data module maps to its message.
    void foreignKeysRefuseOrphans_data()
    {
        // setup runs first as administrator; statement is what the keys must refuse; constraint is
        // the name the error must carry.
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("constraint");
        QTest::addColumn<QString>("kept"); // a count the refusal must leave as it was
        QTest::addColumn<QString>("message"); // what the user is told

        // The worker together with the ERP person its trigger keeps in step.
        const QString worker = QStringLiteral(
            "select count(*) from accounts_dep.person p join cmn_contractor.person c on c.s_code = p.id::text where p.id = %1");
        // The shift records' count, which a refused insert must leave unchanged.
        const QString records = QStringLiteral("select count(*) from accounts_dep.smena");
        // A shift record for worker, product and operation given in that order, on a day init does
        // not use.
        const QString record = QStringLiteral(
            "insert into accounts_dep.smena (data, smena, w_id, i_id, o_id, ok) values ('2026-03-20', 1, %1, %2, %3, 'no')");
        const QString newProduct = QStringLiteral("insert into accounts_dep.izdel (marka) values ('ХЧ-20')"); // id 3
        const char* workerInUse = "Работника нельзя удалить: на него заведены записи в журнале или в табеле по времени.";
        const char* workerGone = "Работник не найден: возможно, его удалили на другом рабочем месте.";
        const char* operationGone = "Операция не найдена: возможно, её удалили на другом рабочем месте.";

        // Worker 1 has shift records, so deleting it is refused.
        QTest::newRow("worker with shift records")
            << QStringList{} << "delete from accounts_dep.person where id = 1" << "smena_w_id_fk" << worker.arg(1) << QString(workerInUse);
        // The new worker gets id 4 and has only a timesheet row, so h_tabel_w_id_fk refuses the
        // delete.
        QTest::newRow("worker with only a timesheet row")
            << QStringList{"insert into accounts_dep.person (fio) values ('Гусев Глеб')",
                           "insert into accounts_dep.h_tabel (w_id, smena, month, year, d12) values (4, 1, 3, 2026, 8)"}
            << "delete from accounts_dep.person where id = 4" << "h_tabel_w_id_fk" << worker.arg(4) << QString(workerInUse);
        // Changing a referenced id is refused just like deleting it.
        QTest::newRow("worker renumbered under its records")
            << QStringList{} << "update accounts_dep.person set id = 40 where id = 1" << "smena_w_id_fk" << worker.arg(1) << QString(workerInUse);
        QTest::newRow("type used by an operation")
            << QStringList{} << "delete from accounts_dep.vid_oper where id = 2" << "oper_vid_fk"
            << "select count(*) from accounts_dep.vid_oper where id = 2" << QString("Вид операции нельзя удалить: он используется в операциях.");
        QTest::newRow("product with only an operation")
            << QStringList{newProduct, "insert into accounts_dep.oper (i_id, vid, naimen) values (3, 1, 0)"}
            << "delete from accounts_dep.izdel where id = 3" << "oper_i_id_fk"
            << "select count(*) from accounts_dep.izdel where id = 3" << QString("Изделие нельзя удалить: для него заведены операции.");
        // Product 3 has one shift record and no operation, so the shift record's key refuses.
        QTest::newRow("product with only a shift record")
            << QStringList{newProduct, record.arg(1).arg(3).arg(1)}
            << "delete from accounts_dep.izdel where id = 3" << "smena_i_id_fk"
            << "select count(*) from accounts_dep.izdel where id = 3" << QString("Изделие нельзя удалить: оно используется в записях журнала.");
        // Its rate levels must survive too: the cascade is undone with the refusal.
        QTest::newRow("operation with shift records")
            << QStringList{} << "delete from accounts_dep.oper where id = 1" << "smena_o_id_fk"
            << "select count(*) from accounts_dep.oper o join accounts_dep.norm n on n.o_id = o.id where o.id = 1" << QString("Операцию нельзя удалить: она используется в записях журнала.");
        // Id 99 exists in no table, so each insert naming it is refused by the key it breaks.
        QTest::newRow("shift record of a missing worker")
            << QStringList{} << record.arg(99).arg(1).arg(1) << "smena_w_id_fk" << records << QString(workerGone);
        QTest::newRow("shift record of a missing product")
            << QStringList{} << record.arg(1).arg(99).arg(1) << "smena_i_id_fk" << records << QString("Изделие не найдено: возможно, его удалили.");
        QTest::newRow("shift record of a missing operation")
            << QStringList{} << record.arg(1).arg(1).arg(99) << "smena_o_id_fk" << records << QString(operationGone);
        QTest::newRow("operation of a missing product")
            << QStringList{} << "insert into accounts_dep.oper (i_id, vid, naimen) values (99, 3, 0)" << "oper_i_id_fk"
            << "select count(*) from accounts_dep.oper" << QString("Изделие не найдено: возможно, его удалили.");
        QTest::newRow("operation of a missing type")
            << QStringList{} << "insert into accounts_dep.oper (i_id, vid, naimen) values (2, 99, 0)" << "oper_vid_fk"
            << "select count(*) from accounts_dep.oper" << QString("Вид операции не найден: возможно, его удалили на другом рабочем месте.");
        QTest::newRow("rate level of a missing operation")
            << QStringList{} << "insert into accounts_dep.norm (o_id, price) values (99, 1)" << "norm_o_id_fk"
            << "select count(*) from accounts_dep.norm" << QString(operationGone);
        // Worker 2, product 1, operation 2 on shift 1 of init's day already exists, so the unique
        // key refuses it, though its ok mark differs.
        QTest::newRow("second shift record with the same key")
            << QStringList{} << record.arg(2).arg(1).arg(2).replace("'2026-03-20'", "'2026-03-12'") << "smena_record_uq" << records
            << QString("Позиция с такими параметрами уже заведена!");
        // Product 1, type 1, naimen 0 is operation 1 again.
        QTest::newRow("second operation with the same key")
            << QStringList{} << "insert into accounts_dep.oper (i_id, vid, naimen) values (1, 1, 0)"
            << "oper_vid_naimen_izdel_uq" << "select count(*) from accounts_dep.oper"
            << QString("Операция с такими параметрами уже заведена!");
        // 'ГИБКА' matches Гибка when letter case is ignored.
        QTest::newRow("operation type in other letters")
            << QStringList{} << "insert into accounts_dep.vid_oper (vid) values ('ГИБКА')" << "vid_oper_vid_uq"
            << "select count(*) from accounts_dep.vid_oper" << QString("Такая операция уже заведена!");
    }

    void foreignKeysRefuseOrphans()
    {
        QFETCH(QStringList, setup);
        QFETCH(QString, statement);
        QFETCH(QString, constraint);
        QFETCH(QString, kept);
        QFETCH(QString, message);
        for (const QString& sql : setup)
            db->adminExec(sql); // timesheet rows no record gives: only the administrator writes them
        // Counted before and compared after, so a refused statement that had changed anything
        // would show.
        const int before = db->scalar(kept).toInt();
        // Through the data module's connection, as the windows write.
        Command& command = (*module)->DelSmena;
        // DelSmena runs whatever statement it is given here, not only deletes.
        command.setText(statement);
        try {
            command.execute();
            QFAIL("the database took it");
        } catch (const DbError& e) {
            QCOMPARE(e.constraint(), constraint);
            // 23505 is PostgreSQL's unique_violation and 23503 its foreign_key_violation; the _uq
            // suffix decides which one is expected.
            QCOMPARE(e.sqlState(), QString(constraint.endsWith("_uq") ? "23505" : "23503"));
            // message is the data module's text for this key; driverText is the server's own,
            // which names the key.
            QCOMPARE(e.message(), message);
            QVERIFY2(e.driverText().contains(constraint), qPrintable(e.driverText()));
        }
        // The count is unchanged, so nothing of the refused statement was kept.
        QCOMPARE(db->scalar(kept).toInt(), before);
    }

    void deletingAnOperationDeletesItsRateLevels()
    {
        // Operation 2 has one rate level and one shift record; operation 1 two levels.
        db->exec(QStringLiteral("delete from accounts_dep.smena where o_id = 2"));
        db->exec(QStringLiteral("delete from accounts_dep.oper where id = 2"));
        // The operation's one level went with it, and operation 1's two levels remain.
        QCOMPARE(db->scalar("select count(*) from accounts_dep.norm where o_id = 2").toInt(), 0);
        QCOMPARE(db->scalar("select count(*) from accounts_dep.norm where o_id = 1").toInt(), 2);
    }

    // A workstation's database is brought up to date by the upgrade, again and again.
    void schemaRunsAgainOnAFilledDatabase()
    {
        // Runs the schema again over init's rows; the records and levels must be kept.
        db->upgradeSchema();
        QCOMPARE(db->scalar("select count(*) from accounts_dep.smena").toInt(), 9);
        QCOMPARE(db->scalar("select count(*) from accounts_dep.norm").toInt(), 3);
        // The schema's validated foreign keys in name order: all seven must exist and be validated
        // after the upgrade.
        QCOMPARE(db->scalar("select string_agg(conname, ' ' order by conname) from pg_constraint "
                            "where contype = 'f' and convalidated and connamespace = 'accounts_dep'::regnamespace").toString(),
                 QStringLiteral("h_tabel_w_id_fk norm_o_id_fk oper_i_id_fk oper_vid_fk smena_i_id_fk smena_o_id_fk smena_w_id_fk"));
    }

    void duplicateRecordsAreRefusedByTheDatabase()
    {
        Command& insert = (*module)->H_Tabel_ins;
        // The key repeats init's first shift-1 record, so the server refuses the insert.
        insert.setText(QStringLiteral("insert into accounts_dep.SMENA (data, smena, w_id, i_id, o_id, cena, kol_vo, brak, color, time, ok, vvod) "
                                      "values (:d, 1, 2, 1, 2, 1, 1, 0, 0, 1, 'no', '12.03.2026')"));
        insert.setParam(QStringLiteral("d"), day);
        QVERIFY_THROWS_EXCEPTION(DbError, insert.execute());
    }

    void dateTextIsReadDayFirst()
    {
        Command& command = (*module)->DelSmena;
        // 01.02.2020 is read day first: day 1 of month 2.
        command.setText(QStringLiteral("update accounts_dep.smena set vvod = '01.02.2020' where smena = :s"));
        // S binds :s, since parameter names ignore letter case.
        command.setParam(QStringLiteral("S"), 3);
        // execute returns the number of rows changed: shift 3 has one record.
        QCOMPARE(command.execute(), 1);
        QCOMPARE(db->scalar("select vvod::date from accounts_dep.smena where smena = 3").toDate(), QDate(2020, 2, 1));
    }

    void transactionRollsBackEverythingOnFailure()
    {
        Connection& connection = (*module)->ADO_DB;
        Command& command = (*module)->DelSmena;
        auto deleteWorker = [&](int worker) {
            command.setText(QStringLiteral("delete from accounts_dep.smena where w_id = :w"));
            command.setParam(QStringLiteral("w"), worker);
            command.execute();
        };
        // brak = 'x' fails, so the delete of worker 1 before it is undone and worker 2's never
        // runs; transaction passes the error on.
        QVERIFY_THROWS_EXCEPTION(DbError, connection.transaction([&] {
            deleteWorker(1);
            command.setText(QStringLiteral("update accounts_dep.smena set brak = 'x'"));
            command.execute();
            deleteWorker(2);
        }));
        // All nine records remain.
        QCOMPARE(db->scalar("select count(*) from accounts_dep.smena").toInt(), 9);

        connection.transaction([&] {
            deleteWorker(1);
            deleteWorker(2);
        });
        // Nine records, less worker 1's 2 and worker 2's 4, leave worker 3's 3.
        QCOMPARE(db->scalar("select count(*) from accounts_dep.smena").toInt(), 3);
        // Statements after the transaction commit on their own again.
        deleteWorker(3);
        QCOMPARE(db->scalar("select count(*) from accounts_dep.smena").toInt(), 0);
    }

    // Only the outermost transaction commits; a failure anywhere rolls back all of it.
    void nestedTransactions_data()
    {
        // shape is read only through contains(): "b fail" fails inside the nested transaction, "c
        // fail" fails after it, and "try{" catches the nested error in the outer body.
        QTest::addColumn<QString>("shape");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<int>("typesAfter");
        // The 3 seeded types plus a, b and c make 6; any failure leaves the 3.
        QTest::newRow("all succeed") << "outer{a inner{b} c}" << false << 6;
        QTest::newRow("failure in the outer part after a nested success") << "outer{a inner{b} c fail}" << true << 3;
        QTest::newRow("failure in the nested part") << "outer{a inner{b fail} c}" << true << 3;
        QTest::newRow("nested failure caught by the outer part") << "outer{a try{inner{b fail}} c}" << true << 3;
    }

    void nestedTransactions()
    {
        QFETCH(QString, shape);
        QFETCH(bool, fails);
        QFETCH(int, typesAfter);
        Connection& connection = (*module)->ADO_DB;
        Command& insert = (*module)->H_Tabel_ins;
        auto add = [&](const QString& name) {
            insert.setText(QStringLiteral("insert into accounts_dep.vid_oper (vid) values (:vid)"));
            insert.setParam(QStringLiteral("vid"), name);
            insert.execute();
        };
        auto fail = [&] {
            // A type with no name is refused, so this statement throws.
            insert.setText(QStringLiteral("insert into accounts_dep.vid_oper (vid) values (null)"));
            insert.execute();
        };
        auto inner = [&] {
            connection.transaction([&] {
                add(QStringLiteral("b"));
                if (shape.contains(u"b fail"))
                    fail();
            });
        };
        auto outer = [&] {
            connection.transaction([&] {
                add(QStringLiteral("a"));
                // Catching the nested error does not save the outer transaction: the row expects
                // outer() to throw and nothing to be kept.
                if (shape.contains(u"try{")) {
                    try {
                        inner();
                    } catch (const DbError&) {
                    }
                } else {
                    inner();
                }
                add(QStringLiteral("c"));
                if (shape.contains(u"c fail"))
                    fail();
            });
        };
        if (fails)
            QVERIFY_THROWS_EXCEPTION(DbError, outer());
        else
            outer();
        // However it ended, no transaction is left open.
        QVERIFY(!connection.inTransaction());
        QCOMPARE(db->scalar("select count(*) from accounts_dep.vid_oper").toInt(), typesAfter);
        // Statements after it commit on their own again.
        add(QStringLiteral("d"));
        QCOMPARE(db->scalar("select count(*) from accounts_dep.vid_oper").toInt(), typesAfter + 1);
    }

    // What a person may paste: every text is stored exactly, except NUL, which
    // the driver would cut the text at: refused, nothing stored. Read back, a
    // line break arrives as CR LF: the driver's line-end conversion that the
    // workstations' connection string asks for.
    void hostileTextRoundTrips_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("refused");
        QTest::newRow("quote and backslash") << QStringLiteral("O'Brien \\ \"x\"; drop table accounts_dep.smena; --") << false;
        QTest::newRow("percent and underscore") << QStringLiteral("100%_") << false;
        QTest::newRow("line break") << QStringLiteral("Ив\nан") << false;
        QTest::newRow("no-break space") << QStringLiteral("Гибка\u00A0") << false;
        QTest::newRow("zero-width space") << QStringLiteral("Гиб\u200Bка") << false;
        QTest::newRow("emoji") << QStringLiteral("Покраска \U0001F3A8") << false;
        QTest::newRow("right to left") << QStringLiteral("\u05E2\u05D1\u05E8\u05D9\u05EA") << false;
        // A NUL in the middle of the text.
        QTest::newRow("NUL") << (QStringLiteral("Ив") + QChar(u'\0') + QStringLiteral("ан")) << true;
    }

    void hostileTextRoundTrips()
    {
        QFETCH(QString, text);
        QFETCH(bool, refused);
        Command& insert = (*module)->H_Tabel_ins;
        insert.setText(QStringLiteral("insert into accounts_dep.vid_oper (vid) values (:vid)"));
        insert.setParam(QStringLiteral("vid"), text);
        if (refused) {
            QVERIFY_THROWS_EXCEPTION(DbError, insert.execute());
            // The three seeded types remain, so nothing was stored.
            QCOMPARE(db->scalar("select count(*) from accounts_dep.vid_oper").toInt(), 3);
            return;
        }
        insert.execute();
        Query& control = (*module)->Control;
        control.close();
        // Reads the row just inserted, the one with the highest id, and compares it with the sent
        // text on the server.
        control.setText(QStringLiteral("select vid, vid = :sent as same, length(vid) as len from accounts_dep.vid_oper "
                                       "where id = (select max(id) from accounts_dep.vid_oper)"));
        control.setParam(QStringLiteral("sent"), text);
        control.open();
        // The server's boolean arrives as the text "1" when the texts are equal.
        QCOMPARE(control.asString(QStringLiteral("same")), QStringLiteral("1"));
        // The server counts code points, so the UCS-4 size is compared: the emoji counts as one,
        // not as the two UTF-16 units QString holds.
        QCOMPARE(control.asInt(QStringLiteral("len")), int(text.toUcs4().size()));
        QCOMPARE(control.asString(QStringLiteral("vid")), QString(text).replace(u'\n', QStringLiteral("\r\n")));
        control.close();
    }

    // A row another workstation deleted meanwhile is not reported as changed.
    void changingARowThatIsGone()
    {
        Query& types = (*module)->Vid_oper;
        types.open();
        // The row is current here, then deleted behind the query's back.
        QVERIFY(types.locate(QStringLiteral("vid"), QStringLiteral("Порошковая краска")));
        db->exec(QStringLiteral("delete from accounts_dep.vid_oper where vid = 'Порошковая краска'"));
        types.edit();
        types.setField(QStringLiteral("vid"), QStringLiteral("Краска"));
        try {
            // The update finds no row with this key, so post throws with kind RowGone instead of
            // reporting a change.
            types.post();
            QFAIL("no error");
        } catch (const DbError& e) {
            QCOMPARE(e.kind(), DbError::Kind::RowGone);
        }
        // After the failure the query leaves edit mode and reads its rows again, now two.
        QCOMPARE(types.state(), Query::EditState::Browse);
        QCOMPARE(types.recordCount(), 2); // read again
        QCOMPARE(db->scalar("select count(*) from accounts_dep.vid_oper").toInt(), 2);

        Command& command = (*module)->DelSmena;
        command.setText(QStringLiteral("delete from accounts_dep.smena where id = -1"));
        // executeOnRow expects to change a row; a delete of id -1 changes none and throws.
        QVERIFY_THROWS_EXCEPTION(DbError, command.executeOnRow());
        types.close();
    }

    // A row another session holds gives up after the lock timeout with a clear message.
    void lockWaitEndsWithAMessage()
    {
        // A second session, separate from the module's.
        Connection other;
        other.setConnectionString(db->connectionString());
        other.open();
        Command hold(other);
        hold.setText(QStringLiteral("update accounts_dep.vid_oper set vid = vid where id = 1"));
        // Inside this transaction the other session holds type 1's row lock until the body
        // returns.
        other.transaction([&] {
            hold.execute();
            Command& command = (*module)->DelSmena;
            command.setText(QStringLiteral("update accounts_dep.vid_oper set vid = 'Штамп' where id = 1"));
            try {
                // The module's update of the same row waits for the lock, then fails.
                command.execute();
                QFAIL("no error");
            } catch (const DbError& e) {
                // 55P03 is PostgreSQL's lock_not_available; the message tells the user the record
                // is being changed elsewhere.
                QCOMPARE(e.sqlState(), QStringLiteral("55P03"));
                QVERIFY2(e.message().startsWith(u"Запись сейчас изменяется на другом рабочем месте"), qPrintable(e.message()));
            }
        });
    }

    // The server ends the session (a restart, or an administrator): reads go on,
    // writes are reported and never repeated, transactions are all or nothing.
    void lostConnection_data()
    {
        QTest::addColumn<QString>("action");
        // Each row ends the module's session at a different point: before a read, around a
        // prepared statement, before a write, or inside a transaction.
        QTest::newRow("read") << "read";
        QTest::newRow("read of a prepared statement") << "prepared read";
        QTest::newRow("write") << "write";
        QTest::newRow("write in a transaction") << "transaction";
    }

    void lostConnection()
    {
        QFETCH(QString, action);
        Connection& connection = (*module)->ADO_DB;
        Query& izdel = (*module)->Izdel;
        izdel.open();
        Command& command = (*module)->DelSmena;
        // Used by the write rows and by the final check that the next action works.
        command.setText(QStringLiteral("insert into accounts_dep.vid_oper (vid) values (:vid)"));

        if (action == u"read") {
            // Ends the other sessions, the module's among them; refresh then runs its query on a
            // new one.
            db->endOtherSessions();
            izdel.refresh(); // runs once more on a new session
            QCOMPARE(izdel.recordCount(), 2);
        } else if (action == u"prepared read") {
            // Prepared on the session that is then lost: prepared again on the new one.
            Query byMark(connection);
            byMark.setText(QStringLiteral("select id from accounts_dep.izdel where marka <> :marka"));
            byMark.setParam(QStringLiteral("marka"), QStringLiteral("-"));
            byMark.open();
            // The second refresh runs the prepared form on the same session.
            byMark.refresh();
            QCOMPARE(byMark.recordCount(), 2);
            db->endOtherSessions();
            byMark.refresh();
            QCOMPARE(byMark.recordCount(), 2);
            // A new product shows that the statement prepared again reads current data; the
            // product is removed afterwards.
            db->exec(QStringLiteral("insert into accounts_dep.izdel (marka) values ('Новое')"));
            byMark.refresh();
            QCOMPARE(byMark.recordCount(), 3);
            db->exec(QStringLiteral("delete from accounts_dep.izdel where marka = 'Новое'"));
        } else {
            // A product added now stays unseen by the open Izdel until Izdel reads again.
            db->exec(QStringLiteral("insert into accounts_dep.izdel (marka) values ('Новое')"));
            QCOMPARE(izdel.recordCount(), 2);
            auto write = [&](const QString& name) {
                command.setParam(QStringLiteral("vid"), name);
                command.execute();
            };
            try {
                if (action == u"write") {
                    db->endOtherSessions();
                    // The write on the lost session fails and is not repeated, so vid_oper keeps
                    // its three types.
                    write(QStringLiteral("Резка"));
                } else {
                    // The first write succeeds on the old session; the session then ends, and the
                    // whole transaction is lost with it.
                    connection.transaction([&] {
                        write(QStringLiteral("Резка"));
                        db->endOtherSessions();
                        write(QStringLiteral("Сварка"));
                    });
                }
                QFAIL("no error");
            } catch (const DbError& e) {
                // On failure, prints the server state and driver text.
                QVERIFY2(e.kind() == DbError::Kind::ConnectionLost, qPrintable(e.sqlState() + QStringLiteral(" ") + e.driverText()));
                QVERIFY2(e.message().startsWith(u"Соединение с сервером разорвано"), qPrintable(e.message()));
            }
            // Neither Резка nor Сварка was stored.
            QCOMPARE(db->scalar("select count(*) from accounts_dep.vid_oper").toInt(), 3);
            // Back on a new session, the open lists were read again.
            QVERIFY(connection.isOpen());
            // Reading again on the new session shows the product added before the loss: 3 rows.
            QCOMPARE(izdel.recordCount(), 3);
            QVERIFY(!connection.inTransaction());
        }
        // And the next action simply works.
        command.setParam(QStringLiteral("vid"), QStringLiteral("Резка"));
        // Exactly one Резка now, which also shows the lost write was not repeated.
        command.execute();
        QCOMPARE(db->scalar("select count(*) from accounts_dep.vid_oper where vid = 'Резка'").toInt(), 1);
        izdel.close();
    }

    void unreachableServer()
    {
        Connection& connection = (*module)->ADO_DB;
        Query& izdel = (*module)->Izdel;
        izdel.open();
        // Makes the server unreachable for the module's connection until back().
        ServerGone gone(*db, connection);
        try {
            izdel.refresh();
            QFAIL("no error");
        } catch (const DbError& e) {
            QCOMPARE(e.kind(), DbError::Kind::Unreachable);
            QVERIFY(e.message().startsWith(u"Подключение к БД отсутсвует!!!"));
            // The fixed text is followed by the driver's, so the message is longer than the
            // prefix.
            QVERIFY(e.message().size() > QStringLiteral("Подключение к БД отсутсвует!!!").size()); // with the driver's text
        }
        // The connection remembers that it is down until a later call succeeds.
        QVERIFY(connection.isKnownDown());
        // The failed refresh keeps the rows it had already read.
        QCOMPARE(izdel.recordCount(), 2); // still shows what it showed
        gone.back();
        izdel.refresh();
        QVERIFY(!connection.isKnownDown());
        izdel.close();
    }

    void closingTheConnectionClosesItsQueries()
    {
        Query& izdel = (*module)->Izdel;
        izdel.open();
        // The mass stored as 0.001234567 reads as 0.00123.
        QCOMPARE(izdel.asDouble("massa"), 0.00123);
        (*module)->ADO_DB.close();
        // Closing the connection deactivates its open queries, and after reopening each query must
        // be opened again.
        QVERIFY(!izdel.isActive());
        (*module)->ADO_DB.open();
        izdel.open();
        QCOMPARE(izdel.recordCount(), 2);
        izdel.close();
    }

    void placeholders_data()
    {
        // Each row gives text with :name parameters, the SQL expected with ? placeholders, and the
        // parameter names in order.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("names");
        // A double colon is a cast, not a parameter, and names come out in lower case, so :A gives
        // a.
        QTest::newRow("cast") << "select s_code::t_integer from t where a=:A" << "select s_code::t_integer from t where a=?" << QStringList{"a"};
        // Colons inside single or double quotes are left alone.
        QTest::newRow("quoted") << "select ':x', \":y\" where b=:b" << "select ':x', \":y\" where b=?" << QStringList{"b"};
        // A doubled quote stays inside the string, and a name may contain an underscore and
        // digits.
        QTest::newRow("doubled quote") << "select 'it''s :x' where c=:c_1" << "select 'it''s :x' where c=?" << QStringList{"c_1"};
        // Text after -- up to the end of the line is skipped, quote included.
        QTest::newRow("comment") << "select 1 -- don't :x\nwhere d=:d" << "select 1 -- don't :x\nwhere d=?" << QStringList{"d"};
        // A name used twice is listed at each place, without letter case.
        QTest::newRow("repeated") << "values (:d, :D, :e)" << "values (?, ?, ?)" << QStringList{"d", "d", "e"};
        // Dollar-quoted bodies are skipped.
        QTest::newRow("dollar") << "do $$ begin :x; end $$; select :y" << "do $$ begin :x; end $$; select ?" << QStringList{"y"};
    }

    void placeholders()
    {
        QFETCH(QString, text);
        QFETCH(QString, sql);
        QFETCH(QStringList, names);
        // toPositional turns the named form into ? placeholders plus the list of names in order of
        // use.
        const SqlStatement::Positional positional = SqlStatement::toPositional(text);
        QCOMPARE(positional.sql, sql);
        QCOMPARE(positional.names, names);
    }

    void cleanupTestCase()
    {
        // The module goes first, as it holds a connection to db.
        module.reset();
        db.reset();
    }
};

// Runs the tests with a QCoreApplication; no GUI is needed.
QTEST_GUILESS_MAIN(DataLayerTest)
#include "tst_data_layer.moc"
