/*
 * Keeps the shared days-off calendar in accounts_dep.calendar, where a row for a date overrides
 * the Saturday/Sunday rule. dayOffSql is the single SQL definition of that rule: isDayOff runs it,
 * and other statements can embed it with a :day parameter. setDayOff writes or removes a date's
 * row, and marks and holidayName read those rows. recordsOn and repriceDay count and reprice the
 * smena records of a date; repriceDay first checks the session's right and that the month is open,
 * and takes prices from unitPrice.
 */
#include "DaysOff.h"

#include "InputText.h"
#include "MonthClose.h"
#include "PiecePrice.h"
#include "RuleRefusal.h"
#include "Session.h"
#include "data/Command.h"
#include "data/Connection.h"
#include "data/Query.h"

// A calendar row's day_off wins; without a row, ISO weekday 6 or 7 is a day off. For example, a
// Saturday with a row whose day_off is false is a working day.
QString DaysOffCalendar::dayOffSql()
{
    return QStringLiteral("coalesce((select c.day_off from accounts_dep.calendar c where c.day=:day), "
                          "extract(isodow from cast(:day as date)) >= 6)");
}

bool DaysOffCalendar::isDayOff(const QDate& day) const
{
    Query state(m_connection);
    // The boolean is turned into 1 or 0 so it is read back as an integer.
    state.setText(QStringLiteral("select case when %1 then 1 else 0 end as off").arg(dayOffSql()));
    state.setParam(QStringLiteral("day"), day);
    state.open();
    return state.asInt(QStringLiteral("off")) == 1;
}

std::vector<CalendarMark> DaysOffCalendar::marks(int year) const
{
    Query rows(m_connection);
    // Both bounds are inclusive, so the year runs from January 1 to December 31; day_off is read
    // as 1/0 like in isDayOff.
    rows.setText(QStringLiteral("select day, case when day_off then 1 else 0 end as off, name from accounts_dep.calendar "
                                "where day>=:first and day<=:last order by day"));
    rows.setParam(QStringLiteral("first"), QDate(year, 1, 1));
    rows.setParam(QStringLiteral("last"), QDate(year, 12, 31));
    rows.open();
    std::vector<CalendarMark> result;
    for (rows.first(); !rows.eof(); rows.next())
        result.push_back({rows.asDate(QStringLiteral("day")), rows.asInt(QStringLiteral("off")) == 1,
                          trimmedInput(rows.asString(QStringLiteral("name")))});
    return result;
}

QString DaysOffCalendar::holidayName(const QDate& day) const
{
    Query row(m_connection);
    row.setText(QStringLiteral("select name from accounts_dep.calendar where day=:day"));
    row.setParam(QStringLiteral("day"), day);
    row.open();
    // A date without a calendar row gives an empty name.
    return row.isEmpty() ? QString() : trimmedInput(row.asString(QStringLiteral("name")));
}

void DaysOffCalendar::setDayOff(const Session& session, const QDate& day, bool dayOff, const QString& holidayName)
{
    session.require(Action::EditReference);
    // The name is trimmed and cut to its first 100 characters before it is compared or stored.
    const QString name = trimmedInput(holidayName).left(100);
    Command write(m_connection);
    // A mark that equals the weekday's own state and has no name adds nothing, so any row for the
    // date is removed. For example, making a Saturday a day off with no name deletes its row.
    if (dayOff == isWeekend(day) && name.isEmpty()) {
        write.setText(QStringLiteral("delete from accounts_dep.calendar where day=:day"));
    } else {
        // One row a date, whoever writes it first: the unique day decides.
        write.setText(QStringLiteral(
            "insert into accounts_dep.calendar (day, day_off, name) values (:day, cast(:off as integer) <> 0, :name) "
            "on conflict (day) do update set day_off=excluded.day_off, name=excluded.name"));
        // Sent as 0/1 and turned into a boolean in SQL by the cast and the comparison with 0.
        write.setParam(QStringLiteral("off"), dayOff ? 1 : 0);
        // An empty name is stored as a typed null rather than as empty text.
        write.setParam(QStringLiteral("name"), name.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(name));
    }
    write.setParam(QStringLiteral("day"), day);
    write.execute();
}

int DaysOffCalendar::recordsOn(const QDate& day) const
{
    Query count(m_connection);
    count.setText(QStringLiteral("select count(id) as cnt from accounts_dep.smena where data=:day"));
    count.setParam(QStringLiteral("day"), day);
    count.open();
    return count.asInt(QStringLiteral("cnt"));
}

int DaysOffCalendar::repriceDay(const Session& session, const QDate& day)
{
    // Changing stored prices is changing records.
    session.require(Action::ChangeRecord);
    // Checked before the transaction starts, so a closed month refuses before any row is locked.
    MonthClose(m_connection).requireOpen(day); // closed records keep the price they were stored with
    int changed = 0;
    m_connection.transaction([&] {
        Query records(m_connection);
        // Locks the date's records in id order for the rest of the transaction.
        records.setText(QStringLiteral("select id, o_id, smena, cena from accounts_dep.smena where data=:day order by id for update"));
        records.setParam(QStringLiteral("day"), day);
        records.open();
        for (records.first(); !records.eof(); records.next()) {
            const double price = unitPrice(m_connection, records.asInt(QStringLiteral("o_id")), day,
                                           records.asInt(QStringLiteral("smena")));
            // A record with a null price is always given one. Otherwise it is skipped only when
            // the stored double equals the new price exactly, and only updated records are
            // counted.
            if (!records.isNull(QStringLiteral("cena")) && records.asDouble(QStringLiteral("cena")) == price)
                continue;
            Command update(m_connection);
            update.setText(QStringLiteral("update accounts_dep.smena set cena=:cena where id=:id"));
            update.setParam(QStringLiteral("cena"), price);
            update.setParam(QStringLiteral("id"), records.asInt(QStringLiteral("id")));
            update.executeOnRow();
            ++changed;
        }
    });
    return changed;
}
