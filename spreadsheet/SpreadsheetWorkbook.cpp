#include "SpreadsheetWorkbook.h"


#include <algorithm>

namespace spreadsheet {

namespace {

// A new workbook of the Russian spreadsheet program: one sheet, "Лист1".
const QString kFirstSheetName = QStringLiteral("Лист1");
const QString kDefaultTitle = QStringLiteral("Книга");

constexpr int kMaxSignificantDigits = 15;
// Excel's widest column, in characters.
constexpr double kMaxColumnWidth = 255;
// Room for the cell's margins, so that the longest text is not clipped.
constexpr double kWidthPadding = 1;

// Characters as characterCount counts them (a surrogate pair is one), per
// line; counted in place, since this runs for every cell written.
int longestLine(const QString& text)
{
    int longest = 0;
    int current = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\n') {
            longest = std::max(longest, current);
            current = 0;
            continue;
        }
        if (c.isLowSurrogate() && i > 0 && text[i - 1].isHighSurrogate())
            continue;
        ++current;
    }
    return std::max(longest, current);
}

} // namespace

int characterCount(const QString& text)
{
    return int(text.toUcs4().size());
}

std::optional<double> readNumber(const QString& text, const QLocale& locale)
{
    // Read by hand: this runs for every cell written, and a pattern compiled
    // per cell cost more than the rest of an export.
    const QStringView view(text);
    qsizetype at = 0;
    bool negative = false;
    if (view.startsWith(u'+')) {
        at = 1;
    } else if (view.startsWith(u'-')) {
        negative = true;
        at = 1;
    }
    // Whole numbers of up to 15 digits, the common case, read without making
    // texts: exact in a double, as the general way below gives them.
    if (const QStringView rest = view.mid(at); !rest.isEmpty() && rest.size() <= kMaxSignificantDigits
        && std::all_of(rest.begin(), rest.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
        qint64 whole = 0;
        for (const QChar c : rest)
            whole = whole * 10 + (c.unicode() - u'0');
        const double value = double(whole);
        return negative ? -value : value;
    }
    // The locale's own signs only now: asking for them makes texts.
    if (at == 0) {
        const QString minus = locale.negativeSign();
        if (!minus.isEmpty() && view.startsWith(minus)) {
            negative = true;
            at = minus.size();
        }
    }
    const QString separator = locale.decimalPoint();
    const auto digitsFrom = [&view, &at] {
        const qsizetype start = at;
        while (at < view.size() && view[at] >= u'0' && view[at] <= u'9')
            ++at;
        return view.mid(start, at - start).toString();
    };
    const QString integral = digitsFrom();
    QString fraction;
    if (at < view.size() && !separator.isEmpty() && view.mid(at).startsWith(separator)) {
        at += separator.size();
        fraction = digitsFrom();
    }
    if (at != view.size())
        return std::nullopt;
    if (integral.isEmpty() && fraction.isEmpty())
        return std::nullopt;

    QString digits = integral + fraction;
    while (digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    while (digits.endsWith(QLatin1Char('0')))
        digits.chop(1);
    if (digits.size() > kMaxSignificantDigits)
        return std::nullopt;

    const QString plain = (negative ? QStringLiteral("-") : QString())
        + (integral.isEmpty() ? QStringLiteral("0") : integral) + QLatin1Char('.')
        + (fraction.isEmpty() ? QStringLiteral("0") : fraction);
    bool ok = false;
    const double value = QLocale::c().toDouble(plain, &ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

Sheet::Sheet(QString name)
    : m_name(std::move(name))
{
}

Cell& Sheet::cell(int column, int row)
{
    // Tables are written row after row: a column's cell is most often its
    // last one or a new one after it, found without searching the column.
    ColumnCells& rows = m_columns[column];
    if (rows.empty() || rows.back().first < row)
        return rows.emplace_back(row, Cell{}).second;
    if (rows.back().first == row)
        return rows.back().second;
    const auto at = std::lower_bound(rows.begin(), rows.end(), row,
                                     [](const std::pair<int, Cell>& held, int wanted) { return held.first < wanted; });
    if (at != rows.end() && at->first == row)
        return at->second;
    return rows.emplace(at, row, Cell{})->second;
}

Sheet::Extent& Sheet::extentOf(int column)
{
    if (std::size_t(column) >= m_extents.size())
        m_extents.resize(std::size_t(column) + 1);
    return m_extents[std::size_t(column)];
}

void Sheet::setValue(int column, int row, const QString& text, const QLocale& locale)
{
    Cell& target = cell(column, row);
    Extent& extent = extentOf(column);
    const int width = longestLine(text);
    if (!extent.stale && width < extent.longest && target.text.size() >= extent.longest
        && longestLine(target.text) == extent.longest)
        extent.stale = true;
    if (!extent.stale)
        extent.longest = std::max(extent.longest, width);
    target.text = text;
    target.number = target.textFormat ? std::nullopt : readNumber(text, locale);
}

void Sheet::setTextFormat(int column, int row)
{
    cell(column, row).textFormat = true;
}

void Sheet::setBold(int column, int row, bool bold)
{
    cell(column, row).bold = bold;
}

void Sheet::autoFit(int column)
{
    const auto found = m_columns.find(column);
    if (found == m_columns.end())
        return;
    Extent& extent = extentOf(column);
    if (extent.stale) {
        extent = Extent{};
        for (const auto& [row, cell] : found->second)
            extent.longest = std::max(extent.longest, longestLine(cell.text));
    }
    const int longest = extent.longest;
    if (longest > 0)
        m_widths[column] = std::min(longest + kWidthPadding, kMaxColumnWidth);
}

Workbook::Workbook()
    : m_title(kDefaultTitle)
{
    m_sheets.emplace_back(kFirstSheetName);
}

Sheet* Workbook::sheet(int number)
{
    if (number < 1 || number > int(m_sheets.size()))
        return nullptr;
    return &m_sheets[std::size_t(number - 1)];
}

} // namespace spreadsheet
