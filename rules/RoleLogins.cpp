/*
 * Holds the fixed table of role logins and finds one by its login. The list is built once, on
 * first use, and findRoleLogin scans it in order. It returns a pointer into that list, valid for
 * the program's life, or nullptr when no login matches exactly.
 */
#include "RoleLogins.h"

const QList<RoleLogin>& roleLogins()
{
    static const QList<RoleLogin> all{
        {AccessRole::ReadOnly, QStringLiteral("tabel_prosmotr"), QStringLiteral("ledgro")},
        {AccessRole::ShiftMaster, QStringLiteral("tabel_master"), QStringLiteral("forelap")},
        {AccessRole::Warehouse, QStringLiteral("tabel_sklad"), QStringLiteral("storq")},
        {AccessRole::Administrator, QStringLiteral("tabel_administrator"), QStringLiteral("63570284")},
        {AccessRole::Administrator, QStringLiteral("tabel_administrator_2"), QStringLiteral("8604")},
    };
    return all;
}

const RoleLogin* findRoleLogin(const QString& login)
{
    for (const RoleLogin& roleLogin : roleLogins()) {
        if (roleLogin.login == login)
            return &roleLogin;
    }
    return nullptr;
}
