#include "ChangeHistory.h"

#include "CountText.h"
#include "Format.h"
#include "ProgressPace.h"
#include "Session.h"
#include "data/Connection.h"
#include "data/ProductKindNames.h"
#include "data/DbError.h"
#include "data/Query.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace {

const QString kArrow = QStringLiteral(" → ");
const QString kNoValue = QStringLiteral("—");

// What a column's value is, for the way it reads.
enum class Kind {
    Text,
    Number,
    Date,
    Month,         // a month's first day: "11.2026"
    Moment,
    Shift,         // 1..4: "Смена №1" … "Переработка"
    ProductKind,   // 0: "Готовая продукция", else "Заготовки"
    Worker,        // ids read as names
    Product,
    Operation,
    OperationType,
    ErpReference, // written as 0 by the program: left out of a whole row while 0
};

struct ColumnInfo
{
    const char* table;
    const char* column;
    const char* label;
    Kind kind;
};

// In the order a whole row lists them; titles as the journal, the editors and
// the lists show them.
constexpr ColumnInfo kColumns[] = {
    {"smena", "data", "Дата", Kind::Date},
    {"smena", "smena", "Смена", Kind::Shift},
    {"smena", "w_id", "Фамилия И.О.", Kind::Worker},
    {"smena", "i_id", "Марка изделия", Kind::Product},
    {"smena", "o_id", "Операция", Kind::Operation},
    {"smena", "color", "Цвет", Kind::Number},
    {"smena", "time", "Часы", Kind::Number},
    {"smena", "kol_vo", "Кол-во", Kind::Number},
    {"smena", "brak", "Брак", Kind::Number},
    {"smena", "cena", "Цена", Kind::Number},
    {"smena", "prize", "Премия (%)", Kind::Number},
    {"smena", "ok", "OK", Kind::Text},
    {"smena", "vvod", "Заведен", Kind::Moment},
    {"smena", "id_doc", "Документ ERP", Kind::ErpReference},
    {"smena", "id_doc_item", "Строка документа ERP", Kind::ErpReference},
    {"smena", "f_gds_qty_use", "Расход товара ERP", Kind::ErpReference},
    {"smena", "id_gds_use", "Товар ERP", Kind::ErpReference},
    {"smena", "id_cons_use", "Списание ERP", Kind::ErpReference},
    {"oper", "i_id", "Марка изделия", Kind::Product},
    {"oper", "vid", "Операция", Kind::OperationType},
    {"oper", "naimen", "Вид", Kind::ProductKind},
    {"oper", "cena_new", "min Цена", Kind::Number},
    {"norm", "o_id", "Операция", Kind::Operation},
    {"norm", "price", "Цена", Kind::Number},
    {"izdel", "marka", "Марка изделия", Kind::Text},
    {"izdel", "nom", "Наименование", Kind::Text},
    {"izdel", "massa", "Масса", Kind::Number},
    {"person", "fio", "ФИО", Kind::Text},
    {"person", "s_staffpos_hl", "Подразделение", Kind::Text},
    {"vid_oper", "vid", "Операция", Kind::Text},
    {"calendar", "day", "Дата", Kind::Date},
    {"calendar", "day_off", "Выходной", Kind::Text},
    {"calendar", "name", "Праздник", Kind::Text},
    {"month_close", "month", "Месяц", Kind::Month},
    {"month_close", "closed", "Закрыт", Kind::Text},
    {"month_close", "changed_at", "Когда", Kind::Moment},
    {"month_close", "changed_by", "Кем", Kind::Text},
    {"month_close", "reason", "Причина открытия", Kind::Text},
};

struct TableInfo
{
    const char* table;
    const char* name;
};

constexpr TableInfo kTables[] = {
    {"smena", "Запись журнала"}, {"oper", "Операция"},         {"norm", "Расценка"},
    {"person", "Работник"},      {"vid_oper", "Вид операции"}, {"h_tabel", "Табель по времени"},
    {"calendar", "Календарь"}, {"izdel", "Изделие"},    {"month_close", "Закрытие месяца"},
};

const ColumnInfo* columnInfo(const QString& table, const QString& column)
{
    const auto found = std::find_if(std::begin(kColumns), std::end(kColumns), [&](const ColumnInfo& info) {
        return table == QLatin1String(info.table) && column == QLatin1String(info.column);
    });
    return found == std::end(kColumns) ? nullptr : found;
}

Kind kindOf(const QString& table, const QString& column)
{
    const ColumnInfo* info = columnInfo(table, column);
    return info ? info->kind : Kind::Text;
}

bool isId(Kind kind)
{
    return kind == Kind::Worker || kind == Kind::Product || kind == Kind::Operation || kind == Kind::OperationType;
}

// "1 строка", "3 строки", "12 строк"
QString rowsText(qlonglong rows)
{
    return countText(rows, "строка", "строки", "строк");
}

// One column's values of one row through the history: what each change found
// and left there, oldest first.
struct ColumnVersion
{
    qint64 changeId = 0;
    QJsonValue before; // undefined: the change did not touch the column
    QJsonValue after;
};

