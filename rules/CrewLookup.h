#pragma once

#include <QDate>
#include <QString>

#include <vector>

class Connection;

// A worker as a crew's entry lists him: his id and his name as the worker
// list shows it (trimmed).
struct CrewMember
{
    int id = 0;
    QString name;

    friend bool operator==(const CrewMember&, const CrewMember&) = default;
};

// Who makes up a crew, read from the workers and the records already stored;
// each list in the order of the names.
class CrewLookup
{
public:
    explicit CrewLookup(Connection& connection) : m_connection(connection) {}

    // The workers of a worker's department (the one chosen for him in the
    // worker editor), he among them; he alone when he has none.
    std::vector<CrewMember> department(int workerId) const;

    // The workers who did an operation in a shift on the last day before
    // `before` on which it was done in that shift; none when it never was.
    std::vector<CrewMember> lastTime(int operationId, int productId, int shift, const QDate& before) const;

private:
    Connection& m_connection;
};
