#include "Unit6.h"

#include "ChangeCheck.h"
#include "ProductKindNames.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>


TDataModule6* DataModule6 = nullptr;

namespace {

// A shift's journal statement in its parts: the columns, the rows of the
// shift's date, and its order (as the statement writes it, as the rows'
// fields name it, and over the source tables for a window).
struct SmenaParts
{
    QString columns;
    QString source;
    QString order;
    QStringList orderFields;
    QString windowOrder;
    QStringList orderTypes; // the SQL type of each order field
};

SmenaParts smenaParts(int shift)
{
    if (shift == 1) {
        return {
            QStringList{
                QStringLiteral("select smena.id, smena.data, smena.smena, smena.i_id, smena.o_id, smena.w_id, "),
                QStringLiteral("smena.cena,person.s_caption fio, izdel.marka, vid_oper.vid, (SELECT %1) as nmn, oper.naimen,  smena.brak, smena.kol_vo::numeric,").arg(productKindNameSql(QStringLiteral("naimen"))),
                QStringLiteral("round((kol_vo-brak)*smena.cena::numeric, 2) as summa, smena.prize, color,time, smena.ok, vvod, smena.id_doc, smena.id_doc_item, smena.f_gds_qty_use, smena.id_gds_use, smena.id_cons_use"),
            }.join(u'\n'),
            QStringList{
                QStringLiteral("from cmn_contractor.person person,accounts_dep.izdel,accounts_dep.oper,accounts_dep.smena,accounts_dep.vid_oper "),
                QStringLiteral("where smena.i_id=izdel.id and smena.o_id=oper.id and w_id=person.s_code::t_integer and "),
                QStringLiteral("oper.vid=vid_oper.id and smena.smena=1 and smena.data=:data and ok!=:ok"),
            }.join(u'\n'),
            QStringLiteral("fio, izdel.marka, vid_oper.vid, oper.naimen, color"),
            {QStringLiteral("fio"), QStringLiteral("marka"), QStringLiteral("vid"), QStringLiteral("naimen"), QStringLiteral("color")},
            QStringLiteral("person.s_caption, izdel.marka, vid_oper.vid, oper.naimen, smena.color"),
            {QStringLiteral("text"), QStringLiteral("text"), QStringLiteral("text"), QStringLiteral("integer"), QStringLiteral("integer")},
        };
    }
    return {
        QStringList{
            QStringLiteral("select smena.data, smena.smena, smena.i_id, smena.o_id, smena.w_id, "),
            QStringLiteral("smena.cena, s_caption fio, izdel.marka, vid_oper.vid, (SELECT %1) as nmn, oper.naimen, smena.kol_vo::numeric, smena.brak, ").arg(productKindNameSql(QStringLiteral("naimen"))),
            QStringLiteral("round((kol_vo-brak)*smena.cena::numeric, 2) as summa, smena.prize, smena.id, color,time,smena.ok,vvod, smena.id_doc, smena.id_doc_item, smena.f_gds_qty_use, smena.id_gds_use, smena.id_cons_use  "),
        }.join(u'\n'),
        QStringList{
            QStringLiteral("from cmn_contractor.person person,accounts_dep.izdel,accounts_dep.oper,accounts_dep.smena,accounts_dep.vid_oper "),
            QStringLiteral("where smena.i_id=izdel.id and smena.o_id=oper.id and w_id=s_code::t_integer and "),
            QStringLiteral("oper.vid=vid_oper.id and smena.smena=%1 and smena.data=:data and ok<>:ok").arg(shift),
        }.join(u'\n'),
        QStringLiteral("fio"),
        {QStringLiteral("fio")},
        QStringLiteral("person.s_caption"),
        {QStringLiteral("text")},
    };
}

QString smenaText(int shift)
{
    const SmenaParts parts = smenaParts(shift);
    return parts.columns + u'\n' + parts.source + QStringLiteral(" order by ") + parts.order;
}

// Some rows of a shift's journal statement as it gives them now, in its
// order, each with the key of the row its order puts right before it.
QString smenaRowsText(int shift)
{
    const SmenaParts parts = smenaParts(shift);
    return QStringLiteral("select * from (%1,\nlag(smena.id) over (order by %2) as preceding_key\n%3) shown\n"
                          "where id = any(cast(:keys as integer[])) order by %4")
        .arg(parts.columns, parts.windowOrder, parts.source, parts.orderFields.join(QStringLiteral(", ")));
}

// A shift's rows restricted to some keys (an integer array), read from the
// keys: a plan kept for any keys then looks the rows up by key.
QString keyedSource(const QString& source, const QString& keys)
{
    QString keyed = source;
    keyed.replace(0, 5, QStringLiteral("from unnest(%1) as k(key), ").arg(keys));
    return keyed + QStringLiteral(" and smena.id = k.key");
}

// Some rows of a shift's journal statement, by key, in its order.
QString smenaKeyedText(int shift)
{
    const SmenaParts parts = smenaParts(shift);
    return QStringLiteral("%1\n%2\norder by %3")
        .arg(parts.columns, keyedSource(parts.source, QStringLiteral("cast(:keys as integer[])")), parts.order);
}

// One row of a shift's journal statement, by its key: the common read after
// a save. Its plan is kept (the server plans a list of keys anew each time,
// for its length, which costs more than reading the row).
QString smenaRowText(int shift)
{
    const SmenaParts parts = smenaParts(shift);
    return QStringLiteral("%1\n%2 and smena.id = :key").arg(parts.columns, parts.source);
}

// Every key a shift's journal statement has now.
QString smenaKeysText(int shift)
{
    return QStringLiteral("select smena.id from accounts_dep.smena where smena.smena=%1 and smena.data=:data and ok<>:ok")
        .arg(shift);
}

// Whether pairs of rows stand in a shift's statement's order, as the server
// compares them (its collation included): each pair given by the order
// fields' values of the row before and of the row after (the JSON rows of
// :pairs, l0.. and r0..). The number of pairs and of those in order.
QString smenaPairsText(int shift)
{
    const SmenaParts parts = smenaParts(shift);
    QStringList columns;
    QStringList left;
    QStringList right;
    for (int i = 0; i < parts.orderTypes.size(); ++i) {
        columns << QStringLiteral("l%1 %2").arg(i).arg(parts.orderTypes[i]);
        left << QStringLiteral("l%1").arg(i);
        right << QStringLiteral("r%1").arg(i);
    }
    for (int i = 0; i < parts.orderTypes.size(); ++i)
        columns << QStringLiteral("r%1 %2").arg(i).arg(parts.orderTypes[i]);
    return QStringLiteral("select count(*) as pairs, count(*) filter (where coalesce((%1) <= (%2), false)) as in_order\n"
                          "from json_to_recordset(cast(:pairs as json)) as p(%3)")
        .arg(left.join(QStringLiteral(", ")), right.join(QStringLiteral(", ")), columns.join(QStringLiteral(", ")));
}

// The pairs as that statement reads them.
QString pairsJson(const std::vector<Query::Neighbours>& neighbours)
{
    QJsonArray pairs;
    for (const Query::Neighbours& pair : neighbours) {
        // A NULL stays NULL (an empty text would sort otherwise): the server then does not confirm.
        const auto json = [](const QVariant& value) {
            return value.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue::fromVariant(value);
        };
        QJsonObject values;
        for (int i = 0; i < pair.beforeOrder.size(); ++i) {
            values.insert(QStringLiteral("l%1").arg(i), json(pair.beforeOrder[i]));
            values.insert(QStringLiteral("r%1").arg(i), json(pair.afterOrder[i]));
        }
        pairs.append(values);
    }
    return QString::fromUtf8(QJsonDocument(pairs).toJson(QJsonDocument::Compact));
}

QString integerArray(const QVariantList& values)
{
    QStringList texts;
    for (const QVariant& value : values)
        texts.append(QString::number(value.toLongLong()));
    return QStringLiteral("{%1}").arg(texts.join(u','));
}

QString hTabelText(int shift)
{
    return QStringList{
        QStringLiteral("select person.s_caption fio, h_tabel.*,(d1+d2+d3+d4+d5+d6+d7+d8+d9+d10+d11"),
        QStringLiteral("+d12+d13+d14+d15+d16+d17+d18+d19+d20+d21+d22+d23+d24+d25"),
        QStringLiteral("+d26+d27+d28+d29+d30+d31) as summ from accounts_dep.h_tabel, cmn_contractor.person where "),
        QStringLiteral("h_tabel.w_id=person.s_code::integer and h_tabel.smena=%1 and month=:mnth and ").arg(shift),
        QStringLiteral("year=:yea order by fio"),
    }.join(u'\n');
}

} // namespace