// The column values of rows as they were at the time of a change: from their
// own history, else as they are now (the row did not change since the history
// began).
class RowsThroughTime
{
public:
    // Reads the rows' current values and every change of the given columns.
    void read(Connection& connection, const QString& table, const QStringList& columns, const QSet<qlonglong>& ids)
    {
        if (ids.isEmpty())
            return;
        QStringList list;
        for (const qlonglong id : ids)
            list << QString::number(id);
        const QString idArray = QStringLiteral("{%1}").arg(list.join(u','));

        Query current(connection);
        current.setText(QStringLiteral("select id, to_jsonb(t)::text as row_values from accounts_dep.%1 t "
                                       "where id = any(cast(:ids as integer[]))").arg(table));
        current.setParam(QStringLiteral("ids"), idArray);
        current.open();
        for (current.first(); !current.eof(); current.next())
            m_now.insert(current.asLongLong(QStringLiteral("id")),
                         QJsonDocument::fromJson(current.asString(QStringLiteral("row_values")).toUtf8()).object());

        QStringList touched;
        QStringList picked;
        for (const QString& column : columns) {
            touched << QStringLiteral("h.old_values -> '%1' is not null or h.new_values -> '%1' is not null").arg(column);
            picked << QStringLiteral("'%1', jsonb_build_array(h.old_values -> '%1', h.new_values -> '%1')").arg(column);
        }
        Query changes(connection);
        changes.setText(QStringLiteral("select h.id, h.row_id, jsonb_build_object(%1)::text as touched "
                                       "from accounts_dep.change_history h where h.table_name = :tab "
                                       "and h.row_id = any(cast(:ids as bigint[])) and (%2) order by h.id")
                            .arg(picked.join(QStringLiteral(", ")), touched.join(QStringLiteral(" or "))));
        changes.setParam(QStringLiteral("tab"), table);
        changes.setParam(QStringLiteral("ids"), idArray);
        changes.open();
        for (changes.first(); !changes.eof(); changes.next()) {
            const QJsonObject pairs =
                QJsonDocument::fromJson(changes.asString(QStringLiteral("touched")).toUtf8()).object();
            const qint64 change = changes.asLongLong(QStringLiteral("id"));
            const qlonglong row = changes.asLongLong(QStringLiteral("row_id"));
            for (auto it = pairs.begin(); it != pairs.end(); ++it) {
                const QJsonArray pair = it.value().toArray();
                const auto stored = [](const QJsonValue& value) { return value.isNull() ? QJsonValue(QJsonValue::Undefined) : value; };
                const QJsonValue before = stored(pair.at(0));
                const QJsonValue after = stored(pair.at(1));
                if (!before.isUndefined() || !after.isUndefined())
                    m_versions[row][it.key()].push_back({change, before, after});
            }
        }
    }

    // The column's value when the change was made: what the last earlier
    // change left (or, for a deletion, found), else what the first later
    // change found, else today's value. Undefined for a row nothing knows.
    QJsonValue at(qlonglong id, const QString& column, qint64 changeId) const
    {
        const std::vector<ColumnVersion>* versions = versionsOf(id, column);
        if (versions) {
            const auto later = std::upper_bound(versions->begin(), versions->end(), changeId,
                                                [](qint64 change, const ColumnVersion& v) { return change < v.changeId; });
            for (auto it = std::make_reverse_iterator(later); it != versions->rend(); ++it) {
                if (it->changeId == changeId)
                    continue;
                if (!it->after.isUndefined())
                    return it->after;
                if (!it->before.isUndefined())
                    return it->before; // deleted then; its last value
            }
            // The change itself found the value it changed.
            const auto own = std::lower_bound(versions->begin(), versions->end(), changeId,
                                              [](const ColumnVersion& v, qint64 change) { return v.changeId < change; });
            for (auto it = own; it != versions->end(); ++it) {
                if (!it->before.isUndefined())
                    return it->before;
            }
        }
        return now(id, column);
    }

    // Today's value; undefined when the row is gone.
    QJsonValue now(qlonglong id, const QString& column) const
    {
        const auto row = m_now.constFind(id);
        return row == m_now.cend() ? QJsonValue(QJsonValue::Undefined) : row->value(column);
    }
    bool exists(qlonglong id) const { return m_now.contains(id); }

    // Every value the column has had, today's included.
    QSet<qlonglong> idsIn(const QString& column) const
    {
        QSet<qlonglong> ids;
        const auto note = [&](const QJsonValue& value) {
            if (value.isDouble())
                ids.insert(qlonglong(value.toDouble()));
        };
        for (const QJsonObject& row : m_now)
            note(row.value(column));
        for (const auto& columns : m_versions) {
            for (const ColumnVersion& version : columns.value(column)) {
                note(version.before);
                note(version.after);
            }
        }
        return ids;
    }

private:
    const std::vector<ColumnVersion>* versionsOf(qlonglong id, const QString& column) const
    {
        const auto row = m_versions.constFind(id);
        if (row == m_versions.cend())
            return nullptr;
        const auto versions = row->constFind(column);
        return versions == row->cend() ? nullptr : &*versions;
    }

    QHash<qlonglong, QJsonObject> m_now;
    QHash<qlonglong, QHash<QString, std::vector<ColumnVersion>>> m_versions;
};

// The names of the ids the changes mention, as they were named when each
// change was made, with today's name beside one renamed since. Read once for
// all the changes: today's rows and the history of their names.
class Names
{
public:
    void note(Kind kind, const QJsonValue& value)
    {
        if (isId(kind) && value.isDouble())
            m_wanted[kind].insert(qlonglong(value.toDouble()));
    }
    void noteWorker(int id) { m_wanted[Kind::Worker].insert(id); }

