/*
 * Tests ExcelApplication, a workbook writer whose ExcelOpen, ExcelWrite, ExcelWriteEx and
 * ExcelVisible calls return 1 on success and -1 on failure. A workbook is held in memory until
 * ExcelVisible(true) saves it as an xlsx file in the output folder and hands the path to the
 * document opener, which here is replaced by a handler that records each path. XlsxContents reads
 * the saved file back so cells, formats and column widths can be checked, and MessageLog captures
 * the message boxes shown. Each test starts from init, which gives a fresh temporary root and a
 * Cyrillic-named output folder that does not exist yet, and ends with cleanup, which restores the
 * C locale and deletes the root.
 */
#include "spreadsheet/DocumentOpener.h"
#include "spreadsheet/SpreadsheetWriter.h"
#include "tests/fixture/MessageLog.h"
#include "tests/fixture/TestMain.h"
#include "tests/fixture/XlsxContents.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QProcess>
#include <QScopeGuard>
#include <QtTest>

#include <memory>

namespace {

// The first two texts are shown when ExcelOpen fails; the last two are captions of failed writes,
// kSheetCaption for a bad sheet or no workbook and kCellCaption for a bad cell or a text that is
// too long. Tests compare them exactly, so wording changes in the writer must be made here too.
const QString kCannotStart = QStringLiteral("Невозможно открыть Microsoft Excel.");
const QString kCannotOpenFile = QStringLiteral("Ошибка открытия файла Microsoft Excel.");
const QString kSheetCaption = QStringLiteral("Ошибочный номер листа Microsoft Excel");
const QString kCellCaption = QStringLiteral("Ошибка Microsoft Excel");

// Builds the body of a write failure message in sheet, column, row order; for example
// writeError(1, 3, -2) names sheet 1, column 3, row -2.
QString writeError(int sheet, int column, int row)
{
    return QStringLiteral("Ошибка при записи: лист %1, столбец %2, строка %3").arg(sheet).arg(column).arg(row);
}

// Creates or truncates the file and gives true only if every byte was written; used to seed
// earlier exports and to put a plain file where a folder is expected.
bool makeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Returns the file's bytes, or an empty array if it cannot be opened, so a comparison against the
// expected content fails instead of passing silently.
QByteArray fileContent(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Every slot runs between init and cleanup, so each one starts with no recorded openings, an
// opener that succeeds and an output folder that has not been created.
class SpreadsheetTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void numbersAndText_data();
    void numbersAndText();
    void formatAndFontStayWithCell();
    void cellsWrittenInAnyOrderLandInPlace();
    void boldAndFittedWidths();
    void emptyTextWritesNothing();
    void newWorkbookReplacesOld();
    void noFileUntilVisible();
    void exportsNeverOverwrite();
    void openerFailureSaysWhereFileIs();
    void badAddress_data();
    void badAddress();
    void openFailures_data();
    void openFailures();
    void unwritableFolderAtExport();
    void fullDiskAtExport();

private:
    // A handle saving into this test's own folder (a Cyrillic name, as user folders have).
    std::unique_ptr<ExcelApplication> newHandle() const;
    // Makes the workbook visible and returns the one file that was opened.
    QString exportFile(ExcelApplication& excel);
    // Plain files in the output folder sorted by name; this is empty when the folder does not
    // exist, which noFileUntilVisible relies on before the first export.
    QStringList savedFiles() const;

    // Reset in cleanup, which deletes the temporary directory together with everything the test
    // saved into it.
    std::unique_ptr<QTemporaryDir> m_root;
    // Lies inside m_root but is not created by init; a successful export saves straight into it.
    QString m_folder;
    QStringList m_opened;
    // The value the handler returns; openerFailureSaysWhereFileIs sets it to false so the desktop
    // appears to refuse the file.
    bool m_openSucceeds = true;
    // Files are handed to this instead of the desktop; it records them.
    ScopedOpenDocumentHandler m_opener{[this](const QString& path) {
        m_opened.append(path);
        return m_openSucceeds;
    }};
};

void SpreadsheetTest::init()
{
    // A new directory for each test keeps earlier files from affecting later emptiness checks and
    // the unique-name checks.
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    m_folder = m_root->filePath(QStringLiteral("Документы"));
    m_opened.clear();
    m_openSucceeds = true;
}

void SpreadsheetTest::cleanup()
{
    // Tests that set a default locale would otherwise carry it into later tests, where the C rows
    // expect "12.5" to read as a number.
    QLocale::setDefault(QLocale::c());
    m_root.reset();
}

std::unique_ptr<ExcelApplication> SpreadsheetTest::newHandle() const
{
    auto excel = std::make_unique<ExcelApplication>();
    // Each handle saves into this test's folder; openFailures later points the same handle at a
    // folder that cannot be created.
    excel->setOutputFolder(m_folder);
    return excel;
}

QString SpreadsheetTest::exportFile(ExcelApplication& excel)
{
    // The opening count is taken before the call, so a path is returned only when ExcelVisible
    // gave 1 and exactly one new file was handed over; in every other case the result is an empty
    // string.
    const qsizetype before = m_opened.size();
    if (excel.ExcelVisible(true) != 1 || m_opened.size() != before + 1)
        return {};
    return m_opened.last();
}

QStringList SpreadsheetTest::savedFiles() const
{
    return QDir(m_folder).entryList(QDir::Files, QDir::Name);
}

void SpreadsheetTest::numbersAndText_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("asText");
    QTest::addColumn<bool>("isNumber");
    QTest::addColumn<double>("value");

