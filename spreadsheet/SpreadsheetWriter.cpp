/*
 * Carries out the spreadsheet calls of ExcelApplication. ExcelOpen starts an in-memory workbook
 * only once the output folder can be made and written to. Every write passes through targetSheet's
 * checks before it reaches the sheet, and table exports send each cell to ExcelWrite or
 * ExcelWriteEx. ExcelVisible saves through save, which claims an unused name by exclusive
 * creation, writes a ".part" file beside it and renames it over the claim, then opens the result.
 */
#include "SpreadsheetWriter.h"

#include "spreadsheet/DocumentOpener.h"
#include "spreadsheet/XlsxFile.h"
#include "ui/DocumentFileName.h"
#include "ui/MessageBox.h"
#include "ui/WholeFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdio>

namespace {

// Enough for every export the user can start within one second.
constexpr int kMaxSameNameFiles = 1000;

// Checking after mkpath rejects a path that exists but is not a folder, or one this user cannot
// write into.
bool makeWritableFolder(const QString& folder)
{
    if (!QDir().mkpath(folder))
        return false;
    const QFileInfo info(folder);
    return info.isDir() && info.isWritable();
}

// A title of only spaces falls back to the default name; the moment of saving, down to the second,
// goes into the name in a form without colons.
QString fileNameStem(const spreadsheet::Workbook& workbook, const QDateTime& time)
{
    const QString& title = workbook.title();
    return suggestedFileName(title.trimmed().isEmpty() ? QStringLiteral("Книга") : title, workbook.period(),
                             time.toString(QStringLiteral("yyyy-MM-dd HH-mm-ss")), {});
}

QString nativePath(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

void reportUnwritable(const QString& path)
{
    showRefusal(WholeFile::failureText(path));
}

} // namespace

// An explicit folder wins; when the platform reports no documents folder, the home folder is used.
QString ExcelApplication::outputFolder() const
{
    if (!m_outputFolder.isEmpty())
        return m_outputFolder;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() ? QDir::homePath() : documents;
}

// Ignored without a workbook, so a call before ExcelOpen or after a failed one changes nothing.
void ExcelApplication::setWorkbookTitle(const QString& title, const QString& period)
{
    if (!m_workbook)
        return;
    m_workbook->setTitle(title);
    m_workbook->setPeriod(period);
}

int ExcelApplication::ExcelOpen(const QString& fileName)
{
    // Dropped first, so every failing path below leaves the handle without a workbook.
    m_workbook.reset();
    // Without a folder to save into, no workbook can be started.
    const bool started = makeWritableFolder(outputFolder());
    if (!started)
        showRefusal(QStringLiteral("Невозможно открыть Microsoft Excel."));
    // A file name with a usable folder gives only the second message; an unusable folder gives
    // both, whatever the name.
    if (!started || !fileName.isEmpty()) {
        showRefusal(QStringLiteral("Ошибка открытия файла Microsoft Excel."));
        return -1;
    }
    m_workbook.emplace();
    return 1;
}

int ExcelApplication::ExcelVisible(bool visible)
{
    // The workbook stays after saving, so a second call saves another file under a new name.
    if (!m_workbook || !visible)
        return 1;
    const QString path = save();
    // An empty path means save has already shown its message, so only a failed opening gets this
    // one, which shows where the file is.
    if (!path.isEmpty() && !openDocument(path)) {
        messageBox(QStringLiteral("Книга сохранена в файле:\n%1\nПрограмма для её открытия не найдена.")
                       .arg(nativePath(path)),
                   QStringLiteral("Microsoft Excel"), MessageOk);
    }
    return 1;
}

spreadsheet::Sheet* ExcelApplication::targetSheet(int sheet, int column, int row, const QString& text)
{
    // Runs for every cell: the message text is made only when there is something to say.
    const auto where = [&] {
        return QStringLiteral("Ошибка при записи: лист %1, столбец %2, строка %3").arg(sheet).arg(column).arg(row);
    };
    // Without a workbook this also ends in the sheet-number message.
    spreadsheet::Sheet* target = m_workbook ? m_workbook->sheet(sheet) : nullptr;
    if (!target) {
        messageBox(where(), QStringLiteral("Ошибочный номер листа Microsoft Excel"), MessageIconStop);
        return nullptr;
    }
    // A text has no more characters than UTF-16 units; only a long one is counted.
    const bool fits = column >= 1 && column <= spreadsheet::kMaxColumn && row >= 1 && row <= spreadsheet::kMaxRow
        && (text.size() <= spreadsheet::kMaxTextLength || spreadsheet::characterCount(text) <= spreadsheet::kMaxTextLength);
    if (!fits) {
        messageBox(where(), QStringLiteral("Ошибка Microsoft Excel"), MessageIconStop);
        return nullptr;
    }
    return target;
}

int ExcelApplication::ExcelWrite(int sheet, int column, int row, const QString& text)
{
    // Returns success before any check, so an empty text at a bad position, or with no workbook,
    // gives no message.
    if (text.isEmpty())
        return 1;
    spreadsheet::Sheet* target = targetSheet(sheet, column, row, text);
    if (!target)
        return -1;
    target->setValue(column, row, text, QLocale());
    return 1;
}

int ExcelApplication::ExcelWriteEx(int sheet, int column, int row, const QString& text, bool asText, bool autoFit,
                                   bool bold)
{
    if (text.isEmpty())
        return 1;
    spreadsheet::Sheet* target = targetSheet(sheet, column, row, text);
    if (!target)
        return -1;
    // The format is set before the value so that setValue keeps the text instead of reading it as
    // a number; fitting follows the value so that the new text counts.
    if (asText)
        target->setTextFormat(column, row);
    target->setValue(column, row, text, QLocale());
    if (autoFit)
        target->autoFit(column);
    target->setBold(column, row, bold);
    return 1;
}

void ExcelApplication::writeTableCell(int column, int row, const TableCell& cell)
{
    // Only a cell with at least one flag takes the longer path.
    if (cell.asText || cell.autoFit || cell.bold)
        ExcelWriteEx(1, column, row, cell.text, cell.asText, cell.autoFit, cell.bold);
    else
        ExcelWrite(1, column, row, cell.text);
}

std::optional<int> ExcelApplication::writeTable(Query& rows, const std::vector<TableColumn>& columns,
                                 const TableExport::Progress& progress, const std::optional<TableCell>& titleLine)
{
    const auto writeCell = [this](int column, int row, const TableCell& cell) { writeTableCell(column, row, cell); };
    const std::optional<int> written = TableExport::write(rows, columns, writeCell, progress, titleLine);
    if (!written)
        m_workbook.reset(); // half a table is no table
    return written;
}

std::optional<int> ExcelApplication::writeTable(int rowCount, const std::vector<IndexedColumn>& columns,
                                                const TableExport::Progress& progress)
{
    const auto writeCell = [this](int column, int row, const TableCell& cell) { writeTableCell(column, row, cell); };
    const std::optional<int> written = TableExport::write(rowCount, columns, writeCell, progress);
    if (!written)
        m_workbook.reset(); // half a table is no table
    return written;
}

QString ExcelApplication::save() const
{
    const QString folder = outputFolder();
    // Needs a workbook: only ExcelVisible calls this, after checking that one exists.
    const QString stem = fileNameStem(*m_workbook, QDateTime::currentDateTime());
    QString path = QDir(folder).filePath(stem + QStringLiteral(".xlsx"));
    // Made again, since the folder may have been removed after ExcelOpen.
    if (!QDir().mkpath(folder)) {
        reportUnwritable(path);
        return {};
    }

    // Claiming the name with an exclusive create keeps an existing file, even one
    // another export is writing at the same moment, from being overwritten.
    QFile claim(path);
    for (int copy = 2; !claim.open(QIODevice::WriteOnly | QIODevice::NewOnly); ++copy) {
        // An open that fails while no file has the name is not a collision and is reported.
        // Otherwise the name, then "(2)" up to "(1000)", is tried before giving up; the message
        // names the last one tried.
        if (!claim.exists() || copy > kMaxSameNameFiles) {
            reportUnwritable(path);
            return {};
        }
        path = QDir(folder).filePath(QStringLiteral("%1 (%2).xlsx").arg(stem).arg(copy));
        claim.setFileName(path);
    }
    // The empty claimed file keeps the name taken while the workbook is written.
    claim.close();

    // Written beside the claimed name and renamed over it only when complete:
    // the name never holds part of a workbook.
    const QString part = path + QStringLiteral(".part");
    // An empty ".part" file counts as a failure even when the writer reported none.
    if (!spreadsheet::writeXlsx(*m_workbook, part) || QFileInfo(part).size() == 0
        || std::rename(QFile::encodeName(part).constData(), QFile::encodeName(path).constData()) != 0) {
        const QString failure = WholeFile::failureText(path);
        // Both files go, so a failure leaves neither the part nor the empty claim behind.
        QFile::remove(part);
        QFile::remove(path);
        showRefusal(failure);
        return {};
    }
    return path;
}
