#pragma once

#include <QtGlobal>

class Connection;
class Session;

// Earlier states of a shift record taken back from the change history: the
// record gets every value it had right after a change of its history (its
// price as stored then), held to the rules of a changed record. The
// administrator's.
class RecordStates
{
public:
    explicit RecordStates(Connection& connection) : m_connection(connection) {}

    // Stores the record as it was right after the change (its addition, a
    // change or its restoring), with the timesheet cells it leaves and comes
    // to, in one transaction; its history gets one row, "Возврат к состоянию
    // от …". Refused (RuleRefusal, nothing stored) for a deleted record, a
    // state the record is in already, the duplicate rule, a closed month or
    // the hours of the worker's date.
    void returnTo(const Session& session, qint64 changeId);

    // Whether returnTo could be asked of the change: one of a shift record
    // that adds or changes it.
    static bool isState(const QString& table, const QString& action);

private:
    Connection& m_connection;
};