    // The locale decides which decimal separator makes a number, and asText rows write through
    // ExcelWriteEx with the text-format flag. For example, "12,5" is the number 12.5 under ru but
    // text under C. "123456789012.345" has fifteen digits and reads as a number, while the sixteen
    // digits of "1234567890123456" stay text.
    const QLocale c = QLocale::c();
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    QTest::newRow("C: point reads as number") << c << "12.5" << false << true << 12.5;
    QTest::newRow("C: point kept by @") << c << "12.5" << true << false << 0.0;
    QTest::newRow("C: comma is text") << c << "12,5" << false << false << 0.0;
    QTest::newRow("ru: comma reads as number") << russian << "12,5" << false << true << 12.5;
    QTest::newRow("ru: comma kept by @") << russian << "12,5" << true << false << 0.0;
    QTest::newRow("ru: point is text") << russian << "12.5" << false << false << 0.0;
    QTest::newRow("ru: negative") << russian << "-3,25" << false << true << -3.25;
    QTest::newRow("ru: leading separator") << russian << ",5" << false << true << 0.5;
    QTest::newRow("ru: whole number") << russian << "31" << false << true << 31.0;
    QTest::newRow("ru: whole number kept by @") << russian << "007" << true << false << 0.0;
    QTest::newRow("C: sign alone is text") << c << "-" << false << false << 0.0;
    QTest::newRow("C: two separators are text") << c << "1.2.3" << false << false << 0.0;
    QTest::newRow("C: more digits than a number holds") << c << "1234567890123456" << false << false << 0.0;
    QTest::newRow("C: fifteen digits") << c << "123456789012.345" << false << true << 123456789012.345;
}

// What sums rely on: a text in the workstation's decimal form is a number cell,
// unless the cell has the text format.
void SpreadsheetTest::numbersAndText()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, text);
    QFETCH(bool, asText);
    QFETCH(bool, isNumber);
    QFETCH(double, value);

    // The writer reads the separator from the default locale, as these rows show; cleanup sets it
    // back to C.
    QLocale::setDefault(locale);
    const auto excel = newHandle();
    // An empty name starts a new blank workbook instead of opening a file.
    QCOMPARE(excel->ExcelOpen(QString()), 1);
    // The summary reports write plainly; only the formatted write can ask for "@".
    QCOMPARE(asText ? excel->ExcelWriteEx(1, 1, 1, text, true, false, false) : excel->ExcelWrite(1, 1, 1, text), 1);

    const XlsxContents file(exportFile(*excel));
    QVERIFY2(file.error().isEmpty(), qPrintable(file.error()));
    const auto cell = file.cell(QStringLiteral("A1"));
    QVERIFY(cell);
    QCOMPARE(cell->number, isNumber);
    QCOMPARE(cell->textFormat, asText);
    // Number cells are compared by parsed value and text cells by exact string, so "007" must keep
    // its leading zeros.
    if (isNumber)
        QCOMPARE(cell->value, value);
    else
        QCOMPARE(cell->text, text);
}

