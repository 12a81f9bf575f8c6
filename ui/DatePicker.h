#pragma once

#include <QDateEdit>

// A date field with a drop-down calendar. Reports when the calendar closes and
// when Enter is pressed, the moments a window takes the new date.
class DatePicker : public QDateEdit
{
    Q_OBJECT

public:
    explicit DatePicker(QWidget* parent = nullptr);

Q_SIGNALS:
    void calendarClosed();
    void enterPressed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
