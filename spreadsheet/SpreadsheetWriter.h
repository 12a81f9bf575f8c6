#pragma once

#include "rules/TableExport.h"
#include "spreadsheet/SpreadsheetWorkbook.h"

#include <QString>

#include <optional>

// The spreadsheet calls of the exports, on one application handle; each
// window that exports has its own. The handle holds at most one workbook, in memory;
// making it visible saves it as an .xlsx file in the documents folder and
// opens it with the desktop's spreadsheet program, where the user goes on.
// Results are 1 for success and -1 for failure; failures show their message.
class ExcelApplication
{
public:
    // fileName empty: starts a new workbook with one sheet, replacing the
    // handle's workbook. Existing files are not opened: a name gives the
    // "cannot open the file" message and -1. When the documents folder cannot
    // be made, no workbook can be saved: both messages and -1. A failed
    // opening leaves the handle without a workbook.
    int ExcelOpen(const QString& fileName);
    // true: saves the workbook under a new file name and opens it. Without a
    // workbook, or with false, nothing happens. Always 1.
    int ExcelVisible(bool visible);
    // Sets the cell's value (a number when the text reads as one); an empty
    // text writes nothing.
    int ExcelWrite(int sheet, int column, int row, const QString& text);
    // As ExcelWrite; asText first gives the cell the "@" format so that the text
    // stays text, autoFit then sizes the column to its longest text, and the
    // cell's font is set bold or not.
    int ExcelWriteEx(int sheet, int column, int row, const QString& text, bool asText, bool autoFit, bool bold);

    // The rows of a query as a table on sheet 1 (see TableExport): cells
    // with a format through ExcelWriteEx, plain ones through ExcelWrite.
    // The number of rows written. An export the progress stopped leaves the
    // handle without a workbook: nothing is saved, and no message is shown.
    std::optional<int> writeTable(Query& rows, const std::vector<TableColumn>& columns, const TableExport::Progress& progress = {},
                   const std::optional<TableCell>& titleLine = {});
    // The same for rows held in memory.
    std::optional<int> writeTable(int rowCount, const std::vector<IndexedColumn>& columns,
                                  const TableExport::Progress& progress = {});

    // Names the files of the current workbook: by the period it covers
    // ("Табель по времени Март 2026.xlsx"), or without one by the moment it is
    // saved ("Операции 2026-12-12 16-40-05.xlsx"); set after ExcelOpen. A new
    // workbook is called "Книга".
    void setWorkbookTitle(const QString& title, const QString& period = {});
    // Where workbooks are saved; empty (the default) is the user's documents folder.
    void setOutputFolder(const QString& folder) { m_outputFolder = folder; }
    QString outputFolder() const;

private:
    // A cell of a table on sheet 1: with a format through ExcelWriteEx, a plain one through ExcelWrite.
    void writeTableCell(int column, int row, const TableCell& cell);
    // The sheet a write goes to after the checks every write makes, or nullptr
    // when one failed and its message was shown.
    spreadsheet::Sheet* targetSheet(int sheet, int column, int row, const QString& text);
    // Saves under a name no file has yet; the saved path, or empty after a message.
    QString save() const;

    std::optional<spreadsheet::Workbook> m_workbook;
    QString m_outputFolder;
};