// Like the spreadsheet program, a later write changes the value only: the "@"
// format stays, and a plain write leaves the font alone.
void SpreadsheetTest::formatAndFontStayWithCell()
{
    const auto excel = newHandle();
    QCOMPARE(excel->ExcelOpen(QString()), 1);
    // ExcelWriteEx's three flags are text format, fitted width and bold, in that order, as the
    // checks in this file and boldAndFittedWidths show.
    QCOMPARE(excel->ExcelWriteEx(1, 1, 1, QStringLiteral("шапка"), true, false, true), 1);
    // This plain write of "5" over the bold "@" cell keeps it as the text "5", still bold.
    QCOMPARE(excel->ExcelWrite(1, 1, 1, QStringLiteral("5")), 1);
    QCOMPARE(excel->ExcelWriteEx(1, 2, 1, QStringLiteral("7"), false, false, true), 1);
    // A formatted write with bold off does clear the bold, so B1 ends up plain; only ExcelWrite
    // leaves the font as it was.
    QCOMPARE(excel->ExcelWriteEx(1, 2, 1, QStringLiteral("8"), false, false, false), 1);

    const XlsxContents file(exportFile(*excel));
    QVERIFY2(file.error().isEmpty(), qPrintable(file.error()));
    const auto a1 = file.cell(QStringLiteral("A1"));
    QVERIFY(a1);
    QCOMPARE(a1->text, QStringLiteral("5"));
    QVERIFY(!a1->number);
    QVERIFY(a1->textFormat);
    QVERIFY(a1->bold);
    const auto b1 = file.cell(QStringLiteral("B1"));
    QVERIFY(b1);
    QVERIFY(b1->number);
    QCOMPARE(b1->value, 8.0);
    QVERIFY(!b1->bold);
}

// Tables are written row after row, but any order must give the same file:
// rows backwards, an earlier row of a column filled later, ragged columns, a
// cell written over.
void SpreadsheetTest::cellsWrittenInAnyOrderLandInPlace()
{
    // Column comes before row here, matching ExcelWrite's argument order.
    struct Write
    {
        int column;
        int row;
        QString text;
    };
    // A3 is written twice, "три" and then "3", so the later value must win; A1 is written after A2
    // to A4.
    const std::vector<Write> writes{
        {1, 4, QStringLiteral("четыре")}, {1, 2, QStringLiteral("2")},  {2, 9, QStringLiteral("девять")},
        {1, 3, QStringLiteral("три")},    {3, 5, QStringLiteral("35")}, {1, 1, QStringLiteral("один")},
        {2, 1, QStringLiteral("21")},     {1, 3, QStringLiteral("3")},  {2, 5, QStringLiteral("пять")},
    };
    const auto excel = newHandle();
    QCOMPARE(excel->ExcelOpen(QString()), 1);
    for (const Write& write : writes)
        QCOMPARE(excel->ExcelWrite(1, write.column, write.row, write.text), 1);

    const XlsxContents file(exportFile(*excel));
    QVERIFY2(file.error().isEmpty(), qPrintable(file.error()));
    const std::vector<std::pair<QString, QString>> expected{
        {QStringLiteral("A1"), QStringLiteral("один")}, {QStringLiteral("A2"), QStringLiteral("2")},
        {QStringLiteral("A3"), QStringLiteral("3")},    {QStringLiteral("A4"), QStringLiteral("четыре")},
        {QStringLiteral("B1"), QStringLiteral("21")},   {QStringLiteral("B5"), QStringLiteral("пять")},
        {QStringLiteral("B9"), QStringLiteral("девять")}, {QStringLiteral("C5"), QStringLiteral("35")},
    };
    for (const auto& [address, text] : expected) {
        const auto cell = file.cell(address);
        QVERIFY2(cell, qPrintable(address));
        // Number cells go through QString::number, so "2" read back as the number 2 still matches
        // its written text.
        QCOMPARE(cell->number ? QString::number(cell->value) : cell->text, text);
    }
    // Cells that were never written, including B2 between filled rows and C1 above a filled row,
    // must be absent rather than empty.
    for (const QString& empty : {QStringLiteral("A5"), QStringLiteral("B2"), QStringLiteral("C1"), QStringLiteral("C9")})
        QVERIFY2(!file.cell(empty), qPrintable(empty));
}

