/*
 * Stores, changes and deletes shift records in accounts_dep.smena, and refreshes the timesheet
 * cells they touch. save, saveAll and remove each run inside one connection transaction. A save
 * checks the typed entry first without reading the database, then takes per-worker advisory locks,
 * then makes one combined read (checkAndPrice) before it inserts or updates. saveAll checks every
 * crew row against the database and against the earlier rows, gathers the refusals into
 * EntriesRefused, and inserts only when no row is refused. Acceptance marks are handed on to
 * ShiftAcceptance.
 */
#include "ShiftRecords.h"

#include "DaysOff.h"
#include "Format.h"
#include "InputText.h"
#include "MonthClose.h"
#include "PiecePrice.h"
#include "RuleRefusal.h"
#include "Session.h"
#include "ShiftAcceptance.h"
#include "TimesheetCell.h"
#include "data/ChangeCheck.h"
#include "data/Command.h"
#include "data/Connection.h"
#include "data/Query.h"

#include <QVariantHash>

#include <algorithm>
#include <limits>
#include <set>
#include <stdexcept>
#include <tuple>

namespace {

// The first key of the advisory locks that make storing hours of one worker
// wait for another workstation doing the same ("ТБ" in two bytes).
constexpr int hoursLockKind = 0x5442;

// The largest value each number field's column holds.
struct NumberField
{
    const char* name;
    qlonglong max;
};
// The limits are those of qint32 (2147483647) and qint16 (32767); checkEntry compares the typed
// digits against them before number() converts them with toInt.
constexpr NumberField quantityField{"Кол-во", std::numeric_limits<qint32>::max()};
constexpr NumberField rejectsField{"Брак", std::numeric_limits<qint16>::max()};
// Hours go on into the timesheet, whose day cells are small integers.
constexpr NumberField hoursField{"Время", std::numeric_limits<qint16>::max()};
constexpr NumberField colourField{"Цвет", std::numeric_limits<qint32>::max()};

// An empty or unparsable text gives 0, as QString::toInt does, so an empty colour becomes colour
// 0; checkEntry must run first so that no value too large for its column reaches this point.
int number(const QString& typed)
{
    return trimmedInput(typed).toInt(); // checked before: digits only, within the column
}

// The six columns that identify a record under the duplicate rule, named as the statements'
// parameters. The colour goes in as a number, so an empty colour and "0" give the same key.
QVariantHash recordKey(const ShiftRecordEntry& entry)
{
    return {
        {QStringLiteral("w_id"), entry.workerId}, {QStringLiteral("o_id"), entry.operationId},
        {QStringLiteral("i_id"), entry.productId}, {QStringLiteral("data"), entry.day},
        {QStringLiteral("smena"), entry.shift},    {QStringLiteral("color"), number(entry.colour)},
    };
}

// Every column a stored record gets from its entry and its price.
QVariantHash recordValues(const ShiftRecordEntry& entry, double price, const QDate& entryDate)
{
    // Starts from the key so that insert and update bind the same parameter names; cena is the
    // price worked out by the caller, vvod the date of entry.
    QVariantHash values = recordKey(entry);
    values.insert(QStringLiteral("cena"), price);
    values.insert(QStringLiteral("kol_vo"), number(entry.quantity));
    values.insert(QStringLiteral("brak"), number(entry.rejects));
    values.insert(QStringLiteral("time"), number(entry.hours));
    values.insert(QStringLiteral("vvod"), entryDate);
    return values;
}

// The duplicate rule's key: two entries with the same one are the same record.
auto keyOf(const ShiftRecordEntry& entry)
{
    // Holds the same six values as recordKey, as a tuple so that saveAll can compare two entries
    // with ==; the colour is compared as a number, so "05" and "5" match.
    return std::make_tuple(entry.workerId, entry.operationId, entry.productId, entry.day, entry.shift, number(entry.colour));
}

QString refusedRowsMessage(const std::vector<RefusedEntry>& rows)
{
    // Enough lines to see what is wrong; the window marks every row anyway.
    constexpr size_t listed = 10;
    QStringList lines{QStringLiteral("Ничего не записано. Исправьте отмеченные строки:")};
    for (size_t i = 0; i < rows.size() && i < listed; ++i)
        lines << QStringLiteral("строка %1: %2").arg(rows[i].row + 1).arg(rows[i].reason);
    if (rows.size() > listed)
        lines << QStringLiteral("и ещё строк: %1").arg(rows.size() - listed);
    return lines.join(u'\n');
}

QString duplicateMessage()
{
    return QStringLiteral("Позиция с такими параметрами уже заведена!");
}

// The worker's name is trimmed and the date formatted; total is the sum that broke the limit, and
// the last argument is maxHoursOfDay.
QString tooManyHoursMessage(const QString& workerName, const QDate& day, qlonglong total)
{
    return QStringLiteral("У работника %1 за %2 получается %3 ч. (во всех сменах), больше %4 ч. в сутки. "
                          "Ничего не записано.")
        .arg(trimmedInput(workerName), dateText(day))
        .arg(total)
        .arg(ShiftRecords::maxHoursOfDay);
}

} // namespace

