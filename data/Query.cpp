/*
 * Holds the rows of one statement read through a Connection and a cursor over them: m_rows keeps
 * every row read, m_visible the indexes of rows passing the filter in sort order, and m_current a
 * position in m_visible. Reads fill a FetchedRows through readRows, taken over only after the
 * call, whether read at once (fetch) or in the background (startOpen, finishOpen). mergeRows and
 * mergeRowsPlaced put re-read rows in place by key instead of reading everything again, telling
 * rows one by one when the whole set shows in statement order. Edits are buffered by lower-case
 * field name until post writes them to m_updateTable and reads again.
 */
#include "Query.h"

#include "BackgroundRead.h"
#include "Connection.h"
#include "BlockFetch.h"
#include "DbError.h"

#include <QSet>
#include <QSqlRecord>

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <climits>
#include <iterator>
#include <memory>
#include <type_traits>

Query::Query(Connection& connection, QObject* parent)
    : QObject(parent), m_connection(connection)
{
    // The rows go when the connection closes and are read again after it reconnects.
    connect(&m_connection, &Connection::aboutToClose, this, &Query::close);
    connect(&m_connection, &Connection::reconnected, this, &Query::rereadAfterReconnect);
}

Query::~Query() = default;

void Query::rereadAfterReconnect() noexcept
{
    // Skipped while editing: applyFilter resets m_current, and post would then update the row now
    // first instead of the one edited.
    if (!m_active || m_state != EditState::Browse)
        return;
    try {
        // The position is a visible index; moveTo clamps it, so row 7 in a list now of 5 rows
        // lands on 4.
        const int row = m_current;
        refresh();
        moveTo(row);
    } catch (const DbError&) {
        // The rows shown stay as they were; the user's next action reports the failure.
    }
}

void Query::requireFields(const void* consumer, const QStringList& fields)
{
    // An empty list unregisters the consumer.
    if (fields.isEmpty())
        m_requiredFields.remove(consumer);
    else
        m_requiredFields.insert(consumer, fields);
    // On an open set the check is now; otherwise it is made by takeFetched at the next read.
    if (m_active)
        checkFields(m_fieldIndex, fields);
}

void Query::checkFields(const QHash<QString, int>& index, const QStringList& fields)
{
    for (const QString& field : fields) {
        // The index holds lower-case names only.
        if (!index.contains(field.toLower()))
            throw DbError(QStringLiteral("Поле '%1' не найдено").arg(field));
    }
}

void Query::open()
{
    // An open while a background open runs waits for that read instead of starting another.
    if (m_opening) {
        finishOpen(true);
        return;
    }
    if (m_active)
        return;
    // Read before m_active is set, so a failing read leaves the set closed.
    fetch();
    m_active = true;
    // After m_active, so a filter on a missing field throws here.
    applyFilter();
}

void Query::close()
{
    // A background open in progress is dropped with its rows.
    m_opening.reset();
    m_openingRows.reset();
    if (!m_active)
        return;
    // A pending edit is discarded.
    if (m_state != EditState::Browse)
        cancel();
    m_active = false;
    m_rows.clear();
    m_visible.clear();
    m_fieldNames.clear();
    m_fieldIndex.clear();
    m_current = 0;
    m_eof = false;
    Q_EMIT rowsChanged();
    Q_EMIT currentRowChanged(-1);
}

void Query::refresh()
{
    if (!m_active) {
        open();
        return;
    }
    fetch();
    applyFilter();
}

// What a read fetched, filled on the thread of the server call and taken over
// only after the call has finished.
struct FetchedRows
{
    QStringList names;
    QHash<QString, int> index; // lower-case name -> column
    RowStore rows;
};

namespace {

void readRows(QSqlQuery& result, FetchedRows& fetched, bool inBlocks, CallProgress& progress)
{
    // Reset so that rows from an earlier fill never remain.
    fetched = {};
    const QSqlRecord record = result.record();
    for (int i = 0; i < record.count(); ++i) {
        fetched.names.append(record.fieldName(i));
        // The first column of a name wins, as "select *" joins expect.
        const QString lower = record.fieldName(i).toLower();
        // value(lower, i) returns an index already stored, so for columns id, name, ID the name
        // "id" stays at 0.
        fetched.index.insert(lower, fetched.index.value(lower, i));
    }
    // Report reads are long: in blocks of rows where the driver's types allow.
    if (!inBlocks || !fetchInBlocks(result, fetched.rows, progress)) {
        constexpr int kRowsPerReport = 256;
        const int columns = record.count();
        fetched.rows.reset(columns);
        qint64 count = 0;
        while (result.next()) {
            for (int i = 0; i < columns; ++i)
                fetched.rows.append(result.value(i));
            // Progress and the stop request are looked at every 256 rows; a stop keeps the rows
            // read so far, e.g. 512.
            if (++count % kRowsPerReport == 0) {
                progress.setRowsRead(count);
                if (progress.stopRequested())
                    break;
            }
        }
        progress.setRowsRead(count);
    }
    // The driver holds its own copy of every row until the result is closed.
    result.finish();
}

} // namespace