// The timesheet's header and rows: Cyrillic texts, bold per cell, and columns
// as wide as their longest text in characters (a Cyrillic letter is two bytes).
void SpreadsheetTest::boldAndFittedWidths()
{
    // Under this locale "7,5" in B3 is stored as the number 7.5.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const auto excel = newHandle();
    QCOMPARE(excel->ExcelOpen(QString()), 1);
    QCOMPARE(excel->ExcelWriteEx(1, 1, 1, QStringLiteral("Февраль 2026"), true, true, true), 1);
    QCOMPARE(excel->ExcelWriteEx(1, 1, 2, QStringLiteral("Фамилия И.О."), true, true, true), 1);
    QCOMPARE(excel->ExcelWriteEx(1, 1, 3, QStringLiteral("Иванов Иван Иванович"), true, true, false), 1);
    QCOMPARE(excel->ExcelWriteEx(1, 2, 2, QStringLiteral("1"), false, true, true), 1);
    QCOMPARE(excel->ExcelWriteEx(1, 2, 3, QStringLiteral("7,5"), false, true, false), 1);
    QCOMPARE(excel->ExcelWrite(1, 3, 1, QStringLiteral("без подгонки ширины")), 1);
    // Fitting again after the longest text was replaced narrows the column.
    QCOMPARE(excel->ExcelWriteEx(1, 4, 1, QStringLiteral("Петров-Водкин К.С."), true, true, false), 1);
    QCOMPARE(excel->ExcelWriteEx(1, 4, 1, QStringLiteral("Ли"), true, true, false), 1);

    const XlsxContents file(exportFile(*excel));
    QVERIFY2(file.error().isEmpty(), qPrintable(file.error()));
    // A new workbook has exactly one sheet, and it carries this name.
    QCOMPARE(file.sheetNames(), QStringList{QStringLiteral("Лист1")});

    const auto a1 = file.cell(QStringLiteral("A1"));
    const auto a3 = file.cell(QStringLiteral("A3"));
    const auto b2 = file.cell(QStringLiteral("B2"));
    const auto b3 = file.cell(QStringLiteral("B3"));
    const auto c1 = file.cell(QStringLiteral("C1"));
    QVERIFY(a1 && a3 && b2 && b3 && c1);
    QCOMPARE(a1->text, QStringLiteral("Февраль 2026"));
    QVERIFY(a1->bold);
    QCOMPARE(a3->text, QStringLiteral("Иванов Иван Иванович"));
    QVERIFY(!a3->bold);
    QVERIFY(b2->number && b2->bold);
    QVERIFY(b3->number && !b3->bold);
    QCOMPARE(b3->value, 7.5);
    QCOMPARE(c1->text, QStringLiteral("без подгонки ширины"));
    QVERIFY(!c1->bold);

    // One character of margin beyond the longest text.
    QCOMPARE(file.columnWidth(1), std::optional<double>(21));
    // Column A's longest fitted text, "Иванов Иван Иванович", has 20 characters and gets 21;
    // column B's "7,5" has 3 and gets 4. Column C was written without fitting and has no width,
    // and column D follows "Ли" (2 characters, width 3) once the longer name is gone.
    QCOMPARE(file.columnWidth(2), std::optional<double>(4));
    QCOMPARE(file.columnWidth(3), std::nullopt);
    QCOMPARE(file.columnWidth(4), std::optional<double>(3));
}

