// tabel-db: the administrator's check and upgrade of a plant's database.
//   tabel-db check DATABASE SERVER [--with-erp-link]
//   tabel-db upgrade DATABASE SERVER [--with-erp-link] [--admin-user NAME [--role-logins]]
//   tabel-db password LOGIN DATABASE SERVER --admin-user NAME
// Exit status 0 when the database is ready for the program (the password is
// changed), 1 otherwise.

#include "SchemaCheck.h"
#include "data/ConnectionString.h"
#include "rules/RoleLogins.h"
#include "rules/Session.h"
#include "data/Command.h"
#include "data/Connection.h"
#include "data/Query.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <optional>
#include <string>
#include <termios.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The variables secret() reads first. A variable that is set but empty still counts as set and
// gives an empty password.
const QString passwordVariable = u"TABEL_DB_ADMIN_PASSWORD"_s;
const QString newPasswordVariable = u"TABEL_DB_NEW_PASSWORD"_s;

// Prints the help to stderr and returns exit status 1, so every caller can end with return
// usage(err).
int usage(QTextStream& err)
{
    err << u"Использование:\n"
           u"  tabel-db check DATABASE SERVER [--with-erp-link]    проверить базу, ничего не меняя\n"
           u"  tabel-db upgrade DATABASE SERVER [--with-erp-link] [--admin-user ИМЯ]\n"
           u"                                                      проверить и добавить недостающее\n"
           u"--with-erp-link: связь работников программы с сотрудниками ERP (только для демонстрационной\n"
           u"и тестовой базы, где таблицы ERP — заглушки).\n"
           u"--admin-user ИМЯ: обновить входом администратора сервера (например, postgres) и защитить\n"
           u"историю изменений от входа программы; пароль берётся из переменной окружения\n"
           u"TABEL_DB_ADMIN_PASSWORD, без неё спрашивается на терминале.\n"
           u"--role-logins: вместе с --admin-user — каждая роль входит на сервер своим входом с правами\n"
           u"своей роли (пароли — прежние пароли ролей), вход программы служит только проверке версии.\n"
           u"  tabel-db password ВХОД DATABASE SERVER --admin-user ИМЯ\n"
           u"                                                      сменить пароль входа роли; новый пароль\n"
           u"берётся из переменной окружения TABEL_DB_NEW_PASSWORD, без неё спрашивается на терминале.\n"
           u"Входы ролей: tabel_prosmotr, tabel_master, tabel_sklad, tabel_administrator, tabel_administrator_2.\n"_s;
    return 1;
}

// Turns text into an SQL string literal by doubling each single quote, e.g. O'Neil becomes
// 'O''Neil'. changePassword uses it to put the login into the format() call inside the
// dollar-quoted DO block.
QString schemaLiteral(const QString& text)
{
    return u'\'' + QString(text).replace(u'\'', u"''"_s) + u'\'';
}

// Saves the terminal's settings, turns off ECHO, and reads bytes up to a newline or EOF. It then
// restores the saved settings and prints the newline that the unechoed Enter did not show. The
// bytes are converted with fromStdString, that is, as UTF-8.
QString readHidden(const QString& prompt, QTextStream& err)
{
    err << prompt << Qt::flush;
    termios shown{};
    tcgetattr(STDIN_FILENO, &shown);
    termios hidden = shown;
    hidden.c_lflag &= ~tcflag_t(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &hidden);
    std::string line;
    for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar())
        line.push_back(char(c));
    tcsetattr(STDIN_FILENO, TCSANOW, &shown);
    err << u'\n' << Qt::flush;
    return QString::fromStdString(line);
}

// A password: never on the command line, where every user of the machine could
// read it; from the environment, or typed on the terminal without echo.
std::optional<QString> secret(const QString& variable, const QString& prompt, QTextStream& err)
{
    // The environment wins over the terminal, even when the value is empty.
    if (qEnvironmentVariableIsSet(qPrintable(variable)))
        return qEnvironmentVariable(qPrintable(variable));
    // Without a terminal (input piped or redirected), a typed password cannot be read hidden, so
    // the function refuses and names the variable to set.
    if (!isatty(STDIN_FILENO)) {
        err << u"%1: задайте его в переменной окружения %2"_s.arg(prompt, variable) << u'\n';
        return std::nullopt;
    }
    return readHidden(prompt + u": "_s, err);
}