void Query::fetch()
{
    // Shared with the call: a read the user gave up on may still be filling it.
    const auto fetched = std::make_shared<FetchedRows>();
    // A statement planned on each run is read in blocks as well.
    const bool inBlocks = m_planEachRun || m_inBlocks;
    m_connection.read(m_statement, m_planEachRun ? Connection::Plan::EachRun : Connection::Plan::Reuse,
                      [fetched, inBlocks](QSqlQuery& result, CallProgress& progress) {
                          readRows(result, *fetched, inBlocks, progress);
                      });
    // Reached only when the read returned; a failed read leaves the old rows.
    takeFetched(*fetched);
}

void Query::takeFetched(FetchedRows& fetched)
{
    // Checked before any member changes, so a missing required field leaves the old rows shown.
    for (const QStringList& fields : std::as_const(m_requiredFields))
        checkFields(fetched.index, fields);
    m_fieldNames = std::move(fetched.names);
    m_fieldIndex = std::move(fetched.index);
    m_rows = std::move(fetched.rows);
}

void Query::startOpen()
{
    // The set reads as closed while the open runs.
    close();
    const auto fetched = std::make_shared<FetchedRows>();
    const bool inBlocks = m_planEachRun || m_inBlocks;
    m_opening = m_connection.readInBackground(m_statement,
                                              m_planEachRun ? Connection::Plan::EachRun : Connection::Plan::Reuse,
                                              [fetched, inBlocks](QSqlQuery& result, CallProgress& progress) {
                                                  readRows(result, *fetched, inBlocks, progress);
                                              });
    m_openingRows = fetched;
}

bool Query::finishOpen(bool wait)
{
    if (!m_opening)
        return m_active;
    // Without wait, an unfinished read changes nothing and returns false.
    if (!wait && !m_opening->isFinished())
        return false;
    // Moved out first, so a failing finishRead still leaves no open pending.
    const std::unique_ptr<BackgroundRead> opening = std::move(m_opening);
    const std::shared_ptr<FetchedRows> fetched = std::move(m_openingRows);
    m_connection.finishRead(*opening);
    takeFetched(*fetched);
    m_active = true;
    applyFilter();
    return true;
}

namespace {

// Keys as they are compared: whole numbers (ids, the usual keys) as numbers,
// anything else by its text. Thousands of rows are looked at per merge.
class KeyOf
{
public:
    // An empty key list also counts as numeric.
    explicit KeyOf(const QVariantList& keys)
        : m_numeric(std::all_of(keys.cbegin(), keys.cend(), [](const QVariant& key) { return RowStore::isWholeNumber(key); }))
    {
    }
    // NULL is no key: an empty text.
    QString text(const QVariant& value) const { return value.isNull() ? QString() : value.toString(); }
    bool numeric() const { return m_numeric; }
    // In numeric mode a key that is no whole number never matches one.
    std::optional<qlonglong> number(const QVariant& value) const
    {
        if (value.isNull() || !RowStore::isWholeNumber(value))
            return std::nullopt;
        return value.toLongLong();
    }

private:
    bool m_numeric;
};

} // namespace

// byKey must return the set's columns plus precedingField, the key of the row before each row;
// false means a row's predecessor is unknown here and the caller reads all again.
bool Query::mergeRows(const SqlStatement& byKey, const QString& keyField, const QVariantList& keys,
                      const QStringList& orderFields, const QString& precedingField)
{
    // A closed set is simply opened, which counts as merged.
    if (!m_active) {
        open();
        return true;
    }
    const auto fetched = std::make_shared<FetchedRows>();
    // Read as the rows held were, so that each column keeps its type.
    const bool inBlocks = m_planEachRun || m_inBlocks;
    m_connection.read(byKey, Connection::Plan::Reuse, [fetched, inBlocks](QSqlQuery& result, CallProgress& progress) {
        readRows(result, *fetched, inBlocks, progress);
    });
    const int columns = int(m_fieldNames.size());
    // Column names are compared exactly and in order; only the last one ignores case.
    if (fetched->names.size() != columns + 1 || fetched->names.mid(0, columns) != m_fieldNames
        || fetched->names.last().compare(precedingField, Qt::CaseInsensitive) != 0)
        throw DbError(QStringLiteral("Строки по ключу не совпадают со столбцами набора данных"));
    const int key = fieldIndexOf(keyField);
    std::vector<int> order;
    for (const QString& field : orderFields)
        order.push_back(fieldIndexOf(field));
    const KeyOf keyOf(keys);
    // Text keys treat an empty text as no key, as NULL is.
    return keyOf.numeric()
               ? mergeRead(fetched->rows, key, order, keys, [&](const QVariant& value) { return keyOf.number(value); })
               : mergeRead(fetched->rows, key, order, keys, [&](const QVariant& value) {
                     const QString text = keyOf.text(value);
                     return text.isEmpty() ? std::optional<QString>() : std::optional<QString>(text);
                 });
}

