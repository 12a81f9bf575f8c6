/*
 * Limits a line edit to digits in two ways. The validator rejects any non-digit text, including
 * pasted text, and keyPressEvent drops printable non-digit keys before the line edit sees them.
 */
#include "DigitEdit.h"

#include <QKeyEvent>
#include <QRegularExpressionValidator>

DigitEdit::DigitEdit(QWidget* parent)
    : QLineEdit(parent)
{
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
}

void DigitEdit::keyPressEvent(QKeyEvent* event)
{
    const QString text = event->text();
    // Backspace and arrow keys give empty or non-printable text, so they pass to the line edit.
    const bool printable = !text.isEmpty() && text.at(0).isPrint();
    if (printable && !text.at(0).isDigit()) {
        // Accepting the event stops the dropped key from reaching the parent widget.
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}
