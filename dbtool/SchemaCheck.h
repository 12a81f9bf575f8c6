#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class Connection;

namespace schema {

struct Options
{
    // Also install (and require) the link that makes every worker an ERP person:
    // for the demo and test databases, whose ERP tables are stand-ins.
    bool withErpLink = false;
    // The login the program connects with; empty: the connection's own login.
    QString programLogin;
    // The connection is the server administrator's: the upgrade also protects the
    // history (owner role, grants to the program's login).
    bool administrator = false;
    // With the administrator: the roles sign in with logins of their own (a
    // database that has them keeps them without it).
    bool roleLogins = false;
    // The administrator's command the warning of an unprotected history names.
    QString protectCommand = QStringLiteral("tabel-db upgrade БАЗА СЕРВЕР --admin-user postgres");
};

// Something of the program the database lacks, and the statement that adds it.
struct Missing
{
    QString description;
    QString statement;
    bool owned = false; // makes an object with an owner of its own (schema, table, function)
};

// Rows that stand in the way of a unique rule or a key.
struct Violation
{
    QString constraint;
    QString rule;
    QString count;       // "2 записи смены"
    qlonglong rows = 0;
    QStringList samples; // the first few, as a person reads them
};

struct Findings
{
    QList<Missing> missing;     // in the order the upgrade adds them
    QList<Violation> violations;
    QStringList problems;       // other obstacles the upgrade cannot mend (the ERP's tables)
    QStringList notes;
    QStringList warnings;       // the program works, but something is not as safe as it should be
    QStringList summary;        // who owns the database, who signs in with what rights

    bool blocked() const { return !violations.isEmpty() || !problems.isEmpty(); }
    bool ready() const { return missing.isEmpty() && !blocked(); }
};

// Reads the database and compares it with the program's objects; changes nothing
// (it runs in a read-only transaction).
Findings checkDatabase(Connection& connection, const Options& options);

struct UpgradeResult
{
    Findings findings; // what the check found before anything was added
    bool refused = false; // something stood in the way: nothing was tried
    QStringList added;
    QString failure; // the database's message when adding failed and all was rolled back
    QStringList warnings; // of the database as the upgrade left it
    bool ready() const { return !refused && failure.isEmpty(); }
};

// The check, then, only when nothing stands in the way, everything missing added
// in one transaction: all of it or nothing.
UpgradeResult upgradeDatabase(Connection& connection, const Options& options);

// The Russian reports for the administrator.
QString checkReport(const Findings& findings);
QString upgradeReport(const UpgradeResult& result);

} // namespace schema
