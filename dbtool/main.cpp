// tabel-db: the administrator's check and upgrade of a plant's database.
//   tabel-db check DATABASE SERVER [--with-erp-link]
//   tabel-db upgrade DATABASE SERVER [--with-erp-link] [--admin-user NAME]
// Exit status 0 when the database is ready for the program, 1 otherwise.

#include "SchemaCheck.h"
#include "app/ConnectionString.h"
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

const QString passwordVariable = u"TABEL_DB_ADMIN_PASSWORD"_s;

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
           u"TABEL_DB_ADMIN_PASSWORD, без неё спрашивается на терминале.\n"_s;
    return 1;
}

// The administrator's password: never on the command line, where every user of
// the machine could read it.
std::optional<QString> adminPassword(const QString& user, QTextStream& err)
{
    if (qEnvironmentVariableIsSet(qPrintable(passwordVariable)))
        return qEnvironmentVariable(qPrintable(passwordVariable));
    if (!isatty(STDIN_FILENO)) {
        err << u"Пароль администратора %1: задайте его в переменной окружения %2"_s.arg(user, passwordVariable) << u'\n';
        return std::nullopt;
    }
    err << u"Пароль администратора сервера %1: "_s.arg(user) << Qt::flush;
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
    QStringList arguments = QCoreApplication::arguments().mid(1);
    schema::Options options;
    options.withErpLink = arguments.removeAll(u"--with-erp-link"_s) > 0;
    QString adminUser;
    const qsizetype adminAt = arguments.indexOf(u"--admin-user"_s);
    if (adminAt >= 0) {
        adminUser = arguments.value(adminAt + 1);
        if (adminUser.isEmpty())
            return usage(err);
        arguments.remove(adminAt, 2);
    }
    if (arguments.size() != 3 || (arguments[0] != u"check" && arguments[0] != u"upgrade")
        || (!adminUser.isEmpty() && arguments[0] != u"upgrade"))
        return usage(err);
    const QString& database = arguments[1];
    const QString& server = arguments[2];
    options.protectCommand = u"tabel-db upgrade %1 %2%3 --admin-user postgres"_s.arg(
        database, server, options.withErpLink ? u" --with-erp-link"_s : QString());

    Connection connection;
    connection.setConnectionString(buildConnectionString(database, server));
    try {
        connection.open();
        out << u"База данных %1 на сервере %2\n"_s.arg(database, server);
        if (arguments[0] == u"check") {
            const schema::Findings findings = schema::checkDatabase(connection, options);
            out << schema::checkReport(findings) << u'\n';
            return findings.ready() ? 0 : 1;
        }
        if (adminUser.isEmpty()) {
            const schema::UpgradeResult result = schema::upgradeDatabase(connection, options);
            out << schema::upgradeReport(result) << u'\n';
            return result.ready() ? 0 : 1;
        }
        // The program's login is the one the protection grants to; everything
        // else is done by the administrator.
        options.programLogin = sessionLogin(connection);
        options.administrator = true;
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
