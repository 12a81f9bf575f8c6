/*
 * Keeps and guards the closed state of months in accounts_dep.month_close. A refusal for a date is
 * worded once, by refusalText. It is found by a query of its own (refusalFor), from columns the
 * caller selected with closedColumnsSql (refusalFrom), or from the database's error under
 * refusedState (refusalOf). state and months read a month's close row together with its shift
 * record counts. close and reopen both go through setClosed, which checks the permission and the
 * current state, then calls the database function in a transaction.
 */
#include "MonthClose.h"

#include "RuleRefusal.h"
#include "Session.h"
#include "data/Command.h"
#include "data/Connection.h"
#include "data/DbError.h"
#include "data/Query.h"

#include <QStringList>

namespace {

// What the close and the refusal read of a month: its state and the words of its close.
const QString monthColumns = QStringLiteral(
    "c.closed, c.changed_at, to_char(c.changed_at, 'DD.MM.YYYY') as closed_on, "
    "coalesce(c.changed_by, '') as changed_by, coalesce(c.reason, '') as reason");

// All three paths word the refusal here, so the rules and the database read the same: %1 is the
// month as MM.yyyy, %2 the server's DD.MM.YYYY of the close, %3 who closed it.
QString refusalText(const QDate& month, const QString& closedOn, const QString& closedBy)
{
    return QString::fromUtf8(MonthClose::refusalWords).arg(MonthClose::monthText(month), closedOn, closedBy);
}

} // namespace

QString MonthClose::monthText(const QDate& day)
{
    return day.toString(QStringLiteral("MM.yyyy"));
}

std::optional<QString> MonthClose::refusalFor(const QDate& day) const
{
    // An invalid date gets no refusal, as if its month were open.
    if (!day.isValid())
        return std::nullopt;
    Query month(m_connection);
    month.setText(QStringLiteral("select ") + monthColumns
                  + QStringLiteral(" from accounts_dep.month_close c where c.month = :month and c.closed"));
    // Rows are keyed by the month's first day, so 17.11.2026 is looked up as 01.11.2026.
    month.setParam(QStringLiteral("month"), firstDay(day));
    month.open();
    // No row, or a row with closed false, means the month is open.
    if (month.isEmpty())
        return std::nullopt;
    return refusalText(day, month.asString(QStringLiteral("closed_on")), month.asString(QStringLiteral("changed_by")));
}

QString MonthClose::closedColumnsSql()
{
    return QStringLiteral(
        "(select to_char(c.changed_at, 'DD.MM.YYYY') from accounts_dep.month_close c where c.month = :month and c.closed) as closed_on, "
        "(select coalesce(c.changed_by, '') from accounts_dep.month_close c where c.month = :month and c.closed) as closed_by");
}

std::optional<QString> MonthClose::refusalFrom(const QDate& day, const QVariant& closedOn, const QVariant& closedBy)
{
    // The subqueries give NULL when no closed row exists, so either NULL means the month is open.
    if (closedOn.isNull() || closedBy.isNull())
        return std::nullopt;
    return refusalText(day, closedOn.toString(), closedBy.toString());
}

void MonthClose::requireOpen(const QDate& day) const
{
    if (const std::optional<QString> refusal = refusalFor(day))
        throw RuleRefusal(*refusal);
}

std::optional<QString> MonthClose::refusalOf(const DbError& error)
{
    // Any other failure gives none, so only writes refused for a closed month are turned into this
    // message.
    if (error.sqlState() != QLatin1String(refusedState))
        return std::nullopt;
    // The server words it as the rules do.
    return error.serverMessage();
}

QString MonthClose::periodNote(const QDate& from, const QDate& to) const
{
    // Invalid dates or an empty period get no note.
    if (!from.isValid() || !to.isValid() || to <= from)
        return {};
    Query closed(m_connection);
    closed.setText(QStringLiteral(
        "select c.month from accounts_dep.month_close c where c.closed "
        "and c.month >= date_trunc('month', cast(:from_day as date))::date and c.month < cast(:to_day as date) order by c.month"));
    closed.setParam(QStringLiteral("from_day"), from);
    closed.setParam(QStringLiteral("to_day"), to);
    closed.open();
    if (closed.isEmpty())
        return {};
    QStringList months;
    for (closed.first(); !closed.eof(); closed.next())
        months << monthText(closed.asDate(QStringLiteral("month")));
    int spanned = 0;
    // This counts the months the period touches. From 15.10 to 16.11 it counts 01.10 and 01.11, so
    // 2; if both are closed the note is " (месяцы закрыты)", if only one, it lists that one.
    for (QDate month = firstDay(from); month < to; month = month.addMonths(1))
        ++spanned;
    if (months.size() == spanned)
        return spanned == 1 ? QStringLiteral(" (месяц закрыт)") : QStringLiteral(" (месяцы закрыты)");
    return QStringLiteral(" (закрыты месяцы: %1)").arg(months.join(QStringLiteral(", ")));
}

