/*
 * Lists deleted shift records from the change history and restores them. restore reads each
 * requested deletion's stored values in one query, together with flags for what stands in the way.
 * It checks every row against the rules of a new record and against the rows before it in the same
 * batch, and collects every refusal before storing anything. Then it reinserts each row whole from
 * its jsonb and refreshes each touched timesheet cell once, all inside one transaction.
 */
#include "DeletedRecords.h"

#include "MonthClose.h"
#include "Session.h"
#include "TimesheetCell.h"
#include "data/Command.h"
#include "data/Connection.h"
#include "data/DbError.h"
#include "data/Query.h"

#include <QHash>

#include <set>
#include <tuple>

namespace {

// A deleted record as its deletion's history row stored it, and what stands
// in its way now.
struct Deleted
{
    int recordId = 0;
    // Set when a smena row with the deleted record's id exists now.
    bool present = false; // back in the journal already
    // Each of the three "gone" flags is set when the referenced worker, product or operation id no
    // longer exists.
    bool workerGone = false;
    bool productGone = false;
    bool operationGone = false;
    // The record's key columns in the form the ShiftRecords checks take, with colour and hours as
    // number texts.
    ShiftRecordEntry entry;
};

// The numbers of a jsonb row, as the checks of a new record read them.
const QString kDeletedRead = QStringLiteral(
    "select h.id, h.row_id, (h.old_values->>'w_id')::integer as w_id, (h.old_values->>'i_id')::integer as i_id, "
    "(h.old_values->>'o_id')::integer as o_id, (h.old_values->>'data')::date as data, "
    "(h.old_values->>'smena')::integer as smena, coalesce((h.old_values->>'color')::integer, 0) as color, "
    "coalesce((h.old_values->>'time')::integer, 0) as hours, "
    "exists (select 1 from accounts_dep.smena s where s.id = h.row_id) as present, "
    "not exists (select 1 from accounts_dep.person p where p.id = (h.old_values->>'w_id')::integer) as worker_gone, "
    "not exists (select 1 from accounts_dep.izdel i where i.id = (h.old_values->>'i_id')::integer) as product_gone, "
    "not exists (select 1 from accounts_dep.oper o where o.id = (h.old_values->>'o_id')::integer) as operation_gone "
    "from accounts_dep.change_history h "
    "where h.id = any(cast(:ids as bigint[])) and h.table_name = 'smena' and h.action = 'delete'");

// True when the value converts to true or reads as the text "1".
bool flag(const Query& row, const QString& field)
{
    const QVariant value = row.value(field);
    return value.toBool() || value.toString() == u"1";
}

// Passes all ids as one array literal cast to bigint[]; an empty list gives "{}" and no rows. The
// result is keyed by history id. An id that is not a smena deletion is absent, and restore reports
// it as not found. Repeated ids collapse into one entry, and a missing colour or time reads as 0
// through coalesce.
QHash<qint64, Deleted> readDeleted(Connection& connection, const std::vector<qint64>& deletionIds)
{
    QStringList ids;
    for (const qint64 id : deletionIds)
        ids << QString::number(id);
    Query rows(connection);
    rows.setText(kDeletedRead);
    // For example, ids 5 and 7 become the text "{5,7}".
    rows.setParam(QStringLiteral("ids"), QStringLiteral("{%1}").arg(ids.join(u',')));
    rows.open();
    QHash<qint64, Deleted> found;
    for (rows.first(); !rows.eof(); rows.next()) {
        Deleted deleted;
        deleted.recordId = rows.asInt(QStringLiteral("row_id"));
        deleted.present = flag(rows, QStringLiteral("present"));
        deleted.workerGone = flag(rows, QStringLiteral("worker_gone"));
        deleted.productGone = flag(rows, QStringLiteral("product_gone"));
        deleted.operationGone = flag(rows, QStringLiteral("operation_gone"));
        ShiftRecordEntry& entry = deleted.entry;
        entry.recordId = deleted.recordId;
        entry.workerId = rows.asInt(QStringLiteral("w_id"));
        entry.productId = rows.asInt(QStringLiteral("i_id"));
        entry.operationId = rows.asInt(QStringLiteral("o_id"));
        entry.day = rows.asDate(QStringLiteral("data"));
        entry.shift = rows.asInt(QStringLiteral("smena"));
        entry.colour = QString::number(rows.asInt(QStringLiteral("color")));
        entry.hours = QString::number(rows.asInt(QStringLiteral("hours")));
        found.insert(rows.asLongLong(QStringLiteral("id")), deleted);
    }
    return found;
}

// Two entries equal on worker, operation, product, day, shift and numeric colour are the same
// position; the colour text is compared as a number.
auto keyOf(const ShiftRecordEntry& entry)
{
    return std::make_tuple(entry.workerId, entry.operationId, entry.productId, entry.day, entry.shift, entry.colour.toInt());
}

} // namespace

// Turns each deletion from ChangeHistory::deletedRecords into a DeletedRecord. The columns are
// taken from the history's value texts by column name, a missing row id becomes 0, and the "ok"
// value is rendered by ShiftRecords::acceptanceText.
std::vector<DeletedRecord> DeletedRecords::inPeriod(const Session& session, const ChangeFilter& filter)
{
    std::vector<DeletedRecord> records;
    for (const ChangeEntry& deletion : ChangeHistory(m_connection).deletedRecords(session, filter)) {
        const auto value = [&](const char* column) { return deletion.valueTexts.value(QString::fromLatin1(column)); };
        DeletedRecord record;
        record.deletionId = deletion.id;
        record.recordId = int(deletion.rowId.value_or(0));
        record.workerId = deletion.workerId.value_or(0);
        record.when = deletion.whenText();
        record.who = deletion.whoText();
        record.day = value("data");
        record.shift = value("smena");
        record.worker = value("w_id");
        record.product = value("i_id");
        record.operation = value("o_id");
        record.colour = value("color");
        record.hours = value("time");
        record.quantity = value("kol_vo");
        record.rejects = value("brak");
        record.price = value("cena");
        record.accepted = ShiftRecords::acceptanceText(value("ok"));
        records.push_back(std::move(record));
    }
    return records;
}

