#pragma once

#include <QLineEdit>

// An edit field that takes only digits (typed or pasted) and Backspace.
class DigitEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit DigitEdit(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
