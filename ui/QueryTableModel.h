#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QPointer>

#include "data/Query.h"

#include <functional>



// One grid column: which field it shows and how.
struct GridColumn
{
    QString field;
    QString title;
    int width = 64;
    Qt::Alignment alignment = Qt::AlignLeft;
    bool visible = true;
    QColor titleColor = QColor(); // invalid: the header's own text colour
    // The cell's text from the field's value; none: the program's usual form.
    std::function<QString(const QVariant&)> text = {};
};

// How one cell is drawn; the grid's drawing hook may change any of it.
struct CellStyle
{
    QColor foreground;
    QColor background;
    bool bold = false;
};

using CellStyleHook = std::function<void(int row, const GridColumn& column, CellStyle& style)>;

// Read-only table model over the visible rows of a Query.
class QueryTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit QueryTableModel(QObject* parent = nullptr);
    ~QueryTableModel() override;

    void setQuery(Query* query);
    Query* query() const { return m_query; }
    void setColumns(const QList<GridColumn>& columns);
    const QList<GridColumn>& columns() const { return m_columns; }
    void setCellStyleHook(CellStyleHook hook) { m_hook = std::move(hook); }

    CellStyle cellStyle(int row, int column) const;
    // The text a cell shows: numbers with the workstation's decimal separator, dates as DD.MM.YYYY.
    QString cellText(int row, int column) const;
    static QString displayText(const QVariant& value);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QStringList columnFields() const;

    QPointer<Query> m_query;
    QMetaObject::Connection m_rowsConnection;
    QList<QMetaObject::Connection> m_rowConnections;
    QList<GridColumn> m_columns;
    CellStyleHook m_hook;
};
