/*
 * Fills the change history table with a year of synthetic entries over a libpq session of its own.
 * The two helpers run one statement, throwing std::runtime_error on any unexpected status, and
 * turn a date into an SQL literal. generate first asks whether the year's earliest shift record
 * already has the requested number of updates and returns at once if so. Otherwise it writes, in
 * one transaction, the derived entries for every shift record of the year and then the repeated
 * updates of that one record, counts the table, commits and vacuums.
 */
#include "HistoryGenerator.h"

#include <libpq-fe.h>

#include <QElapsedTimer>

#include <memory>
#include <stdexcept>
#include <string>

namespace {

using Connection = std::unique_ptr<PGconn, decltype(&PQfinish)>;
using PgResult = std::unique_ptr<PGresult, decltype(&PQclear)>;

// The result is owned from the moment PQexec returns, so on a throw the smart pointer frees it
// while the exception leaves. Rows come back still owned by the caller.
PgResult run(PGconn* connection, const QString& sql, ExecStatusType expected)
{
    PgResult result(PQexec(connection, sql.toUtf8().constData()), &PQclear);
    if (PQresultStatus(result.get()) != expected)
        throw std::runtime_error(std::string("history generator: ") + PQerrorMessage(connection));
    return result;
}

// ISO dates hold only digits and dashes, so nothing inside the quotes needs escaping; 5 March 2024
// becomes '2024-03-05'.
QString quoted(const QDate& day)
{
    return QStringLiteral("'%1'").arg(day.toString(Qt::ISODate));
}

} // namespace