// An empty text is skipped before anything else: no cell, no format, no message.
void SpreadsheetTest::emptyTextWritesNothing()
{
    const auto excel = newHandle();
    QCOMPARE(excel->ExcelOpen(QString()), 1);
    QCOMPARE(excel->ExcelWrite(1, 1, 1, QString()), 1);
    QCOMPARE(excel->ExcelWriteEx(1, 2, 1, QString(), true, true, true), 1);
    // An unexpected message fails the test.
    QCOMPARE(excel->ExcelWrite(0, 0, 0, QString()), 1);
    // Sheet 2 and column -1 fail for a non-empty text (see badAddress), but here the call returns
    // 1 with no message, so the check for empty text comes before any address check.
    QCOMPARE(excel->ExcelWriteEx(2, -1, 0, QString(), true, true, true), 1);
    QCOMPARE(excel->ExcelWrite(1, 3, 1, QStringLiteral("есть")), 1);

    const XlsxContents file(exportFile(*excel));
    QVERIFY2(file.error().isEmpty(), qPrintable(file.error()));
    QCOMPARE(file.cells().keys(), QStringList{QStringLiteral("C1")});
    // Fitting was requested for B1, but an empty text sets no width.
    QCOMPARE(file.columnWidth(2), std::nullopt);
}

void SpreadsheetTest::newWorkbookReplacesOld()
{
    const auto excel = newHandle();
    QCOMPARE(excel->ExcelOpen(QString()), 1);
    QCOMPARE(excel->ExcelWrite(1, 1, 1, QStringLiteral("прошлая выгрузка")), 1);
    // The second opening discards the first workbook, so its A1 must not appear in the export.
    QCOMPARE(excel->ExcelOpen(QString()), 1);
    QCOMPARE(excel->ExcelWrite(1, 2, 1, QStringLiteral("новая")), 1);

    const XlsxContents file(exportFile(*excel));
    QVERIFY2(file.error().isEmpty(), qPrintable(file.error()));
    QCOMPARE(file.cells().keys(), QStringList{QStringLiteral("B1")});
}

// Only making an open workbook visible saves and opens a file.
void SpreadsheetTest::noFileUntilVisible()
{
    const auto excel = newHandle();
    // With no workbook open, ExcelVisible(true) still returns 1, but it saves nothing and does not
    // create the folder.
    QCOMPARE(excel->ExcelVisible(true), 1);
    QVERIFY(m_opened.isEmpty());
    QVERIFY(!QFileInfo::exists(m_folder));

    {
        MessageLog messages;
        // Asking for a named file fails with one message and leaves no workbook, so the next
        // ExcelVisible again saves nothing.
        QCOMPARE(excel->ExcelOpen(QStringLiteral("книга.xlsx")), -1);
        QCOMPARE(messages.texts(), QStringList{kCannotOpenFile});
    }
    QCOMPARE(excel->ExcelVisible(true), 1);
    QVERIFY(m_opened.isEmpty());

    QCOMPARE(excel->ExcelOpen(QString()), 1);
    QCOMPARE(excel->ExcelWrite(1, 1, 1, QStringLiteral("скрыто")), 1);
    // Hiding a workbook neither saves nor opens a file.
    QCOMPARE(excel->ExcelVisible(false), 1);
    QVERIFY(m_opened.isEmpty());
    QVERIFY(savedFiles().isEmpty());

    const QString path = exportFile(*excel);
    QVERIFY(!path.isEmpty());
    // The export creates the missing folder and saves directly into it.
    QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(m_folder).absoluteFilePath());
    QCOMPARE(savedFiles(), QStringList{QFileInfo(path).fileName()});
}

