#pragma once

#include <QString>

#include <functional>

class QWidget;

// Message box flags and answers, as the application's messages are written.
enum MessageBoxFlags : int {
    MB_OK = 0,
    MB_YESNO = 4,
    MB_ICONSTOP = 16,
    MB_ICONQUESTION = 32,
};

enum MessageBoxResult : int {
    IDOK = 1,
    IDYES = 6,
    IDNO = 7,
};

struct MessageBoxCall
{
    QString text;
    QString caption;
    int flags = MB_OK;
};

// Shows a modal message box; returns the button pressed (IDOK, IDYES or IDNO).
int messageBox(const QString& text, const QString& caption, int flags = MB_OK);

// The two kinds of message the windows show: a refusal ("Ошибка", stop icon)
// and the question before a deletion ("Удаление", Yes/No; true on Yes).
void showRefusal(const QString& text);
bool confirmDeletion(const QString& question);

// Tests answer message boxes without showing them: while a handler is installed
// every message goes to it and its return value is the answer.
using MessageBoxHandler = std::function<int(const MessageBoxCall&)>;

class ScopedMessageBoxHandler
{
public:
    explicit ScopedMessageBoxHandler(MessageBoxHandler handler);
    ~ScopedMessageBoxHandler();
    ScopedMessageBoxHandler(const ScopedMessageBoxHandler&) = delete;
    ScopedMessageBoxHandler& operator=(const ScopedMessageBoxHandler&) = delete;

private:
    MessageBoxHandler m_previous;
};