    void read(Connection& connection)
    {
        // An operation is named by its product and type, which it names by id.
        m_operations.read(connection, QStringLiteral("oper"), {QStringLiteral("i_id"), QStringLiteral("vid"), QStringLiteral("naimen")},
                          m_wanted.value(Kind::Operation));
        m_wanted[Kind::Product] += m_operations.idsIn(QStringLiteral("i_id"));
        m_wanted[Kind::OperationType] += m_operations.idsIn(QStringLiteral("vid"));
        m_workers.read(connection, QStringLiteral("person"), {QStringLiteral("fio")}, m_wanted.value(Kind::Worker));
        m_products.read(connection, QStringLiteral("izdel"), {QStringLiteral("marka")}, m_wanted.value(Kind::Product));
        m_types.read(connection, QStringLiteral("vid_oper"), {QStringLiteral("vid")}, m_wanted.value(Kind::OperationType));
    }

    // The name at the time of the change, "(теперь: …)" after it when today's
    // differs; the number when nothing names the row.
    QString of(Kind kind, qlonglong id, qint64 changeId) const
    {
        const QString then = nameAt(kind, id, changeId);
        const QString now = exists(kind, id) ? nameAt(kind, id, std::numeric_limits<qint64>::max()) : QString();
        if (then.isEmpty())
            return now.isEmpty() ? QStringLiteral("№ %1").arg(id) : now;
        if (now.isEmpty() || now == then)
            return then;
        return QStringLiteral("%1 (теперь: %2)").arg(then, now);
    }

private:
    static QString text(const QJsonValue& value) { return value.isString() ? value.toString().trimmed() : QString(); }

    bool exists(Kind kind, qlonglong id) const
    {
        switch (kind) {
        case Kind::Worker: return m_workers.exists(id);
        case Kind::Product: return m_products.exists(id);
        case Kind::OperationType: return m_types.exists(id);
        case Kind::Operation: return m_operations.exists(id);
        default: return false;
        }
    }

    // changeId past every change: today's name.
    QString nameAt(Kind kind, qlonglong id, qint64 changeId) const
    {
        const bool today = changeId == std::numeric_limits<qint64>::max();
        const auto value = [&](const RowsThroughTime& rows, qlonglong row, const QString& column) {
            return today ? rows.now(row, column) : rows.at(row, column, changeId);
        };
        switch (kind) {
        case Kind::Worker: return text(value(m_workers, id, QStringLiteral("fio")));
        case Kind::Product: return text(value(m_products, id, QStringLiteral("marka")));
        case Kind::OperationType: return text(value(m_types, id, QStringLiteral("vid")));
        case Kind::Operation: {
            // As the record editor names an operation: mark, type, kind.
            const QJsonValue product = value(m_operations, id, QStringLiteral("i_id"));
            const QJsonValue type = value(m_operations, id, QStringLiteral("vid"));
            const QJsonValue productKind = value(m_operations, id, QStringLiteral("naimen"));
            if (product.isUndefined() && type.isUndefined())
                return {};
            QStringList parts{product.isDouble() ? text(value(m_products, qlonglong(product.toDouble()), QStringLiteral("marka"))) : QString(),
                              type.isDouble() ? text(value(m_types, qlonglong(type.toDouble()), QStringLiteral("vid"))) : QString(),
                              productKind.isDouble() ? productKindName(int(productKind.toDouble())) : QString()};
            parts.removeAll(QString());
            return parts.join(QStringLiteral("; "));
        }
        default: return {};
        }
    }

    QHash<Kind, QSet<qlonglong>> m_wanted;
    RowsThroughTime m_workers;
    RowsThroughTime m_products;
    RowsThroughTime m_types;
    RowsThroughTime m_operations;
};

QString valueText(Kind kind, const QJsonValue& value, const Names& names, qint64 changeId)
{
    if (value.isNull() || value.isUndefined())
        return kNoValue;
    if (value.isString()) {
        const QString text = value.toString();
        if (text.isEmpty())
            return kNoValue;
        if (kind == Kind::Date) {
            const QDate date = QDate::fromString(text.left(10), Qt::ISODate);
            return date.isValid() ? dateText(date) : text;
        }
        if (kind == Kind::Month) {
            const QDate date = QDate::fromString(text.left(10), Qt::ISODate);
            return date.isValid() ? date.toString(QStringLiteral("MM.yyyy")) : text;
        }
        if (kind == Kind::Moment) {
            const QDateTime moment = QDateTime::fromString(text, Qt::ISODate);
            return moment.isValid() ? dateTimeText(moment) : text;
        }
        return text;
    }
    if (value.isBool())
        return value.toBool() ? QStringLiteral("да") : QStringLiteral("нет");
    if (!value.isDouble())
        return QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("v"), value}}).toJson(QJsonDocument::Compact));
    const double number = value.toDouble();
    const bool whole = std::trunc(number) == number;
    if (whole && isId(kind))
        return names.of(kind, qlonglong(number), changeId);
    if (whole && kind == Kind::Shift) {
        switch (int(number)) {
        case 1: return QStringLiteral("Смена №1");
        case 2: return QStringLiteral("Смена №2");
        case 3: return QStringLiteral("Смена №3");
        case 4: return QStringLiteral("Переработка");
        default: break;
        }
    }
    if (whole && kind == Kind::ProductKind)
        return productKindName(int(number));
    return amountText(number);
}