namespace {

// The order of two values of one order field as a statement's ORDER BY puts
// them when its texts compare by their characters: empty (NULL) last.
int compareInOrder(const QVariant& left, const QVariant& right)
{
    // NULL goes last: left NULL and right not gives 1.
    if (left.isNull() || right.isNull())
        return int(left.isNull()) - int(right.isNull());
    // If either side is a text, both compare as texts by their UTF-16 units, case counted.
    if (left.typeId() == QMetaType::QString || right.typeId() == QMetaType::QString)
        return QString::compare(left.toString(), right.toString(), Qt::CaseSensitive);
    // Two whole numbers compare as 64-bit integers.
    if (RowStore::isWholeNumber(left) && RowStore::isWholeNumber(right)) {
        const qlonglong a = left.toLongLong();
        const qlonglong b = right.toLongLong();
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    // For other types an unordered result counts as equal.
    const QPartialOrdering order = QVariant::compare(left, right);
    return order == QPartialOrdering::Less ? -1 : (order == QPartialOrdering::Greater ? 1 : 0);
}

} // namespace

// Merged: rows put in place; Unconfirmed: the placement could not be trusted and nothing changed;
// ReadAll: merged keys lack a predecessor, so the caller reads everything.
Query::Merge Query::mergeRowsPlaced(const KeyedRead& byKeys, const QString& keyField, const QVariantList& keys,
                            const QVariantList& statementKeys, const QStringList& orderFields,
                            const NeighbourCheck& inOrder)
{
    if (!m_active) {
        open();
        return Merge::Merged;
    }
    const int key = fieldIndexOf(keyField);
    std::vector<int> order;
    for (const QString& field : orderFields)
        order.push_back(fieldIndexOf(field));
    const int columns = int(m_fieldNames.size());
    // Keys as whole numbers: the statement's keys and the rows' (ids).
    const auto number = [](const QVariant& value) {
        return value.isNull() || !RowStore::isWholeNumber(value) ? std::optional<qlonglong>() : std::optional<qlonglong>(value.toLongLong());
    };
    QSet<qlonglong> reading;
    for (const QVariant& value : keys) {
        const auto k = number(value);
        // One key that is no whole number gives up before any read.
        if (!k)
            return Merge::Unconfirmed;
        reading.insert(*k);
    }
    // Thousands of keys on a busy day: sorted lists, compared in one pass.
    const auto sorted = [](std::vector<qlonglong> values) {
        std::sort(values.begin(), values.end());
        values.erase(std::unique(values.begin(), values.end()), values.end());
        return values;
    };
    const auto holds = [](const std::vector<qlonglong>& values, qlonglong k) {
        return std::binary_search(values.begin(), values.end(), k);
    };
    const auto without = [](const std::vector<qlonglong>& values, const std::vector<qlonglong>& others) {
        std::vector<qlonglong> rest;
        std::set_difference(values.begin(), values.end(), others.begin(), others.end(), std::back_inserter(rest));
        return rest;
    };
    // now holds the keys the statement has at present, held those of the rows in the set, both
    // sorted without duplicates.
    const std::vector<qlonglong> now = sorted([&] {
        std::vector<qlonglong> values;
        values.reserve(size_t(statementKeys.size()));
        for (const QVariant& value : statementKeys) {
            if (const auto k = number(value))
                values.push_back(*k);
        }
        return values;
    }());
    const std::vector<qlonglong> held = sorted([&] {
        std::vector<qlonglong> values;
        values.reserve(size_t(m_rows.rowCount()));
        for (int row = 0; row < m_rows.rowCount(); ++row) {
            if (const auto k = m_rows.wholeNumber(row, key))
                values.push_back(*k);
        }
        return values;
    }());
    // Rows entered elsewhere meanwhile are read too, to know whether one of
    // them comes right before a row read (then all is read again, see mergeRows).
    QVariantList toRead = keys;
    // For now {1,2,5}, held {1,2,3} and keys {2}, toRead becomes {2,5} and gone {3}.
    for (const qlonglong k : without(now, held)) {
        if (!reading.contains(k))
            toRead.append(k);
    }
    const std::vector<qlonglong> gone = without(held, now); // held, no longer the statement's
    const auto fetched = std::make_shared<FetchedRows>();
    const bool inBlocks = m_planEachRun || m_inBlocks;
    m_connection.read(byKeys(toRead), Connection::Plan::Reuse, [fetched, inBlocks](QSqlQuery& result, CallProgress& progress) {
        readRows(result, *fetched, inBlocks, progress);
    });
    // Here the columns must match exactly; no preceding column is read.
    if (fetched->names != m_fieldNames)
        throw DbError(QStringLiteral("Строки по ключу не совпадают со столбцами набора данных"));
    const RowStore& read = fetched->rows;

    // The statement's rows now, in its order: the rows held that it still has
    // (in the order held), each row read put in after the last that is not after it.
    struct Placed
    {
        bool wasRead;
        int row;
    };
    std::vector<Placed> rows;
    rows.reserve(size_t(m_rows.rowCount() + read.rowCount()));
    // The held rows that neither left the statement nor are read again, in the order held.
    for (int row = 0; row < m_rows.rowCount(); ++row) {
        const auto k = m_rows.wholeNumber(row, key);
        if (k && !holds(gone, *k) && !reading.contains(*k))
            rows.push_back({false, row});
    }
    const auto valueOf = [&](const Placed& placed, int column) {
        return placed.wasRead ? read.value(placed.row, column) : m_rows.value(placed.row, column);
    };
    const auto compare = [&](const Placed& left, const Placed& right) {
        for (const int column : order) {
            if (const int c = compareInOrder(valueOf(left, column), valueOf(right, column)))
                return c;
        }
        return 0;
    };
    for (int row = 0; row < read.rowCount(); ++row) {
        const Placed placed{true, row};
        // upper_bound puts a read row after every row that compares equal to it in the order
        // fields.
        const auto at = std::upper_bound(rows.begin(), rows.end(), placed,
                                         [&](const Placed& left, const Placed& right) { return compare(left, right) < 0; });
        rows.insert(at, placed);
    }
    // Every row read beside its neighbours, as the server orders them: then the whole is in its order.
    const auto pair = [&](const Placed& before, const Placed& after) {
        Neighbours pair{valueOf(before, key), valueOf(after, key), {}, {}};
        for (const int column : order) {
            pair.beforeOrder.append(valueOf(before, column));
            pair.afterOrder.append(valueOf(after, column));
        }
        return pair;
    };
    std::vector<Neighbours> neighbours;
    // Each read row is paired with the row before it and, if held, the row after; held A, read B,
    // held C gives (A,B) and (B,C).
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i].wasRead)
            continue;
        if (i > 0)
            neighbours.push_back(pair(rows[i - 1], rows[i]));
        if (i + 1 < rows.size() && !rows[i + 1].wasRead)
            neighbours.push_back(pair(rows[i], rows[i + 1]));
    }
    // A pair the server orders differently leaves the set untouched.
    if (!neighbours.empty() && !inOrder(neighbours))
        return Merge::Unconfirmed;

    // The rows of the keys read, each with the key of the row before it: merged as mergeRows merges.
    RowStore placed;
    placed.reset(columns + 1);
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i].wasRead)
            continue;
        const auto k = number(valueOf(rows[i], key));
        // Rows read only because they are new elsewhere serve as neighbours but are not merged
        // themselves.
        if (!k || !reading.contains(*k))
            continue;
        for (int column = 0; column < columns; ++column)
            placed.append(valueOf(rows[i], column));
        // The first row gets a NULL int key: no row before, so it goes to the top.
        placed.append(i > 0 ? valueOf(rows[i - 1], key) : QVariant(QMetaType::fromType<int>()));
    }
    const KeyOf keyOf(keys);
    return mergeRead(placed, key, order, keys, [&](const QVariant& value) { return keyOf.number(value); }) ? Merge::Merged
                                                                                                         : Merge::ReadAll;
}

