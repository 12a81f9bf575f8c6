/*
 * Restores deleted workers, operations and operation types from the change history. kKinds maps
 * each restorable subject to its table and to the word used in refusals. nameSql builds the SQL
 * that names a row from jsonb: from a history row's old_values when listing, and from to_jsonb of
 * a live row when refusing. restore runs in one transaction under an advisory lock per table and
 * row. It refuses when the id is taken, when a later change of the row exists, when an operation's
 * product or type is gone, or when a namesake took the place; otherwise it reinserts the row and,
 * for an operation, the rate levels deleted with it.
 */
#include "DeletedReferences.h"

#include "RuleRefusal.h"
#include "Session.h"
#include "data/Command.h"
#include "data/Connection.h"
#include "data/ProductKindNames.h"
#include "data/Query.h"

#include <functional>

namespace {

// The tables whose deleted rows come back, and how their rows are named and
// told from the rows that took their place.
struct Kind
{
    HistorySubject subject;
    // The table name inside accounts_dep, matched against change_history.table_name.
    const char* table;
    const char* what;  // "Работник", in the refusals
};

// Shift records have no entry here, so kindOf gives null for them and they are not restorable.
constexpr Kind kKinds[] = {
    {HistorySubject::Worker, "person", "Работник"},
    {HistorySubject::Operation, "oper", "Операция"},
    {HistorySubject::OperationType, "vid_oper", "Вид операции"},
};

// Exact, case-sensitive match on the history's table name; an unknown table gives null.
const Kind* kindOf(const QString& table)
{
    for (const Kind& kind : kKinds) {
        if (table == QLatin1String(kind.table))
            return &kind;
    }
    return nullptr;
}

const Kind* kindOf(HistorySubject subject)
{
    for (const Kind& kind : kKinds) {
        if (kind.subject == subject)
            return &kind;
    }
    return nullptr;
}

// A row's name, from its values as jsonb (a history row's or a table row's):
// a worker's name, a type's, an operation's product mark, type and kind.
QString nameSql(const Kind& kind, const QString& row)
{
    // Shift records, and any subject outside the switch, get the SQL empty string literal. An
    // operation's parts are joined with "; ", and concat_ws drops a part whose product or type row
    // is gone.
    switch (kind.subject) {
    case HistorySubject::Worker:
        return QStringLiteral("trim(%1->>'fio')").arg(row);
    case HistorySubject::OperationType:
        return QStringLiteral("trim(%1->>'vid')").arg(row);
    case HistorySubject::Operation:
        return QStringLiteral(
                   "concat_ws('; ', (select trim(i.marka) from accounts_dep.izdel i where i.id = (%1->>'i_id')::integer), "
                   "(select trim(v.vid) from accounts_dep.vid_oper v where v.id = (%1->>'vid')::integer), %2)")
            .arg(row, productKindNameSql(QStringLiteral("(%1->>'naimen')::integer").arg(row)));
    case HistorySubject::ShiftRecord:
        break;
    }
    return QStringLiteral("''");
}

// The row that took a deleted row's place, if any: its id and name.
// A worker's namesake counts only when he came by that name after the
// deletion (workers may share a name); an operation or type is unique.
QString namesakeSql(const Kind& kind)
{
    // Names the live row that took the place; the caller binds :deletion.
    const QString name = nameSql(kind, QStringLiteral("to_jsonb(t)"));
    switch (kind.subject) {
    case HistorySubject::Worker:
        // Names are compared trimmed and case-insensitively. A worker counts only when a later
        // history row inserted him or changed his fio, so a worker who already had that name
        // before the deletion does not block it. The lowest id is taken.
        return QStringLiteral(
                   "select t.id, %1 as name from accounts_dep.person t, accounts_dep.change_history d "
                   "where d.id = :deletion and upper(trim(t.fio)) = upper(trim(d.old_values->>'fio')) "
                   "and exists (select 1 from accounts_dep.change_history c where c.table_name = 'person' "
                   "and c.row_id = t.id and c.id > d.id and (c.action = 'insert' or c.new_values -> 'fio' is not null)) "
                   "order by t.id limit 1")
            .arg(name);
    case HistorySubject::OperationType:
        // Types are compared case-insensitively but untrimmed.
        return QStringLiteral(
                   "select t.id, %1 as name from accounts_dep.vid_oper t, accounts_dep.change_history d "
                   "where d.id = :deletion and upper(t.vid) = upper(d.old_values->>'vid') order by t.id limit 1")
            .arg(name);
    case HistorySubject::Operation:
        // An operation takes the place when it has the same type, kind and product.
        return QStringLiteral(
                   "select t.id, %1 as name from accounts_dep.oper t, accounts_dep.change_history d "
                   "where d.id = :deletion and t.vid = (d.old_values->>'vid')::integer "
                   "and t.naimen = (d.old_values->>'naimen')::integer and t.i_id = (d.old_values->>'i_id')::integer "
                   "order by t.id limit 1")
            .arg(name);
    case HistorySubject::ShiftRecord:
        break;
    }
    // Not reached, since kindOf never returns a shift record kind.
    return {};
}

// Refuses with the message when the statement gives a row.
void refuseWhenFound(Connection& connection, const QString& sql, qint64 deletionId, const std::function<QString(const Query&)>& message)
{
    // Binds :deletion for the statement; the message is built from the row that was found.
    Query found(connection);
    found.setText(sql);
    found.setParam(QStringLiteral("deletion"), deletionId);
    found.open();
    if (!found.isEmpty())
        throw RuleRefusal(message(found));
}

} // namespace

