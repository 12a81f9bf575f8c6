/*
 * Reads the host name and the operating-system login once, at construction, and writes them with a
 * role text into three session values of a connection. The overload without a session writes an
 * empty role text, and the one with a session writes the text of its role.
 */
#include "WorkstationIdentity.h"

#include "Session.h"
#include "data/Connection.h"

#include <QSysInfo>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>
#endif

namespace {

// The login's name as the shell knows it; the account database when the
// environment names none (a program started by a service).
QString currentOsUser()
{
    // The first variable that is not blank after trimming wins, so a USER of only spaces falls
    // through to LOGNAME and then USERNAME.
    for (const char* variable : {"USER", "LOGNAME", "USERNAME"}) {
        const QString name = qEnvironmentVariable(variable).trimmed();
        if (!name.isEmpty())
            return name;
    }
#ifdef Q_OS_UNIX
    // Asks the account database for the effective user; a missing entry or name leaves the result
    // empty.
    if (const passwd* entry = getpwuid(geteuid()); entry && entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
#endif
    return {};
}

} // namespace

WorkstationIdentity::WorkstationIdentity() : m_host(QSysInfo::machineHostName()), m_osUser(currentOsUser()) {}

void WorkstationIdentity::applyTo(Connection& connection) const
{
    apply(connection, QString());
}

void WorkstationIdentity::applyTo(Connection& connection, const Session& session) const
{
    apply(connection, roleText(session.role()));
}

void WorkstationIdentity::apply(Connection& connection, const QString& role) const
{
    connection.setSessionValue(QStringLiteral("tabel.workstation"), m_host);
    connection.setSessionValue(QStringLiteral("tabel.os_user"), m_osUser);
    connection.setSessionValue(QStringLiteral("tabel.role"), role);
}