template <typename KeyFunction>
bool Query::mergeRead(const RowStore& read, int key, const std::vector<int>& order, const QVariantList& keys,
                      KeyFunction keyOf)
{
    using Key = typename std::invoke_result_t<KeyFunction, const QVariant&>::value_type;
    const int columns = int(m_fieldNames.size());
    // leaving holds the keys of rows replaced by this read.
    QSet<Key> leaving;
    for (const QVariant& value : keys) {
        if (const auto k = keyOf(value))
            leaving.insert(*k);
    }
    QSet<Key> readKeys;
    for (int row = 0; row < read.rowCount(); ++row) {
        if (const auto k = keyOf(read.value(row, key)))
            readKeys.insert(*k);
    }
    // The keys of the rows held, in their order, beside the rows (no key: a
    // row no other row can follow).
    std::vector<std::optional<Key>> heldKeys;
    heldKeys.reserve(size_t(m_rows.rowCount() + read.rowCount()));
    for (int row = 0; row < m_rows.rowCount(); ++row) {
        // Numeric keys come straight from the store without making a QVariant.
        if constexpr (std::is_same_v<Key, qlonglong>)
            heldKeys.push_back(m_rows.wholeNumber(row, key));
        else
            heldKeys.push_back(keyOf(m_rows.value(row, key)));
    }
    const auto staying = [&](const Key& wanted) {
        // Found by a linear search through the keys held.
        return !leaving.contains(wanted) && std::find(heldKeys.begin(), heldKeys.end(), wanted) != heldKeys.end();
    };
    // Every row before must be one that stays or one read: checked before anything changes.
    std::vector<int> pending;
    for (int row = 0; row < read.rowCount(); ++row) {
        const auto before = keyOf(read.value(row, columns));
        // A row before that neither stays nor is read fails the merge before anything changes.
        if (before && !readKeys.contains(*before) && !staying(*before))
            return false;
        pending.push_back(row);
    }

    // Shown as held: the rows that leave and come are told one by one (a grid
    // then redraws a row, not the thousands around it).
    const bool singleRows = showsAllInOrder();
    // Removed from the end, so the indexes of rows not yet looked at stay valid.
    for (int row = m_rows.rowCount() - 1; row >= 0; --row) {
        if (heldKeys[size_t(row)] && leaving.contains(*heldKeys[size_t(row)])) {
            if (singleRows)
                Q_EMIT rowAboutToBeRemoved(row);
            m_rows.removeRow(row);
            heldKeys.erase(heldKeys.begin() + row);
            if (singleRows) {
                // With every row shown in order m_visible is 0..n-1, so dropping its last entry
                // keeps it so.
                m_visible.pop_back();
                // The cursor stays inside the shorter list.
                m_current = std::min(m_current, std::max(0, int(m_visible.size()) - 1));
                Q_EMIT rowRemoved(row);
            }
        }
    }
    const auto rowOfKey = [&](const Key& wanted) {
        const auto found = std::find(heldKeys.begin(), heldKeys.end(), wanted);
        return found == heldKeys.end() ? -1 : int(found - heldKeys.begin());
    };
    const auto sameOrder = [&](int left, int right) {
        return std::all_of(order.begin(), order.end(),
                           [&](int column) { return m_rows.value(left, column) == m_rows.value(right, column); });
    };
    // A row before may itself be one read (ties of the order come back in any
    // turn), so each goes in once the row before it is in.
    while (!pending.empty()) {
        // The first pending row whose predecessor is absent or already placed.
        const auto placeable = std::find_if(pending.begin(), pending.end(), [&](int row) {
            const auto before = keyOf(read.value(row, columns));
            return !before || rowOfKey(*before) >= 0;
        });
        if (placeable == pending.end())
            break; // only with rows before one another in a circle, which no order gives
        const int row = *placeable;
        pending.erase(placeable);
        const auto before = keyOf(read.value(row, columns));
        int at = 0;
        if (before) {
            int last = rowOfKey(*before);
            // Past the rows that tie with the row before: with it at 3 and rows 4 and 5 equal in
            // every order field, the new row goes to 6.
            while (last + 1 < m_rows.rowCount() && sameOrder(last + 1, last))
                ++last;
            at = last + 1;
        }
        if (singleRows)
            Q_EMIT rowAboutToBeInserted(at);
        for (int column = 0; column < columns; ++column)
            m_rows.append(read.value(row, column));
        // Appended at the end, then moved to its place.
        m_rows.moveLastRowTo(at);
        heldKeys.insert(heldKeys.begin() + at, keyOf(read.value(row, key)));
        if (singleRows) {
            // The list grows by its next index, staying 0..n-1.
            m_visible.push_back(int(m_visible.size()));
            Q_EMIT rowInserted(at);
        }
    }
    // Filtered or sorted sets redo the filter and sort with one rowsChanged.
    if (!singleRows) {
        applyFilter();
        return true;
    }
    // The cursor returns to the first row either way.
    m_current = 0;
    m_eof = false;
    Q_EMIT currentRowChanged(isEmpty() ? -1 : 0);
    return true;
}

