#pragma once

#include <QDateEdit>

// A date field with a drop-down calendar. Reports when the calendar closes and
// when Enter is pressed, the moments a window takes the new date. Digits typed
// when the field is come to fill it from the day on (01122026 reads
// 01.12.2026) without the day being selected first.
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
    void focusInEvent(QFocusEvent* event) override;

private:
    // Set when the field is come to afresh; the next digit starts at the day.
    bool m_freshStart = true;
};