std::vector<int> DeletedRecords::restore(const Session& session, const std::vector<qint64>& deletionIds)
{
    session.require(Action::UndoChange);
    std::vector<int> restored;
    restored.reserve(deletionIds.size());
    m_connection.transaction([&] {
        ShiftRecords records(m_connection);
        // Read inside the transaction, after which every check works from this one snapshot of the
        // history rows.
        const QHash<qint64, Deleted> found = readDeleted(m_connection, deletionIds);
        std::vector<int> workers;
        for (const Deleted& deleted : found)
            workers.push_back(deleted.entry.workerId);
        // Locks the hours of every worker named before any check reads them; a worker may appear
        // more than once in the list.
        records.lockWorkersHours(workers);

        // Every row checked, so that the message names every faulty one; the
        // hours of earlier rows of a worker's date count for the later ones.
        std::vector<RefusedEntry> refused;
        // Row indexes follow deletionIds, so the refusals name rows in the order the caller gave.
        for (int row = 0; row < int(deletionIds.size()); ++row) {
            try {
                const auto it = found.constFind(deletionIds[size_t(row)]);
                if (it == found.cend())
                    throw RuleRefusal(QStringLiteral("Удаление № %1 не найдено в истории изменений.").arg(deletionIds[size_t(row)]));
                const Deleted& deleted = *it;
                const ShiftRecordEntry& entry = deleted.entry;
                if (deleted.present)
                    throw RuleRefusal(QStringLiteral("Запись № %1 уже есть в журнале.").arg(deleted.recordId));
                if (deleted.workerGone)
                    throw RuleRefusal(QStringLiteral("Работник № %1 удалён из справочника: сначала восстановите его.").arg(entry.workerId));
                if (deleted.productGone)
                    throw RuleRefusal(QStringLiteral("Изделие № %1 удалено из справочника.").arg(entry.productId));
                if (deleted.operationGone)
                    throw RuleRefusal(QStringLiteral("Операция № %1 удалена из справочника: сначала восстановите её.").arg(entry.operationId));
                // A closed month gives its own refusal text, which is passed on unchanged.
                if (const std::optional<QString> closed = MonthClose(m_connection).refusalFor(entry.day))
                    throw RuleRefusal(*closed);
                // Compares this row with each earlier row of the batch. If the same deletion id is
                // given twice, the second row finds the first with the same record id and is
                // refused as row 1's record. The hours of earlier rows for the same worker and
                // date are summed; for example, 5 and 4 hours give 9 for the third row.
                int earlierHours = 0;
                for (int earlier = 0; earlier < row; ++earlier) {
                    const auto other = found.constFind(deletionIds[size_t(earlier)]);
                    // An earlier id that was not found has already been refused itself, so it adds
                    // nothing here.
                    if (other == found.cend())
                        continue;
                    if (other->recordId == deleted.recordId)
                        throw RuleRefusal(QStringLiteral("Та же запись уже есть в строке %1.").arg(earlier + 1));
                    if (keyOf(other->entry) == keyOf(entry))
                        throw RuleRefusal(QStringLiteral("Такая же позиция уже есть в строке %1.").arg(earlier + 1));
                    if (other->entry.workerId == entry.workerId && other->entry.day == entry.day)
                        earlierHours += other->entry.hours.toInt();
                }
                // These checks compare the row with what is stored; checkHours also adds the
                // batch's earlier hours.
                records.checkDuplicate(entry);
                records.checkHours(entry, earlierHours);
            } catch (const RuleRefusal& refusal) {
                refused.push_back({row, refusal.message()});
            }
        }
        // Thrown before any insert, so a single refused row stores nothing.
        if (!refused.empty())
            throw EntriesRefused(std::move(refused));

        // The row as it was, every column: its number, price, acceptance, entry date.
        for (int row = 0; row < int(deletionIds.size()); ++row) {
            Command insert(m_connection);
            // jsonb_populate_record keeps the original id and every column stored in the history;
            // a column absent from old_values comes back as null.
            insert.setText(QStringLiteral(
                "insert into accounts_dep.smena select (jsonb_populate_record(null::accounts_dep.smena, h.old_values)).* "
                "from accounts_dep.change_history h where h.id = :id"));
            insert.setParam(QStringLiteral("id"), deletionIds[size_t(row)]);
            try {
                insert.executeOnRow();
            } catch (const DbError& error) {
                // A rule the database keeps refused the row: the same record
                // stored, or what it names deleted, on another workstation
                // since the checks. The transaction takes back the rest.
                if (error.kind() != DbError::Kind::Statement || error.constraint().isEmpty())
                    throw;
                throw EntriesRefused({{row, error.message()}});
            }
            // The lookup always succeeds here, since every id passed the checks above.
            restored.push_back(found.value(deletionIds[size_t(row)]).recordId);
        }
        // The set holds each worker, shift and date once, so every cell is updated once, after all
        // inserts.
        std::set<std::tuple<int, int, QDate>> cells;
        for (const Deleted& deleted : found) {
            const ShiftRecordEntry& entry = deleted.entry;
            if (cells.insert({entry.workerId, entry.shift, entry.day}).second)
                updateTimesheetCell(m_connection, entry.workerId, entry.shift, entry.day);
        }
    });
    return restored;
}