// The columns of a jsonb object in the order a whole row lists them: known
// columns first, as the windows order them, then the rest by name.
QStringList orderedColumns(const QString& table, const QStringList& present)
{
    QStringList ordered;
    for (const ColumnInfo& info : kColumns) {
        const QString column = QString::fromLatin1(info.column);
        if (table == QLatin1String(info.table) && present.contains(column))
            ordered << column;
    }
    QStringList rest;
    for (const QString& column : present) {
        if (!ordered.contains(column))
            rest << column;
    }
    rest.sort();
    return ordered + rest;
}

// The old and new values of a change as stored.
struct StoredValues
{
    QJsonObject oldValues;
    QJsonObject newValues;
};

QJsonObject jsonObject(const QString& text)
{
    return text.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(text.toUtf8()).object();
}

StoredValues storedValues(const Query& row)
{
    return {jsonObject(row.asString(QStringLiteral("old_values"))), jsonObject(row.asString(QStringLiteral("new_values")))};
}

// The plain columns of a change; its texts come later.
ChangeEntry entryOf(const Query& row)
{
    ChangeEntry entry;
    entry.id = row.asLongLong(QStringLiteral("id"));
    entry.changedAt = row.value(QStringLiteral("changed_at")).toDateTime();
    entry.table = row.asString(QStringLiteral("table_name"));
    if (!row.isNull(QStringLiteral("row_id")))
        entry.rowId = row.asLongLong(QStringLiteral("row_id"));
    entry.action = row.asString(QStringLiteral("action"));
    if (!row.isNull(QStringLiteral("w_id")))
        entry.workerId = row.asInt(QStringLiteral("w_id"));
    entry.programRole = row.asString(QStringLiteral("program_role"));
    entry.workstation = row.asString(QStringLiteral("workstation"));
    entry.osUser = row.asString(QStringLiteral("os_user"));
    entry.dbLogin = row.asString(QStringLiteral("db_login"));
    entry.clientAddress = row.asString(QStringLiteral("client_addr"));
    if (!row.isNull(QStringLiteral("deletion_id"))) {
        entry.restoredDeletion = row.asLongLong(QStringLiteral("deletion_id"));
        entry.deletedAt = row.value(QStringLiteral("deleted_at")).toDateTime();
    }
    if (!row.isNull(QStringLiteral("reverts"))) {
        entry.revertsTo = row.asLongLong(QStringLiteral("reverts"));
        entry.revertedTo = row.value(QStringLiteral("reverted_to")).toDateTime();
    }
    return entry;
}

void noteIds(const ChangeEntry& entry, const StoredValues& change, Names& names)
{
    for (const QJsonObject* values : {&change.oldValues, &change.newValues}) {
        for (auto it = values->begin(); it != values->end(); ++it)
            names.note(kindOf(entry.table, it.key()), it.value());
    }
    if (entry.workerId)
        names.noteWorker(*entry.workerId);
}

// The columns a change lists, one text each: a change's changed columns; an
// addition's or a deletion's whole row, but for its own id (the row the
// change is of; a rate level's is its operation's) and the ERP's references
// the program leaves at 0. None for a rebuild.
QStringList listedColumns(const ChangeEntry& entry, const StoredValues& change)
{
    const QString& table = entry.table;
    const QString& action = entry.action;
    if (action == u"rebuild")
        return {};
    if (action == u"update") {
        QStringList present = change.newValues.keys();
        for (const QString& column : change.oldValues.keys()) {
            if (!present.contains(column))
                present << column;
        }
        return orderedColumns(table, present);
    }
    const QJsonObject& row = action == u"delete" ? change.oldValues : change.newValues;
    QStringList listed;
    for (const QString& column : orderedColumns(table, row.keys())) {
        const Kind kind = kindOf(table, column);
        const QJsonValue value = row.value(column);
        const bool ownId = column == u"id" || (table == u"norm" && column == u"o_id");
        if (ownId || (kind == Kind::ErpReference && (value.isNull() || value.toDouble() == 0)))
            continue;
        listed << column;
    }
    return listed;
}

// A row added again after its deletion names the deletion it takes back first.
bool namesRestoredDeletion(const ChangeEntry& entry)
{
    return entry.restoredDeletion && entry.action != u"update" && entry.action != u"rebuild";
}

QStringList changeTexts(const ChangeEntry& entry, const StoredValues& change, const Names& names)
{
    const QString& table = entry.table;
    if (entry.action == u"rebuild") {
        const QJsonObject& done = change.newValues;
        return {QStringLiteral("Пересчёт табеля за %1.%2 (%3)")
                    .arg(done.value(QStringLiteral("month")).toInt(), 2, 10, QChar(u'0'))
                    .arg(done.value(QStringLiteral("year")).toInt())
                    .arg(rowsText(qlonglong(done.value(QStringLiteral("rows")).toDouble())))};
    }
    QStringList texts;
    if (namesRestoredDeletion(entry))
        texts << QStringLiteral("Удаление от %1 (изменение № %2)").arg(momentText(entry.deletedAt)).arg(*entry.restoredDeletion);
    const bool update = entry.action == u"update";
    const QJsonObject& row = entry.action == u"delete" ? change.oldValues : change.newValues;
    for (const QString& column : listedColumns(entry, change)) {
        const Kind kind = kindOf(table, column);
        if (update)
            texts << ChangeHistory::columnLabel(table, column) + QStringLiteral(": ")
                         + valueText(kind, change.oldValues.value(column), names, entry.id) + kArrow
                         + valueText(kind, change.newValues.value(column), names, entry.id);
        else
            texts << ChangeHistory::columnLabel(table, column) + QStringLiteral(": ") + valueText(kind, row.value(column), names, entry.id);
    }
    return texts;
}

