#include "TimesheetCell.h"

#include "data/Command.h"
#include "data/Connection.h"
#include "data/Query.h"

#include <QDate>
#include <QVariantHash>

void updateTimesheetCell(Connection& connection, int worker, int shift, const QDate& day)
{
    const QVariantHash cell{
        {QStringLiteral("w_id"), worker},     {QStringLiteral("smena"), shift}, {QStringLiteral("month"), day.month()},
        {QStringLiteral("year"), day.year()}, {QStringLiteral("data"), day},
    };
    const auto lockRow = [&] {
        Query row(connection);
        row.setText(QStringLiteral("select id from accounts_dep.h_tabel where w_id=:w_id and smena=:smena "
                                   "and month=:month and year=:year for update"));
        row.setParams(cell);
        row.open();
        return row.isEmpty() ? 0 : row.asInt(QStringLiteral("id"));
    };
    const auto run = [&](const QString& sql, const QVariantHash& extra = {}) {
        Command command(connection);
        command.setText(sql);
        command.setParams(cell);
        command.setParams(extra);
        command.execute();
    };
    connection.transaction([&] {
        // The table first, in the mode every writer of cells takes: a month
        // rebuild already running is waited for before a row is locked here.
        // Locking the row first and the table on the first write would let a
        // rebuild take the table in between and then wait for that row: a
        // deadlock.
        run(QStringLiteral("lock table accounts_dep.h_tabel in row exclusive mode"));
        int row = lockRow();
        if (row == 0) {
            run(QStringLiteral("insert into accounts_dep.h_tabel (smena, w_id, month, year) "
                               "select :smena, :w_id, :month, :year where exists (select 1 from accounts_dep.smena "
                               "where w_id=:w_id and smena=:smena and data=:data and time<>0) "
                               "on conflict (w_id, smena, month, year) do nothing"));
            row = lockRow();
            if (row == 0)
                return;
        }
        // A statement of its own after the lock: it sees every record committed meanwhile.
        run(QStringLiteral("update accounts_dep.h_tabel set d%1=(select coalesce(sum(time), 0) from accounts_dep.smena "
                           "where w_id=:w_id and smena=:smena and data=:data) where id=:id")
                .arg(day.day()),
            {{QStringLiteral("id"), row}});
    });
}