TDataModule6::TDataModule6(QObject* parent)
    : QObject(parent)
{
    // The stored data source is kept as the initial setting but not opened: start-up
    // replaces it before any use, and a workstation without that data source must
    // still be able to start.
    ADO_DB.setConnectionString(storedConnectionString());
    ADO_DB.setRuleMessages(&TDataModule6::ruleMessage);

    Workers.setText(QStringLiteral("select * from accounts_dep.person"));
    Izdel.setText(QStringLiteral("select marka, id, nom, round(massa::numeric, 5) massa  from accounts_dep.IZDEL order by marka"));
    Oper.setText(QStringList{
        QStringLiteral("select izdel.MARKA, vid_oper.VID, oper.NAIMEN, (SELECT %1) as nmn,").arg(productKindNameSql(QStringLiteral("naimen"))),
        QStringLiteral("count(o_id) norma, round(min(price)::numeric,4) cena,"),
        QStringLiteral("oper.id, oper.i_id, oper.VID as oper_vid from accounts_dep.norm,accounts_dep.OPER,accounts_dep.IZDEL,accounts_dep.VID_OPER where OPER.i_id=IZDEL.id and norm.o_id=oper.id"),
        QStringLiteral("and oper.vid=vid_oper.id group by izdel.MARKA, vid_oper.VID, oper.NAIMEN, oper.id, oper.i_id, oper.VID order by izdel.marka, vid_oper.vid, oper.naimen"),
    }.join(u'\n'));
    Vid_oper.setText(QStringLiteral("select * from accounts_dep.VID_OPER order by vid"));
    Vid_oper.setUpdateTable(QStringLiteral("accounts_dep.vid_oper"));

    Smena1.setText(smenaText(1));
    Smena2.setText(smenaText(2));
    Smena3.setText(smenaText(3));
    Smena4.setText(smenaText(4));
    // A busy day's shifts are thousands of rows, read again at every change of day.
    for (Query* shift : {&Smena1, &Smena2, &Smena3, &Smena4})
        shift->setFetchInBlocks(true);

    H_Tabel_1.setText(hTabelText(1));
    H_Tabel_2.setText(hTabelText(2));
    H_Tabel_3.setText(hTabelText(3));
    H_Tabel_4.setText(hTabelText(4));

    Oper_ins.setText(QStringLiteral("insert into accounts_dep.oper(vid, naimen, i_id, cena_new) \nvalues (:oper_vid, :naimen, :i_id, :cena_new)\n"));
    Oper_ed.setText(QStringLiteral("update accounts_dep.oper set vid=:oper_vid, naimen=:naimen,  i_id=:i_id where id=:id"));
    Oper_del.setText(QStringLiteral("delete from accounts_dep.oper where id=:id"));
}

