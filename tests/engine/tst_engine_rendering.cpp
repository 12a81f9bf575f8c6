/*
 * Tests the report engine's output paths: laying out definitions over in-memory rows, painting
 * pages to images and PDF, the preview dialog's toolbar, keys and zoom, saving to PDF with
 * progress and failure reasons, and building pages on request. The anonymous-namespace helpers
 * build the sources and definitions that several tests share. CountingPages wraps stored pages and
 * counts page() calls, so a test can check that the preview asked only for the pages it needed.
 * Message boxes and file choosers are replaced by scoped handlers that record each call and return
 * a fixed answer, so no modal dialog waits for a user.
 */
#include "ReportTestKit.h"

#include "reports/engine/MemorySource.h"
#include "reports/engine/PagePainter.h"
#include "reports/engine/PageView.h"
#include "reports/engine/Paginator.h"
#include "reports/engine/Report.h"
#include "reports/engine/ReportError.h"
#include "reports/engine/ReportPreview.h"
#include "ui/MessageBox.h"
#include "ui/SaveFileName.h"
#include "ui/WholeFile.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QLineEdit>
#include <QToolBar>
#include <QPdfWriter>
#include <QProcess>
#include <QScopeGuard>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

using report::MemorySource;
using report::PreparedReport;
using report::ReportDefinition;
using report::ReportElement;

namespace {

// Row i holds a numbered name and the value i * 1.5, so row 4 holds 6.0. A count of 0 gives the
// two columns and no rows.
MemorySource namesAndNumbers(int count)
{
    MemorySource rows({QStringLiteral("fio"), QStringLiteral("n")});
    for (int i = 0; i < count; ++i)
        rows.addRow({QStringLiteral("Рабочий №%1").arg(i), i * 1.5});
    return rows;
}

// A flat list with a title header ruled below, one detail row per worker with the number
// right-aligned, and a page number in the footer. With its band heights, 120 rows already span
// more than two pages, as the first test checks.
ReportDefinition listDefinition()
{
    ReportDefinition definition;
    definition.groups.push_back(kit::group(QString(), kit::band(QStringLiteral("Head"), 6.6,
        {ReportElement::label(QStringLiteral("Title"), QStringLiteral("Список рабочих"), 0, 100)})));
    definition.groups.front().header.edges.bottom = report::LineStyle::Solid;
    definition.detail = kit::band(QStringLiteral("Detail"), 6.4,
                                  {ReportElement::dataField(QStringLiteral("Name"), QStringLiteral("fio"), 0, 80),
                                   ReportElement::dataField(QStringLiteral("N"), QStringLiteral("n"), 100, 20, Qt::AlignRight)});
    definition.detail.edges.bottom = report::LineStyle::Dotted;
    definition.pageFooter = kit::band(QStringLiteral("Footer"), 5,
        {ReportElement::pageNumber(QStringLiteral("PageNo"), 170, 20, Qt::AlignRight)});
    return definition;
}

// Teams of seven workers: team headers repeated on every page and kept with
// their first row, team totals reset after printing, a grand total.
MemorySource teams(int count)
{
    MemorySource rows({QStringLiteral("team"), QStringLiteral("fio"), QStringLiteral("n")});
    // Integer division gives team 0 to rows 0–6 and team 1 to rows 7–13, so a new group starts
    // every seventh row: 5 rows make one team and 700 rows make 100 teams.
    for (int i = 0; i < count; ++i)
        rows.addRow({i / 7, QStringLiteral("Рабочий №%1").arg(i), i * 1.5});
    return rows;
}

ReportDefinition teamDefinition()
{
    ReportDefinition definition;
    definition.title = kit::band(QStringLiteral("Title"), 12,
                                 {ReportElement::label(QStringLiteral("Caption"), QStringLiteral("Бригады"), 0, 100)});
    report::ReportGroup team = kit::group(
        QStringLiteral("team"),
        kit::band(QStringLiteral("TeamHead"), 7, {ReportElement::dataField(QStringLiteral("Team"), QStringLiteral("team"), 0, 40)}),
        kit::band(QStringLiteral("TeamFoot"), 6, {kit::sum(QStringLiteral("TeamSum"), QStringLiteral("SUM(n)"), true, QStringLiteral("#0.00"))}));
    team.repeatOnEveryPage = true;
    // Names the detail band by the same string given to definition.detail below, so the two names
    // must match.
    team.header.keepWithBand = QStringLiteral("Detail");
    // Moved only after its flags are set, because the definition keeps its own copy.
    definition.groups.push_back(std::move(team));
    definition.detail = kit::band(QStringLiteral("Detail"), 6.4,
                                  {ReportElement::dataField(QStringLiteral("Name"), QStringLiteral("fio"), 0, 80),
                                   kit::sum(QStringLiteral("Running"), QStringLiteral("SUM(n)"), false)});
    definition.summary = kit::band(QStringLiteral("Summary"), 30,
                                   {kit::sum(QStringLiteral("Total"), QStringLiteral("SUM(n)"), false, QStringLiteral("#0.000"))});
    definition.pageFooter = kit::band(QStringLiteral("Footer"), 5,
        {ReportElement::pageNumber(QStringLiteral("PageNo"), 170, 20, Qt::AlignRight)});
    return definition;
}

// Stored pages that count how many pages were asked of them.
class CountingPages final : public report::PageSource
{
public:
    // Holds its own StoredPages built from the prepared report and forwards every PageSource call
    // to it. Only page() is counted.
    explicit CountingPages(const PreparedReport& report) : m_pages(report) {}