// The time measured includes connecting. PQfinish closes the session on every return and throw,
// and a throw between BEGIN and COMMIT leaves the open transaction for the server to roll back.
HistoryGenerator::Result HistoryGenerator::generate(int busyRecordChanges) const
{
    QElapsedTimer timer;
    timer.start();
    const Connection connection(PQconnectdb(m_conninfo.toUtf8().constData()), &PQfinish);
    if (PQstatus(connection.get()) != CONNECTION_OK)
        throw std::runtime_error(std::string("history generator: ") + PQerrorMessage(connection.get()));
    PGconn* db = connection.get();
    // Both ends of the year are inside: with a last day of 2025-06-30, from is 2024-06-30 and to
    // is 2025-07-01, and the statements keep data >= from and data < to.
    const QDate from = m_lastDay.addYears(-1);
    const QDate to = m_lastDay.addDays(1);
    // A plant measured again (--plant) keeps the year written the first time:
    // its busy record already has its changes.
    const PgResult kept = run(db, QStringLiteral(
                                      "SELECT b.id, (SELECT count(*) FROM accounts_dep.change_history h WHERE h.table_name = "
                                      "'smena' AND h.row_id = b.id AND h.action = 'update'), (SELECT count(*) FROM "
                                      "accounts_dep.change_history) FROM (SELECT min(id) AS id FROM accounts_dep.smena "
                                      "WHERE data >= %1) b").arg(quoted(from)),
                              PGRES_TUPLES_OK);
    // Column 1 is the update count of the year's first record; at or above the request, the method
    // writes nothing and reports the table's current size (column 2) and that record's id (column
    // 0).
    if (QByteArray(PQgetvalue(kept.get(), 0, 1)).toLongLong() >= busyRecordChanges)
        return {QByteArray(PQgetvalue(kept.get(), 0, 2)).toLongLong(), QByteArray(PQgetvalue(kept.get(), 0, 0)).toLongLong(),
                timer.nsecsElapsed() / 1e9};
    // Both inserts and the count share one transaction, so a failure in either leaves no partial
    // year.
    run(db, QStringLiteral("BEGIN"), PGRES_COMMAND_OK);

    // In the order they happened, so that the ids follow time as the triggers' do.
    const QString who = QStringLiteral("'ЦЕХ-' || (s.w_id % 6 + 1), 'master' || (s.w_id % 6 + 1), 'sys'");
    // One INSERT of three kinds of entry, sorted by time so the table's ids grow with changed_at.
    // Every record gets an insert at 07:00 plus id % 480 minutes. Ids divisible by 5 get an update
    // at 15:30 plus id % 60 minutes. Records with ok = 'ok' get an update the next day at 10:00
    // plus id % 120 minutes. Id 500 gives 07:20 and 15:50. The last three columns come from who,
    // cycling through six values by w_id % 6 + 1, so w_id 8 gets number 3.
    run(db, QStringLiteral(
                "INSERT INTO accounts_dep.change_history (changed_at, table_name, row_id, action, old_values, "
                "new_values, w_id, program_role, workstation, os_user, db_login) "
                "SELECT * FROM ("
                "SELECT s.data + time '07:00' + (s.id % 480) * interval '1 minute', 'smena', s.id::bigint, 'insert', "
                "NULL::jsonb, to_jsonb(s), s.w_id, 'Мастер смены', %3 FROM accounts_dep.smena s "
                "WHERE s.data >= %1 AND s.data < %2 "
                "UNION ALL "
                "SELECT s.data + time '15:30' + (s.id % 60) * interval '1 minute', 'smena', s.id, 'update', "
                "jsonb_build_object('kol_vo', s.kol_vo - 10), jsonb_build_object('kol_vo', s.kol_vo), s.w_id, "
                "'Администратор', %3 FROM accounts_dep.smena s "
                "WHERE s.data >= %1 AND s.data < %2 AND s.id % 5 = 0 "
                "UNION ALL "
                "SELECT s.data + interval '1 day 10 hours' + (s.id % 120) * interval '1 minute', 'smena', s.id, "
                "'update', '{\"ok\": \"no\"}'::jsonb, jsonb_build_object('ok', s.ok), s.w_id, 'Склад', %3 "
                "FROM accounts_dep.smena s WHERE s.data >= %1 AND s.data < %2 AND s.ok = 'ok'"
                ") changes ORDER BY 1")
                .arg(quoted(from), quoted(to), who),
        PGRES_COMMAND_OK);

    // One record of the year's first week, changed again and again until the last day.
    const PgResult busy = run(db, QStringLiteral("SELECT min(id) FROM accounts_dep.smena WHERE data >= %1").arg(quoted(from)),
                            PGRES_TUPLES_OK);
    // Same query as the check above, so a later run looks at the same record.
    const qint64 record = QByteArray(PQgetvalue(busy.get(), 0, 0)).toLongLong();
    // The n-th of the changes falls at from + n × (lastDay − from) / count, so the last one lands
    // at midnight of the last day. Four changes over 365 days come about 91 days apart. kol_vo
    // goes up by one each time, and ORDER BY n keeps the ids in time order.
    run(db, QStringLiteral(
                "INSERT INTO accounts_dep.change_history (changed_at, table_name, row_id, action, old_values, "
                "new_values, w_id, program_role, workstation, os_user, db_login) "
                "SELECT %2::timestamp + n * (%3::timestamp - %2::timestamp) / %4, 'smena', s.id, 'update', "
                "jsonb_build_object('kol_vo', s.kol_vo + n - 1, 'time', 8), jsonb_build_object('kol_vo', s.kol_vo + n, "
                "'time', 9), s.w_id, 'Администратор', 'ЦЕХ-1', 'admin', 'sys' "
                "FROM accounts_dep.smena s, generate_series(1, %4) n WHERE s.id = %1 ORDER BY n")
                .arg(record)
                .arg(quoted(from), quoted(m_lastDay))
                .arg(busyRecordChanges),
        PGRES_COMMAND_OK);
    // Counted before COMMIT on the same session, so both inserts are included.
    const PgResult count = run(db, QStringLiteral("SELECT count(*) FROM accounts_dep.change_history"), PGRES_TUPLES_OK);
    run(db, QStringLiteral("COMMIT"), PGRES_COMMAND_OK);
    // As a year-old table would be; and autovacuum then has nothing left to do
    // here (a worker of it would keep the program's login from dropping the
    // bench's database at the end).
    run(db, QStringLiteral("VACUUM ANALYZE accounts_dep.change_history"), PGRES_COMMAND_OK);
    // rows is the whole table, including any entries that were there before this run.
    return {QByteArray(PQgetvalue(count.get(), 0, 0)).toLongLong(), record, timer.nsecsElapsed() / 1e9};
}