MonthState MonthClose::state(const QDate& month) const
{
    Query query(m_connection);
    // The cross join of m and counted always yields one row, so a month with neither records nor a
    // close row reads closed false with 0 records. A record whose ok is NULL counts as not
    // accepted.
    query.setText(QStringLiteral(
        "with m as (select cast(:month as date) as first_day, (cast(:month as date) + interval '1 month')::date as next_day), "
        "counted as (select count(*) as records, count(*) filter (where coalesce(s.ok, '') not in ('ok', 'да')) as not_accepted "
        "            from accounts_dep.smena s, m where s.data >= m.first_day and s.data < m.next_day) "
        "select coalesce(c.closed, false) as closed, c.changed_at, coalesce(c.changed_by, '') as changed_by, "
        "coalesce(c.reason, '') as reason, counted.records, counted.not_accepted "
        "from m cross join counted left join accounts_dep.month_close c on c.month = m.first_day"));
    query.setParam(QStringLiteral("month"), firstDay(month));
    query.open();
    MonthState state;
    state.month = firstDay(month);
    state.closed = query.value(QStringLiteral("closed")).toBool();
    state.changedAt = query.value(QStringLiteral("changed_at")).toDateTime();
    state.changedBy = query.asString(QStringLiteral("changed_by"));
    state.reason = query.asString(QStringLiteral("reason"));
    state.records = query.asLongLong(QStringLiteral("records"));
    state.notAccepted = query.asLongLong(QStringLiteral("not_accepted"));
    return state;
}

std::vector<MonthState> MonthClose::months(const QDate& today) const
{
    Query query(m_connection);
    // Today's month is in known, so the list is never empty. generate_series fills the gaps
    // between months, and a month without records gets 0 through the coalesce.
    query.setText(QStringLiteral(
        "with counted as (select date_trunc('month', s.data)::date as month, count(*) as records, "
        "       count(*) filter (where coalesce(s.ok, '') not in ('ok', 'да')) as not_accepted "
        "       from accounts_dep.smena s group by 1), "
        "known as (select month from counted union select month from accounts_dep.month_close "
        "          union select date_trunc('month', cast(:today as date))::date), "
        "span as (select generate_series(min(month), max(month), interval '1 month')::date as month from known) "
        "select span.month, coalesce(c.closed, false) as closed, c.changed_at, coalesce(c.changed_by, '') as changed_by, "
        "coalesce(c.reason, '') as reason, coalesce(counted.records, 0) as records, "
        "coalesce(counted.not_accepted, 0) as not_accepted "
        "from span left join counted on counted.month = span.month "
        "left join accounts_dep.month_close c on c.month = span.month order by span.month desc"));
    query.setParam(QStringLiteral("today"), today);
    query.open();
    std::vector<MonthState> months;
    months.reserve(size_t(query.recordCount()));
    for (int row = 0; row < query.recordCount(); ++row) {
        const auto value = [&](const char* field) { return query.valueAt(row, QString::fromLatin1(field)); };
        MonthState state;
        state.month = value("month").toDate();
        state.closed = value("closed").toBool();
        state.changedAt = value("changed_at").toDateTime();
        state.changedBy = value("changed_by").toString();
        state.reason = value("reason").toString();
        state.records = value("records").toLongLong();
        state.notAccepted = value("not_accepted").toLongLong();
        months.push_back(state);
    }
    return months;
}

void MonthClose::close(const Session& session, const QDate& month)
{
    setClosed(session, month, true, QString());
}

void MonthClose::requireReason(const QString& reason)
{
    // A reason of white space alone counts as none; reopen then stores the trimmed reason.
    if (reason.trimmed().isEmpty())
        throw RuleRefusal(QStringLiteral("Укажите причину, по которой месяц открывается."));
}

void MonthClose::reopen(const Session& session, const QDate& month, const QString& reason)
{
    requireReason(reason);
    setClosed(session, month, false, reason.trimmed());
}

void MonthClose::setClosed(const Session& session, const QDate& month, bool closed, const QString& reason)
{
    // The permission is checked before anything is read.
    session.require(Action::CloseMonth);
    if (!month.isValid())
        throw RuleRefusal(QStringLiteral("Выберите месяц."));
    // Closing a closed month or reopening an open one is refused with its own words, before the
    // database is called.
    const MonthState now = state(month);
    if (now.closed == closed) {
        throw RuleRefusal(closed ? QStringLiteral("Месяц %1 уже закрыт.").arg(monthText(month))
                                 : QStringLiteral("Месяц %1 не закрыт.").arg(monthText(month)));
    }
    // The function waits for every write of records and cells under way, so
    // none of them lands in the month after it is closed.
    Query set(m_connection);
    set.setText(QStringLiteral("select 1 as done from (select accounts_dep.set_month_closed(cast(:month as date), :closed, cast(:reason as text))) s"));
    set.setParam(QStringLiteral("month"), firstDay(month));
    set.setParam(QStringLiteral("closed"), closed);
    set.setParam(QStringLiteral("reason"), reason);
    // close passes an empty reason; only a reopening stores one.
    m_connection.transaction([&] { set.open(); });
}
