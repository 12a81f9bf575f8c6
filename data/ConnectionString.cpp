/*
 * Builds the ODBC connection strings for the PostgreSQL driver: a fixed list of driver options
 * around the database, server and login, with the login values braced by keyValue where the driver
 * would misread them. withLogin rewrites only the UID and PWD pairs of a string already built,
 * walking it pair by pair as the driver splits it. connectionStringFromArguments chooses between
 * the built-in default and the command line's database and server.
 */
#include "ConnectionString.h"

namespace {

const QString defaultDatabase = QStringLiteral("mirel_erp");
const QString defaultServer = QStringLiteral("localhost");

// A value that would end the key early goes in braces, its closing braces doubled.
QString keyValue(const QString& value)
{
    // A value stays bare only with no ';', no brace and no leading or trailing blanks; "a;b"
    // becomes "{a;b}" and "x}y" becomes "{x}}y}".
    const bool plain = !value.contains(u';') && !value.contains(u'{') && !value.contains(u'}')
        && value.trimmed() == value;
    return plain ? value : u'{' + QString(value).replace(u'}', QStringLiteral("}}")) + u'}';
}

} // namespace

QString buildConnectionString(const QString& database, const QString& server)
{
    // The two-argument form uses a built-in login.
    return buildConnectionString(database, server, QStringLiteral("sys"), QStringLiteral("kelbrow"));
}

QString buildConnectionString(const QString& database, const QString& server, const QString& user,
                              const QString& password)
{
    // Only the user and password pass through keyValue; the database and server go in as given,
    // and the port is fixed.
    return QStringLiteral("DRIVER={PostgreSQL UNICODE};DATABASE=") + database
        + QStringLiteral(";SERVER=") + server
        + QStringLiteral(";PORT=5432;UID=") + keyValue(user) + QStringLiteral(";PWD=") + keyValue(password)
        + QStringLiteral(";SSLmode=allow;")
        + QStringLiteral("ReadOnly=0;Protocol=7.4;FakeOidIndex=0;ShowOidColumn=0;RowVersioning=0;ShowSystemTables=0;Fetch=100;UnknownSizes=0;MaxVarcharSize=255;MaxLongVarcharSize=8190;")
        + QStringLiteral("Debug=0;CommLog=0;UseDeclareFetch=0;TextAsLongVarchar=1;UnknownsAsLongVarchar=0;BoolsAsChar=1;Parse=0;ExtraSysTablePrefixes=;LFConversion=1;UpdatableCursors=1;")
        + QStringLiteral("TrueIsMinus1=0;BI=0;ByteaAsLongVarBinary=1;UseServerSidePrepare=1;LowerCaseIdentifier=0;D6=-101;OptionalErrors=0;XaOpt=1");
}

// Keys and values as the driver reads them: a value in braces may hold ';'.
QString withLogin(const QString& connectionString, const QString& user, const QString& password)
{
    // For "UID=a;PWD={x;y};DATABASE=d" the walk finds key "PWD", sees '{' and scans to its closing
    // brace, so the ';' inside is no split point and the pair ends at the ';' before DATABASE.
    QStringList pairs;
    qsizetype at = 0;
    while (at < connectionString.size()) {
        const qsizetype equals = connectionString.indexOf(u'=', at);
        if (equals < 0)
            break;
        const QString key = connectionString.mid(at, equals - at);
        qsizetype end = equals + 1;
        // Inside braces "}}" is an escaped brace and the scan goes on; a single '}' ends the
        // value.
        if (end < connectionString.size() && connectionString[end] == u'{') {
            for (++end; end < connectionString.size(); ++end) {
                if (connectionString[end] == u'}') {
                    if (end + 1 < connectionString.size() && connectionString[end + 1] == u'}')
                        ++end;
                    else
                        break;
                }
            }
            // Steps past the closing brace, or stays at the end when the brace is never closed.
            ++end;
        }
        const qsizetype semicolon = connectionString.indexOf(u';', end);
        const qsizetype next = semicolon < 0 ? connectionString.size() : semicolon;
        const QString pair = connectionString.mid(at, next - at);
        // Keys match without regard to case; every other pair is copied unchanged, and a string
        // without UID or PWD gets none added.
        if (key.compare(QStringLiteral("UID"), Qt::CaseInsensitive) == 0)
            pairs << QStringLiteral("UID=") + keyValue(user);
        else if (key.compare(QStringLiteral("PWD"), Qt::CaseInsensitive) == 0)
            pairs << QStringLiteral("PWD=") + keyValue(password);
        else
            pairs << pair;
        at = next + 1;
    }
    // A trailing ';' leaves no empty pair in the loop, so it is put back here to keep the string's
    // own ending.
    return pairs.join(u';') + (connectionString.endsWith(u';') ? QStringLiteral(";") : QString());
}

QString defaultConnectionString()
{
    return buildConnectionString(defaultDatabase, defaultServer);
}

QString connectionStringFromArguments(const QStringList& arguments)
{
    const QString database = arguments.value(0);
    const QString server = arguments.value(1);
    // An empty or absent server selects the default even when a database was given.
    return server.isEmpty() ? defaultConnectionString() : buildConnectionString(database, server);
}
