#pragma once

#include "ChangeHistory.h"
#include "ShiftRecords.h"

#include <QString>

#include <vector>

class Connection;
class Session;

// A shift record as it was when it was deleted, as the list of deleted
// records shows it: its deletion (when, who) and its columns as texts, the
// names as they were then.
struct DeletedRecord
{
    qint64 deletionId = 0; // the change that deleted it
    int recordId = 0;
    int workerId = 0;
    QString when;
    QString who;
    QString day;
    QString shift;
    QString worker;
    QString product;
    QString operation;
    QString colour;
    QString hours;
    QString quantity;
    QString rejects;
    QString price;
    QString accepted; // "да" or "нет"
};

// Deleted shift records brought back from the change history: the same
// record (its number, stored price, acceptance and entry date), held to the
// rules of a new record. The administrator's.
class DeletedRecords
{
public:
    explicit DeletedRecords(Connection& connection) : m_connection(connection) {}

    // The records deleted in the filter's period (one worker's or everyone's)
    // and not brought back since, oldest deletion first.
    std::vector<DeletedRecord> inPeriod(const Session& session, const ChangeFilter& filter);

    // Brings back the records of the given deletions all together or not at
    // all: each is refused when it is back already, when what it names is gone,
    // by the duplicate rule, by a closed month or by the hours of its worker's
    // date (what was entered since and the other records brought back with it
    // counted); the timesheet cells are brought up to date. When any is
    // refused nothing is stored and EntriesRefused names each (rows count in
    // the order given) with its reason. The records' numbers, in that order.
    std::vector<int> restore(const Session& session, const std::vector<qint64>& deletionIds);

private:
    Connection& m_connection;
};