// Files of this second and the next two already exist (as after earlier exports):
// two more exports must each get a file of their own and leave the others alone.
void SpreadsheetTest::exportsNeverOverwrite()
{
    QVERIFY(QDir().mkpath(m_folder));
    const QString title = QStringLiteral("Табель: 02/2026");
    // The stem is what the title becomes in a file name, with ':' and '/' turned into '_'.
    const QString stem = QStringLiteral("Табель_ 02_2026 ");
    const QDateTime now = QDateTime::currentDateTime();
    QStringList earlier;
    for (int second = 0; second < 3; ++second) {
        // The seeded names cover the current second and the next two, in the yyyy-MM-dd HH-mm-ss
        // form the exports use.
        const QString name = stem + now.addSecs(second).toString(QStringLiteral("yyyy-MM-dd HH-mm-ss")) + ".xlsx";
        QVERIFY(makeFile(QDir(m_folder).filePath(name), "earlier export"));
        earlier << name;
    }

    const auto excel = newHandle();
    QStringList paths;
    for (const QString& text : {QStringLiteral("первая"), QStringLiteral("вторая")}) {
        QCOMPARE(excel->ExcelOpen(QString()), 1);
        excel->setWorkbookTitle(title);
        QCOMPARE(excel->ExcelWrite(1, 1, 1, text), 1);
        paths << exportFile(*excel);
    }

    for (const QString& name : earlier)
        QCOMPARE(fileContent(QDir(m_folder).filePath(name)), QByteArray("earlier export"));
    // Three seeded files and two exports make five.
    QCOMPARE(savedFiles().size(), 5);
    // The pattern requires a parenthesized number before .xlsx, so both exports must have added
    // one to their timestamped names.
    const QRegularExpression unique(QStringLiteral("^Табель_ 02_2026 \\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d-\\d\\d \\(\\d+\\)\\.xlsx$"));
    QVERIFY(paths.at(0) != paths.at(1));
    for (int index = 0; index < 2; ++index) {
        QVERIFY2(unique.match(QFileInfo(paths.at(index)).fileName()).hasMatch(), qPrintable(paths.at(index)));
        const XlsxContents file(paths.at(index));
        QVERIFY2(file.error().isEmpty(), qPrintable(file.error()));
        QCOMPARE(file.cell(QStringLiteral("A1"))->text, index == 0 ? QStringLiteral("первая") : QStringLiteral("вторая"));
    }
}

void SpreadsheetTest::openerFailureSaysWhereFileIs()
{
    // The handler now refuses every file, like a desktop with no program for xlsx.
    m_openSucceeds = false;
    const auto excel = newHandle();
    QCOMPARE(excel->ExcelOpen(QString()), 1);
    QCOMPARE(excel->ExcelWrite(1, 1, 1, QStringLiteral("Кол-во")), 1);

    MessageLog messages;
    const QString path = exportFile(*excel);
    QVERIFY(!path.isEmpty());
    // The file is still saved and its path returned, and exactly one message gives its native path
    // so the user can find it.
    QCOMPARE(messages.calls().size(), 1);
    QVERIFY2(messages.calls().front().text.contains(QDir::toNativeSeparators(path)),
             qPrintable(messages.calls().front().text));
    const XlsxContents file(path);
    QVERIFY2(file.error().isEmpty(), qPrintable(file.error()));
    QCOMPARE(file.cell(QStringLiteral("A1"))->text, QStringLiteral("Кол-во"));
}

