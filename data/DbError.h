#pragma once

#include <QString>
#include <stdexcept>

// A failed database operation. Carries the driver's message text, which the
// application's error report shows to the user unchanged.
class DbError : public std::runtime_error
{
public:
    explicit DbError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}

    QString message() const { return m_message; }

private:
    QString m_message;
};
