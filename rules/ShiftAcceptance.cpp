/*
 * Sets and clears the acceptance mark of shift records, one at a time or for a whole shift.
 * pending gathers the shift's records that are still unaccepted, of a kind the role sees and
 * already shown to the user, along with their total. acceptAll then marks each of them through
 * setAccepted inside one transaction, so every record passes the same checks as a single
 * acceptance.
 */
#include "ShiftAcceptance.h"

#include "Format.h"
#include "MonthClose.h"
#include "RuleRefusal.h"
#include "Session.h"
#include "ShiftRecords.h"
#include "ShiftTotals.h"
#include "data/Command.h"
#include "data/Connection.h"
#include "data/Query.h"

#include <algorithm>

void ShiftAcceptance::setAccepted(const Session& session, int recordId, bool accepted)
{
    session.require(Action::AcceptRecord);
    // The server holds a role to its kind of product too; asked first, the
    // user reads the rule instead of the server's refusal.
    Query record(m_connection);
    record.setText(QStringLiteral(
        "select oper.naimen, smena.data from accounts_dep.smena join accounts_dep.oper on oper.id = smena.o_id "
        "where smena.id = :id"));
    record.setParam(QStringLiteral("id"), recordId);
    record.open();
    // A record that is not found skips the checks, and the update below then works on one row that
    // must still be there.
    if (!record.eof()) {
        MonthClose(m_connection).requireOpen(record.asDate(QStringLiteral("data")));
        const int naimen = record.asInt(QStringLiteral("naimen"));
        // naimen 0 is finished product; any other value counts as blanks.
        if (!session.seesProductKind(naimen == 0 ? ProductKind::Finished : ProductKind::Blanks))
            throw RuleRefusal(QStringLiteral("Записи вида продукции «%1» этой роли принимать нельзя.").arg(productKindName(naimen)));
    }
    Command update(m_connection);
    update.setText(QStringLiteral("update accounts_dep.smena set ok=:ok where id=:id"));
    // The mark is stored as the text "ok" or "no".
    update.setParam(QStringLiteral("ok"), accepted ? QStringLiteral("ok") : QStringLiteral("no"));
    update.setParam(QStringLiteral("id"), recordId);
    update.executeOnRow();
}

PendingAcceptance ShiftAcceptance::pending(const Session& session, const QDate& day, int shift,
                                           const std::vector<int>& shownIds) const
{
    session.require(Action::AcceptRecord);
    Query records(m_connection);
    records.setText(QStringLiteral(
        "select smena.id, smena.ok, oper.naimen, smena.kol_vo, smena.brak, smena.cena "
        "from accounts_dep.smena join accounts_dep.oper on oper.id = smena.o_id "
        "where smena.data = :data and smena.smena = :smena order by smena.id"));
    records.setParam(QStringLiteral("data"), day);
    records.setParam(QStringLiteral("smena"), shift);
    records.open();
    PendingAcceptance result;
    ShiftTotals totals;
    // Records come in id order, so recordIds is ascending; shownIds is searched from its start for
    // every row.
    for (records.first(); !records.eof(); records.next()) {
        const int id = records.asInt(QStringLiteral("id"));
        const ProductKind kind = records.asInt(QStringLiteral("naimen")) == 0 ? ProductKind::Finished : ProductKind::Blanks;
        // Only what the user has seen: a record stored meanwhile elsewhere waits for a look.
        if (ShiftRecords::isAccepted(records.asString(QStringLiteral("ok"))) || !session.seesProductKind(kind)
            || std::find(shownIds.begin(), shownIds.end(), id) == shownIds.end())
            continue;
        result.recordIds.push_back(id);
        // The total is built from each record's stored price, not from a price worked out anew.
        totals.add(records.asLongLong(QStringLiteral("kol_vo")), records.asLongLong(QStringLiteral("brak")), 0,
                   records.asDouble(QStringLiteral("cena")));
    }
    result.amount = totals.amount;
    return result;
}

int ShiftAcceptance::acceptAll(const Session& session, const PendingAcceptance& pending)
{
    session.require(Action::AcceptRecord);
    m_connection.transaction([&] {
        // Each id goes through setAccepted, so the permission, month-close and product-kind checks
        // run again for every record, and a refusal is thrown out of the transaction.
        for (const int id : pending.recordIds)
            setAccepted(session, id, true);
    });
    // The count is that of the pending ids handed in.
    return pending.count();
}
