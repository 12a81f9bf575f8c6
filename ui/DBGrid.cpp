/*
 * Binds a read-only table view to a Query and keeps the grid's current row and the query's current
 * record in step both ways. m_syncing stops the two updates from echoing each other. Column widths
 * come from workstation settings or from the column defaults. Title clicks set a sort order that
 * is stored in the grid and applied to each query it later shows.
 */
#include "DBGrid.h"

#include "CellColourDelegate.h"
#include "WorkstationSettings.h"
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
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setSortIndicatorShown(false);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) { headerClicked(section); });
    connect(horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int section, int, int newWidth) { columnResized(section, newWidth); });

    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // The grid row is 0-based and the record number is 1-based, so row 0 becomes
                // record 1. m_syncing is set here so that the query's change signal does not come
                // back through followQuery.
                if (m_syncing || !current.isValid() || !query())
                    return;
                const QScopedValueRollback guard(m_syncing, true);
                query()->setRecNo(current.row() + 1);
            });
    // After a reset, the widths and hidden columns are laid out again and the selection is put
    // back on the query's current record.
    connect(&m_model, &QAbstractItemModel::modelReset, this, [this] {
        applyColumnLayout();
        if (query())
            followQuery(query()->recNo() - 1);
    });
}

void DBGrid::setQuery(Query* query)
{
    // Drops the previous query's link, so a query no longer shown cannot move this grid's
    // selection.
    disconnect(m_currentConnection);
    // The order the user chose holds for whichever query the grid shows.
    if (query && !m_sortField.isEmpty())
        query->setSortOrder(m_sortField, m_sortOrder);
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
    // A record number outside the rows, such as 0 on an empty query (row -1), leaves no row
    // selected.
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
    // Setting widths here fires sectionResized; m_layingOut keeps columnResized from storing these
    // widths as the user's own.
    const QScopedValueRollback layingOut(m_layingOut, true);
    const QList<GridColumn>& columns = m_model.columns();
    QSettings settings = workstationSettings();
    const QString key = widthsKey();
    for (int i = 0; i < columns.size(); ++i) {
        const int remembered = key.isEmpty() ? 0 : settings.value(key + columns[i].field, 0).toInt();
        // A remembered width wins; 0 (nothing stored, or no key) falls back to the column's
        // default width.
        setColumnWidth(i, remembered > 0 ? remembered : columns[i].width);
        setColumnHidden(i, !columns[i].visible);
    }
}

// "<window>/<grid>/": the same grid of the same window on the next run.
QString DBGrid::widthsKey() const
{
    const QString form = window() != nullptr ? window()->objectName() : QString();
    // Without a window name or a grid name, or when the grid is its own window, the key is empty
    // and widths are neither read nor stored.
    if (form.isEmpty() || objectName().isEmpty() || window() == this)
        return {};
    // For example, "columns/Form19/DBGrid1/". applyColumnLayout and columnResized add the field
    // name to it.
    return QStringLiteral("columns/%1/%2/").arg(form, objectName());
}

void DBGrid::columnResized(int section, int newWidth)
{
    const QList<GridColumn>& columns = m_model.columns();
    if (m_layingOut || newWidth <= 0 || section < 0 || section >= columns.size())
        return;
    const QString key = widthsKey();
    if (!key.isEmpty())
        workstationSettings().setValue(key + columns[section].field, newWidth);
}

void DBGrid::headerClicked(int section)
{
    const QList<GridColumn>& columns = m_model.columns();
    if (section < 0 || section >= columns.size())
        return;
    const QString& field = columns[section].field;
    // A second click on the current field while it is ascending switches to descending. Any other
    // click sorts ascending. Fields are matched without regard to case.
    const bool again = field.compare(m_sortField, Qt::CaseInsensitive) == 0;
    sortBy(field, again && m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void DBGrid::sortBy(const QString& field, Qt::SortOrder order)
{
    m_sortField = field;
    m_sortOrder = order;
    const int section = columnOfField(field);
    // The sort arrow appears only when the field is one of the grid's columns. The order is stored
    // either way and is applied by setQuery when a query arrives later.
    horizontalHeader()->setSortIndicatorShown(section >= 0);
    if (section >= 0)
        horizontalHeader()->setSortIndicator(section, order);
    if (query())
        query()->setSortOrder(field, order);
}

int DBGrid::columnOfField(const QString& field) const
{
    const QList<GridColumn>& columns = m_model.columns();
    for (int i = 0; i < columns.size(); ++i) {
        if (columns[i].field.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    }
    // -1 means no column shows the field.
    return -1;
}
