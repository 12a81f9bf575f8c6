/*
 * Stores rows column by column. The first value in each column fixes its Kind and metatype. After
 * that, non-NULL values become 64-bit cells with a matching NULL mark, and texts are stored once
 * per column and referred to by index. A value of another type turns the column into Any, which
 * keeps plain QVariants. Both append and the typed appendX functions write to the column at
 * m_nextColumn, and endValue moves on, counting a row when the last column is filled. cellValue
 * rebuilds a QVariant of the column's metatype; moving and removing rows need m_nextColumn at 0,
 * so no row may be half built.
 */
#include "RowStore.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <bit>

namespace {

// 86,400,000; localCell multiplies the Julian day by this and cellValue divides by it to split a
// DateTime cell.
constexpr qint64 kMsPerDay = 24 * 60 * 60 * 1000;

} // namespace

// Columns are rebuilt as Unknown, so each one picks its kind again from its next value; a negative
// count gives no columns, and then rowCount is 0.
void RowStore::reset(int columns)
{
    m_columns.clear();
    m_columns.resize(size_t(std::max(0, columns)));
    m_rows = 0;
    m_nextColumn = 0;
}

// Short, UShort, Int, UInt, LongLong and Bool share Integer; ULongLong and every unlisted type
// fall to Any.
RowStore::Kind RowStore::kindOf(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::Bool:
        return Kind::Integer;
    case QMetaType::Double:
        return Kind::Double;
    case QMetaType::QString:
        return Kind::Text;
    case QMetaType::QDate:
        return Kind::Date;
    case QMetaType::QDateTime:
        // Only times without a zone of their own come back unchanged from milliseconds.
        return value.isNull() || value.toDateTime().timeSpec() == Qt::LocalTime ? Kind::DateTime : Kind::Any;
    case QMetaType::QTime:
        return Kind::Time;
    default:
        return Kind::Any;
    }
}

// A value whose metatype or kind differs from the column's turns it into Any: an Int column given
// qlonglong 5 converts although both map to Integer, and so does a DateTime column given a UTC
// QDateTime, which kindOf calls Any.
void RowStore::append(const QVariant& value)
{
    Column& column = m_columns[size_t(m_nextColumn)];
    if (column.kind == Kind::Unknown) {
        column.kind = kindOf(value);
        column.type = value.metaType();
    } else if (column.kind != Kind::Any && (value.metaType() != column.type || kindOf(value) != column.kind)) {
        // becomeAny runs before store, so store sees Any and puts this value on column.any after
        // the converted rows.
        becomeAny(column);
    }
    store(column, value);
    endValue();
}

// A row counts only once its last column has a value, so rowCount never includes the row being
// built.
void RowStore::endValue()
{
    if (++m_nextColumn == int(m_columns.size())) {
        m_nextColumn = 0;
        ++m_rows;
    }
}

// An Unknown column takes the given kind and type. The pointer comes back only if the column
// matches both, so a mismatch, or an Any column asked for another kind, gives null and the caller
// falls back to append.
RowStore::Column* RowStore::typedColumn(Kind kind, QMetaType type)
{
    Column& column = m_columns[size_t(m_nextColumn)];
    if (column.kind == Kind::Unknown) {
        column.kind = kind;
        column.type = type;
    }
    return column.kind == kind && column.type == type ? &column : nullptr;
}

// A NULL of a type that kindOf calls Any, or one the column doesn't match, goes through append to
// be kept as a value.
void RowStore::appendNull(QMetaType type)
{
    const QVariant null(type);
    Column* column = typedColumn(kindOf(null), type);
    if (!column || column->kind == Kind::Any) {
        append(null);
        return;
    }
    column->nulls.push_back(true);
    // The zero cell keeps cells as long as nulls, since reads index both by row.
    column->cells.push_back(0);
    endValue();
}

// On a mismatch the number is rebuilt for append: Short and Int are narrowed, and every other type
// becomes qlonglong, so type UInt with 7 goes in as qlonglong 7.
void RowStore::appendWholeNumber(QMetaType type, qlonglong value)
{
    Column* column = typedColumn(Kind::Integer, type);
    if (!column) {
        switch (type.id()) {
        case QMetaType::Short:
            append(QVariant::fromValue(short(value)));
            break;
        case QMetaType::Int:
            append(QVariant(int(value)));
            break;
        default:
            append(QVariant(value));
            break;
        }
        return;
    }
    column->nulls.push_back(false);
    // Negative numbers keep their bits: -1 is held as 2^64-1 and cellValue reads it back through
    // qint64 as -1.
    column->cells.push_back(quint64(value));
    endValue();
}

