/*
 * Keeps the newest build stamp that has connected in accounts_dep.ver and tells a build whether a
 * newer one has already connected. Writing and judging are one call, so every check by a newer
 * build also registers it.
 */
#include "VersionCheck.h"

#include "data/Command.h"
#include "data/Query.h"

namespace {

struct StoredStamp
{
    bool exists = false;
    QString rowId;
    BuildStamp stamp;
};

StoredStamp readStamp(Connection& connection)
{
    Query table(connection);
    // ctid identifies the exact row that was read, so the update changes that row. Only the first
    // row returned is used.
    table.setText(QStringLiteral("select ctid::text as row_id, d, t from accounts_dep.ver"));
    table.open();
    // An empty table yields exists false and a stamp of 0/0.
    if (table.isEmpty())
        return {};
    return {true, table.asString(QStringLiteral("row_id")),
            {table.asInt(QStringLiteral("d")), table.asInt(QStringLiteral("t"))}};
}

} // namespace

VersionVerdict checkVersion(Connection& connection, const BuildStamp& build)
{
    const StoredStamp stored = readStamp(connection);
    // Example: stored 20260301/100 and build 20261212/60245 gives stored < build, so the row is
    // updated. Equal stamps write nothing.
    if (!stored.exists || stored.stamp < build) {
        Command write(connection);
        if (stored.exists) {
            write.setText(QStringLiteral("update accounts_dep.ver set d=:d, t=:t where ctid=:row_id::tid"));
            write.setParam(QStringLiteral("row_id"), stored.rowId);
        } else {
            write.setText(QStringLiteral("insert into accounts_dep.ver (d, t) values (:d, :t)"));
        }
        write.setParam(QStringLiteral("d"), build.date);
        write.setParam(QStringLiteral("t"), build.time);
        write.execute();
    }
    // The table is read again after any write, so a newer stamp written by another copy meanwhile
    // still makes this build outdated.
    const StoredStamp now = readStamp(connection);
    return build < now.stamp ? VersionVerdict::ProgramOutdated : VersionVerdict::Current;
}
