/*
 * Reads the SQLSTATE of a Qt ODBC statement or connection by taking the raw handle Qt exposes in a
 * QVariant and asking SQLGetDiagRec for the first diagnostic record. An empty text comes back when
 * there is no result or driver, the variant holds no handle-sized value, the handle is null, or no
 * record is there.
 */
#include "OdbcDiagnostics.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlResult>

#include <sql.h>
#include <sqlext.h>

namespace {

QString stateOfHandle(SQLSMALLINT handleType, const QVariant& handle)
{
    // A variant of another size cannot hold an ODBC handle.
    if (!handle.isValid() || handle.metaType().sizeOf() != sizeof(SQLHANDLE))
        return {};
    const SQLHANDLE raw = *static_cast<const SQLHANDLE*>(handle.constData());
    if (!raw)
        return {};
    SQLCHAR state[SQL_SQLSTATE_SIZE + 1] = {};
    SQLINTEGER nativeError = 0;
    // Only the state is wanted; a message cut short still returns SQL_SUCCESS_WITH_INFO, which is
    // accepted.
    SQLCHAR message[8];
    SQLSMALLINT length = 0;
    const SQLRETURN result = SQLGetDiagRec(handleType, raw, 1, state, &nativeError, message, sizeof message, &length);
    if (result != SQL_SUCCESS && result != SQL_SUCCESS_WITH_INFO)
        return {};
    return QString::fromLatin1(reinterpret_cast<const char*>(state));
}

} // namespace

QString sqlStateOf(const QSqlQuery& query)
{
    return query.result() ? stateOfHandle(SQL_HANDLE_STMT, query.result()->handle()) : QString();
}

QString sqlStateOf(const QSqlDatabase& database)
{
    return database.driver() ? stateOfHandle(SQL_HANDLE_DBC, database.driver()->handle()) : QString();
}