void RowStore::appendDouble(double value)
{
    Column* column = typedColumn(Kind::Double, QMetaType::fromType<double>());
    if (!column) {
        append(QVariant(value));
        return;
    }
    column->nulls.push_back(false);
    // bit_cast keeps the exact bits, NaN and -0.0 included.
    column->cells.push_back(std::bit_cast<quint64>(value));
    endValue();
}

void RowStore::appendText(QStringView text)
{
    Column* column = typedColumn(Kind::Text, QMetaType::fromType<QString>());
    if (!column) {
        append(QVariant(text.toString()));
        return;
    }
    column->nulls.push_back(false);
    column->cells.push_back(textCell(*column, text));
    endValue();
}

void RowStore::appendDate(const QDate& date)
{
    Column* column = typedColumn(Kind::Date, QMetaType::fromType<QDate>());
    if (!column) {
        append(QVariant(date));
        return;
    }
    column->nulls.push_back(false);
    // Days before the Julian epoch are negative; cellValue reads them back through qint64.
    column->cells.push_back(quint64(date.toJulianDay()));
    endValue();
}

void RowStore::appendLocalDateTime(const QDate& date, const QTime& time)
{
    Column* column = typedColumn(Kind::DateTime, QMetaType::fromType<QDateTime>());
    if (!column) {
        append(QVariant(QDateTime(date, time)));
        return;
    }
    column->nulls.push_back(false);
    column->cells.push_back(localCell(date, time));
    endValue();
}

// Texts "A", "B", "A" give cells 0, 1, 0, and texts then holds "A" and "B".
quint32 RowStore::textCell(Column& column, QStringView text)
{
    // Sorted rows repeat a text row after row: the last one is looked at first.
    const size_t previous = column.cells.size(); // the value being added has its NULL mark already
    if (previous > 0 && !column.nulls[previous - 1]) {
        const quint32 last = quint32(column.cells[previous - 1]);
        if (QStringView(column.texts[last]) == text)
            return last;
    }
    const auto found = column.textIndex.find(text);
    if (found != column.textIndex.end())
        return found->second;
    const auto index = quint32(column.texts.size());
    column.texts.push_back(text.toString());
    // The key views the stored copy, not text, whose characters belong to the caller.
    column.textIndex.emplace(QStringView(column.texts.back()), index);
    return index;
}

// A local time as its date and time of day, milliseconds from the start of
// the Julian day count: it comes back as the same date and time, with no
// conversion to or from the epoch (a look at the time zone per value).
quint64 RowStore::localCell(const QDate& date, const QTime& time)
{
    // Day 2,460,000 at 01:00 gives 2,460,000 × 86,400,000 + 3,600,000; both parts fit easily in 64
    // bits.
    return quint64(date.toJulianDay()) * quint64(kMsPerDay) + quint64(time.msecsSinceStartOfDay());
}

// Expects a column whose kind is already fixed. Each typed value adds one NULL mark and one cell,
// zero for NULL, so both vectors grow by one per row.
void RowStore::store(Column& column, const QVariant& value)
{
    if (column.kind == Kind::Any) {
        column.any.push_back(value);
        return;
    }
    const bool null = value.isNull();
    column.nulls.push_back(null);
    quint64 cell = 0;
    if (!null) {
        switch (column.kind) {
        case Kind::Integer:
            cell = quint64(value.toLongLong());
            break;
        case Kind::Double:
            cell = std::bit_cast<quint64>(value.toDouble());
            break;
        case Kind::Text:
            cell = textCell(column, value.toString());
            break;
        case Kind::Date:
            cell = quint64(value.toDate().toJulianDay());
            break;
        case Kind::DateTime: {
            // Only local times reach here (kindOf sends others to Any), so the wall-clock date and
            // time are what is kept.
            const QDateTime moment = value.toDateTime();
            cell = localCell(moment.date(), moment.time());
            break;
        }
        case Kind::Time:
            cell = quint64(value.toTime().msecsSinceStartOfDay());
            break;
        case Kind::Unknown:
        case Kind::Any:
            break;
        }
    }
    column.cells.push_back(cell);
}