// A row keyed by its own id that is added after its deletion was brought
// back: the deletion it takes back is the row's last before it. A rate level
// added in the transaction that brought its operation back came back with it:
// it names the operation's deletion.
const QString kDeletionTakenBack = QStringLiteral(
    "from accounts_dep.change_history e "
    "where h.action = 'insert' and e.table_name = (case when h.table_name = 'norm' then 'oper' else h.table_name end) "
    "and e.row_id = h.row_id and e.action = 'delete' and e.id < h.id "
    "and (h.table_name <> 'norm' or exists (select 1 from accounts_dep.change_history o where o.table_name = 'oper' "
    "and o.row_id = h.row_id and o.action = 'insert' and o.changed_at = h.changed_at and o.id > e.id and o.id < h.id)) ");

const QString kColumnsRead = QStringLiteral(
    "select h.id, h.changed_at, h.table_name, h.row_id, h.action, h.old_values::text as old_values, "
    "h.new_values::text as new_values, h.w_id, h.program_role, h.workstation, h.os_user, h.db_login, "
    "host(h.client_addr) as client_addr, d.deletion_id, d.deleted_at, h.reverts, "
    "(select r.changed_at from accounts_dep.change_history r where r.id = h.reverts) as reverted_to "
    "from accounts_dep.change_history h "
    "left join lateral (select e.id as deletion_id, e.changed_at as deleted_at ")
    + kDeletionTakenBack + QStringLiteral("order by e.id desc limit 1) d on true ");

// How many lines each change prints as, counted by the server from the
// columns it lists, as changeTexts lists them (listedColumns): a change's
// changed columns; an addition's or deletion's whole row but for its own id
// (a rate level's operation) and the ERP's references that are not a number
// other than 0; one more naming the deletion a restoring takes back; one line
// for a rebuild and for a change without texts. So counting a long period
// reads two numbers a change, not its stored values. The look for a deletion
// taken back is made for additions only.
QString lineCountsRead()
{
    // The row an addition or deletion lists: its keys less those left out.
    QString erpLeftOut;
    for (const ColumnInfo& info : kColumns) {
        if (info.kind == Kind::ErpReference)
            erpLeftOut += QStringLiteral(" + (h.table_name = '%1' and r.v -> '%2' is not null)::int - coalesce(h.table_name = '%1' and "
                                         "jsonb_typeof(r.v -> '%2') = 'number' and r.v -> '%2' <> '0', false)::int")
                              .arg(QLatin1String(info.table), QLatin1String(info.column));
    }
    const auto object = [](const QString& value) {
        return QStringLiteral("(case when jsonb_typeof(%1) = 'object' then %1 else '{}' end)").arg(value);
    };
    return QStringLiteral(
               "select h.id, case when h.action = 'rebuild' then 1 else greatest(1, case when h.action = 'update' then "
               "(select count(*) from jsonb_object_keys(%1 || %2)) "
               "else (select count(*) from jsonb_object_keys(r.v)) - (r.v -> 'id' is not null)::int "
               "- (h.table_name = 'norm' and r.v -> 'o_id' is not null)::int - (0%3) "
               "+ case when h.action = 'insert' then (exists (select 1 ")
               .arg(object(QStringLiteral("h.old_values")), object(QStringLiteral("h.new_values")), erpLeftOut)
        + kDeletionTakenBack
        + QStringLiteral("))::int else 0 end end) end as lines from accounts_dep.change_history h cross join lateral (select %1 as v) r ")
              .arg(object(QStringLiteral("case when h.action = 'delete' then h.old_values else h.new_values end")));
}

} // namespace

QString ChangeEntry::whenText() const
{
    return momentText(changedAt);
}

QString ChangeEntry::whoText() const
{
    QStringList where;
    if (outsideProgram()) {
        where << dbLogin << clientAddress;
    } else {
        where << workstation << osUser;
    }
    where.removeAll(QString());
    const QString who = outsideProgram() ? QStringLiteral("вне программы") : programRole;
    return where.isEmpty() ? who : who + QStringLiteral(" (") + where.join(QStringLiteral(", ")) + u')';
}

QString ChangeEntry::actionText() const
{
    // A rate level is a part of its operation, not one of its own.
    const QString ofLevel = table == u"norm" ? QStringLiteral(" расценки") : QString();
    if (action == u"insert")
        return (restoredDeletion ? QStringLiteral("Восстановление") : QStringLiteral("Добавление")) + ofLevel;
    if (action == u"update" && revertsTo)
        return QStringLiteral("Возврат к состоянию от %1").arg(revertedTo.toString(QStringLiteral("dd.MM.yyyy hh:mm")));
    if (action == u"update")
        return QStringLiteral("Изменение") + ofLevel;
    if (action == u"delete")
        return QStringLiteral("Удаление") + ofLevel;
    if (action == u"rebuild")
        return QStringLiteral("Пересчёт");
    return action;
}