bool DeletedReferences::isRestorable(const QString& table, const QString& action)
{
    // Only deletions of the three tables in kKinds are restorable.
    return action == u"delete" && kindOf(table) != nullptr;
}

std::optional<HistorySubject> DeletedReferences::subjectOf(const QString& table)
{
    const Kind* kind = kindOf(table);
    return kind ? std::optional<HistorySubject>(kind->subject) : std::nullopt;
}

std::vector<DeletedReference> DeletedReferences::ofKind(const Session& session, HistorySubject subject)
{
    // An unknown subject gives an empty list.
    session.require(Action::UndoChange);
    const Kind* kind = kindOf(subject);
    if (!kind)
        return {};
    Query rows(m_connection);
    // Keeps only deletions that are the latest history row of their table row, so a row restored
    // and deleted again shows once, by its last deletion. Newest first, named from old_values.
    rows.setText(QStringLiteral("select h.id, h.row_id, h.changed_at, %1 as name from accounts_dep.change_history h "
                                "where h.table_name = :tab and h.action = 'delete' "
                                "and not exists (select 1 from accounts_dep.change_history l where l.table_name = h.table_name "
                                "and l.row_id = h.row_id and l.id > h.id) order by h.id desc")
                     .arg(nameSql(*kind, QStringLiteral("h.old_values"))));
    rows.setParam(QStringLiteral("tab"), QString::fromLatin1(kind->table));
    rows.open();
    std::vector<DeletedReference> deleted;
    for (rows.first(); !rows.eof(); rows.next()) {
        deleted.push_back({rows.asLongLong(QStringLiteral("id")), rows.asLongLong(QStringLiteral("row_id")),
                           rows.asString(QStringLiteral("name")), rows.value(QStringLiteral("changed_at")).toDateTime()});
    }
    return deleted;
}

