#pragma once

#include <QString>
#include <QStringList>

// The ODBC connection string for a database on a server, in the driver's own keys.
QString buildConnectionString(const QString& database, const QString& server);
// The same for another login (the server administrator's, for tabel-db).
QString buildConnectionString(const QString& database, const QString& server, const QString& user,
                              const QString& password);

// The connection string the command line asks for (arguments without the program
// name): argument 1 the database, argument 2 the server. Without a server the
// built-in default is used whole, the database name included.
QString connectionStringFromArguments(const QStringList& arguments);

QString defaultConnectionString();

// The same connection string with another login (the role's own, at sign-in).
QString withLogin(const QString& connectionString, const QString& user, const QString& password);
