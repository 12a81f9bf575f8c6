#pragma once

#include <QList>
#include <QVariant>

// What a statement that is not a read brought back, copied off the database
// thread: the rows it affected and the rows it returned ("returning id").
class StatementResult
{
public:
    int numRowsAffected() const { return m_rowsAffected; }
    void setRowsAffected(int rows) { m_rowsAffected = rows; }
    void appendRow(QVariantList row) { m_rows.append(std::move(row)); }

    // Walks the rows returned, as a query does: next() stands on the first.
    bool next() { return ++m_current < m_rows.size(); }
    QVariant value(int column) const
    {
        return m_current >= 0 && m_current < m_rows.size() ? m_rows[m_current].value(column) : QVariant();
    }

private:
    int m_rowsAffected = 0;
    QList<QVariantList> m_rows;
    qsizetype m_current = -1;
};
