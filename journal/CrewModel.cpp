/*
 * Holds the rows of a crew's entry and serves them to a view. Every change goes through setWorker,
 * setOperation or setText, each of which clears the row's refusal and announces the row as
 * changed. The prices and the sum are not stored: text() works them out on each call from the
 * operation's picked prices and the typed numbers. entries() turns the rows into the rules'
 * records in the same order. markRefused then maps the reasons back by row index, so the rows must
 * not be reordered between the two calls. data() paints refused rows and shows their reason.
 */
#include "CrewModel.h"

#include "rules/Format.h"
#include "rules/PiecePrice.h"
#include "rules/InputText.h"

#include <QColor>
#include <algorithm>
#include <QFont>

namespace {

const QColor refusedBackground(255, 210, 210);
const QColor refusalText(192, 0, 0);

QString price(const CrewOperation& operation, double value)
{
    // No operation picked yet: prices and sum stay blank instead of showing 0.
    return operation.operationId == 0 ? QString() : amountText(roundAmount(value));
}

} // namespace

bool CrewModel::painting(const CrewRow& row)
{
    // Whether a row takes a colour is decided from the operation's text alone.
    return ShiftRecords::needsColour(row.operation.text);
}

void CrewModel::clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

int CrewModel::addWorkers(const std::vector<CrewMember>& workers, const CrewOperation& operation)
{
    int first = -1;
    for (const CrewMember& worker : workers) {
        // A row counts as listed for the same worker with the same operation. The same worker with
        // another operation is added again, and a worker repeated in workers is caught by the row
        // already pushed.
        const bool listed = std::any_of(m_rows.cbegin(), m_rows.cend(), [&](const CrewRow& row) {
            return row.worker.id == worker.id && row.operation.operationId == operation.operationId;
        });
        if (listed)
            continue;
        const int at = rows();
        // Each row is inserted on its own, bracketed by the insert notifications, so attached
        // views stay in step.
        beginInsertRows({}, at, at);
        CrewRow added;
        added.worker = worker;
        added.operation = operation;
        m_rows.push_back(added);
        endInsertRows();
        // The index of the first row actually added. It stays -1 when workers is empty or every
        // worker was already listed.
        if (first < 0)
            first = at;
    }
    return first;
}

void CrewModel::removeRow(int row)
{
    // An index out of range is ignored rather than raising an error.
    if (row < 0 || row >= rows())
        return;
    beginRemoveRows({}, row, row);
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
}

void CrewModel::setWorker(int row, const CrewMember& worker)
{
    // at() throws on a bad row before anything changes.
    m_rows.at(size_t(row)).worker = worker;
    m_rows[size_t(row)].refusal.clear();
    rowChanged(row);
}

void CrewModel::setOperation(int row, const CrewOperation& operation)
{
    CrewRow& changed = m_rows.at(size_t(row));
    changed.operation = operation;
    // A colour belongs to painting operations only, as in the editor.
    if (!painting(changed))
        changed.colour.clear();
    changed.refusal.clear();
    rowChanged(row);
}

void CrewModel::setOperationOfAll(const CrewOperation& operation)
{
    // Each row goes through setOperation, so each one clears its refusal and emits its own change.
    for (int row = 0; row < rows(); ++row)
        setOperation(row, operation);
}

bool CrewModel::isTyped(int row, int column) const
{
    switch (column) {
    case Quantity:
    case Rejects:
    case Hours:
        return true;
    case Colour:
        // Range-checked because flags() asks about any row index a view passes in.
        return row >= 0 && row < rows() && painting(m_rows[size_t(row)]);
    default:
        return false;
    }
}

QString CrewModel::text(int row, int column) const
{
    const CrewRow& r = m_rows.at(size_t(row));
    switch (column) {
    case Worker:
        return r.worker.name;
    case Operation:
        return r.operation.text;
    case Quantity:
        return r.quantity;
    case Rejects:
        return r.rejects;
    case Hours:
        return r.hours;
    case Colour:
        return r.colour;
    case BasePrice:
        return price(r.operation, r.operation.basePrice);
    case FinalPrice:
        return price(r.operation, r.operation.price);
    case Sum:
        // The editor's "Сумма": what the record earns.
        return r.quantity.isEmpty() ? QString()
                                    : price(r.operation, recordAmount(trimmedInput(r.quantity).toLongLong(),
                                                                      trimmedInput(r.rejects).toLongLong(), r.operation.price));
    case Refusal:
        return r.refusal;
    default:
        return {};
    }
}

