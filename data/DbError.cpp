#include "DbError.h"

#include <QRegularExpression>

DbError::DbError(const QString& driverText, const QString& sqlState, Kind kind)
    : std::runtime_error(driverText.toStdString()), m_driverText(driverText), m_sqlState(sqlState), m_kind(kind)
{
}

QString DbError::constraint() const
{
    static const QRegularExpression name(QStringLiteral("constraint \"([^\"]+)\""));
    const QRegularExpressionMatch match = name.match(m_driverText);
    return match.hasMatch() ? match.captured(1) : QString();
}

QString DbError::serverMessage() const
{
    // "ERROR: <message>;\nError while executing the query": the driver's words around the server's.
    static const QRegularExpression message(QStringLiteral("^(?:[A-Z]+:\\s+)?(.*?);?(?:\\n.*)?$"),
                                            QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = message.match(m_driverText);
    return match.hasMatch() ? match.captured(1).trimmed() : m_driverText;
}

bool DbError::refusedDeletion() const
{
    return m_driverText.contains(QLatin1String("update or delete on table"));
}

bool DbError::meansConnectionLost(const QString& sqlState, const QString& driverText)
{
    // Class 08 is the connection exception class; 57P01..57P03 are the server
    // ending the session (restart, terminated backend). The driver reports some
    // of these only in its text; inside a transaction a dead connection first
    // shows as the driver's own savepoint before the statement failing.
    if (sqlState.startsWith(QLatin1String("08")) || sqlState.startsWith(QLatin1String("57P0")))
        return true;
    static const QRegularExpression lost(
        QStringLiteral("connection (was |has been )?lost|no connection to the server|server closed the connection"
                       "|terminating connection|could not send data to server|could not receive data from server"
                       "|connection not open|connection to server .* failed|internal SAVEPOINT failed"),
        QRegularExpression::CaseInsensitiveOption);
    return lost.match(driverText).hasMatch();
}