// A NULL comes back as a null of the column's metatype, not an invalid QVariant, and integers are
// narrowed to that type again.
QVariant RowStore::cellValue(const Column& column, qsizetype row)
{
    if (column.kind == Kind::Any)
        return column.any[size_t(row)];
    if (column.nulls[size_t(row)])
        return QVariant(column.type);
    const quint64 cell = column.cells[size_t(row)];
    switch (column.kind) {
    case Kind::Integer:
        switch (column.type.id()) {
        case QMetaType::Int:
            return QVariant(int(qint64(cell)));
        case QMetaType::LongLong:
            return QVariant(qlonglong(cell));
        case QMetaType::Short:
            return QVariant::fromValue(short(qint64(cell)));
        case QMetaType::UInt:
            return QVariant(uint(cell));
        case QMetaType::UShort:
            return QVariant::fromValue(ushort(cell));
        // Bool, and any other type held as Integer, comes back as a truth value: a nonzero cell
        // gives true.
        default:
            return QVariant(cell != 0);
        }
    case Kind::Double:
        return QVariant(std::bit_cast<double>(cell));
    case Kind::Text:
        return QVariant(column.texts[size_t(cell)]);
    case Kind::Date:
        return QVariant(QDate::fromJulianDay(qint64(cell)));
    case Kind::DateTime:
        return QVariant(QDateTime(QDate::fromJulianDay(qint64(cell / quint64(kMsPerDay))),
                                  QTime::fromMSecsSinceStartOfDay(int(cell % quint64(kMsPerDay)))));
    case Kind::Time:
        return QVariant(QTime::fromMSecsSinceStartOfDay(int(qint64(cell))));
    case Kind::Unknown:
    case Kind::Any:
        break;
    }
    return {};
}

// Every row is read back with cellValue before the column is replaced, because that read needs the
// old cells and texts. The extra reserved slot is for the value append stores next.
void RowStore::becomeAny(Column& column)
{
    std::vector<QVariant> values;
    values.reserve(column.cells.size() + 1);
    for (qsizetype row = 0; row < qsizetype(column.cells.size()); ++row)
        values.push_back(cellValue(column, row));
    column = Column();
    column.kind = Kind::Any;
    column.any = std::move(values);
}

// Out of range gives an invalid QVariant, unlike a stored NULL, which carries its type.
QVariant RowStore::value(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return {};
    return cellValue(m_columns[size_t(column)], row);
}

// An Integer cell is read directly. An Any column's value is read only if isWholeNumber admits it,
// and NULLs, truth values and every other kind give nullopt.
std::optional<qlonglong> RowStore::wholeNumber(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return std::nullopt;
    const Column& held = m_columns[size_t(column)];
    if (held.kind == Kind::Integer) {
        if (held.nulls[size_t(row)])
            return std::nullopt;
        // A truth value is held as an integer too, but is no number.
        if (held.type.id() == QMetaType::Bool)
            return std::nullopt;
        return qlonglong(held.cells[size_t(row)]);
    }
    if (held.kind != Kind::Any)
        return std::nullopt;
    const QVariant& value = held.any[size_t(row)];
    if (value.isNull() || !isWholeNumber(value))
        return std::nullopt;
    return value.toLongLong();
}

// ULongLong counts here although kindOf sends it to Any, so such values are found through the Any
// branch of wholeNumber.
bool RowStore::isWholeNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

namespace {

// Rotating [a,b,c,d] to row 1 gives [a,d,b,c]; empty vectors, the ones a column doesn't fill, are
// skipped.
template <typename Vector>
void moveLastTo(Vector& values, qsizetype row)
{
    if (values.empty())
        return;
    std::rotate(values.begin() + row, values.end() - 1, values.end());
}

// The size check skips vectors the column doesn't fill.
template <typename Vector>
void eraseAt(Vector& values, qsizetype row)
{
    if (row < qsizetype(values.size()))
        values.erase(values.begin() + row);
}

} // namespace

// Does nothing while a row is half built, or when row is the last one or out of range.
void RowStore::moveLastRowTo(int row)
{
    if (row < 0 || row >= rowCount() - 1 || m_nextColumn != 0)
        return;
    for (Column& column : m_columns) {
        moveLastTo(column.cells, row);
        moveLastTo(column.nulls, row);
        moveLastTo(column.any, row);
    }
}

// Distinct texts are kept even when their last row goes; only per-row entries are erased.
void RowStore::removeRow(int row)
{
    if (row < 0 || row >= rowCount() || m_nextColumn != 0)
        return;
    for (Column& column : m_columns) {
        eraseAt(column.cells, row);
        eraseAt(column.nulls, row);
        eraseAt(column.any, row);
    }
    --m_rows;
}
