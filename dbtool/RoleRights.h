#pragma once

#include "rules/AccessRole.h"

#include <QList>
#include <QString>
#include <QStringList>

// The server rights of each role's login, made from the permissions table of
// the rules (Session::may): what a role may do in the program is what its login
// may do on the server, and nothing more. With role logins the program's own
// login keeps only what the version check needs.
namespace schema {

struct Right
{
    enum class Kind { Schema, Table, Columns, Sequence, Function };
    Kind kind;
    QString object;     // schema-qualified; for a sequence, the table whose id it numbers
    QString privilege;  // SELECT, INSERT, UPDATE, DELETE, USAGE, EXECUTE
    QStringList columns; // Kind::Columns only

    // SQL that grants it to a quoted login (a statement of a DO block).
    QString grantStatement(const QString& quotedLogin) const;
    // SQL condition: the login (a string literal) holds it.
    QString heldBy(const QString& loginLiteral) const;
    QString text() const; // as the administrator reads it
};

struct RightsOptions
{
    bool withErpLink = false; // the workers' link writes the ERP's persons
};

// A signed-in role's rights; none for AccessRole::None.
QList<Right> roleRights(AccessRole role, const RightsOptions& options);
// The program's own login once role logins sign in: the version check alone.
QList<Right> versionCheckRights();

// Conditions that are true when a login holds a right of the program's objects
// beyond the given ones (one text per kind of excess, for the check's report).
struct Excess
{
    QString text;
    QString condition;
};
QList<Excess> excessRights(const QString& loginLiteral, const QList<Right>& rights);

// Creates each role login that is missing (its first password), then takes
// every right of the program's objects from it and grants the role's; the
// program's login is left the version check's. Run by the server's
// administrator, inside the protection's DO block (needs the declared
// variables of protectionStatement).
QStringList roleLoginStatements(const QString& programLogin, const RightsOptions& options);

QString literal(const QString& text);
QString quotedIdentifier(const QString& name);

} // namespace schema