QString TDataModule6::storedConnectionString()
{
    return QStringLiteral("Provider=MSDASQL.1;Password=kelbrow;Persist Security Info=True;User ID=sys;Data Source=Tabel_PgSQL");
}

Query& TDataModule6::smenaQuery(int shift)
{
    switch (shift) {
    case 2: return Smena2;
    case 3: return Smena3;
    case 4: return Smena4;
    default: return Smena1;
    }
}

std::optional<TDataModule6::StoredRecord> TDataModule6::storedRecord(int recordId)
{
    // The keys' "ok" as the shift queries have it (the journal sets the same on all four).
    const QVariant ok = Smena1.param(QStringLiteral("ok"));
    Query stored(ADO_DB);
    stored.setText(QStringLiteral("select s.data, s.smena, k.id from accounts_dep.smena s "
                                  "left join accounts_dep.smena k on k.smena=s.smena and k.data=s.data and k.ok<>:ok "
                                  "where s.id=:id"));
    stored.setFetchInBlocks(true);
    stored.setParam(QStringLiteral("id"), recordId);
    stored.setParam(QStringLiteral("ok"), ok);
    stored.open();
    if (stored.isEmpty())
        return std::nullopt;
    StoredRecord record{stored.asDate(QStringLiteral("data")), stored.asInt(QStringLiteral("smena")), {}, ok};
    const int idColumn = stored.fieldPosition(QStringLiteral("id"));
    record.shiftKeys.reserve(stored.recordCount());
    for (int row = 0; row < stored.recordCount(); ++row) {
        const QVariant key = stored.valueAt(row, idColumn);
        if (!key.isNull())
            record.shiftKeys.append(key);
    }
    return record;
}

