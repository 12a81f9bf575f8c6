#include "ReportTestKit.h"

#include "reports/engine/MemorySource.h"
#include "reports/engine/PagePainter.h"
#include "reports/engine/Paginator.h"
#include "reports/engine/Report.h"
#include "reports/engine/ReportPreview.h"
#include "ui/MessageBox.h"
#include "ui/SaveFileName.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QToolBar>
#include <QPdfWriter>
#include <QPrintPreviewWidget>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using report::MemorySource;
using report::PreparedReport;
using report::ReportDefinition;
using report::ReportElement;

namespace {

MemorySource namesAndNumbers(int count)
{
    MemorySource rows({QStringLiteral("fio"), QStringLiteral("n")});
    for (int i = 0; i < count; ++i)
        rows.addRow({QStringLiteral("Рабочий №%1").arg(i), i * 1.5});
    return rows;
}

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

int pdfPageCount(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QString content = QString::fromLatin1(file.readAll());
    return int(content.count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]"))));
}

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

        const QImage image = report::PagePainter::render(prepared.pages.front(), prepared.page, dpi);
        const auto dots = [dpi](double mm) { return int(mm / 25.4 * dpi); };
        QCOMPARE(image.size(), QSize(qRound(210 / 25.4 * dpi), qRound(297 / 25.4 * dpi)));

        // Grey band from 10 to 20 mm, then the detail band from 20 to 30 mm.
        QCOMPARE(QColor(image.pixel(dots(100), dots(15))), QColor(224, 224, 224));
        QVERIFY(isWhite(image.pixel(dots(100), dots(25))));
        QVERIFY(!isWhite(image.pixel(dots(100), dots(30))));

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
        QCOMPARE(image.size(), QSize(qRound(297 / 25.4 * 96), qRound(210 / 25.4 * 96)));
    }

    void previewHookReceivesPreparedPages()
    {
        const MemorySource rows = namesAndNumbers(120);
        report::Report report(listDefinition());
        report.setSource(&rows);
        std::vector<int> captured;
        report.setPreviewHook([&](const PreparedReport& pages) {
            for (const report::Page& page : pages.pages)
                captured.push_back(page.number);
        });
        // Preview without an explicit prepare lays the report out first.
        report.preview();
        QVERIFY(report.pageCount() > 2);
        QCOMPARE(int(captured.size()), report.pageCount());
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
        report.setPreviewHook([&](const PreparedReport& pages) {
            shownNames.clear();
            for (const report::Page& page : pages.pages) {
                for (const report::DrawItem& item : page.items) {
                    if (item.element == u"Name")
                        shownNames << item.text;
                }
            }
        });
        report.preview();
        QCOMPARE(shownNames.size(), 3);

        rows.addRow({QStringLiteral("Новый"), 1});
        report.preview();
        QCOMPARE(shownNames.size(), 4);
        QCOMPARE(shownNames.back(), QStringLiteral("Новый"));

        // An explicit prepare is what the next preview shows, laid out once.
        rows.addRow({QStringLiteral("Ещё один"), 2});
        report.prepare();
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
        definition.documentTitle = QStringLiteral("Список: рабочие/цех");
        const PreparedReport prepared = report::paginate(definition, namesAndNumbers(120));
        QVERIFY(prepared.pages.size() > 2);
        report::ReportPreview preview(prepared);

        QAction* save = preview.savePdfAction();
        QVERIFY(save != nullptr);
        QCOMPARE(save->text(), QStringLiteral("Сохранить в PDF"));
        auto* toolbar = preview.dialog().findChild<QToolBar*>();
        QVERIFY(toolbar != nullptr);
        const QList<QAction*> actions = toolbar->actions();
        QCOMPARE(actions.indexOf(save), actions.size() - 1);
        QCOMPARE(actions[actions.size() - 2]->text(), QStringLiteral("Print"));

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QList<SaveFileNameRequest> requests;
        QString answer = dir.filePath(QStringLiteral("список")); // no suffix: ".pdf" is added
        const ScopedSaveFileNameHandler chooser([&](const SaveFileNameRequest& request) {
            requests << request;
            return answer;
        });
        QList<MessageBoxCall> messages;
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

        answer.clear();
        QVERIFY(QFile::remove(written));
        save->trigger();
        QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());

        answer = dir.filePath(QStringLiteral("нет такой папки/отчет.pdf"));
        save->trigger();
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.front().text,
                 QStringLiteral("Не удалось сохранить файл %1.").arg(QDir::toNativeSeparators(answer)));
        QCOMPARE(messages.front().caption, QStringLiteral("Ошибка"));
    }

    void previewWindowOpensMaximisedAndZoomed_data()
    {
        QTest::addColumn<report::PreviewZoom>("zoom");
        QTest::addColumn<QPrintPreviewWidget::ZoomMode>("mode");
        QTest::newRow("page width") << report::PreviewZoom::PageWidth << QPrintPreviewWidget::FitToWidth;
        QTest::newRow("whole page") << report::PreviewZoom::WholePage << QPrintPreviewWidget::FitInView;
    }

    void previewWindowOpensMaximisedAndZoomed()
    {
        QFETCH(report::PreviewZoom, zoom);
        QFETCH(QPrintPreviewWidget::ZoomMode, mode);
        ReportDefinition definition = listDefinition();
        definition.previewZoom = zoom;
        const PreparedReport prepared = report::paginate(definition, namesAndNumbers(120));

        report::ReportPreview preview(prepared);
        preview.dialog().show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview.dialog()));
        QVERIFY(preview.dialog().windowState() & Qt::WindowMaximized);
        auto* widget = preview.dialog().findChild<QPrintPreviewWidget*>();
        QVERIFY(widget != nullptr);
        QCOMPARE(widget->zoomMode(), mode);
        // The preview painted every page through the printer.
        QCOMPARE(widget->pageCount(), int(prepared.pages.size()));
        QCOMPARE(widget->orientation(), QPageLayout::Portrait);
        preview.dialog().close();
    }
};

QTEST_MAIN(RenderingTest)
#include "tst_engine_rendering.moc"
