#pragma once

#include "AccessRole.h"

#include <QList>
#include <QString>

// The server's own logins of the roles. A database set up with them lets each
// role in as its own login, with exactly the role's rights, so the server keeps
// what the permissions table promises; the first password of each login is the
// password the role has always signed in with. The administrator's role has two.
struct RoleLogin
{
    AccessRole role;
    QString login;
    QString firstPassword;
};

const QList<RoleLogin>& roleLogins();
const RoleLogin* findRoleLogin(const QString& login);
