/*
 * Routes every message through one process-wide handler slot. When a handler is set, it answers
 * instead of a QMessageBox; otherwise a modal box is built over the active window. The scoped
 * handler swaps itself into that slot and puts the previous one back on destruction, so nested
 * scopes unwind in reverse order.
 */
#include "MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

namespace {

MessageBoxHandler& handler()
{
    static MessageBoxHandler current;
    return current;
}

} // namespace

int messageBox(const QString& text, const QString& caption, int flags)
{
    return messageBox(text, caption, flags, QString());
}

int messageBox(const QString& text, const QString& caption, int flags, const QString& details)
{
    const MessageBoxCall call{text, caption, flags, details};
    if (handler())
        return handler()(call);

    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(caption);
    box.setText(text);
    if (!details.isEmpty())
        box.setDetailedText(details);
    // Stop wins when both icon bits are set.
    if (flags & MessageIconStop)
        box.setIcon(QMessageBox::Critical);
    else if (flags & MessageIconQuestion)
        box.setIcon(QMessageBox::Question);
    // The low four bits pick the buttons. Only MessageYesNo gets Yes and No, with Yes as the
    // default; any other value shows OK alone and answers AnswerOk.
    if ((flags & 0x0F) == MessageYesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.button(QMessageBox::Yes)->setText(QStringLiteral("Да"));
        box.button(QMessageBox::No)->setText(QStringLiteral("Нет"));
        box.setDefaultButton(QMessageBox::Yes);
        return box.exec() == QMessageBox::Yes ? AnswerYes : AnswerNo;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return AnswerOk;
}

void showRefusal(const QString& text)
{
    messageBox(text, QStringLiteral("Ошибка"), MessageOk | MessageIconStop);
}

bool confirmDeletion(const QString& question)
{
    return messageBox(question, QStringLiteral("Удаление"), MessageYesNo | MessageIconQuestion) == AnswerYes;
}

ScopedMessageBoxHandler::ScopedMessageBoxHandler(MessageBoxHandler newHandler)
    : m_previous(std::exchange(handler(), std::move(newHandler)))
{
}

ScopedMessageBoxHandler::~ScopedMessageBoxHandler()
{
    handler() = std::move(m_previous);
}
