#include "DatePicker.h"

#include <QCalendarWidget>
#include <QKeyEvent>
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
}

bool DatePicker::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == calendarWidget()->window() && event->type() == QEvent::Hide)
        Q_EMIT calendarClosed();
    return QDateEdit::eventFilter(watched, event);
}

void DatePicker::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        interpretText();
        Q_EMIT enterPressed();
        event->accept();
        return;
    }
    QDateEdit::keyPressEvent(event);
}
