#pragma once

#include "SqlStatement.h"

#include <QObject>

class Connection;

// A statement that returns no rows: insert, update, delete.
class Command : public QObject
{
    Q_OBJECT

public:
    explicit Command(Connection& connection, QObject* parent = nullptr)
        : QObject(parent), m_connection(connection) {}

    QString text() const { return m_statement.text(); }
    void setText(const QString& text) { m_statement.setText(text); }
    void addLine(const QString& line) { m_statement.addLine(line); }
    void clearText() { m_statement.clear(); }
    void setParam(const QString& name, const QVariant& value) { m_statement.setParam(name, value); }
    QVariant param(const QString& name) const { return m_statement.param(name); }

    // Runs the statement; returns the number of rows affected. Throws DbError.
    int execute();

private:
    Connection& m_connection;
    SqlStatement m_statement;
};
