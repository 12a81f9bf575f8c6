#pragma once

#include "ChangeHistory.h"

#include <QDateTime>
#include <QString>

#include <vector>

class Connection;
class Session;

// A worker, operation or operation type deleted and not brought back since,
// as a list of them names it.
struct DeletedReference
{
    qint64 deletionId = 0; // the change that deleted it, the row's last
    qint64 rowId = 0;
    QString name; // as it was: "Петров П. П.", "КК-120; Гибка; Готовая продукция", "Гибка"
    QDateTime deletedAt;
};

// Workers, operations (with their rate levels) and operation types brought
// back from their deletion's history row: the same row under its own number,
// every column as it was, while nothing newer took its place. Records that
// were deleted with a worker's are not brought back with him: they come back
// through DeletedRecords. The administrator's.
class DeletedReferences
{
public:
    explicit DeletedReferences(Connection& connection) : m_connection(connection) {}

    // The rows of a kind deleted and still gone, the latest deletion first.
    // ShiftRecord asks for nothing.
    std::vector<DeletedReference> ofKind(const Session& session, HistorySubject subject);

    // Brings back the row the change deleted, an operation with the rate
    // levels deleted with it, in one transaction; the row's id. Refused
    // (RuleRefusal, nothing stored) when the change is not the row's last (it
    // was brought back since), when its number is in use, when a namesake
    // took its place since (a worker of the same name added or renamed so
    // since; an operation or type under the rule of unique ones, whenever
    // added), when what an operation names is gone, or for a session that may
    // not restore.
    qint64 restore(const Session& session, qint64 deletionId);

    // Whether restore could be asked of the change: the deletion of a worker,
    // an operation or an operation type.
    static bool isRestorable(const QString& table, const QString& action);
    static std::optional<HistorySubject> subjectOf(const QString& table);

private:
    Connection& m_connection;
};