// The base class is initialized before m_rows, so refusedRowsMessage reads rows before the move
// empties them.
EntriesRefused::EntriesRefused(std::vector<RefusedEntry> rows)
    : RuleRefusal(refusedRowsMessage(rows)), m_rows(std::move(rows))
{
}

bool ShiftRecords::needsColour(const QString& operationText)
{
    // Upper-casing first makes the test ignore case: any operation text containing the word, in
    // any case, needs a colour.
    return operationText.toUpper().contains(QStringLiteral("КРАСКА"));
}

// Reads nothing from the database: it checks the required picks and fields, digits only, the
// column limits, and that rejects do not exceed quantity.
void ShiftRecords::checkEntry(const ShiftRecordEntry& entry) const
{
    const auto empty = [](const QString& text) { return trimmedInput(text).isEmpty(); };
    // The product may be 0; the colour is required only for a painting entry.
    if (entry.workerId == 0 || entry.operationId == 0 || !entry.day.isValid() || empty(entry.quantity)
        || empty(entry.rejects) || empty(entry.hours) || (entry.painting && empty(entry.colour)))
        throw RuleRefusal(QStringLiteral("Все поля должны быть заполнены!"));

    // The colour is checked even when not painting: an empty one passes both tests, and a typed
    // one must still be digits within its column.
    const std::pair<const QString&, NumberField> fields[] = {
        {entry.quantity, quantityField}, {entry.rejects, rejectsField}, {entry.hours, hoursField}, {entry.colour, colourField}};
    for (const auto& [typed, field] : fields) {
        const QString text = trimmedInput(typed);
        // Typing and pasting let only digits in; whatever else got there is not a number.
        if (!std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
            throw RuleRefusal(QStringLiteral("В поле «%1» можно вводить только цифры!").arg(QString::fromUtf8(field.name)));
        bool ok = true;
        // toLongLong fails on a run of digits beyond qlonglong, and ok=false reports that as too
        // large as well; for example, hours "40000" exceed 32767 and are refused.
        if (!text.isEmpty() && (text.toLongLong(&ok) > field.max || !ok))
            throw RuleRefusal(QStringLiteral("Слишком большое число в поле «%1»: не больше %2.")
                                  .arg(QString::fromUtf8(field.name))
                                  .arg(field.max));
    }
    // Compares the converted numbers, so rejects "007" against quantity "10" compares 7 with 10
    // and passes.
    if (number(entry.rejects) > number(entry.quantity))
        throw RuleRefusal(QStringLiteral("Брак не может быть больше количества!"));
}

// Counts the other records with the same key; id<>:id leaves the record being changed out of the
// count.
void ShiftRecords::checkDuplicate(const ShiftRecordEntry& entry) const
{
    // A unique index keeps the rule when two workstations save at once; this
    // check gives the message before anything is written.
    Query duplicates(m_connection);
    duplicates.setText(QStringLiteral(
        "select count(id) as cnt from accounts_dep.smena where w_id=:w_id and o_id=:o_id and i_id=:i_id "
        "and data=:data and smena=:smena and color=:color and id<>:id"));
    duplicates.setParams(recordKey(entry));
    duplicates.setParam(QStringLiteral("id"), entry.recordId);
    readBeforeChange([&] { duplicates.open(); });
    if (duplicates.asInt(QStringLiteral("cnt")) > 0)
        throw RuleRefusal(duplicateMessage());
}

// Takes the list by value so that it can sort and deduplicate its own copy.
void ShiftRecords::lockWorkersHours(std::vector<int> workers)
{
    // Two workstations storing hours of one worker check one after the other;
    // in one order, so that two crews sharing workers cannot wait for each other.
    std::sort(workers.begin(), workers.end());
    // Each worker is locked once: a crew with workers 7, 3, 7 locks 3 and then 7.
    workers.erase(std::unique(workers.begin(), workers.end()), workers.end());
    for (const int worker : workers) {
        Query lock(m_connection);
        // pg_advisory_xact_lock holds until the surrounding transaction ends, so the caller must
        // already be inside the transaction whose checks and writes it guards. The outer select
        // only gives the Query a row to open.
        lock.setText(QStringLiteral("select 1 as locked from (select pg_advisory_xact_lock(:kind, :w_id)) l"));
        lock.setParam(QStringLiteral("kind"), hoursLockKind);
        lock.setParam(QStringLiteral("w_id"), worker);
        lock.open();
    }
}

// Sums the worker's stored hours of the date over all shifts, leaving the record itself out, then
// adds the entry's hours and alsoNew. For example, 16 stored + 6 typed + 4 from earlier rows gives
// 26, which is over 24 and refused.
void ShiftRecords::checkHours(const ShiftRecordEntry& entry, int alsoNew) const
{
    Query hours(m_connection);
    hours.setText(QStringLiteral(
        "select coalesce(sum(time), 0) as total, (select max(fio) from accounts_dep.person where id=:w_id) as fio "
        "from accounts_dep.smena where w_id=:w_id and data=:data and id<>:id"));
    hours.setParam(QStringLiteral("w_id"), entry.workerId);
    hours.setParam(QStringLiteral("data"), entry.day);
    hours.setParam(QStringLiteral("id"), entry.recordId);
    hours.open();
    const qlonglong total = hours.asLongLong(QStringLiteral("total")) + number(entry.hours) + alsoNew;
    if (total > maxHoursOfDay)
        throw RuleRefusal(tooManyHoursMessage(hours.asString(QStringLiteral("fio")), entry.day, total));
}

double ShiftRecords::checkAndPrice(const ShiftRecordEntry& entry) const
{
    Query facts(m_connection);
    // In one statement: the close columns, the duplicate count, the worker's hours total, the
    // worker's name, whether the date is a day off, and the lowest rate. :month and :day are bound
    // below for the fragments from MonthClose, DaysOffCalendar and lowestRateSql.
    facts.setText(QStringLiteral(
        "select %1, "
        "(select count(id) from accounts_dep.smena where w_id=:w_id and o_id=:o_id and i_id=:i_id "
        "and data=:data and smena=:smena and color=:color and id<>:id) as cnt, "
        "(select coalesce(sum(time), 0) from accounts_dep.smena where w_id=:w_id and data=:data and id<>:id) as total, "
        "(select max(fio) from accounts_dep.person where id=:w_id) as fio, "
        "case when %2 then 1 else 0 end as off, %3 as cena")
                      .arg(MonthClose::closedColumnsSql(), DaysOffCalendar::dayOffSql(), lowestRateSql()));
    facts.setParams(recordKey(entry));
    facts.setParam(QStringLiteral("id"), entry.recordId);
    facts.setParam(QStringLiteral("month"), MonthClose::firstDay(entry.day));
    facts.setParam(QStringLiteral("day"), entry.day);
    facts.open();
    // The month's close is checked first, then the duplicate rule, then the hours, so a closed
    // month is reported even when other rules also fail.
    if (const auto refusal = MonthClose::refusalFrom(entry.day, facts.value(QStringLiteral("closed_on")),
                                                     facts.value(QStringLiteral("closed_by"))))
        throw RuleRefusal(*refusal);
    if (facts.asInt(QStringLiteral("cnt")) > 0)
        throw RuleRefusal(duplicateMessage());
    const qlonglong total = facts.asLongLong(QStringLiteral("total")) + number(entry.hours);
    if (total > maxHoursOfDay)
        throw RuleRefusal(tooManyHoursMessage(facts.asString(QStringLiteral("fio")), entry.day, total));
    // The price depends on the operation's lowest rate, whether the record's own date is a day
    // off, and the shift.
    return piecePrice(lowestRateOf(facts.value(QStringLiteral("cena"))),
                      {facts.asInt(QStringLiteral("off")) == 1, entry.shift});
}

ShiftRecords::Where ShiftRecords::lockRecord(int recordId)
{
    Query record(m_connection);
    // for update holds the row until the transaction ends, so its worker, shift and date cannot
    // change under the caller; an empty result throws the data layer's row-gone error.
    record.setText(QStringLiteral("select w_id, smena, data from accounts_dep.smena where id=:id for update"));
    record.setParam(QStringLiteral("id"), recordId);
    record.open();
    if (record.isEmpty())
        throw Query::rowGoneError();
    return {record.asInt(QStringLiteral("w_id")), record.asInt(QStringLiteral("smena")),
            record.asDate(QStringLiteral("data"))};
}

int ShiftRecords::insert(const ShiftRecordEntry& entry, const QDate& entryDate)
{
    // Used by saveAll, whose checks do not read a price, so the entry is priced here with
    // unitPrice.
    return insert(entry, entryDate, unitPrice(m_connection, entry.operationId, entry.day, entry.shift));
}

int ShiftRecords::insert(const ShiftRecordEntry& entry, const QDate& entryDate, double price)
{
    const QVariantHash values = recordValues(entry, price, entryDate);
    Query insert(m_connection);
    // A new record starts not accepted ('no') with the other columns set to 0; returning id gives
    // the stored id without a second read.
    insert.setText(QStringLiteral(
        "insert into accounts_dep.smena(w_id, i_id, o_id, cena, kol_vo, brak, data, smena, color, time, "
        "vvod, ok, prize, id_doc, id_doc_item, f_gds_qty_use, id_gds_use, id_cons_use) "
        "values(:w_id, :i_id, :o_id, :cena, :kol_vo, :brak, :data, :smena, :color, :time, "
        ":vvod, 'no', 0, 0, 0, 0, 0, 0) returning id"));
    insert.setParams(values);
    insert.open();
    return insert.asInt(QStringLiteral("id"));
}

int ShiftRecords::save(const Session& session, const ShiftRecordEntry& entry, const QDate& entryDate)
{
    const bool adding = entry.recordId == 0;
    // The role is checked before anything else, so a refused role never reaches the entry checks
    // or the database.
    session.require(adding ? Action::AddRecord : Action::ChangeRecord);
    // Typed faults are refused before the transaction opens and before any lock is taken.
    checkEntry(entry);

    int id = entry.recordId;
    m_connection.transaction([&] {
        // The lock comes before the read, so another workstation storing hours of the same worker
        // waits until this transaction ends and then sees these hours.
        lockWorkersHours({entry.workerId});
        // The month, the duplicate rule, the hours and the price in one read.
        const double price = checkAndPrice(entry);
        if (adding) {
            id = insert(entry, entryDate, price);
        } else {
            // Locking and reading the old row first refuses a record deleted meanwhile and keeps
            // its old worker, shift and date for the cell it leaves.
            const Where left = lockRecord(entry.recordId);
            // checkAndPrice checked only the new date's month; when the record moves to another
            // month, the old month must be open too.
            if (MonthClose::firstDay(left.day) != MonthClose::firstDay(entry.day))
                MonthClose(m_connection).requireOpen(left.day); // nor may a record leave a closed month
            const QVariantHash values = recordValues(entry, price, entryDate);
            Command update(m_connection);
            update.setText(QStringLiteral(
                "update accounts_dep.smena set w_id=:w_id, i_id=:i_id, o_id=:o_id, cena=:cena, kol_vo=:kol_vo, "
                "brak=:brak, data=:data, smena=:smena, color=:color, time=:time, vvod=:vvod, prize=0, "
                "id_doc=0, id_doc_item=0, f_gds_qty_use=0, id_gds_use=0, id_cons_use=0 where id=:id"));
            update.setParams(values);
            update.setParam(QStringLiteral("id"), entry.recordId);
            update.executeOnRow();
            // When the record moves to another cell, the old cell is recomputed here; the new cell
            // is always recomputed below.
            if (left.worker != entry.workerId || left.shift != entry.shift || left.day != entry.day)
                updateTimesheetCell(m_connection, left.worker, left.shift, left.day);
        }
        updateTimesheetCell(m_connection, entry.workerId, entry.shift, entry.day);
    });
    return id;
}

std::vector<int> ShiftRecords::saveAll(const Session& session, const std::vector<ShiftRecordEntry>& entries,
                                       const QDate& entryDate)
{
    // Only adding is allowed here; invalid_argument marks a caller error rather than a rule
    // refused for a row.
    session.require(Action::AddRecord);
    for (const ShiftRecordEntry& entry : entries) {
        if (entry.recordId != 0)
            throw std::invalid_argument("saveAll stores new records only");
    }

    std::vector<int> ids;
    ids.reserve(entries.size());
    // Built once, outside the loop, and used for every row's month check.
    const MonthClose months(m_connection);
    m_connection.transaction([&] {
        std::vector<int> workers;
        for (const ShiftRecordEntry& entry : entries)
            workers.push_back(entry.workerId);
        // Every worker of the crew is locked at once and in sorted order before any row is
        // checked, so the hours read below cannot change until the transaction ends.
        lockWorkersHours(workers);

        // Every row checked, so that the message names every faulty one; the
        // hours of a worker's earlier rows of the same date count for the later ones.
        std::vector<RefusedEntry> refused;
        for (int row = 0; row < int(entries.size()); ++row) {
            const ShiftRecordEntry& entry = entries[size_t(row)];
            try {
                checkEntry(entry);
                months.requireOpen(entry.day);
                int earlierHours = 0;
                for (int earlier = 0; earlier < row; ++earlier) {
                    const ShiftRecordEntry& other = entries[size_t(earlier)];
                    // Of two rows with the same key, the later one is refused, naming the earlier
                    // one 1-based.
                    if (keyOf(other) == keyOf(entry))
                        throw RuleRefusal(QStringLiteral("Такая же позиция уже есть в строке %1.").arg(earlier + 1));
                    // Earlier rows count even when they were refused for another reason. With
                    // three 10-hour rows for one worker and date and nothing stored, the third
                    // sees 20 + 10 = 30 and is refused.
                    if (other.workerId == entry.workerId && other.day == entry.day)
                        earlierHours += number(other.hours);
                }
                // The rules are checked one by one rather than through checkAndPrice; the price is
                // worked out later, at insert.
                checkDuplicate(entry);
                checkHours(entry, earlierHours);
            } catch (const RuleRefusal& refusal) {
                // Only a RuleRefusal becomes a refused row; any other exception leaves the loop
                // and ends the transaction.
                refused.push_back({row, refusal.message()});
            }
        }
        if (!refused.empty())
            throw EntriesRefused(std::move(refused));

        for (int row = 0; row < int(entries.size()); ++row) {
            try {
                // Inserts run in entry order, so ids line up with entries.
                ids.push_back(insert(entries[size_t(row)], entryDate));
            } catch (const DbError& error) {
                // A rule the database keeps refused the row: its worker or
                // operation was deleted, the same record stored or its month
                // closed, on another workstation since the checks. The transaction takes back the rest.
                const bool refusedRow = !error.constraint().isEmpty() || MonthClose::refusalOf(error);
                // Any other database error is rethrown unchanged, not reported as a refused row.
                if (error.kind() != DbError::Kind::Statement || !refusedRow)
                    throw;
                // Only the row whose insert failed is named.
                throw EntriesRefused({{row, error.message()}});
            }
        }
        // Each cell once, however many of the crew's records it sums.
        std::set<std::tuple<int, int, QDate>> cells;
        for (const ShiftRecordEntry& entry : entries) {
            // insert(...).second is true only the first time a cell appears, so each cell is
            // recomputed once.
            if (cells.insert({entry.workerId, entry.shift, entry.day}).second)
                updateTimesheetCell(m_connection, entry.workerId, entry.shift, entry.day);
        }
    });
    return ids;
}

void ShiftRecords::remove(const Session& session, int recordId)
{
    session.require(Action::DeleteRecord);
    m_connection.transaction([&] {
        // The month is checked on the record's stored date, read under the row lock, not on
        // anything the caller passes.
        const Where record = lockRecord(recordId);
        MonthClose(m_connection).requireOpen(record.day);
        Command deletion(m_connection);
        deletion.setText(QStringLiteral("delete from accounts_dep.smena where id=:id"));
        deletion.setParam(QStringLiteral("id"), recordId);
        deletion.executeOnRow();
        // Runs after the delete, so the recomputed cell no longer sums the removed record.
        updateTimesheetCell(m_connection, record.worker, record.shift, record.day);
    });
}

QString ShiftRecords::toggleAcceptance(const Session& session, int recordId, const QString& shownMark)
{
    // Any mark that isAccepted does not recognise, including an empty one, counts as not accepted,
    // so toggling accepts it.
    const bool accept = !isAccepted(shownMark);
    ShiftAcceptance(m_connection).setAccepted(session, recordId, accept);
    // Returns the stored form "ok" or "no" even when the shown mark was "да".
    return accept ? QStringLiteral("ok") : QStringLiteral("no");
}
