#pragma once

#include <QString>

#include <optional>

class Connection;
class Session;

// Reference data: workers, operations with their rate levels, operation types.
// Every change asks the session for the right to edit reference data first,
// then holds the entry to its rules (filled fields, column lengths, no
// duplicates, nothing deleted that is still in use), and writes in one
// transaction. A refusal throws RuleRefusal with the rule's own words; a row
// another workstation deleted meanwhile throws the data layer's "row gone"
// error. The unique indexes and foreign keys of the database refuse the same
// things for a workstation that races past the checks.

// A worker as the worker editor hands it over.
struct WorkerEntry
{
    int id = 0;    // the worker changed; 0 for a new one
    QString name;  // "ФИО" as typed
    // The department caption chosen in the editor, stored where the worker
    // list shows "Должность". Nothing: a change keeps the stored one.
    std::optional<QString> department;
};

class Workers
{
public:
    explicit Workers(Connection& connection) : m_connection(connection) {}

    // The worker's id: the new one, or the one changed.
    int save(const Session& session, const WorkerEntry& entry);
    // Refused while shift records or timesheet rows name the worker.
    void remove(const Session& session, int workerId);

private:
    Connection& m_connection;
};

// An operation as the operation and price dialog hands it over.
struct OperationEntry
{
    int id = 0;        // the operation changed; 0 for a new one
    int productId = 0; // 0: not picked
    int typeId = 0;    // 0: not picked
    int kind = 0;      // "naimen": 0 "Готовая продукция", 1 "Заготовки"
    // "min Цена" as typed: a new operation's first rate level. A change
    // leaves the rate levels alone and ignores it.
    QString minPrice;
};

class Operations
{
public:
    explicit Operations(Connection& connection) : m_connection(connection) {}

    // A new operation is stored with its first rate level, so that it is
    // listed and can be priced at once. The operation's id.
    int save(const Session& session, const OperationEntry& entry);
    // Refused while shift records name the operation; its rate levels go with it.
    void remove(const Session& session, int operationId);

    // A typed price: digits with at most one decimal point or comma, whatever
    // the workstation's separator, rounded to 4 decimals. Nothing when the
    // text is not such a number.
    static std::optional<double> readPrice(const QString& typed);

private:
    Connection& m_connection;
};

class OperationTypes
{
public:
    explicit OperationTypes(Connection& connection) : m_connection(connection) {}

    // Adds a type (typeId 0) or renames one; names are unique whatever their
    // letter case. The type's id.
    int save(const Session& session, int typeId, const QString& typedName);
    // Refused while operations are of this type.
    void remove(const Session& session, int typeId);

private:
    Connection& m_connection;
};
