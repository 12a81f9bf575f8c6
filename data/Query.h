#pragma once

#include "DbError.h"
#include "QueryFilter.h"
#include "RowStore.h"
#include "StatementOwner.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class BackgroundRead;
class Connection;
struct FetchedRows;

// A static client-side result set: opening fetches every row into memory; the
// rows can then be walked both ways, filtered and located without the server.
// Row numbers seen from outside count the rows that pass the filter.
class Query : public QObject, public StatementOwner
{
    Q_OBJECT

public:
    explicit Query(Connection& connection, QObject* parent = nullptr);
    ~Query() override;

    // Runs the statement and fetches all rows; stands on the first row. Throws DbError.
    void open();
    // Opening without waiting (see Connection::readInBackground): the
    // statement runs on the database thread while the program goes on, and
    // finishOpen takes its rows in. close() (and the query's end) cancels an
    // opening still pending. Throws DbError.
    void startOpen();
    bool isOpening() const { return m_opening != nullptr; }
    // True once the rows are in (the query is open, on its first row); false
    // while they are still read and wait is false. With wait, waits as any
    // statement is waited for. Throws DbError (the opening is then over).
    bool finishOpen(bool wait);
    void close();
    bool isActive() const { return m_active; }
    // Reads again with the same text and parameters; stands on the first row.
    void refresh();
    // For reports: the server plans the statement afresh at every opening, for
    // its values (periods of very different length, see Connection::Plan), and
    // the rows are fetched in blocks (see fetchInBlocks).
    void setPlanEachRun(bool eachRun) { m_planEachRun = eachRun; }
    // Rows fetched in blocks (see fetchInBlocks) with the statement planned
    // once: lists of thousands of rows read again and again.
    void setFetchInBlocks(bool inBlocks) { m_inBlocks = inBlocks; }

    // Brings the rows of some keys up to date without reading the others.
    // byKey gives the rows the statement now has of those keys: the query's
    // columns, then one more (precedingField) holding the key of the row the
    // statement's order puts right before each, NULL for the first. The rows
    // held of those keys leave; each row read comes in after the row before
    // it and the rows equal to that one in orderFields, so the rows stay in
    // the statement's order. Stands on the first row. False, changing
    // nothing, when a row before is not among the rows held (entered
    // meanwhile elsewhere): the caller then reads all again. Throws DbError.
    bool mergeRows(const SqlStatement& byKey, const QString& keyField, const QVariantList& keys,
                   const QStringList& orderFields, const QString& precedingField);
    // The same without asking the server for each row's place, for whole
    // number keys (ids): statementKeys are every key the statement has now,
    // byKeys gives the statement's rows of some keys (just the query's
    // columns). The rows of the keys, and those entered elsewhere meanwhile,
    // are read and put in order here among the rows held by orderFields
    // (texts by their characters, numbers by value, empty last); inOrder
    // confirms with the server that each pair of neighbours (the row before
    // and the row after: their keys and their values of orderFields, as held
    // or read) stands in the statement's order, its collation included. Then the rows of the keys are merged as mergeRows
    // merges them, with the row before each as found here (false when that
    // is a row entered elsewhere: ReadAll, nothing changed). Unconfirmed,
    // changing nothing, when the server does not confirm the order: the
    // caller then asks as mergeRows does. Throws DbError.
    using KeyedRead = std::function<SqlStatement(const QVariantList& keys)>;
    struct Neighbours
    {
        QVariant before; // keys
        QVariant after;
        QVariantList beforeOrder; // values of the order fields
        QVariantList afterOrder;
    };
    using NeighbourCheck = std::function<bool(const std::vector<Neighbours>& neighbours)>;
    enum class Merge { Merged, ReadAll, Unconfirmed };
    Merge mergeRowsPlaced(const KeyedRead& byKeys, const QString& keyField, const QVariantList& keys,
                         const QVariantList& statementKeys, const QStringList& orderFields,
                         const NeighbourCheck& inOrder);
    // Runs the statement again (its parameters set for the next part of a
    // result read in parts) and adds its rows after those held, which stay.
    // Stands on the first row. Throws DbError, also for other columns.
    void appendRows();

    // Whether a row held (filtered out or not) has one of these values in the field.
    bool holdsAny(const QString& field, const QVariantList& values) const;

    // Navigation over the rows that pass the filter.
    int recordCount() const { return int(m_visible.size()); }
    bool isEmpty() const { return m_visible.empty(); }
    int recNo() const { return isEmpty() ? 0 : m_current + 1; } // 1-based, 0 when empty
    void setRecNo(int recNo);
    void first();
    void last();
    void next();
    void prior();
    bool eof() const { return m_eof || isEmpty(); }
    bool locate(const QString& field, const QVariant& value);

