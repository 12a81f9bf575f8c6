/*
 * Writes a table through the caller's CellWriter: an optional title line, a header line from the
 * column titles, then one line per row, with column and line numbers starting at 1. Both write
 * overloads turn their source, a query walked from its first record to eof or a count of rows in
 * memory, into the nextRow and cell callables of the shared writeRows. Progress is asked before
 * writing, at paced moments, and at the end; a false answer makes the export return nothing.
 */
#include "TableExport.h"

#include "ProgressPace.h"
#include "data/Query.h"

namespace {

// The title line, the header, then the rows: nextRow(n) stands on row n (0-based) and
// says whether there is one, cell(n, column) gives its cell.
template <typename NextRow, typename Cell>
std::optional<int> writeRows(int total, const std::vector<TableCell>& titles, NextRow&& nextRow, Cell&& cell,
                             const TableExport::CellWriter& writer, const TableExport::Progress& progress,
                             const std::optional<TableCell>& titleLine)
{
    // With no progress function, every check says go on.
    const auto goOn = [&progress, total](int written) { return !progress || progress(written, total); };
    if (!goOn(0))
        return std::nullopt;
    int line = 1;
    if (titleLine)
        writer(1, line++, *titleLine);
    for (size_t column = 0; column < titles.size(); ++column)
        writer(int(column) + 1, line, titles[column]);
    ++line;

    int written = 0;
    ProgressPace pace;
    for (int row = 0; nextRow(row); ++row, ++line) {
        for (size_t column = 0; column < titles.size(); ++column)
            writer(int(column) + 1, line, cell(row, column));
        ++written;
        // Progress is asked only when ProgressPace says it is due, not after every row.
        if (pace.due() && !goOn(written))
            return std::nullopt;
    }
    if (!goOn(written))
        return std::nullopt;
    return written;
}

template <typename Column>
std::vector<TableCell> titlesOf(const std::vector<Column>& columns)
{
    std::vector<TableCell> titles;
    titles.reserve(columns.size());
    for (const Column& column : columns)
        titles.push_back(column.title);
    return titles;
}

} // namespace

QString TableExport::progressCaption(int written, int total)
{
    return QStringLiteral("Excel (%1 из %2)").arg(written).arg(total);
}

std::optional<int> TableExport::write(Query& rows, const std::vector<TableColumn>& columns, const CellWriter& writer,
                       const Progress& progress, const std::optional<TableCell>& titleLine)
{
    // Row 0 moves to the first record and later rows step forward, so the query must be walked in
    // order. The cell lambda reads the current record, which is the row nextRow has just reached.
    const auto nextRow = [&rows](int row) {
        if (row == 0)
            rows.first();
        else
            rows.next();
        return !rows.eof();
    };
    const auto cell = [&](int, size_t column) { return columns[column].cell(rows); };
    // The total shown is the query's recordCount.
    return writeRows(rows.recordCount(), titlesOf(columns), nextRow, cell, writer, progress, titleLine);
}

std::optional<int> TableExport::write(int rowCount, const std::vector<IndexedColumn>& columns, const CellWriter& writer,
                                      const Progress& progress, const std::optional<TableCell>& titleLine)
{
    const auto nextRow = [rowCount](int row) { return row < rowCount; };
    const auto cell = [&columns](int row, size_t column) { return columns[column].cell(row); };
    return writeRows(rowCount, titlesOf(columns), nextRow, cell, writer, progress, titleLine);
}