void SpreadsheetTest::badAddress_data()
{
    QTest::addColumn<bool>("opened");
    QTest::addColumn<int>("sheet");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("caption");

    const QString x = QStringLiteral("x");
    // A new workbook has only sheet 1, so sheet 2 is treated like sheet 0. The last rows go one
    // past the format's limits of 16384 columns, 1048576 rows and 32767 characters per cell.
    QTest::newRow("no workbook") << false << 1 << 1 << 1 << x << kSheetCaption;
    QTest::newRow("sheet 0") << true << 0 << 1 << 1 << x << kSheetCaption;
    QTest::newRow("negative sheet") << true << -1 << 1 << 1 << x << kSheetCaption;
    QTest::newRow("sheet 2 of a new workbook") << true << 2 << 3 << 4 << x << kSheetCaption;
    QTest::newRow("column 0") << true << 1 << 0 << 1 << x << kCellCaption;
    QTest::newRow("negative row") << true << 1 << 3 << -2 << x << kCellCaption;
    QTest::newRow("row 0") << true << 1 << 1 << 0 << x << kCellCaption;
    QTest::newRow("column past the last") << true << 1 << 16385 << 1 << x << kCellCaption;
    QTest::newRow("row past the last") << true << 1 << 1 << 1048577 << x << kCellCaption;
    QTest::newRow("text longer than a cell holds") << true << 1 << 2 << 2 << QString(32768, QChar(u'я')) << kCellCaption;
}

// Each failed write shows its own message and writes nothing.
void SpreadsheetTest::badAddress()
{
    QFETCH(bool, opened);
    QFETCH(int, sheet);
    QFETCH(int, column);
    QFETCH(int, row);
    QFETCH(QString, text);
    QFETCH(QString, caption);

    const auto excel = newHandle();
    if (opened)
        QCOMPARE(excel->ExcelOpen(QString()), 1);
    MessageLog messages;
    // The plain and the formatted write fail the same way, which gives the two messages counted
    // below.
    QCOMPARE(excel->ExcelWrite(sheet, column, row, text), -1);
    QCOMPARE(excel->ExcelWriteEx(sheet, column, row, text, true, true, true), -1);

    QCOMPARE(messages.calls().size(), 2);
    for (const MessageBoxCall& call : messages.calls()) {
        QCOMPARE(call.text, writeError(sheet, column, row));
        QCOMPARE(call.caption, caption);
        QCOMPARE(call.flags, 16);
    }
    // Only an opened workbook can be exported to show that the failed writes left no cells.
    if (opened) {
        const XlsxContents file(exportFile(*excel));
        QVERIFY2(file.error().isEmpty(), qPrintable(file.error()));
        QVERIFY(file.cells().isEmpty());
    }
}

void SpreadsheetTest::openFailures_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("folderUsable");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("existing file asked for") << "отчет.xlsx" << true << QStringList{kCannotOpenFile};
    // When the folder cannot be made, kCannotStart comes first and kCannotOpenFile after it; the
    // order is compared.
    QTest::newRow("no folder to save workbooks") << "" << false << QStringList{kCannotStart, kCannotOpenFile};
    QTest::newRow("both") << "отчет.xlsx" << false << QStringList{kCannotStart, kCannotOpenFile};
}

// A failed opening shows its messages in turn and leaves no workbook: the
// previous one is gone, later writes fail and nothing is saved.
void SpreadsheetTest::openFailures()
{
    QFETCH(QString, fileName);
    QFETCH(bool, folderUsable);
    QFETCH(QStringList, expected);

    const auto excel = newHandle();
    QCOMPARE(excel->ExcelOpen(QString()), 1);
    // A workbook with content exists before the failing opening, so the test can show that the
    // failure discards it.
    QCOMPARE(excel->ExcelWrite(1, 1, 1, QStringLiteral("прошлая выгрузка")), 1);
    if (!folderUsable) {
        // Not even root can make a folder inside a plain file.
        const QString plainFile = m_root->filePath(QStringLiteral("файл"));
        QVERIFY(makeFile(plainFile, "not a folder"));
        // This path lies under a plain file, so the folder can never be created.
        excel->setOutputFolder(QDir(plainFile).filePath(QStringLiteral("Документы")));
    }

    MessageLog messages;
    QCOMPARE(excel->ExcelOpen(fileName), -1);
    QCOMPARE(messages.texts(), expected);
    for (const MessageBoxCall& call : messages.calls()) {
        QCOMPARE(call.caption, QStringLiteral("Ошибка"));
        QCOMPARE(call.flags, 16);
    }

    // After the failed opening, writes behave as they do with no workbook at all, and ExcelVisible
    // returns 1 without saving.
    messages.clear();
    QCOMPARE(excel->ExcelWrite(1, 1, 1, QStringLiteral("x")), -1);
    QCOMPARE(messages.calls().size(), 1);
    QCOMPARE(messages.calls().front().caption, kSheetCaption);
    QCOMPARE(excel->ExcelVisible(true), 1);
    QVERIFY(m_opened.isEmpty());
    QVERIFY(savedFiles().isEmpty());
}