void TDataModule6::rereadSmenaRows(int shift, const QList<int>& recordIds, const StoredRecord& stored)
{
    Query& query = smenaQuery(shift);
    if (!query.isActive()) {
        query.open();
        return;
    }
    QVariantList keyValues;
    for (const int id : recordIds)
        keyValues.append(id);
    const QStringList orderFields = smenaParts(shift).orderFields;
    // Each row is placed here by the shift's order and its neighbours checked
    // on the server: the shift's keys and a few rows read by key, where asking
    // the server for each row's place sorts the whole shift (tens of ms on a
    // busy day). That way is left for when the server orders otherwise.
    const auto rowsOf = [&](const QVariantList& keys) {
        SqlStatement rows;
        rows.setText(keys.size() == 1 ? smenaRowText(shift) : smenaKeyedText(shift));
        rows.setParam(QStringLiteral("data"), query.param(QStringLiteral("data")));
        rows.setParam(QStringLiteral("ok"), query.param(QStringLiteral("ok")));
        if (keys.size() == 1)
            rows.setParam(QStringLiteral("key"), keys.front().toInt());
        else
            rows.setParam(QStringLiteral("keys"), integerArray(keys));
        return rows;
    };
    const auto inOrder = [&](const std::vector<Query::Neighbours>& neighbours) {
        Query pairs(ADO_DB);
        pairs.setText(smenaPairsText(shift));
        pairs.setParam(QStringLiteral("pairs"), pairsJson(neighbours));
        pairs.open();
        return pairs.asLongLong(QStringLiteral("pairs")) == qlonglong(neighbours.size())
               && pairs.asLongLong(QStringLiteral("in_order")) == qlonglong(neighbours.size());
    };
    const bool keysGiven = stored.shift == shift && stored.day.isValid()
                           && query.param(QStringLiteral("data")).toDate() == stored.day
                           && query.param(QStringLiteral("ok")) == stored.keysOk;
    QVariantList statementKeys;
    if (keysGiven) {
        statementKeys = stored.shiftKeys;
    } else {
        Query now(ADO_DB);
        now.setText(smenaKeysText(shift));
        now.setFetchInBlocks(true);
        now.setParam(QStringLiteral("data"), query.param(QStringLiteral("data")));
        now.setParam(QStringLiteral("ok"), query.param(QStringLiteral("ok")));
        now.open();
        statementKeys.reserve(now.recordCount());
        const int idColumn = now.fieldPosition(QStringLiteral("id"));
        for (int row = 0; row < now.recordCount(); ++row)
            statementKeys.append(now.valueAt(row, idColumn));
    }
    switch (query.mergeRowsPlaced(rowsOf, QStringLiteral("id"), keyValues, statementKeys, orderFields, inOrder)) {
    case Query::Merge::Merged:
        return;
    case Query::Merge::ReadAll:
        query.refresh();
        return;
    case Query::Merge::Unconfirmed:
        break;
    }
    SqlStatement byKey;
    byKey.setText(smenaRowsText(shift));
    byKey.setParam(QStringLiteral("data"), query.param(QStringLiteral("data")));
    byKey.setParam(QStringLiteral("ok"), query.param(QStringLiteral("ok")));
    byKey.setParam(QStringLiteral("keys"), integerArray(keyValues));
    if (!query.mergeRows(byKey, QStringLiteral("id"), keyValues, orderFields, QStringLiteral("preceding_key")))
        query.refresh();
}

