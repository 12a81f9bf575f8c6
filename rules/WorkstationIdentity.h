#pragma once

#include <QString>

class Connection;
class Session;

// Who works at this workstation, as the change history in the database records
// it: the host name and the operating-system user, and, once someone has signed
// in, the role. The values are settings of the program's connection (tabel.
// workstation, tabel.os_user, tabel.role) that the history's triggers read;
// the connection sets them again whenever it opens anew.
class WorkstationIdentity
{
public:
    WorkstationIdentity(); // this machine and its user
    WorkstationIdentity(QString host, QString osUser) : m_host(std::move(host)), m_osUser(std::move(osUser)) {}

    const QString& host() const { return m_host; }
    const QString& osUser() const { return m_osUser; }

    // After connecting: the workstation and its user, and no role yet (nothing
    // the program writes before the sign-in belongs to anyone's role).
    void applyTo(Connection& connection) const;
    // After the sign-in: the same with the session's role.
    void applyTo(Connection& connection, const Session& session) const;

private:
    void apply(Connection& connection, const QString& role) const;

    QString m_host;
    QString m_osUser;
};
