// tabel-db: the administrator's check and upgrade of a plant's database.
//   tabel-db check DATABASE SERVER [--with-erp-link]
//   tabel-db upgrade DATABASE SERVER [--with-erp-link]
// Exit status 0 when the database is ready for the program, 1 otherwise.

#include "SchemaCheck.h"
#include "app/ConnectionString.h"
#include "data/Connection.h"

#include <QCoreApplication>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace {

int usage(QTextStream& err)
{
    err << u"Использование:\n"
           u"  tabel-db check DATABASE SERVER [--with-erp-link]    проверить базу, ничего не меняя\n"
           u"  tabel-db upgrade DATABASE SERVER [--with-erp-link]  проверить и добавить недостающее\n"
           u"--with-erp-link: связь работников программы с сотрудниками ERP (только для демонстрационной\n"
           u"и тестовой базы, где таблицы ERP — заглушки).\n"_s;
    return 1;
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
    if (arguments.size() != 3 || (arguments[0] != u"check" && arguments[0] != u"upgrade"))
        return usage(err);
    const QString& database = arguments[1];
    const QString& server = arguments[2];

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
        const schema::UpgradeResult result = schema::upgradeDatabase(connection, options);
        out << schema::upgradeReport(result) << u'\n';
        return result.ready() ? 0 : 1;
    } catch (const DbError& error) {
        err << u"Ошибка базы данных: "_s << error.message() << u'\n';
        return 1;
    }
}
