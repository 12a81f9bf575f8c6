#pragma once

#include <QDate>

#include <vector>

class Connection;
class Session;

// What "Принять все" would accept on a shift shown in the journal: its
// records not accepted yet, of the kinds of product the session sees, and
// what they earn together.
struct PendingAcceptance
{
    std::vector<int> recordIds;
    double amount = 0.0;
    int count() const { return int(recordIds.size()); }
};

// The acceptance mark of shift records. Every change of a mark, one record's
// or a whole shift's, goes through setAccepted, so that what holds for one
// (the role may accept, the record is still there) holds for all.
class ShiftAcceptance
{
public:
    explicit ShiftAcceptance(Connection& connection) : m_connection(connection) {}

    // The one way a record's mark changes: "ok" when accepted, "no" when not.
    // Throws RuleRefusal for a role that may not accept, the data layer's
    // "row gone" error for a record deleted meanwhile.
    void setAccepted(const Session& session, int recordId, bool accepted);

    // Of the records of a date and shift, those shown (their ids) that are not
    // accepted and whose kind of product the session sees. Read afresh, so
    // that the question before accepting names what would be accepted.
    PendingAcceptance pending(const Session& session, const QDate& day, int shift,
                              const std::vector<int>& shownIds) const;

    // Accepts the records of pending in one transaction: all of them or, when
    // one fails, none. The number accepted.
    int acceptAll(const Session& session, const PendingAcceptance& pending);

private:
    Connection& m_connection;
};
