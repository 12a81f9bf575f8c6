#pragma once

#include <QLocale>
#include <QString>

#include <map>
#include <optional>
#include <vector>

// The workbook the spreadsheet calls fill: sheets of cells kept in memory until
// the workbook is written out as a file.
namespace spreadsheet {

// Excel's limits for one sheet and one cell.
inline constexpr int kMaxColumn = 16384;
inline constexpr int kMaxRow = 1048576;
inline constexpr int kMaxTextLength = 32767;

// Characters a text takes on screen: code points, not UTF-16 units or UTF-8 bytes.
int characterCount(const QString& text);

// A text typed into a cell reads as a number the way the spreadsheet program
// reads it: an optional sign, digits and at most one decimal separator of the
// given locale. Longer than 15 significant digits stays text, since a number
// cell would silently lose the rest.
std::optional<double> readNumber(const QString& text, const QLocale& locale);

struct Cell
{
    QString text;
    std::optional<double> number; // the value when the text was read as a number
    bool textFormat = false;      // the "@" format: the text is kept as typed
    bool bold = false;
};

// A column's cells by row (1-based), rows ascending. Tables are written row
// after row, so a cell nearly always goes at the end: a vector keeps them in
// one block, where a tree would allocate and free a node for each.
using ColumnCells = std::vector<std::pair<int, Cell>>;
// Cells by column (1-based), so that fitting a column reads only that column.
using Columns = std::map<int, ColumnCells>;

class Sheet
{
public:
    explicit Sheet(QString name);

    const QString& name() const { return m_name; }
    const Columns& columns() const { return m_columns; }
    // Widths in characters of the columns that were fitted to their texts.
    const std::map<int, double>& columnWidths() const { return m_widths; }

    // The value is decided when it is set: a text-formatted cell keeps the text,
    // any other cell holds a number when the text reads as one in the locale.
    void setValue(int column, int row, const QString& text, const QLocale& locale);
    // Format and font stay with the cell when its value is set again.
    void setTextFormat(int column, int row);
    void setBold(int column, int row, bool bold);
    // Sizes the column to the longest text it holds now; later writes do not
    // resize it until it is fitted again.
    void autoFit(int column);

private:
    Cell& cell(int column, int row);

    // The longest text of a column, kept as cells are written so that fitting
    // after every write does not read the whole column; stale when the longest
    // text was overwritten by a shorter one, and read again at the next fit.
    struct Extent
    {
        int longest = 0;
        bool stale = false;
    };
    Extent& extentOf(int column);

    QString m_name;
    Columns m_columns;
    std::map<int, double> m_widths;
    std::vector<Extent> m_extents; // by column, 0 unused
};

class Workbook
{
public:
    Workbook();

    // The title and the period the workbook covers (empty: none in particular)
    // name the file it is saved to.
    const QString& title() const { return m_title; }
    void setTitle(const QString& title) { m_title = title; }
    const QString& period() const { return m_period; }
    void setPeriod(const QString& period) { m_period = period; }

    const std::vector<Sheet>& sheets() const { return m_sheets; }
    // Sheet by its 1-based number; nullptr when the workbook has no such sheet.
    Sheet* sheet(int number);

private:
    QString m_title;
    QString m_period;
    std::vector<Sheet> m_sheets;
};

} // namespace spreadsheet
