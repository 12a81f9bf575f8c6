#pragma once

#include <QString>

#include <stdexcept>

// A rule of the plant refused an action; the text is the user's message. The
// handler guard shows it as the windows show their refusals.
class RuleRefusal : public std::runtime_error
{
public:
    explicit RuleRefusal(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}

    QString message() const { return m_message; }

private:
    QString m_message;
};
