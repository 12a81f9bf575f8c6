/*
 * Takes a shift record back to the state it had right after one entry of the change history.
 * returnTo reads that entry and then, inside one transaction, locks the live row and rebuilds the
 * wanted state from it and the old values of every later update. It holds that state to the
 * month-close, duplicate and hours rules, writes only the columns that differ, and refreshes the
 * timesheet cells involved. The helpers read columns as JSON objects, the form in which both the
 * live row and the history's old values arrive.
 */
#include "RecordStates.h"

#include "Format.h"
#include "RuleRefusal.h"
#include "MonthClose.h"
#include "Session.h"
#include "ShiftRecords.h"
#include "TimesheetCell.h"
#include "data/Command.h"
#include "data/Connection.h"
#include "data/Query.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

// Text that is not a JSON object gives an empty object, so every column read from it then comes
// out as 0 or an invalid date.
QJsonObject jsonObject(const QString& text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

int intOf(const QJsonObject& row, const char* column)
{
    // A missing key or a value that is not a number gives 0.
    return row.value(QString::fromLatin1(column)).toInt();
}

QDate dateOf(const QJsonObject& row)
{
    // Only the first ten characters are read, so a timestamp text still yields its date; a missing
    // or malformed value gives an invalid QDate.
    return QDate::fromString(row.value(QStringLiteral("data")).toString().left(10), Qt::ISODate);
}

} // namespace

bool RecordStates::isState(const QString& table, const QString& action)
{
    // Only inserts and updates of smena qualify, so a deletion or a change of any other table is
    // refused by returnTo.
    return table == u"smena" && (action == u"insert" || action == u"update");
}

void RecordStates::returnTo(const Session& session, qint64 changeId)
{
    session.require(Action::UndoChange);
    Query change(m_connection);
    change.setText(QStringLiteral("select table_name, action, row_id, changed_at from accounts_dep.change_history where id = :id"));
    change.setParam(QStringLiteral("id"), changeId);
    change.open();
    if (change.isEmpty() || !isState(change.asString(QStringLiteral("table_name")), change.asString(QStringLiteral("action"))))
        throw RuleRefusal(QStringLiteral("К этому изменению вернуться нельзя: это не состояние записи журнала."));
    const qint64 recordId = change.asLongLong(QStringLiteral("row_id"));
    const QDateTime changedAt = change.value(QStringLiteral("changed_at")).toDateTime();

    m_connection.transaction([&] {
        Query current(m_connection);
        // The lock holds the row until the transaction ends, so no other workstation can change it
        // between the rebuild and the write.
        current.setText(QStringLiteral("select to_jsonb(s)::text as row_values from accounts_dep.smena s where s.id = :id for update"));
        current.setParam(QStringLiteral("id"), recordId);
        current.open();
        if (current.isEmpty())
            throw RuleRefusal(QStringLiteral("Запись № %1 удалена: её восстанавливают в окне «Удалённые записи».").arg(recordId));
        const QJsonObject now = jsonObject(current.asString(QStringLiteral("row_values")));

        // The state right after the change: today's row with every later
        // change's old values put back, the newest first.
        Query later(m_connection);
        later.setText(QStringLiteral("select old_values::text as old_values from accounts_dep.change_history "
                                     "where table_name = 'smena' and row_id = :row and id > :id and action = 'update' "
                                     "order by id desc"));
        later.setParam(QStringLiteral("row"), recordId);
        later.setParam(QStringLiteral("id"), changeId);
        // Only later updates are overlaid. Example: change 10 set the price to 5, then update 12
        // made it 6 and update 15 made it 7. The live row says 7; overlaying 15's old values gives
        // 6, then 12's gives 5, the price right after change 10.
        later.open();
        QJsonObject state = now;
        for (later.first(); !later.eof(); later.next()) {
            const QJsonObject old = jsonObject(later.asString(QStringLiteral("old_values")));
            for (auto it = old.begin(); it != old.end(); ++it)
                state.insert(it.key(), it.value());
        }
        // The rebuilt state equals the live row, so nothing would change and nothing is written.
        if (state == now)
            throw RuleRefusal(QStringLiteral("Запись № %1 уже в состоянии от %2.").arg(recordId).arg(momentText(changedAt)));

        ShiftRecordEntry entry;
        entry.recordId = int(recordId);
        entry.workerId = intOf(state, "w_id");
        entry.productId = intOf(state, "i_id");
        entry.operationId = intOf(state, "o_id");
        entry.day = dateOf(state);
        entry.shift = intOf(state, "smena");
        entry.colour = QString::number(intOf(state, "color"));
        entry.hours = QString::number(intOf(state, "time"));
        // Neither the month it leaves nor the one it comes back to may be closed.
        const MonthClose months(m_connection);
        months.requireOpen(dateOf(now));
        months.requireOpen(entry.day);
        ShiftRecords records(m_connection);
        // The worker's lock comes before the duplicate and hours checks, and all of them run
        // before the update is written.
        records.lockWorkersHours({entry.workerId});
        records.checkDuplicate(entry);
        records.checkHours(entry, 0);

        // Every column the state differs in, by the names the server gave them.
        static const QRegularExpression plainName(QStringLiteral("^[a-z_][a-z0-9_]*$"));
        QStringList assignments;
        // Keys are pasted into the statement text, so any key that is not a plain lower-case
        // identifier is left out; id is left out so the row keeps its key.
        for (auto it = state.begin(); it != state.end(); ++it) {
            if (it.key() != u"id" && it.value() != now.value(it.key()) && plainName.match(it.key()).hasMatch())
                assignments << QStringLiteral("%1 = r.%1").arg(it.key());
        }
        Query mark(m_connection);
        // With true, set_config holds the value only until the transaction ends. It carries the
        // change's id while the update runs and is emptied right after it, so later statements in
        // the transaction see it empty.
        mark.setText(QStringLiteral("select set_config('tabel.reverts', :id, true) as reverts"));
        mark.setParam(QStringLiteral("id"), QString::number(changeId));
        mark.open();
        Command update(m_connection);
        // jsonb_populate_record turns the state into a row of smena's own type, so each value
        // takes its column's type before it is assigned.
        update.setText(QStringLiteral("update accounts_dep.smena s set %1 "
                                      "from jsonb_populate_record(null::accounts_dep.smena, cast(:state as jsonb)) r "
                                      "where s.id = :id")
                           .arg(assignments.join(QStringLiteral(", "))));
        update.setParam(QStringLiteral("state"), QString::fromUtf8(QJsonDocument(state).toJson(QJsonDocument::Compact)));
        update.setParam(QStringLiteral("id"), recordId);
        update.executeOnRow();
        Query unmark(m_connection);
        unmark.setText(QStringLiteral("select set_config('tabel.reverts', '', true) as reverts"));
        unmark.open();

        const int leftWorker = intOf(now, "w_id");
        const int leftShift = intOf(now, "smena");
        const QDate leftDay = dateOf(now);
        // The cell the record leaves is refreshed only when the worker, shift or day moved;
        // otherwise the single refresh below covers it.
        if (leftWorker != entry.workerId || leftShift != entry.shift || leftDay != entry.day)
            updateTimesheetCell(m_connection, leftWorker, leftShift, leftDay);
        updateTimesheetCell(m_connection, entry.workerId, entry.shift, entry.day);
    });
}