QString ChangeEntry::subjectText() const
{
    if (!rowId)
        return ChangeHistory::tableName(table);
    // A rate level is known by its operation.
    const QString name = table == u"norm" ? QStringLiteral("Расценка операции") : ChangeHistory::tableName(table);
    return QStringLiteral("%1 № %2").arg(name).arg(*rowId);
}

QStringList ChangeHistory::tables()
{
    QStringList names;
    for (const TableInfo& info : kTables)
        names << QString::fromLatin1(info.table);
    return names;
}

QString ChangeHistory::tableName(const QString& table)
{
    for (const TableInfo& info : kTables) {
        if (table == QLatin1String(info.table))
            return QString::fromUtf8(info.name);
    }
    return table;
}

QString ChangeHistory::columnLabel(const QString& table, const QString& column)
{
    const ColumnInfo* info = columnInfo(table, column);
    return info ? QString::fromUtf8(info->label) : column;
}

std::vector<ChangeEntry> ChangeHistory::read(Query& rows, const Progress& progress, bool withValueTexts)
{
    rows.open();
    const int total = 2 * rows.recordCount();
    int done = 0;
    ProgressPace pace;
    const auto tell = [&] {
        if (progress && pace.due() && !progress(done, total))
            throw DbError(QStringLiteral("Чтение изменений отменено."), QString(), DbError::Kind::Cancelled);
    };
    // First the changes and the ids they name, read as names in one statement per kind ...
    std::vector<ChangeEntry> entries;
    entries.reserve(size_t(rows.recordCount()));
    Names names;
    for (rows.first(); !rows.eof(); rows.next(), ++done) {
        tell();
        ChangeEntry entry = entryOf(rows);
        noteIds(entry, storedValues(rows), names);
        entries.push_back(std::move(entry));
    }
    names.read(m_connection);

    // ... then their texts, the stored values parsed again row by row: a long
    // period's are never all held at once. A text many changes share ("Брак: 0")
    // is held once.
    QSet<QString> shared;
    size_t index = 0;
    for (rows.first(); !rows.eof(); rows.next(), ++index, ++done) {
        tell();
        ChangeEntry& entry = entries[index];
        const StoredValues values = storedValues(rows);
        for (const QString& text : changeTexts(entry, values, names))
            entry.changes << *shared.insert(text);
        if (withValueTexts) {
            const QJsonObject& row = entry.action == u"delete" ? values.oldValues : values.newValues;
            for (auto it = row.begin(); it != row.end(); ++it)
                entry.valueTexts.insert(it.key(), valueText(kindOf(entry.table, it.key()), it.value(), names, entry.id));
        }
        if (entry.workerId)
            entry.workerName = names.of(Kind::Worker, *entry.workerId, entry.id);
    }
    rows.close();
    if (progress)
        progress(total, total);
    return entries;
}

std::vector<ChangeEntry> ChangeHistory::ofRow(const Session& session, HistorySubject subject, qint64 id)
{
    session.require(Action::RowHistory);
    Query rows(m_connection);
    switch (subject) {
    case HistorySubject::ShiftRecord:
    case HistorySubject::Worker:
    case HistorySubject::OperationType:
        rows.setText(kColumnsRead + QStringLiteral("where h.table_name = :tab and h.row_id = :id order by h.id desc"));
        rows.setParam(QStringLiteral("tab"), subject == HistorySubject::ShiftRecord ? QStringLiteral("smena")
                                             : subject == HistorySubject::Worker    ? QStringLiteral("person")
                                                                                    : QStringLiteral("vid_oper"));
        break;
    case HistorySubject::Operation:
        // Rate levels have no id of their own: their rows are told by their
        // operation, and a level moved away names it among its old values.
        rows.setText(kColumnsRead + QStringLiteral(
                         "where (h.table_name in ('oper', 'norm') and h.row_id = :id) "
                         "or (h.table_name = 'norm' and h.old_values->>'o_id' = :id_text) "
                         "order by h.id desc"));
        rows.setParam(QStringLiteral("id_text"), QString::number(id));
        break;
    }
    rows.setParam(QStringLiteral("id"), id);
    return read(rows);
}

void ChangeHistory::setPeriodStatement(Query& rows, const QString& select, const ChangeFilter& filter,
                                      const QString& more)
{
    // A period from a day to years: planned for its own values.
    rows.setPlanEachRun(true);
    QString sql = select + QStringLiteral("where h.changed_at >= :from_day and h.changed_at < :to_day");
    if (!filter.table.isEmpty())
        sql += QStringLiteral(" and h.table_name = :tab");
    if (filter.workerId != 0)
        sql += QStringLiteral(" and h.w_id = :worker");
    rows.setText(sql + more);
    rows.setParam(QStringLiteral("from_day"), QDateTime(filter.from, QTime(0, 0)));
    rows.setParam(QStringLiteral("to_day"), QDateTime(filter.to, QTime(0, 0)));
    if (!filter.table.isEmpty())
        rows.setParam(QStringLiteral("tab"), filter.table);
    if (filter.workerId != 0)
        rows.setParam(QStringLiteral("worker"), filter.workerId);
}

void ChangeHistory::setPartStatement(Query& rows, const QString& select, const ChangeFilter& filter, qint64 after,
                                     int most, qint64 last)
{
    // The period's next changes by their key, in the list's order.
    setPeriodStatement(rows, select, filter, QStringLiteral(" and h.id > :after and h.id <= :last order by h.id limit :most"));
    rows.setParam(QStringLiteral("after"), after);
    rows.setParam(QStringLiteral("last"), last);
    rows.setParam(QStringLiteral("most"), most);
}

