#include "MonthRebuild.h"

#include "data/Command.h"
#include "data/Connection.h"
#include "Session.h"

#include <QDate>
#include <QStringList>

namespace {

constexpr int kDays = 31;

// One row per worker and shift; day n is the sum of the hours of the records
// dated n. Hours without a value count as 0, and so does a day without records.
QString insertText()
{
    QStringList columns;
    QStringList sums;
    for (int day = 1; day <= kDays; ++day) {
        columns << QStringLiteral("d%1").arg(day);
        sums << QStringLiteral("coalesce(sum(coalesce(time, 0)) filter (where extract(day from data) = %1), 0)")
                    .arg(day);
    }
    return QStringLiteral(
               "insert into accounts_dep.h_tabel (w_id, smena, month, year, %1) "
               "select w_id, smena, :mnth, :yea, %2 "
               "from accounts_dep.smena where data >= :first_day and data < :next_month "
               "group by w_id, smena")
        .arg(columns.join(QStringLiteral(", ")), sums.join(QStringLiteral(", ")));
}

} // namespace

void MonthRebuild::run(const Session& session, Connection& connection, int month, int year, const Progress& progress)
{
    session.require(Action::RebuildTimesheet);
    const QDate firstDay(year, month, 1);
    const auto report = [&progress](int step) {
        if (progress)
            progress(step);
    };
    const auto run = [&connection](const QString& sql, const QVariantHash& params = {}) {
        Command command(connection);
        command.setText(sql);
        command.setParams(params);
        return command.execute();
    };
    const QVariantHash monthParams{{QStringLiteral("mnth"), month}, {QStringLiteral("yea"), year}};
    connection.transaction([&] {
        // Writers of single cells wait for the rebuild, and it for them.
        run(QStringLiteral("lock table accounts_dep.h_tabel in share row exclusive mode"));
        report(1);

        run(QStringLiteral("delete from accounts_dep.h_tabel where month=:mnth and year=:yea"), monthParams);
        report(2);

        QVariantHash rows = monthParams;
        rows.insert(QStringLiteral("first_day"), firstDay);
        rows.insert(QStringLiteral("next_month"), firstDay.addMonths(1));
        const int written = run(insertText(), rows);
        // One row of the change history for the whole month, in the same
        // transaction: a rebuild that rolls back leaves none.
        QVariantHash noted = monthParams;
        noted.insert(QStringLiteral("rows"), written);
        run(QStringLiteral("select accounts_dep.note_timesheet_rebuild(:mnth, :yea, :rows)"), noted);
        report(3);
    });
}
