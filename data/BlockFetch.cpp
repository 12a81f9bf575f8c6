/*
 * Reads the rows of a query that Qt's ODBC driver has already executed by calling ODBC directly,
 * many rows per fetch instead of one. fetchInBlocks takes the statement handle out of the Qt
 * result and lets describe choose a C type and a width for each column. It then binds one array
 * per column and fetches blocks of rows, and appendCell writes each cell into the RowStore. After
 * each block the progress gets the row count and is asked whether to stop. BlockAttributes undoes
 * the block settings on every way out, and each false return happens before rows is touched.
 */
#include "BlockFetch.h"

#include "ServerWait.h"

#include "DbError.h"

#include <QDate>
#include <QDateTime>
#include <QSqlQuery>
#include <QSqlResult>
#include <QTime>

#include <sql.h>
#include <sqlext.h>

#include <memory>
#include <vector>

namespace {

// Rows per fetch, and so cells per column buffer: a text column at the longest width takes 16382 ×
// 256 = 4,193,792 bytes.
constexpr SQLULEN kBlockRows = 256;
// Texts whose column does not say how long they may be (or says more).
constexpr SQLULEN kLongestText = 8190;

// Short is kept apart from Int because its buffer holds a 16-bit value, although the row store
// receives it as an int.
enum class Kind { Int, Short, LongLong, Double, Text, Date, DateTime };

struct BoundColumn
{
    Kind kind = Kind::Int;
    SQLSMALLINT cType = SQL_C_SLONG;
    // The stride between one row's cell and the next, also given to SQLBindCol as the buffer
    // length; for text it includes room for the terminating zero.
    SQLLEN width = 0; // bytes per row
    // Not cleared first: the driver writes every cell it fetches, and a text
    // column of unknown length takes megabytes a block, mostly never touched.
    std::unique_ptr<char[]> buffer;
    // One per row: the driver writes the cell's length in bytes, SQL_NULL_DATA or SQL_NO_TOTAL
    // here.
    std::unique_ptr<SQLLEN[]> indicators;
};

// Fills bound for the 1-based column; false for any SQL type not listed and for unsigned whole
// numbers, which a signed buffer could not hold, and then fetchInBlocks gives up on block reading
// entirely.
bool describe(SQLHSTMT statement, SQLUSMALLINT column, BoundColumn& bound)
{
    SQLSMALLINT type = 0;
    SQLULEN size = 0;
    SQLSMALLINT digits = 0;
    SQLSMALLINT nullable = 0;
    SQLSMALLINT nameLength = 0;
    if (!SQL_SUCCEEDED(SQLDescribeCol(statement, column, nullptr, 0, &nameLength, &type, &size, &digits, &nullable)))
        return false;
    SQLLEN isUnsigned = SQL_FALSE;
    // The result is not checked: if the driver cannot answer, isUnsigned stays SQL_FALSE and the
    // column is read as signed.
    SQLColAttribute(statement, column, SQL_DESC_UNSIGNED, nullptr, 0, nullptr, &isUnsigned);
    if (isUnsigned == SQL_TRUE && (type == SQL_INTEGER || type == SQL_SMALLINT || type == SQL_BIGINT))
        return false;
    switch (type) {
    case SQL_INTEGER:
        bound = {Kind::Int, SQL_C_SLONG, sizeof(SQLINTEGER), {}, {}};
        return true;
    case SQL_SMALLINT:
        bound = {Kind::Short, SQL_C_SSHORT, sizeof(SQLSMALLINT), {}, {}};
        return true;
    case SQL_BIGINT:
        bound = {Kind::LongLong, SQL_C_SBIGINT, sizeof(SQLBIGINT), {}, {}};
        return true;
    // Numeric and decimal values are converted by the driver into a double.
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_DOUBLE:
    case SQL_FLOAT:
    case SQL_REAL:
        bound = {Kind::Double, SQL_C_DOUBLE, sizeof(SQLDOUBLE), {}, {}};
        return true;
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR: {
        // A varchar(50) gives 50 characters and a width of (50 + 1) × 2 = 102 bytes; a size of 0
        // or 100000 gives 8190 characters and 16382 bytes.
        const SQLULEN characters = size == 0 || size > kLongestText ? kLongestText : size;
        bound = {Kind::Text, SQL_C_WCHAR, SQLLEN((characters + 1) * sizeof(SQLWCHAR)), {}, {}};
        return true;
    }
    // A driver speaking the older version of the interface on the session
    // names dates and timestamps by their older codes: the same values.
    case SQL_TYPE_DATE:
    case SQL_DATE:
        // The C code follows the SQL code, so an older-version session gets the older C code it
        // knows; the struct is the same.
        bound = {Kind::Date, type == SQL_DATE ? SQLSMALLINT(SQL_C_DATE) : SQLSMALLINT(SQL_C_TYPE_DATE),
                 sizeof(SQL_DATE_STRUCT), {}, {}};
        return true;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
        bound = {Kind::DateTime, type == SQL_TIMESTAMP ? SQLSMALLINT(SQL_C_TIMESTAMP) : SQLSMALLINT(SQL_C_TYPE_TIMESTAMP),
                 sizeof(SQL_TIMESTAMP_STRUCT), {}, {}};
        return true;
    default:
        return false;
    }
}

// Puts the value of one fetched cell into the rows, as Qt's driver would
// have given it, without making a value of it.
void appendCell(RowStore& rows, const BoundColumn& column, SQLULEN row)
{
    const SQLLEN indicator = column.indicators[row];
    // Cells of a column lie side by side: row 3 of an int column, width 4, starts at byte 12.
    const char* cell = column.buffer.get() + row * SQLULEN(column.width);
    const auto nullOf = [](Kind kind) {
        switch (kind) {
        case Kind::Int: return QMetaType::fromType<int>();
        case Kind::Short: return QMetaType::fromType<int>(); // as Qt's driver gives a smallint
        case Kind::LongLong: return QMetaType::fromType<qlonglong>();
        case Kind::Double: return QMetaType::fromType<double>();
        case Kind::Text: return QMetaType::fromType<QString>();
        case Kind::Date: return QMetaType::fromType<QDate>();
        case Kind::DateTime: return QMetaType::fromType<QDateTime>();
        }
        return QMetaType();
    };
    // A null keeps its column's type, with Short given as int, so the stored column stays typed.
    if (indicator == SQL_NULL_DATA) {
        rows.appendNull(nullOf(column.kind));
        return;
    }
    switch (column.kind) {
    case Kind::Int:
        rows.appendWholeNumber(QMetaType::fromType<int>(), *reinterpret_cast<const SQLINTEGER*>(cell));
        return;
    case Kind::Short:
        rows.appendWholeNumber(QMetaType::fromType<int>(), *reinterpret_cast<const SQLSMALLINT*>(cell));
        return;
    case Kind::LongLong:
        rows.appendWholeNumber(QMetaType::fromType<qlonglong>(), *reinterpret_cast<const SQLBIGINT*>(cell));
        return;
    case Kind::Double:
        rows.appendDouble(*reinterpret_cast<const SQLDOUBLE*>(cell));
        return;
    case Kind::Text: {
        // A length equal to or above the width means the driver cut the text to fit the buffer,
        // and SQL_NO_TOTAL means the length is unknown. Either throws rather than storing a cut
        // value: with width 102, a 51-character value reports 102 bytes.
        if (indicator == SQL_NO_TOTAL || indicator >= column.width)
            throw DbError(QStringLiteral("Значение длиннее, чем может быть прочитано (%1 символов).").arg(kLongestText));
        static_assert(sizeof(SQLWCHAR) == sizeof(char16_t));
        // The indicator counts bytes without the terminator: 100 bytes become 50 characters.
        rows.appendText(QStringView(reinterpret_cast<const char16_t*>(cell), qsizetype(indicator / SQLLEN(sizeof(SQLWCHAR)))));
        return;
    }
    case Kind::Date: {
        const auto* date = reinterpret_cast<const SQL_DATE_STRUCT*>(cell);
        rows.appendDate(QDate(date->year, date->month, date->day));
        return;
    }
    case Kind::DateTime: {
        const auto* stamp = reinterpret_cast<const SQL_TIMESTAMP_STRUCT*>(cell);
        rows.appendLocalDateTime(QDate(stamp->year, stamp->month, stamp->day),
                                 QTime(stamp->hour, stamp->minute, stamp->second, int(stamp->fraction / 1000000)));
        return;
    }
    }
}

// Message of the statement's first diagnostic record, or a fixed text when none can be read.
QString diagnostic(SQLHSTMT statement)
{
    SQLWCHAR state[SQL_SQLSTATE_SIZE + 1] = {};
    SQLINTEGER native = 0;
    SQLWCHAR message[512] = {};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetDiagRecW(SQL_HANDLE_STMT, statement, 1, state, &native, message, 511, &length)))
        return QStringLiteral("Ошибка чтения строк");
    // length is the message's full length and can exceed the 511 characters the buffer holds, so
    // it is clamped.
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(message), std::min<qsizetype>(length, 511));
}

