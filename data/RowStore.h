#pragma once

#include <QHash>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <optional>
#include <vector>

// The rows of a result set held column by column: numbers, dates and times in
// one 8-byte cell each, texts once per distinct value of their column. A
// year's report of a large plant holds hundreds of thousands of rows whose
// texts repeat (names, products, operations); a list of values per row would
// take ten times the memory. Values come back as they went in: the same type,
// the same value, typed NULLs included.
class RowStore
{
public:
    // Forgets every row; the next rows have this many columns.
    void reset(int columns);
    void clear() { reset(0); }

    // Appends one value of the row being built, column after column.
    void append(const QVariant& value);

    // Moves the last row to `row`; the rows from there on move one down. Rows
    // read again one by one go to their place this way without copying the rest.
    void moveLastRowTo(int row);
    // Forgets one row; the rows after it move up.
    void removeRow(int row);

    int rowCount() const { return m_columns.empty() ? 0 : m_rows; }
    int columnCount() const { return int(m_columns.size()); }
    QVariant value(int row, int column) const;
    // A whole number (of any integer type) without making a value of it;
    // none for NULL or any other kind. Keys of thousands of rows are compared
    // this way.
    std::optional<qlonglong> wholeNumber(int row, int column) const;

private:
    enum class Kind { Unknown, Integer, Double, Text, Date, DateTime, Time, Any };

    struct Column
    {
        Kind kind = Kind::Unknown;
        QMetaType type;
        std::vector<quint64> cells;    // Integer, Double (bits), Text (index), Date, DateTime, Time
        std::vector<bool> nulls;
        std::vector<QString> texts;    // Text: the distinct values
        QHash<QString, quint32> textIndex;
        std::vector<QVariant> any;     // Any: the values themselves
    };

    static Kind kindOf(const QVariant& value);
    static QVariant cellValue(const Column& column, qsizetype row);
    static void becomeAny(Column& column);
    static void store(Column& column, const QVariant& value);

    std::vector<Column> m_columns;
    int m_rows = 0;
    int m_nextColumn = 0;
};
