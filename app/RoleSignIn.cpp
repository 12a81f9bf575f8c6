/*
 * Decides whether the server has logins of its own for the roles, and signs in by trying the
 * password with each role's login in turn. The first login the server accepts reopens the
 * program's own connection as that login. Refusals for reasons other than the password keep the
 * server's first message, so the caller can show it.
 */
#include "RoleSignIn.h"

#include "data/ConnectionString.h"
#include "data/Connection.h"
#include "data/DbError.h"
#include "data/Query.h"
#include "rules/RoleLogins.h"

namespace {

// The server says no more than this for a wrong password or an unknown login.
bool wrongPassword(const DbError& error)
{
    // 28P01 is PostgreSQL's invalid-password state; the text checks catch the same refusal by its
    // English or Russian wording.
    const QString text = error.driverText();
    return error.sqlState() == u"28P01" || text.contains(QStringLiteral("password authentication failed"))
        || text.contains(QStringLiteral("пароль не прошёл проверку"));
}

} // namespace

bool RoleSignIn::databaseUsesRoleLogins(Connection& connection)
{
    QStringList names;
    for (const RoleLogin& login : roleLogins())
        names << login.login;
    Query query(connection);
    // The comma-joined names are split back on the server. Any single role login that exists and
    // may use accounts_dep is enough, as n > 0.
    query.setText(QStringLiteral("select count(*) as n from pg_roles r where r.rolname = any(string_to_array(:names, ',')) "
                                 "and has_schema_privilege(r.oid, 'accounts_dep', 'USAGE')"));
    query.setParam(QStringLiteral("names"), names.join(u','));
    query.open();
    return query.asInt(QStringLiteral("n")) > 0;
}

RoleSignIn::Outcome RoleSignIn::signIn(Connection& connection, const QString& password)
{
    Outcome outcome;
    // An empty password is refused without trying any login: no session and no server refusal.
    if (password.isEmpty())
        return outcome;
    for (const RoleLogin& login : roleLogins()) {
        const QString connectionString = withLogin(connection.connectionString(), login.login, password);
        Connection probe;
        probe.setConnectionString(connectionString);
        try {
            probe.open();
        } catch (const DbError& error) {
            // Only the first non-password refusal is kept; wrong passwords on later logins do not
            // overwrite it.
            if (!wrongPassword(error) && outcome.serverRefusal.isEmpty())
                outcome.serverRefusal = error.message();
            continue;
        }
        probe.close();
        connection.close();
        connection.setConnectionString(connectionString);
        connection.open();
        outcome.session = Session(login.role);
        // A later login that succeeded wipes any refusal collected from earlier ones.
        outcome.serverRefusal.clear();
        return outcome;
    }
    return outcome;
}
