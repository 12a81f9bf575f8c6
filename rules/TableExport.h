#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class Query;

// One cell of an exported table and how it is written: asText keeps a text
// that reads as a number a text, autoFit sizes the column to its longest text.
struct TableCell
{
    QString text;
    bool asText = false;
    bool autoFit = false;
    bool bold = false;
};

// A column of an exported table: its header cell and the cell a row gives.
struct TableColumn
{
    TableCell title;
    std::function<TableCell(const Query& row)> cell;
};

// A column of a table of rows held in memory: its header cell and the cell of row n (0-based).
struct IndexedColumn
{
    TableCell title;
    std::function<TableCell(int row)> cell;
};

// The rows of a query written out as a table: an optional title line, the
// header, then one line per row, with the progress caption of the exports.
// Where the cells go (a workbook) is the caller's writer.
class TableExport
{
public:
    using CellWriter = std::function<void(int column, int row, const TableCell& cell)>;
    // Told the rows written a few times a second and once at the end, not
    // after every row: drawing it costs more than writing a row. Returns
    // whether to go on: false stops the export (the user cancelled it).
    using Progress = std::function<bool(int written, int total)>;

    // "Excel (k из N)"
    static QString progressCaption(int written, int total);

    // From the query's first row to its last; the number of rows written,
    // nothing when progress stopped it.
    static std::optional<int> write(Query& rows, const std::vector<TableColumn>& columns, const CellWriter& writer,
                     const Progress& progress = {}, const std::optional<TableCell>& titleLine = {});
    // The same for rowCount rows held in memory.
    static std::optional<int> write(int rowCount, const std::vector<IndexedColumn>& columns, const CellWriter& writer,
                                    const Progress& progress = {}, const std::optional<TableCell>& titleLine = {});
};