std::vector<ChangeEntry> ChangeHistory::inPeriod(const Session& session, const ChangeFilter& filter,
                                                 const Progress& progress)
{
    session.require(Action::PeriodChanges);
    Query rows(m_connection);
    setPeriodStatement(rows, kColumnsRead, filter, QStringLiteral(" order by h.id"));
    return read(rows, progress);
}

std::optional<ChangeHistory::KeyRange> ChangeHistory::keyRange(const Session& session, const ChangeFilter& filter)
{
    session.require(Action::PeriodChanges);
    // Whether the period has a change at all, and how long the history kept
    // runs before, in and after it: all through the time index. Told by time,
    // not by the numbers of the period's first and last change: a change
    // numbered late may be dated early (a transaction that began before
    // others, history written afterwards), and would make the numbers say
    // "many outside the period" where there are none.
    Query ends(m_connection);
    ends.setText(QStringLiteral(
        "select (select min(changed_at) from accounts_dep.change_history) as kept_since, "
        "(select max(changed_at) from accounts_dep.change_history) as kept_until, "
        "(select id from accounts_dep.change_history where changed_at >= :from_day and changed_at < :to_day "
        "order by changed_at limit 1) as early"));
    const QDateTime from(filter.from, QTime(0, 0));
    const QDateTime to(filter.to, QTime(0, 0));
    ends.setParam(QStringLiteral("from_day"), from);
    ends.setParam(QStringLiteral("to_day"), to);
    ends.open();
    if (ends.isNull(QStringLiteral("early")))
        return std::nullopt;
    const QDateTime since = ends.value(QStringLiteral("kept_since")).toDateTime();
    const QDateTime until = ends.value(QStringLiteral("kept_until")).toDateTime();
    const qint64 inPeriod = std::max<qint64>(1, std::max(from, since).secsTo(std::min(to, until)));
    const bool manyBefore = since.secsTo(from) > inPeriod;
    const bool manyAfter = to.secsTo(until) > inPeriod;
    KeyRange range;
    if (!manyBefore && !manyAfter)
        return range;
    // The exact bounds: every change of the period, through the time index.
    Query bounds(m_connection);
    bounds.setText(QStringLiteral("select min(id) as first, max(id) as last from (select id from accounts_dep.change_history "
                                  "where changed_at >= :from_day and changed_at < :to_day offset 0) p"));
    bounds.setParam(QStringLiteral("from_day"), from);
    bounds.setParam(QStringLiteral("to_day"), to);
    bounds.open();
    if (manyBefore)
        range.first = bounds.asLongLong(QStringLiteral("first"));
    if (manyAfter)
        range.last = bounds.asLongLong(QStringLiteral("last"));
    return range;
}

std::vector<ChangeEntry> ChangeHistory::inPeriodAfter(const Session& session, const ChangeFilter& filter, qint64 after,
                                                      int most, qint64 last)
{
    session.require(Action::PeriodChanges);
    Query rows(m_connection);
    setPartStatement(rows, kColumnsRead, filter, after, most, last);
    return read(rows);
}

std::vector<ChangeHistory::LineCount> ChangeHistory::lineCountsAfter(const Session& session, const ChangeFilter& filter,
                                                                     qint64 after, int most, qint64 last)
{
    session.require(Action::PeriodChanges);
    Query rows(m_connection);
    setPartStatement(rows, lineCountsRead(), filter, after, most, last);
    rows.open();
    const int count = rows.recordCount();
    const int id = rows.fieldPosition(QStringLiteral("id"));
    const int lines = rows.fieldPosition(QStringLiteral("lines"));
    std::vector<LineCount> counts;
    counts.reserve(size_t(count));
    for (int row = 0; row < count; ++row)
        counts.push_back({rows.valueAt(row, id).toLongLong(), rows.valueAt(row, lines).toInt()});
    return counts;
}

std::vector<ChangeEntry> ChangeHistory::inPeriodBetween(const Session& session, const ChangeFilter& filter,
                                                        qint64 first, qint64 last)
{
    session.require(Action::PeriodChanges);
    Query rows(m_connection);
    setPeriodStatement(rows, kColumnsRead, filter, QStringLiteral(" and h.id between :first and :last order by h.id"));
    rows.setParam(QStringLiteral("first"), first);
    rows.setParam(QStringLiteral("last"), last);
    return read(rows);
}

std::vector<ChangeEntry> ChangeHistory::deletedRecords(const Session& session, const ChangeFilter& filter)
{
    session.require(Action::UndoChange);
    Query rows(m_connection);
    rows.setPlanEachRun(true);
    QString sql = kColumnsRead + QStringLiteral(
        "where h.table_name = 'smena' and h.action = 'delete' and h.changed_at >= :from_day and h.changed_at < :to_day "
        "and not exists (select 1 from accounts_dep.smena s where s.id = h.row_id) "
        "and not exists (select 1 from accounts_dep.change_history l where l.table_name = 'smena' "
        "and l.row_id = h.row_id and l.id > h.id)");
    if (filter.workerId != 0)
        sql += QStringLiteral(" and h.w_id = :worker");
    rows.setText(sql + QStringLiteral(" order by h.id"));
    rows.setParam(QStringLiteral("from_day"), QDateTime(filter.from, QTime(0, 0)));
    rows.setParam(QStringLiteral("to_day"), QDateTime(filter.to, QTime(0, 0)));
    if (filter.workerId != 0)
        rows.setParam(QStringLiteral("worker"), filter.workerId);
    return read(rows, {}, true);
}

