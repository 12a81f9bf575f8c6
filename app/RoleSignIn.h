#pragma once

#include "rules/Session.h"

#include <QString>

#include <optional>

class Connection;

// Signing in where the roles have logins of their own on the server: the
// password is the login's, and the server, not the program, decides.
class RoleSignIn
{
public:
    // Whether the database lets the roles in as their own logins; asked on the
    // program's own connection before anyone signs in.
    static bool databaseUsesRoleLogins(Connection& connection);

    struct Outcome
    {
        std::optional<Session> session; // none: refused
        QString serverRefusal;          // the server's own answer when it refused for another reason than the password
    };
    // Tries the password with each role's login; the first the server lets in
    // decides, and the connection is opened again as that login.
    static Outcome signIn(Connection& connection, const QString& password);
};
