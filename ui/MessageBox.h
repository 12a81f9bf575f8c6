#pragma once

#include <QString>

#include <functional>

class QWidget;

// Message box flags and answers, with the values the application's messages
// were written with. Named so that they clash with no platform header's macros.
enum MessageBoxFlags : int {
    MessageOk = 0,
    MessageYesNo = 4,
    MessageIconStop = 16,
    MessageIconQuestion = 32,
};

enum MessageBoxResult : int {
    AnswerOk = 1,
    AnswerYes = 6,
    AnswerNo = 7,
};

struct MessageBoxCall
{
    QString text;
    QString caption;
    int flags = MessageOk;
    // Shown only when asked for ("Показать подробности…"): a driver's own words.
    QString details;
};

// Shows a modal message box; returns the button pressed (AnswerOk, AnswerYes or AnswerNo).
int messageBox(const QString& text, const QString& caption, int flags = MessageOk);
// The same, with details shown only when asked for.
int messageBox(const QString& text, const QString& caption, int flags, const QString& details);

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
