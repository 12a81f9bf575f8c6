#pragma once

#include <QString>

class QSqlDatabase;
class QSqlQuery;

// The SQLSTATE of the last failure on a statement or a connection. Qt's ODBC
// driver keeps only the message text; the state is read from the driver's
// diagnostic records, which stay until the handle is used again.
QString sqlStateOf(const QSqlQuery& query);
QString sqlStateOf(const QSqlDatabase& database);
