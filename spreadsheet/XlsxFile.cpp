#include "XlsxFile.h"

#include "SpreadsheetWorkbook.h"

#include <QFile>

#include <xlsxwriter.h>

#include <array>
#include <vector>

namespace spreadsheet {

namespace {

// Excel's built-in number format "@": the cell shows its text as typed.
constexpr uint8_t kTextFormatIndex = 49;

// The four cell formats a workbook can need (text format, bold), made once per file.
class CellFormats
{
public:
    explicit CellFormats(lxw_workbook* workbook)
    {
        for (int index = 1; index < 4; ++index) {
            lxw_format* format = workbook_add_format(workbook);
            if (index & 1)
                format_set_num_format_index(format, kTextFormatIndex);
            if (index & 2)
                format_set_bold(format);
            m_formats[std::size_t(index)] = format;
        }
    }

    lxw_format* of(const Cell& cell) const
    {
        return m_formats[std::size_t((cell.textFormat ? 1 : 0) | (cell.bold ? 2 : 0))];
    }

private:
    std::array<lxw_format*, 4> m_formats{}; // [0] stays null: the default format
};

bool writeSheet(lxw_workbook* workbook, const Sheet& sheet, const CellFormats& formats)
{
    lxw_worksheet* worksheet = workbook_add_worksheet(workbook, sheet.name().toUtf8().constData());
    if (!worksheet)
        return false;

    bool ok = true;
    for (const auto& [column, width] : sheet.columnWidths()) {
        const auto index = lxw_col_t(column - 1);
        ok = worksheet_set_column(worksheet, index, index, width, nullptr) == LXW_NO_ERROR && ok;
    }
    // Written row after row, as the file lists them: the writer then keeps a
    // row's cells together in memory, which makes closing the file faster than
    // when they come column after column.
    struct Cursor
    {
        int column;
        ColumnCells::const_iterator next;
        ColumnCells::const_iterator end;
    };
    std::vector<Cursor> cursors;
    for (const auto& [column, rows] : sheet.columns())
        cursors.push_back({column, rows.cbegin(), rows.cend()});
    for (;;) {
        int row = 0;
        for (const Cursor& cursor : cursors) {
            if (cursor.next != cursor.end && (row == 0 || cursor.next->first < row))
                row = cursor.next->first;
        }
        if (row == 0)
            break;
        for (Cursor& cursor : cursors) {
            if (cursor.next == cursor.end || cursor.next->first != row)
                continue;
            const Cell& cell = cursor.next->second;
            ++cursor.next;
            const auto r = lxw_row_t(row - 1);
            const auto c = lxw_col_t(cursor.column - 1);
            lxw_format* format = formats.of(cell);
            // A cell that only got a format or a font keeps them without a value.
            const lxw_error result = cell.number
                ? worksheet_write_number(worksheet, r, c, *cell.number, format)
                : cell.text.isEmpty() ? worksheet_write_blank(worksheet, r, c, format)
                                      : worksheet_write_string(worksheet, r, c, cell.text.toUtf8().constData(), format);
            ok = result == LXW_NO_ERROR && ok;
        }
    }
    return ok;
}

} // namespace

bool writeXlsx(const Workbook& workbook, const QString& path)
{
    lxw_workbook* file = workbook_new(QFile::encodeName(path).constData());
    if (!file)
        return false;

    const CellFormats formats(file);
    bool ok = true;
    for (const Sheet& sheet : workbook.sheets())
        ok = writeSheet(file, sheet, formats) && ok;
    // Closing writes the file and frees the workbook, whatever went wrong before.
    return workbook_close(file) == LXW_NO_ERROR && ok;
}

} // namespace spreadsheet
