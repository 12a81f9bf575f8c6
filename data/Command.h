#pragma once

#include "StatementOwner.h"

#include <QObject>

class Connection;

// A statement that returns no rows: insert, update, delete.
class Command : public QObject, public StatementOwner
{
    Q_OBJECT

public:
    explicit Command(Connection& connection, QObject* parent = nullptr)
        : QObject(parent), m_connection(connection) {}

    // Runs the statement; returns the number of rows affected. Throws DbError.
    int execute();
    // Runs a change or deletion of one existing row; when no row was affected
    // (another workstation deleted it meanwhile) throws DbError (RowGone).
    void executeOnRow();

private:
    Connection& m_connection;
};