void Query::appendRows()
{
    if (!m_active) {
        open();
        return;
    }
    const auto fetched = std::make_shared<FetchedRows>();
    const bool inBlocks = m_planEachRun || m_inBlocks;
    m_connection.read(m_statement, m_planEachRun ? Connection::Plan::EachRun : Connection::Plan::Reuse,
                      [fetched, inBlocks](QSqlQuery& result, CallProgress& progress) {
                          readRows(result, *fetched, inBlocks, progress);
                      });
    // The statement is read again and its rows added after those held; the columns must match
    // exactly.
    if (fetched->names != m_fieldNames)
        throw DbError(QStringLiteral("Следующая часть строк не совпадает со столбцами набора данных"));
    const RowStore& more = fetched->rows;
    const int columns = more.columnCount();
    for (int row = 0; row < more.rowCount(); ++row) {
        for (int column = 0; column < columns; ++column)
            m_rows.append(more.value(row, column));
    }
    applyFilter();
}

bool Query::holdsAny(const QString& field, const QVariantList& values) const
{
    const int column = m_fieldIndex.value(field.toLower(), -1);
    // An unknown field or no values finds nothing.
    if (column < 0 || values.isEmpty())
        return false;
    const KeyOf keyOf(values);
    if (keyOf.numeric()) {
        QSet<qlonglong> wanted;
        for (const QVariant& value : values)
            wanted.insert(value.toLongLong());
        for (int row = 0; row < m_rows.rowCount(); ++row) {
            const auto held = m_rows.wholeNumber(row, column);
            if (held && wanted.contains(*held))
                return true;
        }
        return false;
    }
    QSet<QString> wanted;
    for (const QVariant& value : values)
        wanted.insert(value.toString());
    for (int row = 0; row < m_rows.rowCount(); ++row) {
        // Texts compare as texts; NULL reads as an empty text.
        if (wanted.contains(m_rows.value(row, column).toString()))
            return true;
    }
    return false;
}