    // Fields of the current row, by name regardless of letter case.
    QStringList fieldNames() const { return m_fieldNames; }
    bool hasField(const QString& field) const { return m_fieldIndex.contains(field.toLower()); }
    QVariant value(const QString& field) const;
    bool isNull(const QString& field) const { return value(field).isNull(); }
    QString asString(const QString& field) const;
    int asInt(const QString& field) const { return value(field).toInt(); }
    qlonglong asLongLong(const QString& field) const { return value(field).toLongLong(); }
    double asDouble(const QString& field) const { return value(field).toDouble(); }
    QDate asDate(const QString& field) const;

    // A field of any visible row (0-based), for grids and reports.
    QVariant valueAt(int row, const QString& field) const;
    // The same by the field's position (fieldPosition), for loops over many rows.
    QVariant valueAt(int row, int position) const;

    // For loops that read the same fields row after row (exports): the
    // field's position, looked up once while the query is open (throws
    // DbError for an unknown name), and the current row's value there.
    int fieldPosition(const QString& field) const { return fieldIndexOf(field); }
    QVariant valueAtPosition(int position) const;

    // The fields a consumer (a grid) reads: checked now when the query is open and
    // at every opening, so a missing one fails the opening with a message naming
    // it, never the drawing. An empty list forgets the consumer.
    void requireFields(const void* consumer, const QStringList& fields);

    // The error a change or deletion of a row that no longer exists reports.
    static DbError rowGoneError();

    // Client-side filter; it applies while filtering is switched on.
    void setFilter(const std::optional<QueryFilter>& filter);
    std::optional<QueryFilter> filter() const { return m_filter; }
    void setFiltered(bool filtered);
    bool isFiltered() const { return m_filtered; }

    // A client-side order of the rows by one field (names as people sort them,
    // numbers and dates by value, empty values first), kept across closing,
    // opening and rereading until it is changed; the current row stays
    // current. An empty field gives back the statement's own order.
    void setSortOrder(const QString& field, Qt::SortOrder order = Qt::AscendingOrder);
    QString sortField() const { return m_sortField; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

    // Editing, for queries over one table keyed by "id" (see setUpdateTable).
    enum class EditState { Browse, Insert, Edit };
    void setUpdateTable(const QString& table) { m_updateTable = table; }
    EditState state() const { return m_state; }
    void append();
    void edit();
    void setField(const QString& field, const QVariant& value);
    void post();
    void cancel();
    void remove();

Q_SIGNALS:
    // The set of rows changed (open, close, refresh, filter, edits).
    void rowsChanged();
    // A merge of rows read by key (mergeRows, mergeRowsPlaced) with no filter
    // or client order on moves single rows instead: row (visible, 0-based) is
    // about to leave (its values still readable) and has left; a row is about
    // to come in at row and has come in (readable). The rest keep their order.
    void rowAboutToBeRemoved(int row);
    void rowRemoved(int row);
    void rowAboutToBeInserted(int row);
    void rowInserted(int row);
    // The current row moved; row is 0-based over the visible rows, -1 when none.
    void currentRowChanged(int row);

private:
    int fieldIndexOf(const QString& field) const;
    template <typename KeyFunction>
    bool mergeRead(const RowStore& read, int key, const std::vector<int>& order, const QVariantList& keys,
                   KeyFunction keyOf);
    void fetch();
    void takeFetched(FetchedRows& fetched);
    void applyFilter();
    void applySort();
    // Whether the visible rows are all rows held, in their order (no filter, no client order).
    bool showsAllInOrder() const;
    void moveTo(int row);
    void requireUpdatable() const;
    void reloadAndLocateId(const QVariant& id);
    void rereadAfterReconnect() noexcept;
    [[noreturn]] void rowGone();
    static void checkFields(const QHash<QString, int>& index, const QStringList& fields);

    Connection& m_connection;
    bool m_planEachRun = false;
    bool m_inBlocks = false;
    bool m_active = false;
    QStringList m_fieldNames;
    QHash<QString, int> m_fieldIndex; // lower-case name -> column
    RowStore m_rows;
    std::vector<int> m_visible; // indexes into m_rows
    int m_current = 0;
    bool m_eof = false;
    std::optional<QueryFilter> m_filter;
    bool m_filtered = false;
    QString m_sortField;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;

    QString m_updateTable;
    EditState m_state = EditState::Browse;
    QVariantHash m_editBuffer; // lower-case field name -> new value
    QHash<const void*, QStringList> m_requiredFields;

    std::unique_ptr<BackgroundRead> m_opening;
    std::shared_ptr<FetchedRows> m_openingRows;
};