void CrewModel::setText(int row, int column, const QString& text)
{
    if (!isTyped(row, column))
        return;
    CrewRow& r = m_rows.at(size_t(row));
    // isTyped has already limited the column to these four, so anything left over is the colour.
    QString* field = column == Quantity ? &r.quantity : column == Rejects ? &r.rejects : column == Hours ? &r.hours : &r.colour;
    // An unchanged value returns early, so it neither clears the refusal nor emits a change.
    if (*field == text)
        return;
    *field = text;
    r.refusal.clear();
    rowChanged(row);
}

void CrewModel::fillDown(int column)
{
    // For Colour the first row must itself be painting, or nothing is copied.
    if (rows() == 0 || !isTyped(0, column))
        return;
    const QString first = text(0, column);
    for (int row = 1; row < rows(); ++row) {
        // Only empty cells are filled. Rejects starts as "0", so Ctrl+D on Rejects only reaches
        // rows where that zero was erased.
        if (isTyped(row, column) && text(row, column).isEmpty())
            setText(row, column, first);
    }
}

std::vector<ShiftRecordEntry> CrewModel::entries(const RecordPlace& place) const
{
    std::vector<ShiftRecordEntry> result;
    result.reserve(m_rows.size());
    for (const CrewRow& r : m_rows) {
        ShiftRecordEntry entry;
        entry.workerId = r.worker.id;
        entry.productId = r.operation.productId;
        entry.operationId = r.operation.operationId;
        // The typed numbers go to the rules as text; the day and the shift come from place, not
        // from the rows.
        entry.painting = painting(r);
        entry.day = place.day;
        entry.shift = place.shift;
        entry.quantity = r.quantity;
        entry.rejects = r.rejects;
        entry.hours = r.hours;
        entry.colour = r.colour;
        result.push_back(entry);
    }
    return result;
}

void CrewModel::markRefused(const std::vector<RefusedEntry>& refused)
{
    // All marks are cleared first, so a row absent from refused loses an earlier mark. Reasons for
    // rows out of range are skipped.
    for (CrewRow& r : m_rows)
        r.refusal.clear();
    for (const RefusedEntry& entry : refused) {
        if (entry.row >= 0 && entry.row < rows())
            m_rows[size_t(entry.row)].refusal = entry.reason;
    }
    // One change signal covers the whole table, since any row may have changed.
    if (rows() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rows() - 1, ColumnCount - 1));
}

void CrewModel::rowChanged(int row)
{
    Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

int CrewModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rows();
}

int CrewModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CrewModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows())
        return {};
    const CrewRow& r = m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return text(index.row(), index.column());
    case Qt::ToolTipRole:
        return r.refusal.isEmpty() ? QVariant() : QVariant(r.refusal);
    case Qt::BackgroundRole:
        // A refused row gets the pink background across every column, and its tooltip carries the
        // reason.
        return r.refusal.isEmpty() ? QVariant() : QVariant(refusedBackground);
    case Qt::ForegroundRole:
        // The Refusal column is always red, whether or not it holds a reason.
        return index.column() == Refusal ? QVariant(refusalText) : QVariant();
    default:
        return {};
    }
}

QVariant CrewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::FontRole) {
        QFont font;
        font.setBold(true);
        return font;
    }
    if (role != Qt::DisplayRole)
        return {};
    static const char* const titles[ColumnCount] = {"Рабочий", "Операция", "Кол-во", "Брак", "Время",
                                                    "Цвет", "Цена база", "Цена итог", "Сумма", "Ошибка"};
    // The titles are UTF-8 literals in Column order; sections outside the range get no title.
    return section >= 0 && section < ColumnCount ? QVariant(QString::fromUtf8(titles[section])) : QVariant();
}

Qt::ItemFlags CrewModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // A colour is typed for painting operations only; elsewhere the cell is greyed.
    if (index.column() == Colour && !isTyped(index.row(), Colour))
        return Qt::ItemIsSelectable;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}