std::optional<QString> adminPassword(const QString& user, QTextStream& err)
{
    return secret(passwordVariable, u"Пароль администратора сервера %1"_s.arg(user), err);
}

std::optional<QString> newPassword(const QString& login, QTextStream& err)
{
    // A password from the environment is taken as it is. Only a typed one must be entered twice.
    if (qEnvironmentVariableIsSet(qPrintable(newPasswordVariable)))
        return qEnvironmentVariable(qPrintable(newPasswordVariable));
    const std::optional<QString> first = secret(newPasswordVariable, u"Новый пароль входа %1"_s.arg(login), err);
    if (!first)
        return std::nullopt;
    // This is reached only when secret() did read from a terminal, so the repeat is read the same
    // way, without its own check.
    if (readHidden(u"Ещё раз: "_s, err) != *first) {
        err << u"Пароли не совпадают; пароль не изменён."_s << u'\n';
        return std::nullopt;
    }
    return first;
}

// Whether a login signs in to the server with a password.
bool signsIn(const QString& database, const QString& server, const QString& login, const QString& password)
{
    // A connection made only for this test. Any DbError counts as not signing in: a wrong
    // password, but also an unreachable server.
    Connection probe;
    probe.setConnectionString(buildConnectionString(database, server, login, password));
    try {
        probe.open();
        return true;
    } catch (const DbError&) {
        return false;
    }
}

// The sign-in window tells the roles apart by their passwords alone, so no two
// logins may share one; the password goes to the server as a bound value.
int changePassword(const QString& login, const QString& database, const QString& server, const QString& adminUser,
                   QTextStream& out, QTextStream& err)
{
    // Only the logins listed by roleLogins() can have their password changed here.
    const RoleLogin* roleLogin = findRoleLogin(login);
    if (!roleLogin) {
        err << u"Нет такого входа роли: %1"_s.arg(login) << u'\n';
        return 1;
    }
    const std::optional<QString> password = newPassword(login, err);
    if (!password)
        return 1;
    // Rejects an empty password and any with leading or trailing whitespace, e.g. " abc" trims to
    // "abc" and differs.
    if (password->trimmed() != *password || password->isEmpty()) {
        err << u"Пароль не может быть пустым, начинаться или кончаться пробелом: окно входа их отбрасывает."_s << u'\n';
        return 1;
    }
    // Tries every other role login with the new password. If one of them signs in, the password is
    // already in use, and nothing is changed. All of this happens before the administrator's
    // password is asked for.
    for (const RoleLogin& other : roleLogins()) {
        if (other.login != login && signsIn(database, server, other.login, *password)) {
            err << u"Этим паролем уже входит %1: пароли входов должны различаться, пароль не изменён."_s.arg(other.login)
                << u'\n';
            return 1;
        }
    }
    const std::optional<QString> adminSecret = adminPassword(adminUser, err);
    if (!adminSecret)
        return 1;
    Connection administrator;
    administrator.setConnectionString(buildConnectionString(database, server, adminUser, *adminSecret));
    // A failed open throws DbError, which main reports with exit status 1.
    administrator.open();
    administrator.transaction([&] {
        Command value(administrator);
        value.setText(u"select set_config('tabel.new_password', :password, true)"_s);
        value.setParam(u"password"_s, *password);
        value.execute();
        Command change(administrator);
        change.setText(u"DO $change$ BEGIN EXECUTE format('ALTER ROLE %I PASSWORD %L', "_s + schemaLiteral(login)
                       + u", current_setting('tabel.new_password')); END $change$"_s);
        change.execute();
    });
    out << u"Пароль входа %1 (%2) изменён."_s.arg(login, roleText(roleLogin->role)) << u'\n';
    return 0;
}

