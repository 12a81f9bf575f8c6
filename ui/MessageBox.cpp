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
    const MessageBoxCall call{text, caption, flags};
    if (handler())
        return handler()(call);

    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(caption);
    box.setText(text);
    if (flags & MB_ICONSTOP)
        box.setIcon(QMessageBox::Critical);
    else if (flags & MB_ICONQUESTION)
        box.setIcon(QMessageBox::Question);
    if ((flags & 0x0F) == MB_YESNO) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.button(QMessageBox::Yes)->setText(QStringLiteral("Да"));
        box.button(QMessageBox::No)->setText(QStringLiteral("Нет"));
        box.setDefaultButton(QMessageBox::Yes);
        return box.exec() == QMessageBox::Yes ? IDYES : IDNO;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return IDOK;
}

void showRefusal(const QString& text)
{
    messageBox(text, QStringLiteral("Ошибка"), MB_OK | MB_ICONSTOP);
}

bool confirmDeletion(const QString& question)
{
    return messageBox(question, QStringLiteral("Удаление"), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

ScopedMessageBoxHandler::ScopedMessageBoxHandler(MessageBoxHandler newHandler)
    : m_previous(std::exchange(handler(), std::move(newHandler)))
{
}

ScopedMessageBoxHandler::~ScopedMessageBoxHandler()
{
    handler() = std::move(m_previous);
}
