#include "MonthRebuild.h"

#include "MonthClose.h"
#include "data/Command.h"
#include "data/Connection.h"
#include "Session.h"

void MonthRebuild::run(const Session& session, Connection& connection, int month, int year, const Progress& progress)
{
    session.require(Action::RebuildTimesheet);
    MonthClose(connection).requireOpen(QDate(year, month, 1));
    const auto report = [&progress](int step) {
        if (progress)
            progress(step);
    };
    report(1);
    // The database's own function deletes and writes the month and notes the
    // rebuild in the history, all in this transaction: a rebuild that rolls
    // back leaves nothing of itself.
    connection.transaction([&] {
        Command command(connection);
        command.setText(QStringLiteral("select accounts_dep.rebuild_timesheet(:mnth, :yea)"));
        command.setParams({{QStringLiteral("mnth"), month}, {QStringLiteral("yea"), year}});
        report(2);
        command.execute();
        report(3);
    });
}
