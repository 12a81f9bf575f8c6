#include "DatePicker.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>

DatePicker::DatePicker(QWidget* parent)
    : QDateEdit(QDate::currentDate(), parent)
{
    setCalendarPopup(true);
    setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    // The interface is Russian on every workstation, whatever the system's locale:
    // the calendar's month and day names follow the picker's locale.
    setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    calendarWidget()->setFirstDayOfWeek(Qt::Monday);
    calendarWidget()->window()->installEventFilter(this);
    // Clicks land on the text field inside, not on the picker.
    lineEdit()->installEventFilter(this);
}

bool DatePicker::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == calendarWidget()->window() && event->type() == QEvent::Hide) {
        m_freshStart = true;
        Q_EMIT calendarClosed();
    }
    // A click into the year or the month means to type that part only: it is
    // selected, so that digits typed replace it.
    if (watched == lineEdit() && event->type() == QEvent::MouseButtonRelease && !lineEdit()->hasSelectedText()) {
        m_freshStart = currentSection() == QDateTimeEdit::DaySection;
        if (currentSection() != QDateTimeEdit::NoSection)
            setSelectedSection(currentSection());
    }
    return QDateEdit::eventFilter(watched, event);
}

void DatePicker::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        interpretText();
        m_freshStart = true;
        Q_EMIT enterPressed();
        event->accept();
        return;
    }
    const bool digit = event->text().size() == 1 && event->text().front().isDigit();
    // A date typed anew: from the day, whatever part the caret stood in. Once
    // typing has begun, the field moves on from part to part by itself.
    const bool atStart = lineEdit()->cursorPosition() == 0 && !lineEdit()->hasSelectedText();
    if (digit && (m_freshStart || atStart))
        setSelectedSection(QDateTimeEdit::DaySection);
    m_freshStart = false;
    QDateEdit::keyPressEvent(event);
}

void DatePicker::focusInEvent(QFocusEvent* event)
{
    QDateEdit::focusInEvent(event);
    m_freshStart = true;
}