void Query::applyFilter()
{
    m_visible.clear();
    m_visible.reserve(size_t(m_rows.rowCount()));
    // The filter applies only when it is both set and turned on.
    const bool filtering = m_filtered && m_filter.has_value();
    const int column = filtering ? m_fieldIndex.value(m_filter->field().toLower(), -1) : -1;
    if (filtering && column < 0 && m_active)
        throw DbError(QStringLiteral("Поле '%1' не найдено").arg(m_filter->field()));
    for (int i = 0; i < m_rows.rowCount(); ++i) {
        if (!filtering || m_filter->matches(m_rows.value(i, column)))
            m_visible.push_back(i);
    }
    applySort();
    // Every refilter puts the cursor back on the first row.
    m_current = 0;
    m_eof = false;
    Q_EMIT rowsChanged();
    Q_EMIT currentRowChanged(isEmpty() ? -1 : 0);
}

namespace {

bool isNumber(const QVariant& value)
{
    return RowStore::isWholeNumber(value) || value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float;
}

} // namespace

bool Query::showsAllInOrder() const
{
    const bool filtering = m_filtered && m_filter.has_value();
    const bool sorting = !m_sortField.isEmpty() && m_fieldIndex.contains(m_sortField.toLower());
    // Also false while any row is hidden.
    return !filtering && !sorting && m_visible.size() == size_t(m_rows.rowCount());
}

void Query::applySort()
{
    const int column = m_sortField.isEmpty() ? -1 : m_fieldIndex.value(m_sortField.toLower(), -1);
    if (column < 0)
        return;
    // Case-insensitive with numbers compared by value, so "9" comes before "10".
    QCollator collator(QLocale(QLocale::Russian, QLocale::Russia));
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    const auto before = [&](int left, int right) {
        const QVariant a = m_rows.value(left, column);
        const QVariant b = m_rows.value(right, column);
        // Ascending, NULL comes first.
        if (a.isNull() || b.isNull())
            return a.isNull() && !b.isNull();
        // Whole numbers and doubles mixed compare as doubles.
        if (isNumber(a) && isNumber(b))
            return a.toDouble() < b.toDouble();
        if (a.typeId() == QMetaType::QDate && b.typeId() == QMetaType::QDate)
            return a.toDate() < b.toDate();
        if (a.typeId() == QMetaType::QDateTime && b.typeId() == QMetaType::QDateTime)
            return a.toDateTime() < b.toDateTime();
        // Anything else compares as text through the collator.
        return collator.compare(a.toString(), b.toString()) < 0;
    };
    // Stable: rows equal in the field keep the statement's order between them.
    if (m_sortOrder == Qt::AscendingOrder)
        std::stable_sort(m_visible.begin(), m_visible.end(), before);
    else
        std::stable_sort(m_visible.begin(), m_visible.end(), [&](int left, int right) { return before(right, left); });
}

void Query::setSortOrder(const QString& field, Qt::SortOrder order)
{
    m_sortField = field;
    m_sortOrder = order;
    if (!m_active)
        return;
    // The underlying row index, so the cursor can follow the row through the new order.
    const int currentRow = isEmpty() ? -1 : m_visible[size_t(m_current)];
    applyFilter();
    const auto found = std::find(m_visible.begin(), m_visible.end(), currentRow);
    // A row no longer visible leaves the cursor on the first row.
    if (found != m_visible.end())
        moveTo(int(found - m_visible.begin()));
}

