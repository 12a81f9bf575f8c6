#include "ChangeHistory.h"

#include "Format.h"
#include "ProgressPace.h"
#include "Session.h"
#include "data/Connection.h"
#include "data/ProductKindNames.h"
#include "data/DbError.h"
#include "data/Query.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <iterator>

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
    {"calendar", "Календарь"}, {"month_close", "Закрытие месяца"},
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
    const qlonglong lastTwo = rows % 100;
    const qlonglong last = rows % 10;
    const char* word = (lastTwo >= 11 && lastTwo <= 14) ? "строк"
                       : last == 1                      ? "строка"
                       : (last >= 2 && last <= 4)       ? "строки"
                                                        : "строк";
    return QStringLiteral("%1 %2").arg(rows).arg(QString::fromUtf8(word));
}

// The names of the ids the changes mention, read once for all of them.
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
        readKind(connection, Kind::Worker,
                 QStringLiteral("select id, fio as name from accounts_dep.person where id = any(cast(:ids as integer[]))"));
        readKind(connection, Kind::Product,
                 QStringLiteral("select id, marka as name from accounts_dep.izdel where id = any(cast(:ids as integer[]))"));
        readKind(connection, Kind::OperationType,
                 QStringLiteral("select id, vid as name from accounts_dep.vid_oper where id = any(cast(:ids as integer[]))"));
        // As the record editor names an operation: mark, type, kind.
        readKind(connection, Kind::Operation,
                 QStringLiteral("select oper.id, concat_ws('; ', trim(izdel.marka), trim(vid_oper.vid), %1) as name "
                                "from accounts_dep.oper left join accounts_dep.izdel on izdel.id = oper.i_id "
                                "left join accounts_dep.vid_oper on vid_oper.id = oper.vid "
                                "where oper.id = any(cast(:ids as integer[]))")
                     .arg(productKindNameSql(QStringLiteral("oper.naimen"))));
    }

    // The name, or the number when the row is gone.
    QString of(Kind kind, qlonglong id) const
    {
        const QString name = m_names.value(kind).value(id);
        return name.isEmpty() ? QStringLiteral("№ %1").arg(id) : name;
    }

private:
    void readKind(Connection& connection, Kind kind, const QString& sql)
    {
        const QSet<qlonglong> ids = m_wanted.value(kind);
        if (ids.isEmpty())
            return;
        QStringList list;
        for (const qlonglong id : ids)
            list << QString::number(id);
        Query rows(connection);
        rows.setText(sql);
        rows.setParam(QStringLiteral("ids"), QStringLiteral("{%1}").arg(list.join(u',')));
        rows.open();
        QHash<qlonglong, QString>& names = m_names[kind];
        for (rows.first(); !rows.eof(); rows.next())
            names.insert(rows.asLongLong(QStringLiteral("id")), rows.asString(QStringLiteral("name")).trimmed());
    }

    QHash<Kind, QSet<qlonglong>> m_wanted;
    QHash<Kind, QHash<qlonglong, QString>> m_names;
};

QString valueText(Kind kind, const QJsonValue& value, const Names& names)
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
        return names.of(kind, qlonglong(number));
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

QStringList changeTexts(const ChangeEntry& entry, const StoredValues& change, const Names& names)
{
    const QString& table = entry.table;
    const QString& action = entry.action;
    if (action == u"rebuild") {
        const QJsonObject& done = change.newValues;
        return {QStringLiteral("Пересчёт табеля за %1.%2 (%3)")
                    .arg(done.value(QStringLiteral("month")).toInt(), 2, 10, QChar(u'0'))
                    .arg(done.value(QStringLiteral("year")).toInt())
                    .arg(rowsText(qlonglong(done.value(QStringLiteral("rows")).toDouble())))};
    }
    QStringList texts;
    if (action == u"update") {
        QStringList present = change.newValues.keys();
        for (const QString& column : change.oldValues.keys()) {
            if (!present.contains(column))
                present << column;
        }
        for (const QString& column : orderedColumns(table, present)) {
            const Kind kind = kindOf(table, column);
            texts << ChangeHistory::columnLabel(table, column) + QStringLiteral(": ")
                         + valueText(kind, change.oldValues.value(column), names) + kArrow
                         + valueText(kind, change.newValues.value(column), names);
        }
        return texts;
    }
    // An addition or a deletion: the whole row, but for its own id (the row
    // the change is of) and the ERP's references the program leaves at 0.
    const QJsonObject& row = action == u"delete" ? change.oldValues : change.newValues;
    for (const QString& column : orderedColumns(table, row.keys())) {
        const Kind kind = kindOf(table, column);
        const QJsonValue value = row.value(column);
        if (column == u"id" || (kind == Kind::ErpReference && (value.isNull() || value.toDouble() == 0)))
            continue;
        texts << ChangeHistory::columnLabel(table, column) + QStringLiteral(": ") + valueText(kind, value, names);
    }
    return texts;
}

const QString kColumnsRead = QStringLiteral(
    "select h.id, h.changed_at, h.table_name, h.row_id, h.action, h.old_values::text as old_values, "
    "h.new_values::text as new_values, h.w_id, h.program_role, h.workstation, h.os_user, h.db_login, "
    "host(h.client_addr) as client_addr from accounts_dep.change_history h ");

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
    if (action == u"insert")
        return QStringLiteral("Добавление");
    if (action == u"update")
        return QStringLiteral("Изменение");
    if (action == u"delete")
        return QStringLiteral("Удаление");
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

std::vector<ChangeEntry> ChangeHistory::read(Query& rows, const Progress& progress)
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
        for (const QString& text : changeTexts(entry, storedValues(rows), names))
            entry.changes << *shared.insert(text);
        if (entry.workerId)
            entry.workerName = names.of(Kind::Worker, *entry.workerId);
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

std::vector<ChangeEntry> ChangeHistory::inPeriod(const Session& session, const ChangeFilter& filter,
                                                 const Progress& progress)
{
    session.require(Action::PeriodChanges);
    Query rows(m_connection);
    // A period from a day to years: planned for its own values.
    rows.setPlanEachRun(true);
    QString sql = kColumnsRead + QStringLiteral("where h.changed_at >= :from_day and h.changed_at < :to_day");
    if (!filter.table.isEmpty())
        sql += QStringLiteral(" and h.table_name = :tab");
    if (filter.workerId != 0)
        sql += QStringLiteral(" and h.w_id = :worker");
    rows.setText(sql + QStringLiteral(" order by h.id"));
    rows.setParam(QStringLiteral("from_day"), QDateTime(filter.from, QTime(0, 0)));
    rows.setParam(QStringLiteral("to_day"), QDateTime(filter.to, QTime(0, 0)));
    if (!filter.table.isEmpty())
        rows.setParam(QStringLiteral("tab"), filter.table);
    if (filter.workerId != 0)
        rows.setParam(QStringLiteral("worker"), filter.workerId);
    return read(rows, progress);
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

ChangeLine ChangeLines::at(int line) const
{
    const Place place = m_places[size_t(line)];
    const ChangeEntry& entry = m_entries[size_t(place.entry)];
    return {entry.id,         entry.whenText(),   entry.whoText(),
            entry.subjectText(), entry.workerName, entry.actionText(),
            place.text < 0 ? QString() : entry.changes[place.text]};
}
