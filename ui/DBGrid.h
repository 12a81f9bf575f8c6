#pragma once

#include "QueryTableModel.h"

#include <QTableView>

// A read-only data grid bound to a Query. The grid's current row and the
// query's current record follow each other both ways.
class DBGrid : public QTableView
{
    Q_OBJECT

public:
    explicit DBGrid(QWidget* parent = nullptr);

    void setQuery(Query* query);
    Query* query() const { return m_model.query(); }
    void setColumns(const QList<GridColumn>& columns);
    const QList<GridColumn>& columns() const { return m_model.columns(); }
    void setCellStyleHook(CellStyleHook hook) { m_model.setCellStyleHook(std::move(hook)); }

    CellStyle cellStyle(int row, int column) const { return m_model.cellStyle(row, column); }
    QString cellText(int row, int column) const { return m_model.cellText(row, column); }
    int columnOfField(const QString& field) const;

private:
    void followQuery(int row);
    void applyColumnLayout();

    QueryTableModel m_model;
    QMetaObject::Connection m_currentConnection;
    bool m_syncing = false;
};