qint64 DeletedReferences::restore(const Session& session, qint64 deletionId)
{
    session.require(Action::UndoChange);
    Query deletion(m_connection);
    deletion.setText(QStringLiteral("select table_name, action, row_id from accounts_dep.change_history where id = :id"));
    deletion.setParam(QStringLiteral("id"), deletionId);
    deletion.open();
    // A missing change or one that is not a restorable deletion is refused before the transaction.
    // This also guarantees that the kindOf below is not null.
    if (deletion.isEmpty() || !isRestorable(deletion.asString(QStringLiteral("table_name")), deletion.asString(QStringLiteral("action"))))
        throw RuleRefusal(QStringLiteral("Это изменение — не удаление работника, операции или вида операции: восстанавливать нечего."));
    const Kind& kind = *kindOf(deletion.asString(QStringLiteral("table_name")));
    const QString table = QString::fromLatin1(kind.table);
    const QString what = QString::fromUtf8(kind.what);
    const qint64 rowId = deletion.asLongLong(QStringLiteral("row_id"));

    m_connection.transaction([&] {
        // Two workstations restoring the same row meet here: the second finds it back.
        Query lock(m_connection);
        // pg_advisory_xact_lock is held until the transaction ends, keyed by hashtext of "restore
        // " plus the table and by the row id. It is wrapped in a select so the query returns a
        // row. The id is narrowed to int.
        lock.setText(QStringLiteral("select 1 as locked from (select pg_advisory_xact_lock(hashtext(:tab), cast(:row as integer))) l"));
        lock.setParam(QStringLiteral("tab"), QStringLiteral("restore ") + table);
        lock.setParam(QStringLiteral("row"), int(rowId));
        lock.open();

        const QString rowName = nameSql(kind, QStringLiteral("to_jsonb(t)"));
        Query taken(m_connection);
        // Refused when a row with this id exists again.
        taken.setText(QStringLiteral("select %1 as name from accounts_dep.%2 t where t.id = :row").arg(rowName, table));
        taken.setParam(QStringLiteral("row"), rowId);
        taken.open();
        if (!taken.isEmpty())
            throw RuleRefusal(QStringLiteral("%1 № %2 уже есть в справочнике: «%3». Восстанавливать нечего.")
                                  .arg(what).arg(rowId).arg(taken.asString(QStringLiteral("name"))));

        Query later(m_connection);
        // For example, deletion 40 of a row that was later restored and then deleted again as
        // change 61 gives 61 here, and the refusal points to 61.
        later.setText(QStringLiteral("select max(id) as last_change from accounts_dep.change_history "
                                     "where table_name = :tab and row_id = :row"));
        later.setParam(QStringLiteral("tab"), table);
        later.setParam(QStringLiteral("row"), rowId);
        later.open();
        const qint64 lastChange = later.asLongLong(QStringLiteral("last_change"));
        if (lastChange != deletionId)
            throw RuleRefusal(QStringLiteral("%1 № %2 после этого удаления восстанавливали и удалили снова: "
                                             "восстановите его по последнему удалению (изменение № %3).")
                                  .arg(what).arg(rowId).arg(lastChange));

        // What an operation names must be there: its product and its type.
        if (kind.subject == HistorySubject::Operation) {
            struct Named
            {
                const char* column;
                const char* table;
                const char* refusal;
            };
            const Named named[] = {
                {"i_id", "izdel", "Изделие № %1 удалено из справочника: операцию восстановить нельзя."},
                {"vid", "vid_oper", "Вид операции № %1 удалён из справочника: сначала восстановите его."},
            };
            // Each statement returns a row only when the id stored in old_values has no row in its
            // table, and gives that id for the message.
            for (const Named& one : named) {
                refuseWhenFound(m_connection,
                                QStringLiteral("select (d.old_values->>'%1')::integer as gone from accounts_dep.change_history d "
                                               "where d.id = :deletion and not exists (select 1 from accounts_dep.%2 t "
                                               "where t.id = (d.old_values->>'%1')::integer)")
                                    .arg(QLatin1String(one.column), QLatin1String(one.table)),
                                deletionId, [&one](const Query& gone) {
                                    return QString::fromUtf8(one.refusal).arg(gone.asInt(QStringLiteral("gone")));
                                });
            }
        }
        // Runs after the operation checks, so a gone product or type is reported first.
        refuseWhenFound(m_connection, namesakeSql(kind), deletionId, [&](const Query& namesake) {
            const QString newcomer = kind.subject == HistorySubject::Operation ? QStringLiteral("удалённой заведена операция")
                                     : kind.subject == HistorySubject::Worker  ? QStringLiteral("удалённого заведён работник")
                                                                               : QStringLiteral("удалённого заведён вид операции");
            return QStringLiteral("На место %1 «%2» (№ %3): восстановить нельзя.")
                .arg(newcomer, namesake.asString(QStringLiteral("name")))
                .arg(namesake.asLongLong(QStringLiteral("id")));
        });

        // The row as it was, every column; its history names the deletion it takes back.
        Command insert(m_connection);
        // Reinserted with its original id and every column from old_values.
        insert.setText(QStringLiteral("insert into accounts_dep.%1 select (jsonb_populate_record(null::accounts_dep.%1, h.old_values)).* "
                                      "from accounts_dep.change_history h where h.id = :id")
                           .arg(table));
        insert.setParam(QStringLiteral("id"), deletionId);
        insert.executeOnRow();
        // The rate levels went with the operation, in the deletion's transaction
        // (the same moment, kept by the server for the whole transaction).
        if (kind.subject == HistorySubject::Operation) {
            Command levels(m_connection);
            // Reinserts the norm deletions whose history row_id and changed_at match the
            // deletion's, in history order.
            levels.setText(QStringLiteral(
                "insert into accounts_dep.norm select (jsonb_populate_record(null::accounts_dep.norm, l.old_values)).* "
                "from accounts_dep.change_history l, accounts_dep.change_history d "
                "where d.id = :id and l.table_name = 'norm' and l.action = 'delete' and l.row_id = d.row_id "
                "and l.changed_at = d.changed_at order by l.id"));
            levels.setParam(QStringLiteral("id"), deletionId);
            levels.execute();
        }
    });
    // The row is back under the id it had when it was deleted.
    return rowId;
}