bool TDataModule6::CheckDuplicate(const QString& sql, const QString& message, const QVariantHash& params)
{
    Control.close();
    Control.clearText();
    Control.addLine(sql);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        Control.setParam(it.key(), it.value());
    readBeforeChange([this] { Control.open(); });
    const bool duplicate = Control.asInt(QStringLiteral("cnt")) > 0;
    Control.close();
    if (duplicate)
        Q_EMIT refusal(message);
    return duplicate;
}

QString TDataModule6::ruleMessage(const DbError& error)
{
    // A row another workstation holds: the statement gave up after the lock timeout.
    if (error.sqlState() == u"55P03" || error.driverText().contains(QLatin1String("lock timeout")))
        return QStringLiteral("Запись сейчас изменяется на другом рабочем месте. Повторите действие через несколько секунд.");
    // The program's own functions and triggers refuse in the user's words
    // (SQLSTATE class TB: a write into a closed month).
    if (error.sqlState().startsWith(QLatin1String("TB")))
        return error.serverMessage();

    struct Rule
    {
        const char* constraint;
        const char* whenWritten; // the row being written breaks the rule
        const char* whenDeleted; // the row being deleted is still referred to
    };
    static const Rule rules[] = {
        {"smena_record_uq", "Позиция с такими параметрами уже заведена!", nullptr},
        {"oper_vid_naimen_izdel_uq", "Операция с такими параметрами уже заведена!", nullptr},
        {"vid_oper_vid_uq", "Такая операция уже заведена!", nullptr},
        {"izdel_marka_uq", "Такое изделие уже заведено!", nullptr},
        {"h_tabel_cell_uq", "Строка табеля этого работника уже заведена на другом рабочем месте. Повторите действие.", nullptr},
        {"smena_w_id_fk", "Работник не найден: возможно, его удалили на другом рабочем месте.",
         "Работника нельзя удалить: на него заведены записи в журнале или в табеле по времени."},
        {"h_tabel_w_id_fk", "Работник не найден: возможно, его удалили на другом рабочем месте.",
         "Работника нельзя удалить: на него заведены записи в журнале или в табеле по времени."},
        {"smena_o_id_fk", "Операция не найдена: возможно, её удалили на другом рабочем месте.",
         "Операцию нельзя удалить: она используется в записях журнала."},
        {"smena_i_id_fk", "Изделие не найдено: возможно, его удалили.",
         "Изделие нельзя удалить: оно используется в записях журнала."},
        {"oper_i_id_fk", "Изделие не найдено: возможно, его удалили.",
         "Изделие нельзя удалить: для него заведены операции."},
        {"oper_vid_fk", "Вид операции не найден: возможно, его удалили на другом рабочем месте.",
         "Вид операции нельзя удалить: он используется в операциях."},
        {"norm_o_id_fk", "Операция не найдена: возможно, её удалили на другом рабочем месте.", nullptr},
    };
    const QString constraint = error.constraint();
    if (constraint.isEmpty())
        return {};
    for (const Rule& rule : rules) {
        if (constraint != QLatin1String(rule.constraint))
            continue;
        const char* text = error.refusedDeletion() && rule.whenDeleted ? rule.whenDeleted : rule.whenWritten;
        return QString::fromUtf8(text);
    }
    return {};
}
