#pragma once

#include "QueryTableModel.h"

#include <QTableView>

// A read-only data grid bound to a Query. The grid's current row and the
// query's current record follow each other both ways. A click on a column's
// title orders the rows by it, a second click the other way; the order holds
// for every query the grid shows until the window goes. Column widths the
// user drags are remembered on the workstation for the next run.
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

    // The field the rows are ordered by (empty: the statement's order).
    QString sortField() const { return m_sortField; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }
    void sortBy(const QString& field, Qt::SortOrder order);

private:
    void followQuery(int row);
    void applyColumnLayout();
    void headerClicked(int section);
    void columnResized(int section, int newWidth);
    QString widthsKey() const;

    QueryTableModel m_model;
    QMetaObject::Connection m_currentConnection;
    bool m_syncing = false;
    bool m_layingOut = false;
    QString m_sortField;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};
