#include "DBGrid.h"

#include "CellColourDelegate.h"
#include "data/Query.h"

#include <QHeaderView>
#include <QScopedValueRollback>

DBGrid::DBGrid(QWidget* parent)
    : QTableView(parent)
{
    setModel(&m_model);
    setItemDelegate(new CellColourDelegate(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setFixedWidth(12);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    horizontalHeader()->setHighlightSections(false);

    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (m_syncing || !current.isValid() || !query())
                    return;
                const QScopedValueRollback guard(m_syncing, true);
                query()->setRecNo(current.row() + 1);
            });
    connect(&m_model, &QAbstractItemModel::modelReset, this, [this] {
        applyColumnLayout();
        if (query())
            followQuery(query()->recNo() - 1);
    });
}

void DBGrid::setQuery(Query* query)
{
    disconnect(m_currentConnection);
    m_model.setQuery(query);
    if (query) {
        m_currentConnection = connect(query, &Query::currentRowChanged, this, &DBGrid::followQuery);
        followQuery(query->recNo() - 1);
    }
}

void DBGrid::followQuery(int row)
{
    if (m_syncing)
        return;
    const QScopedValueRollback guard(m_syncing, true);
    if (row < 0 || row >= m_model.rowCount()) {
        selectionModel()->clear();
        return;
    }
    const QModelIndex index = m_model.index(row, 0);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
}

void DBGrid::setColumns(const QList<GridColumn>& columns)
{
    m_model.setColumns(columns);
    applyColumnLayout();
}

void DBGrid::applyColumnLayout()
{
    const QList<GridColumn>& columns = m_model.columns();
    for (int i = 0; i < columns.size(); ++i) {
        setColumnWidth(i, columns[i].width);
        setColumnHidden(i, !columns[i].visible);
    }
}

int DBGrid::columnOfField(const QString& field) const
{
    const QList<GridColumn>& columns = m_model.columns();
    for (int i = 0; i < columns.size(); ++i) {
        if (columns[i].field.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}
