#pragma once

#include <QHash>
#include <QMetaType>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <cstdint>
#include <optional>
#include <unordered_map>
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
    // The same for a fetch that has the values unmade (a block of a driver's
    // buffers): no value is made, a text already held is not copied, a time
    // not converted. Each gives what append would have been given: a NULL of
    // `type` or a value of it (int, short or qlonglong; double; QString;
    // QDate; QDateTime of the local time).
    void appendNull(QMetaType type);
    void appendWholeNumber(QMetaType type, qlonglong value);
    void appendDouble(double value);
    void appendText(QStringView text);
    void appendDate(const QDate& date);
    void appendLocalDateTime(const QDate& date, const QTime& time);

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
    // Whether a value is a whole number of any integer type (a truth value is not).
    static bool isWholeNumber(const QVariant& value);

private:
    enum class Kind { Unknown, Integer, Double, Text, Date, DateTime, Time, Any };

    struct TextHash
    {
        size_t operator()(QStringView text) const noexcept { return qHash(text); }
    };

    struct Column
    {
        Kind kind = Kind::Unknown;
        QMetaType type;
        std::vector<quint64> cells;    // Integer, Double (bits), Text (index), Date, DateTime (local, see store), Time
        std::vector<bool> nulls;
        std::vector<QString> texts;    // Text: the distinct values
        // Each distinct text by its characters, which the texts above hold
        // (a text's characters stay where they are when the vector grows).
        std::unordered_map<QStringView, quint32, TextHash> textIndex;
        std::vector<QVariant> any;     // Any: the values themselves
    };

    static Kind kindOf(const QVariant& value);
    static QVariant cellValue(const Column& column, qsizetype row);
    static void becomeAny(Column& column);
    static void store(Column& column, const QVariant& value);
    static quint32 textCell(Column& column, QStringView text);
    static quint64 localCell(const QDate& date, const QTime& time);
    // The column the next value goes to, when it holds values of this kind
    // and type in cells; none when it keeps them as values (append does).
    Column* typedColumn(Kind kind, QMetaType type);
    void endValue();

    std::vector<Column> m_columns;
    int m_rows = 0;
    int m_nextColumn = 0;
};
