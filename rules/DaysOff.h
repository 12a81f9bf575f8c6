#pragma once

#include <QDate>
#include <QString>

#include <vector>

class Connection;
class Session;

// A date the calendar marks against its weekday: a holiday (a day off,
// optionally named) or a Saturday or Sunday worked.
struct CalendarMark
{
    QDate day;
    bool dayOff = false;
    QString name; // the holiday's name, may be empty

    friend bool operator==(const CalendarMark&, const CalendarMark&) = default;
};

// The calendar of days off, one for every workstation: a date is a day off when
// it is a Saturday or Sunday not marked as a working day, or a date marked as
// a holiday. It prices the records of that date (see unitPrice).
class DaysOffCalendar
{
public:
    explicit DaysOffCalendar(Connection& connection) : m_connection(connection) {}

    bool isDayOff(const QDate& day) const;
    // The marks of one year, in date order.
    std::vector<CalendarMark> marks(int year) const;
    // The holiday's name of a date, empty when it has none.
    QString holidayName(const QDate& day) const;

    // Makes the date a day off or a working day for every workstation (roles
    // that may edit reference data). A date set to its weekday's state and
    // unnamed loses its mark.
    void setDayOff(const Session& session, const QDate& day, bool dayOff, const QString& holidayName = {});

    // How many records the date has: the administrator is offered to reprice them.
    int recordsOn(const QDate& day) const;
    // Prices every record of the date anew by the calendar and the rate levels
    // of today, in one transaction (each changed record in the change history);
    // the timesheet cells (hours) stay as they are. The number of records whose
    // price changed.
    int repriceDay(const Session& session, const QDate& day);

    static bool isWeekend(const QDate& day) { return day.dayOfWeek() >= 6; }
    // The day-off state of the date ":day" as an SQL expression: the one definition.
    static QString dayOffSql();

private:
    Connection& m_connection;
};
