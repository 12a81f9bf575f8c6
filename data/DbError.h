#pragma once

#include <QString>
#include <stdexcept>

// A failed database operation. Carries the driver's message text and the
// SQLSTATE; message() is what the user is shown: the driver's text, or the
// rule's own words when the data module knows the constraint that refused.
class DbError : public std::runtime_error
{
public:
    enum class Kind {
        Statement,      // the server refused or failed the statement
        ConnectionLost, // the connection broke while the action ran; it may not have completed
        Unreachable,    // the server cannot be reached at all
        RowGone,        // the row to change or delete no longer exists
        Cancelled,      // a read the user stopped waiting for; what was shown stays as it was
        Unconfirmed,    // a write the server has not confirmed: stored or not, the program cannot know
    };

    explicit DbError(const QString& driverText, const QString& sqlState = {}, Kind kind = Kind::Statement);

    QString message() const { return m_message.isEmpty() ? m_driverText : m_message; }
    void setMessage(const QString& message) { m_message = message; }

    QString driverText() const { return m_driverText; }
    QString sqlState() const { return m_sqlState; }
    Kind kind() const { return m_kind; }
    bool isConnectionFailure() const { return m_kind == Kind::ConnectionLost || m_kind == Kind::Unreachable; }

    // For a unique or foreign-key violation: the constraint's name, and whether
    // the refused statement deleted (or re-keyed) the row others point to.
    QString constraint() const;
    bool refusedDeletion() const;
    // The server's own message, without the driver's words around it.
    QString serverMessage() const;

    // Whether a driver error means the connection itself is gone.
    static bool meansConnectionLost(const QString& sqlState, const QString& driverText);

private:
    QString m_driverText;
    QString m_sqlState;
    Kind m_kind;
    QString m_message;
};