// Puts the statement back as Qt's driver left it: one row a fetch, nothing bound.
class BlockAttributes
{
public:
    explicit BlockAttributes(SQLHSTMT statement) : m_statement(statement) {}
    // Runs on each return and on a thrown DbError. The columns vector is declared before the
    // restorer, so the buffers are unbound before they are freed.
    ~BlockAttributes()
    {
        SQLFreeStmt(m_statement, SQL_UNBIND);
        SQLSetStmtAttr(m_statement, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN(1)), 0);
        SQLSetStmtAttr(m_statement, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
        SQLSetStmtAttr(m_statement, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
    }
    BlockAttributes(const BlockAttributes&) = delete;
    BlockAttributes& operator=(const BlockAttributes&) = delete;

private:
    SQLHSTMT m_statement;
};

} // namespace

// True once all rows are read or a stop is requested; false when the statement or any column
// cannot be read this way; throws DbError when a fetch or a row fails.
bool fetchInBlocks(QSqlQuery& executed, RowStore& rows, CallProgress& progress)
{
    const QSqlResult* result = executed.result();
    const QVariant handle = result ? result->handle() : QVariant();
    // The handle is read as a raw SQLHSTMT only when the variant holds a value of a handle's size.
    if (!handle.isValid() || handle.metaType().sizeOf() != sizeof(SQLHANDLE))
        return false;
    const auto statement = *static_cast<const SQLHSTMT*>(handle.constData());
    SQLSMALLINT columnCount = 0;
    if (!statement || !SQL_SUCCEEDED(SQLNumResultCols(statement, &columnCount)) || columnCount <= 0)
        return false;
    std::vector<BoundColumn> columns;
    columns.resize(size_t(columnCount));
    // ODBC numbers columns from 1, the vector from 0.
    for (SQLUSMALLINT i = 0; i < SQLUSMALLINT(columnCount); ++i) {
        if (!describe(statement, SQLUSMALLINT(i + 1), columns[i]))
            return false;
    }

    const BlockAttributes restore(statement);
    SQLULEN fetched = 0;
    std::vector<SQLUSMALLINT> status(kBlockRows);
    // Column-wise binding with a row array of kBlockRows; fetched and status are filled by every
    // fetch.
    if (!SQL_SUCCEEDED(SQLSetStmtAttr(statement, SQL_ATTR_ROW_BIND_TYPE, SQL_BIND_BY_COLUMN, 0))
        || !SQL_SUCCEEDED(SQLSetStmtAttr(statement, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kBlockRows), 0))
        || !SQL_SUCCEEDED(SQLSetStmtAttr(statement, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0))
        || !SQL_SUCCEEDED(SQLSetStmtAttr(statement, SQL_ATTR_ROW_STATUS_PTR, status.data(), 0)))
        return false;
    for (SQLUSMALLINT i = 0; i < SQLUSMALLINT(columnCount); ++i) {
        BoundColumn& column = columns[i];
        column.buffer = std::make_unique_for_overwrite<char[]>(size_t(column.width) * kBlockRows);
        column.indicators = std::make_unique_for_overwrite<SQLLEN[]>(kBlockRows);
        if (!SQL_SUCCEEDED(SQLBindCol(statement, SQLUSMALLINT(i + 1), column.cType, column.buffer.get(), column.width,
                                      column.indicators.get())))
            return false;
    }

    // Cleared only once everything is bound, so a false return leaves earlier rows as they were.
    rows.reset(columnCount);
    for (;;) {
        // Each call fills up to 256 rows; fetched tells how many, usually fewer in the last block.
        const SQLRETURN ret = SQLFetchScroll(statement, SQL_FETCH_NEXT, 0);
        if (ret == SQL_NO_DATA)
            break;
        if (!SQL_SUCCEEDED(ret))
            throw DbError(diagnostic(statement));
        for (SQLULEN row = 0; row < fetched; ++row) {
            if (status[row] == SQL_ROW_ERROR)
                throw DbError(diagnostic(statement));
            for (const BoundColumn& column : columns)
                appendCell(rows, column, row);
        }
        // Checked once a block, so a stop takes effect after at most 256 more rows, and the rows
        // read so far stay in the store.
        progress.setRowsRead(rows.rowCount());
        if (progress.stopRequested())
            break;
    }
    return true;
}