// The folder turned unusable between the opening and the export (here: replaced by
// a plain file): one message names the file that could not be written.
void SpreadsheetTest::unwritableFolderAtExport()
{
    const auto excel = newHandle();
    QCOMPARE(excel->ExcelOpen(QString()), 1);
    QCOMPARE(excel->ExcelWrite(1, 1, 1, QStringLiteral("данные")), 1);
    // The folder is replaced by a plain file after the workbook was opened, so the failure only
    // shows at the export.
    QVERIFY(QDir(m_folder).removeRecursively());
    QVERIFY(makeFile(m_folder, "not a folder"));

    MessageLog messages;
    QCOMPARE(excel->ExcelVisible(true), 1);
    QVERIFY(m_opened.isEmpty());
    QCOMPARE(messages.calls().size(), 1);
    const MessageBoxCall& call = messages.calls().front();
    QCOMPARE(call.caption, QStringLiteral("Ошибка"));
    QCOMPARE(call.flags, 16);
    // The message contains the folder path followed by a separator, meaning the full path of the
    // file that could not be written.
    QVERIFY2(call.text.contains(QDir::toNativeSeparators(m_folder) + QDir::separator()), qPrintable(call.text));
    // The plain file in the folder's place is left untouched.
    QCOMPARE(fileContent(m_folder), QByteArray("not a folder"));
}

// A full disk at the export (a small file system of the test's own, skipped
// without the rights to mount it): the message says so, and no file is left.
void SpreadsheetTest::fullDiskAtExport()
{
    QVERIFY(QDir().mkpath(m_folder));
    // Mounts a 256 KiB tmpfs over the output folder; this needs rights the test may not have, and
    // without them it is skipped.
    if (QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                    QStringLiteral("size=256k"), QStringLiteral("tabel-test"), m_folder})
        != 0)
        QSKIP("a small file system cannot be mounted here");
    // The guard unmounts on every exit, including a failed check's early return, so cleanup can
    // still remove m_root.
    const auto unmount = qScopeGuard([this] { QProcess::execute(QStringLiteral("umount"), {m_folder}); });
    {
        // Writes 4096-byte blocks until a write or flush falls short, which leaves the file system
        // full; the inner scope closes the file before the export.
        QFile filler(QDir(m_folder).filePath(QStringLiteral("filler")));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    const auto excel = newHandle();
    QCOMPARE(excel->ExcelOpen(QString()), 1);
    // 2400 Cyrillic cells make sure the saved workbook needs more room than is left.
    for (int row = 1; row <= 300; ++row) {
        for (int column = 1; column <= 8; ++column)
            QCOMPARE(excel->ExcelWrite(1, row, column, QStringLiteral("строка %1 столбец %2").arg(row).arg(column)), 1);
    }
    MessageLog messages;
    QCOMPARE(excel->ExcelVisible(true), 1);
    QVERIFY(m_opened.isEmpty());
    QCOMPARE(messages.calls().size(), 1);
    const QString text = messages.calls().front().text;
    QVERIFY2(text.startsWith(QStringLiteral("Не удалось сохранить файл ") + QDir::toNativeSeparators(m_folder))
                 && text.endsWith(QStringLiteral(": нет места на диске")),
             qPrintable(text));
    // Only the filler remains, so the failed export leaves no partial file behind.
    QCOMPARE(QDir(m_folder).entryList(QDir::Files), QStringList{"filler"});
}

TABEL_TEST_MAIN(SpreadsheetTest)

#include "tst_spreadsheet.moc"