void Query::moveTo(int row)
{
    if (isEmpty())
        return;
    // Row 12 of 10 becomes 9; no signal when the position does not change.
    const int clamped = std::clamp(row, 0, recordCount() - 1);
    if (clamped == m_current)
        return;
    m_current = clamped;
    Q_EMIT currentRowChanged(m_current);
}

void Query::setRecNo(int recNo)
{
    // recNo counts from 1.
    m_eof = false;
    moveTo(recNo - 1);
}

void Query::first()
{
    m_eof = false;
    moveTo(0);
}

void Query::last()
{
    m_eof = false;
    moveTo(recordCount() - 1);
}

void Query::next()
{
    // At the last row the cursor does not move; only eof is set.
    if (m_current >= recordCount() - 1)
        m_eof = true;
    else
        moveTo(m_current + 1);
}

void Query::prior()
{
    m_eof = false;
    // At the first row moveTo clamps -1 to 0.
    moveTo(m_current - 1);
}

bool Query::locate(const QString& field, const QVariant& value)
{
    // An unknown field throws.
    const int column = fieldIndexOf(field);
    // Whole numbers (ids) compare as numbers, the rest as their texts.
    const bool wholeNumber = RowStore::isWholeNumber(value);
    const qlonglong number = value.toLongLong();
    const QString text = value.toString();
    for (int row = 0; row < recordCount(); ++row) {
        if (wholeNumber) {
            // Held as a whole number: compared without making a value of it.
            if (const auto held = m_rows.wholeNumber(m_visible[size_t(row)], column)) {
                if (*held != number)
                    continue;
                m_eof = false;
                moveTo(row);
                return true;
            }
        }
        const QVariant candidate = m_rows.value(m_visible[size_t(row)], column);
        // NULL never matches.
        if (candidate.isNull())
            continue;
        // A whole number against a stored text compares texts, so 5 matches "5".
        const bool same = wholeNumber && RowStore::isWholeNumber(candidate) ? candidate.toLongLong() == number
                                                                   : candidate.toString() == text;
        if (same) {
            m_eof = false;
            moveTo(row);
            return true;
        }
    }
    return false;
}

int Query::fieldIndexOf(const QString& field) const
{
    // Reports and grids ask for every value by name; most names are already in
    // lower case, so the lookup lowers the name only when it has to.
    auto found = m_fieldIndex.constFind(field);
    // Exact name first, then the lowered one.
    if (found == m_fieldIndex.cend())
        found = m_fieldIndex.constFind(field.toLower());
    const int column = found == m_fieldIndex.cend() ? -1 : found.value();
    if (column < 0)
        throw DbError(QStringLiteral("Поле '%1' не найдено").arg(field));
    return column;
}

QVariant Query::value(const QString& field) const
{
    // While editing the buffered value wins; an inserted row has no others, and an edited one
    // falls back to its current row.
    if (m_state != EditState::Browse && m_editBuffer.contains(field.toLower()))
        return m_editBuffer.value(field.toLower());
    if (m_state == EditState::Insert)
        return {};
    return valueAt(m_current, field);
}

QVariant Query::valueAt(int row, const QString& field) const
{
    return valueAt(row, fieldIndexOf(field));
}

QVariant Query::valueAt(int row, int column) const
{
    // Outside the visible rows or columns: an invalid QVariant.
    if (row < 0 || row >= recordCount() || column < 0 || column >= m_rows.columnCount())
        return {};
    return m_rows.value(m_visible[size_t(row)], column);
}

QVariant Query::valueAtPosition(int position) const
{
    // A row being edited reads its new values, as value() does.
    if (m_state != EditState::Browse)
        return value(m_fieldNames.value(position));
    // position is a column index here, not a row.
    return valueAt(m_current, position);
}

QString Query::asString(const QString& field) const
{
    const QVariant v = value(field);
    if (v.isNull())
        return {};
    // Dates and date-times both show as day.month.year.
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("dd.MM.yyyy"));
    return v.toString();
}

QDate Query::asDate(const QString& field) const
{
    const QVariant v = value(field);
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().date();
    return v.toDate();
}

void Query::setFilter(const std::optional<QueryFilter>& filter)
{
    // The same filter again reapplies nothing.
    if (m_filter == filter)
        return;
    m_filter = filter;
    // Set while filtering is off, it waits for setFiltered.
    if (m_active && m_filtered)
        applyFilter();
}

void Query::setFiltered(bool filtered)
{
    if (m_filtered == filtered)
        return;
    m_filtered = filtered;
    if (m_active)
        applyFilter();
}

