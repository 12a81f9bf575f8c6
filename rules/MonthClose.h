#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

class Connection;
class DbError;
class Session;

// A month as the close sees it: its records, those not accepted yet, and
// whether its wages are closed (by whom, when, and why it was last reopened).
struct MonthState
{
    QDate month; // its first day
    bool closed = false;
    qlonglong records = 0;
    qlonglong notAccepted = 0;
    QDateTime changedAt; // the last close or reopening; invalid when never closed
    QString changedBy;
    QString reason;      // why it was reopened
};

// Closed months: once a month's wages are paid nothing dated in it changes,
// neither its shift records (added, changed, moved in or out, deleted, their
// acceptance) nor its timesheet cells, the rebuild included. The database
// refuses such writes from every login; the rules check first so the user
// reads the same words without a write being tried.
class MonthClose
{
public:
    explicit MonthClose(Connection& connection) : m_connection(connection) {}

    // The words of a refusal, shared with the database's own message.
    // %1 the month (MM.YYYY), %2 the day it was closed, %3 who closed it.
    static constexpr const char* refusalWords = "Месяц %1 закрыт %2 (%3). Изменения записей этого месяца невозможны.";
    // The SQLSTATE the database raises for a write into a closed month.
    static constexpr const char* refusedState = "TB001";

    // The refusal for a write dated day, none when its month is open.
    std::optional<QString> refusalFor(const QDate& day) const;
    // Throws RuleRefusal with that refusal.
    void requireOpen(const QDate& day) const;
    // The same read along with other facts in one statement: the columns
    // closed_on and closed_by of the month of the date ":month" (its first
    // day), NULL while it is open; and the refusal they make for day.
    static QString closedColumnsSql();
    static std::optional<QString> refusalFrom(const QDate& day, const QVariant& closedOn, const QVariant& closedBy);
    // The refusal the database gave for a write, none for any other failure.
    static std::optional<QString> refusalOf(const DbError& error);

    // Every month from the first with records (or this one) to the last with
    // records or today's, the latest first.
    std::vector<MonthState> months(const QDate& today) const;
    MonthState state(const QDate& month) const;

    // Closing and reopening: the administrator's, each stored with who and
    // when, and in the change history. A reopening needs its reason.
    void close(const Session& session, const QDate& month);
    void reopen(const Session& session, const QDate& month, const QString& reason);
    // Refuses (RuleRefusal) a reopening without a reason.
    static void requireReason(const QString& reason);

    // What a report's title says of the closed months of a period (from up
    // to, not including, to): " (месяц закрыт)" when all of it lies in closed
    // months, " (закрыты месяцы: 10.2026, 11.2026)" when some of it; empty when none.
    QString periodNote(const QDate& from, const QDate& to) const;

    static QDate firstDay(const QDate& day) { return QDate(day.year(), day.month(), 1); }
    static QString monthText(const QDate& day);

private:
    void setClosed(const Session& session, const QDate& month, bool closed, const QString& reason);

    Connection& m_connection;
};