// session_user is the login this connection signed in with. For upgrade it becomes
// Options::programLogin.
QString sessionLogin(Connection& connection)
{
    Query query(connection);
    query.setText(u"select session_user::text as login"_s);
    query.open();
    return query.asString(u"login"_s);
}

} // namespace

int main(int argc, char** argv)
{
    const QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    // Drops the program's own name. The flags below are removed wherever they stand, so only the
    // command words are left.
    QStringList arguments = QCoreApplication::arguments().mid(1);
    schema::Options options;
    options.withErpLink = arguments.removeAll(u"--with-erp-link"_s) > 0;
    options.roleLogins = arguments.removeAll(u"--role-logins"_s) > 0;
    QString adminUser;
    // --admin-user takes the next argument as its value. A missing or empty value ends with usage.
    // Only the first occurrence is handled, and both items are removed.
    const qsizetype adminAt = arguments.indexOf(u"--admin-user"_s);
    if (adminAt >= 0) {
        adminUser = arguments.value(adminAt + 1);
        if (adminUser.isEmpty())
            return usage(err);
        arguments.remove(adminAt, 2);
    }
    // password needs exactly LOGIN DATABASE SERVER after the command, an --admin-user, and no
    // --role-logins.
    if (arguments.size() == 4 && arguments[0] == u"password" && !adminUser.isEmpty() && !options.roleLogins) {
        try {
            return changePassword(arguments[1], arguments[2], arguments[3], adminUser, out, err);
        } catch (const DbError& error) {
            err << u"Ошибка базы данных: "_s << error.message() << u'\n';
            return 1;
        }
    }
    // check and upgrade need exactly DATABASE SERVER. --admin-user is allowed only with upgrade,
    // and --role-logins only together with --admin-user.
    if (arguments.size() != 3 || (arguments[0] != u"check" && arguments[0] != u"upgrade")
        || (!adminUser.isEmpty() && arguments[0] != u"upgrade") || (options.roleLogins && adminUser.isEmpty()))
        return usage(err);
    const QString& database = arguments[1];
    const QString& server = arguments[2];
    // The warning's command names the real database and server, e.g. "tabel-db upgrade plant srv
    // --with-erp-link --admin-user postgres" when --with-erp-link was given.
    options.protectCommand = u"tabel-db upgrade %1 %2%3 --admin-user postgres"_s.arg(
        database, server, options.withErpLink ? u" --with-erp-link"_s : QString());

    Connection connection;
    // The first connection uses the two-argument connection string, without the administrator's
    // login.
    connection.setConnectionString(buildConnectionString(database, server));
    try {
        connection.open();
        out << u"База данных %1 на сервере %2\n"_s.arg(database, server);
        if (arguments[0] == u"check") {
            const schema::Findings findings = schema::checkDatabase(connection, options);
            out << schema::checkReport(findings) << u'\n';
            // Status 0 only when Findings::ready(): nothing missing and nothing blocking.
            return findings.ready() ? 0 : 1;
        }
        // Without --admin-user, the upgrade runs on this same connection.
        if (adminUser.isEmpty()) {
            const schema::UpgradeResult result = schema::upgradeDatabase(connection, options);
            out << schema::upgradeReport(result) << u'\n';
            return result.ready() ? 0 : 1;
        }
        // The program's login is the one the protection grants to; everything
        // else is done by the administrator.
        options.programLogin = sessionLogin(connection);
        options.administrator = true;
        // The program's connection is no longer needed once its login has been read. The
        // administrator's connection does the upgrade.
        connection.close();
        out << Qt::flush;
        const std::optional<QString> password = adminPassword(adminUser, err);
        if (!password)
            return 1;
        Connection administrator;
        administrator.setConnectionString(buildConnectionString(database, server, adminUser, *password));
        administrator.open();
        out << u"Вход администратора сервера: %1\n"_s.arg(adminUser);
        const schema::UpgradeResult result = schema::upgradeDatabase(administrator, options);
        out << schema::upgradeReport(result) << u'\n';
        return result.ready() ? 0 : 1;
    } catch (const DbError& error) {
        err << u"Ошибка базы данных: "_s << error.message() << u'\n';
        return 1;
    }
}