void Query::requireUpdatable() const
{
    // Needs a table to write to and an open set.
    if (m_updateTable.isEmpty())
        throw DbError(QStringLiteral("Набор данных только для чтения"));
    if (!m_active)
        throw DbError(QStringLiteral("Набор данных закрыт"));
}

void Query::append()
{
    requireUpdatable();
    m_editBuffer.clear();
    m_state = EditState::Insert;
}

void Query::edit()
{
    requireUpdatable();
    if (isEmpty())
        throw DbError(QStringLiteral("Нет записи для изменения"));
    m_editBuffer.clear();
    m_state = EditState::Edit;
}

void Query::setField(const QString& field, const QVariant& value)
{
    if (m_state == EditState::Browse)
        throw DbError(QStringLiteral("Набор данных не в режиме редактирования"));
    // Throws for an unknown field, buffering nothing.
    fieldIndexOf(field); // only the result set's own columns can be written
    m_editBuffer.insert(field.toLower(), value);
}

void Query::cancel()
{
    m_editBuffer.clear();
    m_state = EditState::Browse;
}

namespace {

// A column name as the server reads it whatever its letters.
QString quotedIdentifier(const QString& name)
{
    QString quoted = name;
    // Inner quotes are doubled: a"b becomes "a""b".
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

} // namespace

void Query::post()
{
    if (m_state == EditState::Browse)
        return;
    QStringList columns;
    QVariantHash values;
    SqlStatement statement;
    // Columns and values come from one pass, so the nth column pairs with :vn whatever order the
    // hash gives.
    for (auto it = m_editBuffer.cbegin(); it != m_editBuffer.cend(); ++it) {
        columns.append(quotedIdentifier(it.key()));
        values.insert(QStringLiteral("v%1").arg(columns.size()), it.value());
    }
    QStringList markers;
    for (int i = 1; i <= columns.size(); ++i)
        markers.append(QStringLiteral(":v%1").arg(i));

    QVariant id;
    if (m_state == EditState::Insert) {
        // Nothing buffered inserts a row of default values; the new id comes back for
        // reloadAndLocateId.
        statement.setText(columns.isEmpty()
            ? QStringLiteral("insert into %1 default values returning id").arg(m_updateTable)
            : QStringLiteral("insert into %1 (%2) values (%3) returning id")
                  .arg(m_updateTable, columns.join(u", "), markers.join(u", ")));
        statement.setParams(values);
        StatementResult result = m_connection.run(statement, Connection::Access::Write);
        if (result.next())
            id = result.value(0);
    } else {
        // An edit with nothing buffered writes nothing but still reads again.
        if (!columns.isEmpty()) {
            QStringList assignments;
            for (int i = 0; i < columns.size(); ++i)
                assignments.append(columns[i] + u'=' + markers[i]);
            statement.setText(QStringLiteral("update %1 set %2 where id=:id")
                                  .arg(m_updateTable, assignments.join(u", ")));
            statement.setParams(values);
            statement.setParam(QStringLiteral("id"), valueAt(m_current, QStringLiteral("id")));
            // No row changed means another workstation deleted it: rowGone discards the edit,
            // reads again and throws RowGone.
            if (m_connection.run(statement, Connection::Access::Write).numRowsAffected() == 0)
                rowGone();
        }
        id = valueAt(m_current, QStringLiteral("id"));
    }
    // Browse is set before the reload, so rereadAfterReconnect and value() see no edit.
    m_editBuffer.clear();
    m_state = EditState::Browse;
    reloadAndLocateId(id);
}

void Query::remove()
{
    requireUpdatable();
    if (isEmpty())
        return;
    const int row = m_current;
    SqlStatement statement;
    statement.setText(QStringLiteral("delete from %1 where id=:id").arg(m_updateTable));
    statement.setParam(QStringLiteral("id"), valueAt(row, QStringLiteral("id")));
    // The count is kept so that the list is read again before the failure is reported.
    const int affected = m_connection.run(statement, Connection::Access::Write).numRowsAffected();
    refresh();
    m_eof = false;
    // The cursor stays at the same position, clamped to the shorter list.
    moveTo(std::min(row, recordCount() - 1));
    if (affected == 0)
        throw rowGoneError();
}

DbError Query::rowGoneError()
{
    return DbError(QStringLiteral("Запись уже удалена на другом рабочем месте. Список перечитан."), {},
                   DbError::Kind::RowGone);
}

void Query::rowGone()
{
    m_editBuffer.clear();
    m_state = EditState::Browse;
    refresh();
    throw rowGoneError();
}

void Query::reloadAndLocateId(const QVariant& id)
{
    refresh();
    // No id, as when the insert returned no row, leaves the cursor on the first row.
    if (id.isValid())
        locate(QStringLiteral("id"), id);
}