    QString documentTitle() const override { return m_pages.documentTitle(); }
    QString documentPeriod() const override { return m_pages.documentPeriod(); }
    report::PageSetup pageSetup() const override { return m_pages.pageSetup(); }
    report::PreviewZoom previewZoom() const override { return m_pages.previewZoom(); }
    int pageCount() const override { return m_pages.pageCount(); }
    // page() is const, so the counter it raises has to be mutable.
    report::Page page(int index) const override
    {
        ++asked;
        return m_pages.page(index);
    }

    // Public so a test can read it directly. It starts at 0, and any positive value means the view
    // has requested at least one page.
    mutable int asked = 0;

private:
    report::StoredPages m_pages;
};

// Reads the file as Latin-1 so every byte maps to a character and binary streams cannot break the
// decoding. The [^s] after /Page keeps the /Type /Pages tree node out of the count. Returns -1
// when the file cannot be opened, a value that never equals a real page count.
int pdfPageCount(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QString content = QString::fromLatin1(file.readAll());
    return int(content.count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]"))));
}

// Allows a little antialiasing near white: pure white (255) passes, but the grey fill 224 and any
// dark text pixel fail.
bool isWhite(QRgb pixel)
{
    return qRed(pixel) > 250 && qGreen(pixel) > 250 && qBlue(pixel) > 250;
}

} // namespace

class RenderingTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pdfHasOnePagePerPreparedPage_data()
    {
        QTest::addColumn<int>("rows");
        QTest::newRow("no rows") << 0;
        QTest::newRow("several pages") << 120;
    }

    void pdfHasOnePagePerPreparedPage()
    {
        QFETCH(int, rows);
        const PreparedReport prepared = report::paginate(listDefinition(), namesAndNumbers(rows));
        // Even with no rows the report makes exactly one page, carrying the header and footer. 120
        // rows must give more than two.
        QVERIFY(rows == 0 ? prepared.pages.size() == 1 : prepared.pages.size() > 2);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("report.pdf"));
        {
            QPdfWriter writer(path);
            writer.setResolution(1200);
            QVERIFY(report::PagePainter::print(prepared, writer));
        }
        QCOMPARE(pdfPageCount(path), int(prepared.pages.size()));
    }

    // A long text stops at its element's right edge; a band's fill and lines
    // land where the millimetres say, whatever the resolution.
    void imageClipsTextAndScalesMillimetres_data()
    {
        QTest::addColumn<int>("dpi");
        QTest::newRow("screen") << 96;
        QTest::newRow("print") << 300;
    }

    // Worked numbers at 96 dpi: dots(15) = int(56.69) = 56, and the width is qRound(793.7) = 794.
    // At 300 dpi dots(30) = int(354.3) = 354.
    void imageClipsTextAndScalesMillimetres()
    {
        QFETCH(int, dpi);
        MemorySource rows({QStringLiteral("fio")});
        rows.addRow({QStringLiteral("ШШШШШШШШШШШШШШШШШШШШШШШШШШШШШШШШШШШШШШШШ")});
        ReportDefinition definition;
        definition.groups.push_back(kit::group(QString(), kit::band(QStringLiteral("Grey"), 10)));
        definition.groups.front().header.background = QColor(224, 224, 224);
        definition.detail = kit::band(QStringLiteral("Detail"), 10,
                                      {ReportElement::dataField(QStringLiteral("Name"), QStringLiteral("fio"), 0, 20)});
        definition.detail.edges.bottom = report::LineStyle::Solid;
        const PreparedReport prepared = report::paginate(definition, rows);

        // Renders only the first page, on an A4 portrait image sized from the dpi.
        const QImage image = report::PagePainter::render(prepared.pages.front(), prepared.page, dpi);
        const auto dots = [dpi](double mm) { return int(mm / 25.4 * dpi); };
        QCOMPARE(image.size(), QSize(qRound(210 / 25.4 * dpi), qRound(297 / 25.4 * dpi)));

        // Grey band from 10 to 20 mm, then the detail band from 20 to 30 mm.
        QCOMPARE(QColor(image.pixel(dots(100), dots(15))), QColor(224, 224, 224));
        // 25 mm lies inside the detail band, which has no fill, so the pixel stays white.
        QVERIFY(isWhite(image.pixel(dots(100), dots(25))));
        // 30 mm is the detail band's lower edge, where its solid bottom line is drawn.
        QVERIFY(!isWhite(image.pixel(dots(100), dots(30))));

        // The half-millimetre insets keep the scan off the band's edges and rules. Forty wide
        // letters would run far beyond the 10–30 mm span that this test expects the field to
        // cover. So text inside that span proves something was drawn, and any dark pixel between
        // 30.5 and 100 mm means the text was not clipped.
        int darkInside = 0;
        int darkBeyond = 0;
        for (int y = dots(20.5); y < dots(29.5); ++y) {
            for (int x = dots(10.5); x < dots(29.5); ++x)
                darkInside += isWhite(image.pixel(x, y)) ? 0 : 1;
            for (int x = dots(30.5); x < dots(100); ++x)
                darkBeyond += isWhite(image.pixel(x, y)) ? 0 : 1;
        }
        QVERIFY(darkInside > 0);
        QCOMPARE(darkBeyond, 0);
    }

    void landscapeImageIsWide()
    {
        ReportDefinition definition = listDefinition();
        definition.page.orientation = report::Orientation::Landscape;
        const PreparedReport prepared = report::paginate(definition, namesAndNumbers(3));
        const QImage image = report::PagePainter::render(prepared.pages.front(), prepared.page, 96);
        // Landscape swaps the sides: 297 × 210 mm at 96 dpi is 1123 × 794 pixels.
        QCOMPARE(image.size(), QSize(qRound(297 / 25.4 * 96), qRound(210 / 25.4 * 96)));
    }

    void previewHookReceivesPreparedPages()
    {
        const MemorySource rows = namesAndNumbers(120);
        report::Report report(listDefinition());
        report.setSource(&rows);
        std::vector<int> captured;
        // The hook runs before preview() returns, because the checks follow straight after it with
        // no event loop in between.
        report.setPreviewHook([&](const report::PageSource& pages) {
            for (int i = 0; i < pages.pageCount(); ++i)
                captured.push_back(pages.page(i).number);
        });
        // Preview without an explicit prepare lays the report out first.
        report.preview();
        QVERIFY(report.pageCount() > 2);
        QCOMPARE(int(captured.size()), report.pageCount());
        // The last page number equals the page count, so numbering starts at 1.
        QCOMPARE(captured.back(), report.pageCount());
    }

    // A report shown again lays out the rows it has then: the second preview
    // never repeats the pages of the first.
    void everyPreviewShowsTheCurrentRows()
    {
        MemorySource rows = namesAndNumbers(3);
        report::Report report(listDefinition());
        report.setSource(&rows);
        QStringList shownNames;
        // Clears the list on every call, so its size reflects only the latest preview: one "Name"
        // item per detail row shown.
        report.setPreviewHook([&](const report::PageSource& pages) {
            shownNames.clear();
            for (int i = 0; i < pages.pageCount(); ++i) {
                for (const report::DrawItem& item : pages.page(i).items) {
                    if (item.element == u"Name")
                        shownNames << item.text;
                }
            }
        });
        report.preview();
        QCOMPARE(shownNames.size(), 3);

        // Added after the first preview. Four names in the second preview show that preview lays
        // out the source again.
        rows.addRow({QStringLiteral("Новый"), 1});
        report.preview();
        QCOMPARE(shownNames.size(), 4);
        QCOMPARE(shownNames.back(), QStringLiteral("Новый"));

        // An explicit prepare is what the next preview shows, laid out once.
        rows.addRow({QStringLiteral("Ещё один"), 2});
        report.prepare();
        // This sixth row comes after prepare(). Since it is missing from the next preview, that
        // preview uses the prepared pages and does not re-read the source.
        rows.addRow({QStringLiteral("После подготовки"), 3});
        report.preview();
        QCOMPARE(shownNames.size(), 5);
        QCOMPARE(shownNames.back(), QStringLiteral("Ещё один"));
    }

    // "Сохранить в PDF" beside print: proposes "<title> <date>.pdf" in the
    // documents folder and writes every page with vector text; cancelling
    // writes nothing; a file that cannot be written is refused.
    void previewSavesPdf()
    {
        ReportDefinition definition = listDefinition();
        // The colon and slash become underscores in the proposed name, as the expected path below
        // shows: "Список: рабочие/цех" becomes "Список_ рабочие_цех".
        definition.documentTitle = QStringLiteral("Список: рабочие/цех");
        const PreparedReport prepared = report::paginate(definition, namesAndNumbers(120));
        QVERIFY(prepared.pages.size() > 2);
        const report::StoredPages pages(prepared);
        report::ReportPreview preview(pages);

        QAction* save = preview.savePdfAction();
        QVERIFY(save != nullptr);
        QCOMPARE(save->text(), QStringLiteral("Сохранить в PDF"));
        auto* toolbar = preview.dialog().findChild<QToolBar*>();
        QVERIFY(toolbar != nullptr);
        const QList<QAction*> actions = toolbar->actions();
        // The save action must be last on the toolbar, directly after the action named
        // printAction.
        QCOMPARE(actions.indexOf(save), actions.size() - 1);
        QCOMPARE(actions[actions.size() - 2]->objectName(), QStringLiteral("printAction"));

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QList<SaveFileNameRequest> requests;
        QString answer = dir.filePath(QStringLiteral("список")); // no suffix: ".pdf" is added
        // For the handler's lifetime, each save-file request is recorded and answered with the
        // current value of answer. Because the lambda reads answer by reference, later assignments
        // change what the next trigger receives.
        const ScopedSaveFileNameHandler chooser([&](const SaveFileNameRequest& request) {
            requests << request;
            return answer;
        });
        QList<MessageBoxCall> messages;
        // Each message box is logged and answered OK immediately, so no error dialog blocks the
        // test.
        const ScopedMessageBoxHandler messageLog([&](const MessageBoxCall& call) {
            messages << call;
            return int(AnswerOk);
        });

        save->trigger();
        QCOMPARE(requests.size(), 1);
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QCOMPARE(requests.front().proposedPath,
                 QDir(documents).filePath(QStringLiteral("Список_ рабочие_цех %1.pdf")
                                              .arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")))));
        const QString written = dir.filePath(QStringLiteral("список.pdf"));
        QCOMPARE(pdfPageCount(written), int(prepared.pages.size()));
        QFile pdf(written);
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        const QByteArray content = pdf.readAll();
        QVERIFY(content.contains("/FontFile"));         // text as embedded font glyphs
        QVERIFY(!content.contains("/Subtype /Image"));  // not a picture of the pages
        QVERIFY(messages.isEmpty());

        // An empty answer stands for cancelling. With the first file removed, the directory must
        // stay empty after the trigger.
        answer.clear();
        QVERIFY(QFile::remove(written));
        save->trigger();
        QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());

        // The subfolder does not exist, so saving fails with one error message that names the path
        // in native separators.
        answer = dir.filePath(QStringLiteral("нет такой папки/отчет.pdf"));
        save->trigger();
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.front().text,
                 QStringLiteral("Не удалось сохранить файл %1: папка не найдена").arg(QDir::toNativeSeparators(answer)));
        QCOMPARE(messages.front().caption, QStringLiteral("Ошибка"));
    }

    void previewWindowOpensMaximisedAndZoomed_data()
    {
        QTest::addColumn<report::PreviewZoom>("zoom");
        QTest::addColumn<report::PageView::ZoomMode>("mode");
        QTest::newRow("page width") << report::PreviewZoom::PageWidth << report::PageView::ZoomMode::FitToWidth;
        QTest::newRow("whole page") << report::PreviewZoom::WholePage << report::PageView::ZoomMode::FitInView;
    }

    void previewWindowOpensMaximisedAndZoomed()
    {
        QFETCH(report::PreviewZoom, zoom);
        QFETCH(report::PageView::ZoomMode, mode);
        ReportDefinition definition = listDefinition();
        definition.previewZoom = zoom;
        // 1500 rows give more than 20 pages, so fewer than 6 page() calls show that only the pages
        // in view were built.
        const PreparedReport prepared = report::paginate(definition, namesAndNumbers(1500));
        const CountingPages pages(prepared);

        report::ReportPreview preview(pages);
        preview.dialog().show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview.dialog()));
        // Checked after exposure, since the maximised state applies to the shown window.
        QVERIFY(preview.dialog().windowState() & Qt::WindowMaximized);
        auto* view = preview.dialog().findChild<report::PageView*>();
        QVERIFY(view != nullptr);
        QCOMPARE(view->zoomMode(), mode);
        QCOMPARE(view->pageCount(), int(prepared.pages.size()));
        QVERIFY(prepared.pages.size() > 20);
        // Only the pages in view were made and painted.
        QTRY_VERIFY(pages.asked > 0);
        QVERIFY2(pages.asked < 6, qPrintable(QString::number(pages.asked)));
        preview.dialog().close();
    }

    // Paging and zoom through the toolbar, whose buttons say in Russian what they do.
    void previewPagesAndZooms()
    {
        const PreparedReport prepared = report::paginate(listDefinition(), namesAndNumbers(1500));
        const CountingPages pages(prepared);
        report::ReportPreview preview(pages);
        preview.dialog().show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview.dialog()));
        auto* view = preview.dialog().findChild<report::PageView*>();
        // Looks up toolbar actions by object name, so renaming an action breaks these tests.
        const auto action = [&](const char* name) {
            auto* found = preview.dialog().findChild<QAction*>(QLatin1String(name));
            Q_ASSERT(found != nullptr);
            return found;
        };
        const int count = int(prepared.pages.size());
        // The sequence is next, last, previous, a typed 7, then first. Each step is checked
        // against the view's 1-based current page.
        QCOMPARE(view->currentPage(), 1);
        action("nextPageAction")->trigger();
        QCOMPARE(view->currentPage(), 2);
        action("lastPageAction")->trigger();
        QCOMPARE(view->currentPage(), count);
        action("prevPageAction")->trigger();
        QCOMPARE(view->currentPage(), count - 1);
        auto* number = preview.dialog().findChild<QLineEdit*>(QStringLiteral("pageNumberEdit"));
        // The page number field follows the current page, here count − 1.
        QCOMPARE(number->text(), QString::number(count - 1));
        number->setText(QStringLiteral("7"));
        // Emitted by hand because setText() alone does not emit editingFinished.
        Q_EMIT number->editingFinished();
        QCOMPARE(view->currentPage(), 7);
        action("firstPageAction")->trigger();
        QCOMPARE(view->currentPage(), 1);
        QTRY_VERIFY(pages.asked > 0);
        // Even after jumping to the last page and back, fewer than 20 of the many pages were
        // requested.
        QVERIFY2(pages.asked < 20, qPrintable(QString::number(pages.asked)));

        // Records the factor of the opening fit. Zooming in switches the mode to Custom. Two steps
        // out must fall below the fit, and choosing page width must restore exactly the recorded
        // factor.
        const double fitted = view->zoomFactor();
        action("zoomInAction")->trigger();
        QVERIFY(view->zoomFactor() > fitted);
        QCOMPARE(view->zoomMode(), report::PageView::ZoomMode::Custom);
        action("zoomOutAction")->trigger();
        action("zoomOutAction")->trigger();
        QVERIFY(view->zoomFactor() < fitted);
        action("fitWidthAction")->trigger();
        QCOMPARE(view->zoomMode(), report::PageView::ZoomMode::FitToWidth);
        QCOMPARE(view->zoomFactor(), fitted);

        const QStringList tips{action("fitWidthAction")->toolTip(), action("fitPageAction")->toolTip(),
                               action("zoomInAction")->toolTip(), action("zoomOutAction")->toolTip(),
                               action("firstPageAction")->toolTip(), action("prevPageAction")->toolTip(),
                               action("nextPageAction")->toolTip(), action("lastPageAction")->toolTip(),
                               action("pageSetupAction")->toolTip(), action("printAction")->toolTip()};
        QCOMPARE(tips, (QStringList{"По ширине страницы", "Страница целиком", "Увеличить", "Уменьшить",
                                    "Первая страница", "Предыдущая страница", "Следующая страница",
                                    "Последняя страница", "Параметры страницы", "Печать"}));
        preview.dialog().close();
    }

    // The preview opens with the keys on its pages: Home and End, Ctrl with
    // Page Up or Page Down turn pages, Page Down scrolls a screen further;
    // in the page number field Home and End stay the field's own.
    void previewPagesByKeyboard()
    {
        const PreparedReport prepared = report::paginate(listDefinition(), namesAndNumbers(1500));
        const CountingPages pages(prepared);
        report::ReportPreview preview(pages);
        preview.dialog().show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview.dialog()));
        auto* view = preview.dialog().findChild<report::PageView*>();
        // Waits until the view itself holds focus on opening, because that is where the keys are
        // expected to act.
        QTRY_COMPARE(QApplication::focusWidget(), view);
        const int count = int(prepared.pages.size());
        // One key press with its modifiers, and the page expected after it.
        struct Step { int key; Qt::KeyboardModifiers modifiers; int page; };
        const Step steps[] = {
            {Qt::Key_End, Qt::NoModifier, count},
            {Qt::Key_PageUp, Qt::ControlModifier, count - 1},
            {Qt::Key_Home, Qt::NoModifier, 1},
            {Qt::Key_PageDown, Qt::ControlModifier, 2},
            {Qt::Key_End, Qt::ControlModifier, count},
            {Qt::Key_Home, Qt::ControlModifier, 1},
        };
        for (const Step& step : steps) {
            QTest::keyClick(view, Qt::Key(step.key), step.modifiers);
            QCOMPARE(view->currentPage(), step.page);
        }
        // A plain Page Down moves the scroll bar further down instead of only jumping a page
        // number.
        const int top = view->verticalScrollBar()->value();
        QTest::keyClick(view, Qt::Key_PageDown);
        QVERIFY(view->verticalScrollBar()->value() > top);

        auto* number = preview.dialog().findChild<QLineEdit*>(QStringLiteral("pageNumberEdit"));
        number->setFocus();
        // The cursor starts at the end of "12", so Home has somewhere to move it.
        number->setText(QStringLiteral("12"));
        number->setCursorPosition(2);
        const int before = view->currentPage();
        QTest::keyClick(number, Qt::Key_Home);
        QCOMPARE(number->cursorPosition(), 0);
        // Home stayed inside the field: the cursor moved to 0 and the page did not change.
        QCOMPARE(view->currentPage(), before);
        preview.dialog().close();
    }

    // Pages go to PDF one after another, each reported; the listener can
    // stop the writing between two pages.
    void pdfReportsEachPageAndCanBeStopped()
    {
        const PreparedReport prepared = report::paginate(listDefinition(), namesAndNumbers(300));
        const report::StoredPages pages(prepared);
        const int count = pages.pageCount();
        QVERIFY(count > 3);
        QTemporaryDir dir;
        QList<QPair<int, int>> heard;
        // Makes a listener that records each (done, total) pair and returns false, which stops the
        // writing, once done reaches stopAt. stopAt −1 never matches, so the writing runs to the
        // last page.
        const auto listen = [&](int stopAt) {
            return [&heard, stopAt](int done, int total) {
                heard.append({done, total});
                return done != stopAt;
            };
        };
        // One call per page: done runs from 1 to count, and total is always count.
        QVERIFY(report::savePdf(pages, dir.filePath(QStringLiteral("all.pdf")), listen(-1)));
        QCOMPARE(heard.size(), count);
        QCOMPARE(heard.front(), qMakePair(1, count));
        QCOMPARE(heard.back(), qMakePair(count, count));
        QCOMPARE(pdfPageCount(dir.filePath(QStringLiteral("all.pdf"))), count);

        heard.clear();
        QVERIFY(!report::savePdf(pages, dir.filePath(QStringLiteral("part.pdf")), listen(2)));
        // Stopping at 2 means exactly two reports were heard and savePdf returned false. No
        // partial file may remain.
        QCOMPARE(heard, (QList<QPair<int, int>>{{1, count}, {2, count}}));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("part.pdf"))));
        // Stopped over an existing report: the report stays whole.
        QVERIFY(!report::savePdf(pages, dir.filePath(QStringLiteral("all.pdf")), listen(2)));
        QCOMPARE(pdfPageCount(dir.filePath(QStringLiteral("all.pdf"))), count);
        // Only all.pdf is left, so stopped runs leave no stray or temporary files behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"all.pdf"});
    }

    // A report saved into a full disk or onto a read-only one (a small file
    // system of the test's own, skipped without the rights to mount it):
    // saving fails with the reason, leaves no file, and a report of that name
    // already there stays whole.
    void pdfIntoAFullOrReadOnlyDiskLeavesNothing()
    {
        QTemporaryDir dir;
        const QString mountPoint = dir.filePath(QStringLiteral("small"));
        QVERIFY(QDir().mkpath(mountPoint));
        const auto mount = [](const QStringList& arguments) {
            return QProcess::execute(QStringLiteral("mount"), arguments) == 0;
        };
        // A 512 KiB tmpfs needs mount rights. Without them the test is skipped instead of failing.
        if (!mount({QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"), QStringLiteral("size=512k"),
                    QStringLiteral("tabel-test"), mountPoint}))
            QSKIP("a small file system cannot be mounted here");
        // Unmounts on any exit, including an early return from a failed QVERIFY.
        const auto unmount = qScopeGuard([&] { QProcess::execute(QStringLiteral("umount"), {mountPoint}); });
        const PreparedReport small = report::paginate(listDefinition(), namesAndNumbers(5));
        const report::StoredPages one(small);
        const QString kept = QDir(mountPoint).filePath(QStringLiteral("отчет.pdf"));
        // An empty listener is accepted, and saving proceeds without progress reports.
        QVERIFY(report::savePdf(one, kept, {}));
        QFile keptFile(kept);
        QVERIFY(keptFile.open(QIODevice::ReadOnly));
        const QByteArray before = keptFile.readAll();
        keptFile.close();
        // The rest of the disk filled.
        {
            QFile filler(QDir(mountPoint).filePath(QStringLiteral("filler")));
            QVERIFY(filler.open(QIODevice::WriteOnly));
            const QByteArray block(4096, 'x');
            // Writes 4 KiB blocks until a write or flush falls short, which fills the small disk.
            // The file closes at the brace.
            while (filler.write(block) == block.size() && filler.flush()) {
            }
        }
        const PreparedReport large = report::paginate(listDefinition(), namesAndNumbers(300));
        const report::StoredPages many(large);
        // The expected listing is in name order. It must hold only the filler and the earlier
        // report.
        const QStringList files{QStringLiteral("filler"), QStringLiteral("отчет.pdf")};
        // Tries both overwriting the existing report and writing a new name. Each must fail with
        // the no-space reason, add no file and leave the kept report byte for byte unchanged.
        for (const QString& name : {QStringLiteral("отчет.pdf"), QStringLiteral("новый.pdf")}) {
            const QString path = QDir(mountPoint).filePath(name);
            QVERIFY2(!report::savePdf(many, path, {}), qPrintable(name));
            QCOMPARE(WholeFile::failureText(path),
                     QStringLiteral("Не удалось сохранить файл %1: нет места на диске").arg(QDir::toNativeSeparators(path)));
            QCOMPARE(QDir(mountPoint).entryList(QDir::Files, QDir::Name), files);
            QVERIFY(keptFile.open(QIODevice::ReadOnly));
            QCOMPARE(keptFile.readAll(), before);
            keptFile.close();
        }
        // Frees the space first, so that the next failure can come only from the read-only
        // remount.
        QVERIFY(QFile::remove(QDir(mountPoint).filePath(QStringLiteral("filler"))));
        QVERIFY(mount({QStringLiteral("-o"), QStringLiteral("remount,ro"), mountPoint}));
        const QString path = QDir(mountPoint).filePath(QStringLiteral("отчет.pdf"));
        QVERIFY(!report::savePdf(one, path, {}));
        QCOMPARE(WholeFile::failureText(path),
                 QStringLiteral("Не удалось сохранить файл %1: диск только для чтения").arg(QDir::toNativeSeparators(path)));
        // The read-only attempt also leaves only the earlier report, unchanged.
        QCOMPARE(QDir(mountPoint).entryList(QDir::Files), QStringList{"отчет.pdf"});
        QVERIFY(keptFile.open(QIODevice::ReadOnly));
        QCOMPARE(keptFile.readAll(), before);
    }

    // A page laid out again from where it begins is the page laid out in one
    // run: groups with totals reset after print, a header on every page, a
    // band kept with the next, the closing totals, and no rows at all.
    void pagesMadeOnDemandAreThePagesOfOneRun_data()
    {
        QTest::addColumn<int>("rows");
        QTest::newRow("no rows") << 0;
        QTest::newRow("one page") << 5;
        QTest::newRow("many pages") << 700;
    }

    void pagesMadeOnDemandAreThePagesOfOneRun()
    {
        QFETCH(int, rows);
        // Every row count is run through both the flat list and the team layout with its totals
        // and repeated headers.
        const std::pair<ReportDefinition, MemorySource> cases[] = {{listDefinition(), namesAndNumbers(rows)},
                                                                   {teamDefinition(), teams(rows)}};
        for (const auto& [definition, source] : cases) {
            const PreparedReport whole = report::paginate(definition, source);
            // Builds pages on request from the definition and the source. Its page count must
            // match the single run.
            const report::PageLayout layout(definition, source);
            QCOMPARE(layout.pageCount(), int(whole.pages.size()));
            // Backwards, so that every page is made from its own starting point.
            for (int i = layout.pageCount() - 1; i >= 0; --i)
                QVERIFY2(kit::samePage(layout.page(i), whole.pages[size_t(i)]), qPrintable(QString::number(i + 1)));
        }
    }

    // A page whose rows cannot be read (rows read when a page is shown) is
    // painted blank, and the error is reported once the paint is over: no
    // exception crosses the paint event.
    void aPageThatCannotBeMadeIsReportedAfterThePaint()
    {
        // Claims two pages, but every page() call throws, as when rows cannot be read while a page
        // is shown.
        struct FailingPages final : report::PageSource
        {
            QString documentTitle() const override { return {}; }
            QString documentPeriod() const override { return {}; }
            report::PageSetup pageSetup() const override { return {}; }
            report::PreviewZoom previewZoom() const override { return {}; }
            int pageCount() const override { return 2; }
            report::Page page(int) const override { throw report::ReportError(QStringLiteral("Строки страницы не прочитаны")); }
        } pages;
        QList<MessageBoxCall> messages;
        const ScopedMessageBoxHandler messageLog([&](const MessageBoxCall& call) {
            messages << call;
            return int(AnswerOk);
        });
        report::PageView view(pages);
        view.resize(400, 600);
        view.show();
        // repaint() paints synchronously, yet no message appears during it. The message comes only
        // later through the event loop, as QTRY_VERIFY waits for it.
        view.viewport()->repaint();
        QVERIFY(messages.isEmpty());
        QTRY_VERIFY(!messages.isEmpty());
        QVERIFY(messages.front().text.contains(QStringLiteral("Строки страницы не прочитаны")));
    }
};

// Creates the application and runs every private slot as a test. The moc include is needed because
// the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(RenderingTest)
#include "tst_engine_rendering.moc"
