/*
 * Presents a Query's rows as a read-only table whose columns are GridColumn descriptions, with
 * each cell read from the query by field name when asked. setQuery and setColumns first hand the
 * query the fields this model needs, then reset the model. The query's signals are relayed as
 * whole resets or as single-row inserts and removals. Cell colours and bold come from an optional
 * hook, asked separately for each role.
 */
#include "QueryTableModel.h"

#include "rules/Format.h"

#include "data/Query.h"

#include <QDate>
#include <QDateTime>
#include <QFont>
#include <QLocale>

QueryTableModel::QueryTableModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

QueryTableModel::~QueryTableModel()
{
    // Passes an empty field list for this model as it goes away.
    if (m_query)
        m_query->requireFields(this, {});
}

QStringList QueryTableModel::columnFields() const
{
    QStringList fields;
    for (const GridColumn& column : m_columns)
        fields.append(column.field);
    return fields;
}

void QueryTableModel::setQuery(Query* query)
{
    // Checked before anything changes: a query without one of the columns' fields
    // is refused here with a message naming it, never later while painting.
    if (query)
        query->requireFields(this, columnFields());
    beginResetModel();
    // Old connections go before the new query is connected, so a previous query's signals can no
    // longer reach this model.
    disconnect(m_rowsConnection);
    // Only a different query gets the empty list; when the same query is set again, the list just
    // given stays.
    if (m_query && m_query != query)
        m_query->requireFields(this, {});
    for (const QMetaObject::Connection& connection : std::as_const(m_rowConnections))
        disconnect(connection);
    m_rowConnections.clear();
    m_query = query;
    if (query) {
        // rowsChanged carries no detail, so the whole model resets.
        m_rowsConnection = connect(query, &Query::rowsChanged, this, [this] {
            beginResetModel();
            endResetModel();
        });
        // Single rows leaving or coming: the view keeps the rest as it shows them.
        m_rowConnections = {
            connect(query, &Query::rowAboutToBeRemoved, this, [this](int row) { beginRemoveRows({}, row, row); }),
            connect(query, &Query::rowRemoved, this, [this] { endRemoveRows(); }),
            connect(query, &Query::rowAboutToBeInserted, this, [this](int row) { beginInsertRows({}, row, row); }),
            connect(query, &Query::rowInserted, this, [this] { endInsertRows(); }),
        };
    }
    endResetModel();
}

void QueryTableModel::setColumns(const QList<GridColumn>& columns)
{
    if (m_query) {
        QStringList fields;
        for (const GridColumn& column : columns)
            fields.append(column.field);
        m_query->requireFields(this, fields);
    }
    beginResetModel();
    m_columns = columns;
    endResetModel();
}

int QueryTableModel::rowCount(const QModelIndex& parent) const
{
    // A missing or inactive query shows no rows, and a valid parent has none because the table is
    // flat.
    return parent.isValid() || !m_query || !m_query->isActive() ? 0 : m_query->recordCount();
}

int QueryTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QString QueryTableModel::displayText(const QVariant& value)
{
    return valueText(value);
}

QString QueryTableModel::cellText(int row, int column) const
{
    // A column whose field the query lacks shows an empty cell rather than failing.
    if (!m_query || column < 0 || column >= m_columns.size() || !m_query->hasField(m_columns[column].field))
        return {};
    const GridColumn& shown = m_columns[column];
    const QVariant value = m_query->valueAt(row, shown.field);
    // A column's own text function wins over the usual form from valueText.
    return shown.text ? shown.text(value) : displayText(value);
}

CellStyle QueryTableModel::cellStyle(int row, int column) const
{
    CellStyle style;
    if (!m_hook || column < 0 || column >= m_columns.size())
        return style;
    // Drawing never throws: a hook that fails leaves the cell in its plain style.
    try {
        // The hook may set any of the three parts; parts left untouched stay invalid or false and
        // mean the view's defaults.
        m_hook(row, m_columns[column], style);
    } catch (const std::exception& e) {
        qWarning("cell drawing hook failed: %s", e.what());
        return {};
    }
    return style;
}

QVariant QueryTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_query)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return cellText(index.row(), index.column());
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(m_columns[index.column()].alignment | Qt::AlignVCenter);
    case Qt::ForegroundRole: {
        // Each style role calls the hook anew, so the hook runs once for every role asked of a
        // cell.
        const QColor color = cellStyle(index.row(), index.column()).foreground;
        return color.isValid() ? QVariant(color) : QVariant();
    }
    case Qt::BackgroundRole: {
        const QColor color = cellStyle(index.row(), index.column()).background;
        return color.isValid() ? QVariant(color) : QVariant();
    }
    case Qt::FontRole:
        if (cellStyle(index.row(), index.column()).bold) {
            QFont font;
            font.setBold(true);
            return font;
        }
        return {};
    default:
        return {};
    }
}

QVariant QueryTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only horizontal headers are described; rows carry no header text.
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return {};
    if (role == Qt::DisplayRole)
        return m_columns[section].title;
    if (role == Qt::FontRole) {
        QFont font;
        font.setBold(true);
        return font;
    }
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignCenter);
    if (role == Qt::ForegroundRole && m_columns[section].titleColor.isValid())
        return m_columns[section].titleColor;
    return {};
}