ChangeLines::ChangeLines(std::vector<ChangeEntry> entries)
    : m_entries(std::move(entries))
{
    for (int entry = 0; entry < int(m_entries.size()); ++entry) {
        const int texts = int(m_entries[size_t(entry)].changes.size());
        if (texts == 0)
            m_places.push_back({entry, -1});
        for (int text = 0; text < texts; ++text)
            m_places.push_back({entry, text});
    }
}

int ChangeLines::linesLeftInChange(int line) const
{
    const Place place = m_places[size_t(line)];
    return place.text < 0 ? 1 : int(m_entries[size_t(place.entry)].changes.size()) - place.text;
}

ChangeLine ChangeLines::at(int line) const
{
    const Place place = m_places[size_t(line)];
    const ChangeEntry& entry = m_entries[size_t(place.entry)];
    return {entry.id,         entry.whenText(),   entry.whoText(),
            entry.subjectText(), entry.workerName, entry.actionText(),
            place.text < 0 ? QString() : entry.changes[place.text]};
}

ChangeLinesInParts::ChangeLinesInParts(Connection& connection, Session session, ChangeFilter filter)
    : m_connection(connection), m_session(std::move(session)), m_filter(std::move(filter))
{
}

namespace {

// The changes whose lines are made at once when one of them is looked at:
// a dozen pages or so, read by key in a few hundredths of a second.
constexpr int kPieceChanges = 128;
constexpr size_t kHeldPieces = 8;

} // namespace

bool ChangeLinesInParts::readMore(int most)
{
    if (m_complete)
        return false;
    ChangeHistory history(m_connection);
    if (m_ids.empty()) {
        m_keys = history.keyRange(m_session, m_filter);
        if (!m_keys) {
            m_complete = true;
            return false;
        }
    }
    const qint64 after = m_ids.empty() ? m_keys->first - 1 : m_ids.back();
    const std::vector<ChangeHistory::LineCount> counts =
        history.lineCountsAfter(m_session, m_filter, after, most, m_keys->last);
    m_complete = int(counts.size()) < most;
    for (const ChangeHistory::LineCount& change : counts) {
        m_ids.push_back(change.id);
        m_firstLines.push_back(m_lineCount);
        m_lineCount += change.lines;
    }
    if (m_complete) {
        m_ids.shrink_to_fit();
        m_firstLines.shrink_to_fit();
    }
    return !m_complete;
}

int ChangeLinesInParts::changeOf(int line) const
{
    const auto holds = [&](int change) {
        return change < int(m_firstLines.size()) && m_firstLines[size_t(change)] <= line
               && (change + 1 == int(m_firstLines.size()) || line < m_firstLines[size_t(change) + 1]);
    };
    if (holds(m_lastChange))
        return m_lastChange;
    if (holds(m_lastChange + 1))
        return ++m_lastChange;
    const auto after = std::upper_bound(m_firstLines.begin(), m_firstLines.end(), line);
    m_lastChange = std::max(0, int(std::distance(m_firstLines.begin(), after)) - 1);
    return m_lastChange;
}

int ChangeLinesInParts::linesLeftInChange(int line) const
{
    const size_t next = size_t(changeOf(line)) + 1;
    return (next < m_firstLines.size() ? m_firstLines[next] : m_lineCount) - line;
}

const ChangeLines& ChangeLinesInParts::piece(int index) const
{
    const auto first = m_ids.begin() + qsizetype(index) * kPieceChanges;
    const auto end = m_ids.begin() + std::min<qsizetype>(qsizetype(m_ids.size()), qsizetype(index + 1) * kPieceChanges);
    for (auto held = m_held.begin(); held != m_held.end(); ++held) {
        // The last piece grows while the changes are counted.
        if (held->first == index && held->second.changeCount() == end - first) {
            std::rotate(m_held.begin(), held, std::next(held)); // used last: let go last
            return m_held.front().second;
        }
    }
    // Read by its keys: the changes between its first and last that were
    // counted (one committed there since is not among its lines).
    std::erase_if(m_held, [index](const auto& held) { return held.first == index; });
    std::vector<ChangeEntry> entries =
        ChangeHistory(m_connection).inPeriodBetween(m_session, m_filter, *first, *std::prev(end));
    std::erase_if(entries, [&](const ChangeEntry& entry) { return !std::binary_search(first, end, entry.id); });
    m_held.emplace_front(index, ChangeLines(std::move(entries)));
    while (m_held.size() > kHeldPieces)
        m_held.pop_back();
    return m_held.front().second;
}

ChangeLine ChangeLinesInParts::at(int line) const
{
    const int index = changeOf(line) / kPieceChanges;
    const ChangeLines& lines = piece(index);
    const int inPiece = line - m_firstLines[size_t(index) * kPieceChanges];
    return inPiece < lines.count() ? lines.at(inPiece) : ChangeLine{};
}

bool ChangeLinesInParts::opensChange(int line) const
{
    return m_firstLines[size_t(changeOf(line))] == line;
}

qint64 ChangeLinesInParts::changeIdAt(int line) const
{
    return m_ids[size_t(changeOf(line))];
}
