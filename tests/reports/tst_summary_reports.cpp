#include "data/QueryFilter.h"
#include "journal/Unit1.h"
#include "spreadsheet/DocumentOpener.h"
#include "reports/ReportOpeners.h"
#include "reports/Unit16.h"
#include "reports/Unit17.h"
#include "reports/Unit18.h"
#include "reports/Unit20.h"
#include "reports/Unit21.h"
#include "tests/fixture/MessageLog.h"
#include "tests/fixture/ReportWindows.h"
#include "tests/fixture/TestDatabase.h"
#include "tests/fixture/WindowSteps.h"
#include "tests/fixture/TestMain.h"
#include "tests/fixture/XlsxContents.h"
#include "ui/DatePicker.h"
#include "ui/RadioGroup.h"
#include "ui/SaveFileName.h"
#include "ui/ShowModal.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include "reports/engine/PageView.h"
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QDate kFrom(2026, 2, 1);
const QDate kTo(2026, 3, 1);

// What a preview was shown with, read while it was on screen.
struct ShownReport
{
    bool queryOpen = false;
    QVariant data1;
    QVariant data2;
    bool filtered = false;
    std::optional<QueryFilter> filter;
    QString title;
    int rows = 0;        // the query's rows after its filter
    int detailLines = 0; // detail bands on the previewed pages
    int previewPages = 0;
};

int detailLines(const report::PreparedReport& prepared)
{
    int lines = 0;
    for (const report::Page& page : prepared.pages) {
        for (const report::PlacedBand& band : page.bands)
            lines += band.name == u"QRBand5" ? 1 : 0;
    }
    return lines;
}

QStringList detailTexts(const report::PreparedReport& prepared, const QString& element)
{
    QStringList result;
    for (const report::Page& page : prepared.pages) {
        for (const report::DrawItem& item : page.items) {
            if (item.band == u"QRBand5" && item.element == element)
                result << item.text;
        }
    }
    return result;
}

int pdfPageCount(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return int(QString::fromLatin1(file.readAll()).count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]"))));
}

} // namespace

// The summary reports window: its period from the journal's menu, the four
// period reports, the product-group workbook, the roles, PDF from a preview.
class SummaryReportsTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<TestDataModule> module;
    // The windows these tests drive: the journal, whose menu opens the
    // reports through the registry, and the reports' own.
    struct Windows
    {
        MadeWindow<TForm1> journal{Form1};
        ReportWindows reports;
        windows::ScopedOpeners openers{openersOf(addReportOpeners)};
    };
    std::unique_ptr<Windows> windows;
    std::unique_ptr<QTemporaryDir> folder;
    QStringList opened;
    ScopedOpenDocumentHandler opener{[this](const QString& path) {
        opened << path;
        return true;
    }};

    struct Layout
    {
        QPushButton* button;
        Query* query;
        report::Report* report;
        report::ReportElement* title;
    };

    static Layout layout(const QString& button)
    {
        if (button == u"Button4")
            return {Form18->Button4, &Form16->t_Report, &Form16->QuickRep1, &Form16->QRLabel1};
        if (button == u"Button2")
            return {Form18->Button2, &Form17->t_Report, &Form17->QuickRep1, &Form17->QRLabel1};
        if (button == u"Button1")
            return {Form18->Button1, &Form20->w_Report, &Form20->QuickRep1, &Form20->QRLabel1};
        return {Form18->Button3, &Form21->i_Report, &Form21->QuickRep1, &Form21->QRLabel1};
    }

    static void setPeriod(const QDate& from, const QDate& to, int kind = 0)
    {
        Form18->DTPicker1->setDate(from);
        Form18->DTPicker2->setDate(to);
        Form18->RadioGroup1->setItemIndex(kind);
    }

    // Presses the button with the preview answered by the test; what the
    // preview was shown with, or nothing when no preview came.
    static std::optional<ShownReport> press(const Layout& target)
    {
        std::optional<ShownReport> shown;
        const ScopedShowModalHandler preview([&](QDialog& dialog) {
            QCOMPARE(dialog.objectName(), QStringLiteral("ReportPreview"));
            ShownReport seen;
            seen.queryOpen = target.query->isActive();
            seen.data1 = target.query->param(QStringLiteral("data1"));
            seen.data2 = target.query->param(QStringLiteral("data2"));
            seen.filtered = target.query->isFiltered();
            seen.filter = target.query->filter();
            seen.title = target.title->text;
            seen.rows = target.query->recordCount();
            seen.detailLines = detailLines(target.report->prepared());
            if (auto* widget = dialog.findChild<report::PageView*>())
                seen.previewPages = widget->pageCount();
            shown = seen;
        });
        target.button->click();
        return shown;
    }

    // Runs the export with the file handed to the test; the saved workbook's path.
    QString exportWorkbook()
    {
        opened.clear();
        Form18->Button6->click();
        return opened.size() == 1 ? opened.front() : QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        db = std::make_unique<TestDatabase>();
        module = std::make_unique<TestDataModule>(*db);
        db->exec("INSERT INTO accounts_dep.person (fio) VALUES ('Андреев Антон'), ('Борисов Борис')");
        db->exec("INSERT INTO accounts_dep.izdel (marka, nom, massa) VALUES "
                 "('КК-120', 'Кляммеры', 0.25), ('СМ-1', '', 0.5), ('ХЧ-20', 'Хомуты', 1.1)");
        db->exec("INSERT INTO accounts_dep.vid_oper (vid) VALUES ('Штамповка'), ('Покраска')");
        db->exec("INSERT INTO accounts_dep.oper (i_id, vid, naimen, cena_new) VALUES "
                 "(1, 1, 0, 1), (1, 2, 1, 1), (2, 1, 0, 1), (3, 2, 0, 1)");
        // February: finished and blank lines, primer, a RAL colour, a product
        // without group name; March: one more line.
        db->exec("INSERT INTO accounts_dep.smena (data, smena, w_id, i_id, o_id, cena, kol_vo, brak, color) VALUES "
                 "('2026-02-02', 1, 1, 1, 1, 1.5, 10, 1, 0), "
                 "('2026-02-03', 1, 1, 1, 2, 0.5, 8, 0, 1), "
                 "('2026-02-27', 2, 2, 2, 3, 2, 7, 0, 0), "
                 "('2026-02-28', 3, 2, 3, 4, 3, 3, 0, 7035), "
                 "('2026-03-01', 1, 1, 1, 1, 1.5, 100, 0, 0)");
    }

    void init()
    {
        windows = std::make_unique<Windows>();
        Form1->applySession(Session(AccessRole::Administrator));
        Form18->applySession(Session(AccessRole::Administrator));
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(folder->isValid());
        Form18->Excel.setOutputFolder(folder->filePath(QStringLiteral("Документы")));
    }

    void cleanup()
    {
        windows.reset();
        folder.reset();
    }

    // The menu presets the month before today's, whatever the journal shows,
    // and the journal is activated again afterwards.
    void menuPresetsThePreviousMonth_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::newRow("mid-year") << QDate(2026, 7, 15) << QDate(2026, 6, 1) << QDate(2026, 7, 1);
        QTest::newRow("January") << QDate(2026, 1, 10) << QDate(2025, 12, 1) << QDate(2026, 1, 1);
        QTest::newRow("first of the month") << QDate(2026, 3, 1) << QDate(2026, 2, 1) << QDate(2026, 3, 1);
        QTest::newRow("last of the year") << QDate(2025, 12, 31) << QDate(2025, 11, 1) << QDate(2025, 12, 1);
    }

    void menuPresetsThePreviousMonth()
    {
        QFETCH(QDate, today);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        Form1->today = [today] { return today; };
        Form1->show();
        Form1->DateT->setDate(QDate(2020, 5, 5));
        setPeriod(QDate(2019, 1, 1), QDate(2019, 2, 1));
        int shown = 0;
        {
            const ScopedShowModalHandler reports([&](QDialog& dialog) {
                QCOMPARE(&dialog, static_cast<QDialog*>(Form18));
                QCOMPARE(Form18->windowTitle(), QStringLiteral("Отчеты"));
                QCOMPARE(Form18->DTPicker1->date(), from);
                QCOMPARE(Form18->DTPicker2->date(), to);
                ++shown;
            });
            Form1->N10->trigger();
        }
        QCOMPARE(shown, 1);
        QCOMPARE(Form1->DateT->date(), today); // the journal's activation ran
        Form1->hide();
    }

    // Each button: its layout's query with the period and the product kind,
    // the title with both dates, every filtered row on the preview, and the
    // query closed afterwards.
    void reportButtons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("titlePrefix");
        QTest::addColumn<int>("rows");
        const QString workers = QStringLiteral("   Отчет по рабочим за период с ");
        const QString products = QStringLiteral("   Отчет по продукции за период с ");
        const QString workerDetail = QStringLiteral("   Детальный отчет по рабочим за период с ");
        const QString productDetail = QStringLiteral("   Детальный отчет по продукции за период с ");
        QTest::newRow("workers, all") << "Button4" << 0 << workers << 4;
        QTest::newRow("workers, finished") << "Button4" << 1 << workers << 3;
        QTest::newRow("products, all") << "Button2" << 0 << products << 4;
        QTest::newRow("products, blanks") << "Button2" << 2 << products << 1;
        QTest::newRow("worker detail, all") << "Button1" << 0 << workerDetail << 4;
        QTest::newRow("worker detail, finished") << "Button1" << 1 << workerDetail << 3;
        QTest::newRow("product detail, all") << "Button3" << 0 << productDetail << 4;
        QTest::newRow("product detail, blanks") << "Button3" << 2 << productDetail << 1;
    }

    void reportButtons()
    {
        QFETCH(QString, button);
        QFETCH(int, kind);
        QFETCH(QString, titlePrefix);
        QFETCH(int, rows);
        const Layout target = layout(button);
        setPeriod(kFrom, kTo, kind);

        const std::optional<ShownReport> shown = press(target);
        QVERIFY(shown.has_value());
        QVERIFY(shown->queryOpen);
        QCOMPARE(shown->data1, QVariant(QDateTime(kFrom, QTime(0, 0))));
        QCOMPARE(shown->data2, QVariant(QDateTime(kTo, QTime(0, 0))));
        QCOMPARE(shown->filtered, kind != 0);
        if (kind != 0)
            QCOMPARE(shown->filter, QueryFilter::equals(QStringLiteral("naimen"), kind == 1 ? 0 : 1));
        QCOMPARE(shown->title, titlePrefix + QStringLiteral("01.02.2026 по 28.02.2026")); // the last day read
        QCOMPARE(shown->rows, rows);
        QCOMPARE(shown->detailLines, rows);
        QCOMPARE(shown->previewPages, 1);
        QVERIFY(!target.query->isActive());

        // "Все" afterwards switches the filter off again and shows every row.
        setPeriod(kFrom, kTo, 0);
        const std::optional<ShownReport> all = press(target);
        QVERIFY(all.has_value());
        QVERIFY(!all->filtered);
        QCOMPARE(all->detailLines, 4);
    }

    // A second run with another period, or "по" not after "с", shows the rows
    // of its own period.
    void eachRunShowsItsOwnPeriod()
    {
        const Layout detail = layout(QStringLiteral("Button3"));
        setPeriod(kFrom, kTo);
        QCOMPARE(press(detail)->detailLines, 4);
        QCOMPARE(detailTexts(detail.report->prepared(), QStringLiteral("QRDBText7")).size(), 4);

        setPeriod(kTo, QDate(2026, 4, 1));
        const std::optional<ShownReport> march = press(detail);
        QVERIFY(march.has_value());
        QCOMPARE(march->title, QStringLiteral("   Детальный отчет по продукции за период с 01.03.2026 по 31.03.2026"));
        QCOMPARE(march->detailLines, 1);
        QCOMPARE(detailTexts(detail.report->prepared(), QStringLiteral("QRDBText7")), QStringList{"100"});

        // Another button right after it reads the same new period.
        const std::optional<ShownReport> products = press(layout(QStringLiteral("Button2")));
        QCOMPARE(products->detailLines, 1);

        for (const QDate& to : {kTo, QDate(2026, 1, 1)}) {
            setPeriod(kTo, to);
            const std::optional<ShownReport> empty = press(detail);
            QVERIFY(empty.has_value());
            QCOMPARE(empty->detailLines, 0);
            QCOMPARE(empty->previewPages, 1);
        }
    }

    // The same report opened again after a record was added shows it: rows are
    // read afresh and pages made from them, for each of the four reports.
    void reopenedReportShowsNewRecords_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("workers") << "Button4";
        QTest::newRow("products") << "Button2";
        QTest::newRow("workers detail") << "Button1";
        QTest::newRow("products detail") << "Button3";
    }

    void reopenedReportShowsNewRecords()
    {
        QFETCH(QString, button);
        const Layout target = layout(button);
        setPeriod(kFrom, kTo);
        const std::optional<ShownReport> first = press(target);
        QVERIFY(first.has_value());
        db->exec("INSERT INTO accounts_dep.smena (data, smena, w_id, i_id, o_id, cena, kol_vo, brak, color) "
                 "VALUES ('2026-02-10', 1, 2, 3, 4, 1, 5, 0, 9005)");
        const auto removeRecord = qScopeGuard([&] { db->exec("DELETE FROM accounts_dep.smena WHERE color = 9005"); });
        const std::optional<ShownReport> second = press(target);
        QVERIFY(second.has_value());
        QCOMPARE(second->rows, first->rows + 1);
        QCOMPARE(second->detailLines, first->detailLines + 1);
    }

    // The workbook: the header, one row per filtered row with the group, the
    // operation with its colour, the kind, boxes and good pieces as numbers,
    // and the caption counting the rows.
    void exportByProductGroup_data()
    {
        using Row = QStringList; // A..E as shown, numbers in the C locale
        QTest::addColumn<int>("kind");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QList<Row>>("rows");
        const Row noGroup{"", "Штамповка", "Готовая продукция", "3.5", "7"};
        const Row clamps{"Кляммеры", "Штамповка", "Готовая продукция", "2.25", "9"};
        const Row primed{"Кляммеры", "Покраска (грунт)", "Заготовки", "2", "8"};
        const Row ral{"Хомуты", "Покраска (цвет: 7035)", "Готовая продукция", "3.3", "3"};
        QTest::newRow("all") << 0 << kTo << QList<Row>{noGroup, clamps, primed, ral};
        QTest::newRow("finished") << 1 << kTo << QList<Row>{noGroup, clamps, ral};
        QTest::newRow("blanks") << 2 << kTo << QList<Row>{primed};
        QTest::newRow("с = по") << 0 << kFrom << QList<Row>{};
        QTest::newRow("по before с") << 0 << QDate(2026, 1, 1) << QList<Row>{};
    }

    void exportByProductGroup()
    {
        using Row = QStringList;
        QFETCH(int, kind);
        QFETCH(QDate, to);
        QFETCH(QList<Row>, rows);
        setPeriod(kFrom, to, kind);
        Form18->Button6->setText(QStringLiteral("Excel"));

        const QString path = exportWorkbook();
        QVERIFY(!path.isEmpty());
        QVERIFY(QFileInfo(path).fileName().startsWith(
            QStringLiteral("Сводный отчет 01.02.2026-%1").arg(to.addDays(-1).toString(QStringLiteral("dd.MM.yyyy")))));
        QCOMPARE(Form18->Button6->text(), QStringLiteral("Excel")); // idle again after the export
        QVERIFY(!Form18->XLS_Rep.isActive());

        const XlsxContents file(path);
        QCOMPARE(file.error(), QString());
        const QString columns = QStringLiteral("ABCDE");
        Row header;
        for (const QChar column : columns)
            header << file.cell(column + QStringLiteral("1")).value_or(XlsxContents::Cell{}).text;
        QCOMPARE(header, Row({"Наименование", "Операция", "Вид продукции", "Коробки", "Кол-во"}));

        QList<Row> written;
        for (int row = 2; row <= rows.size() + 1; ++row) {
            Row line;
            for (int column = 0; column < columns.size(); ++column) {
                const std::optional<XlsxContents::Cell> cell = file.cell(columns[column] + QString::number(row));
                if (column >= 3) { // boxes and pieces are numbers a spreadsheet can add
                    QVERIFY2(cell && cell->number, qPrintable(columns[column] + QString::number(row)));
                    line << QString::number(cell->value, 'g', 15);
                } else {
                    line << (cell ? cell->text : QString());
                }
            }
            written << line;
        }
        QVERIFY(!file.cell(QStringLiteral("B%1").arg(rows.size() + 2)).has_value());
        // Rows come in group order; within a group in any order.
        std::sort(written.begin(), written.end());
        std::sort(rows.begin(), rows.end());
        QCOMPARE(written, rows);
    }

    // The writer cannot make a workbook: its messages, nothing saved, the
    // caption as it was and the query closed.
    void exportWithoutWorkbook()
    {
        QFile blocker(folder->filePath(QStringLiteral("файл")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        Form18->Excel.setOutputFolder(blocker.fileName() + QStringLiteral("/Документы"));
        setPeriod(kFrom, kTo);
        MessageLog log;
        QCOMPARE(exportWorkbook(), QString());
        QCOMPARE(log.texts(), QStringList({"Невозможно открыть Microsoft Excel.", "Ошибка открытия файла Microsoft Excel."}));
        QCOMPARE(Form18->Button6->text(), QStringLiteral("Excel"));
        QVERIFY(!Form18->XLS_Rep.isActive());
    }

    // The sign-in's restrictions reach this window (each role's rights are the
    // rules' test): one role with every report, one held to a kind without the
    // period reports.
    void roles_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("allReports"); // Button1, Button2, Button4, Button6
        QTest::addColumn<bool>("kindChoice");
        QTest::addColumn<int>("kind");
        QTest::newRow("read-only") << "ledgro" << true << true << 0;
        QTest::newRow("warehouse") << "storq" << false << false << 1;
    }

    void roles()
    {
        QFETCH(QString, password);
        QFETCH(bool, allReports);
        QFETCH(bool, kindChoice);
        QFETCH(int, kind);
        // The journal holds the session of the sign-in (the sign-in's own test
        // shows it handed over).
        const std::optional<Session> signedIn = Session::signIn(password);
        QVERIFY(signedIn.has_value());
        Form1->applySession(*signedIn);
        {
            // The journal hands its session on when it opens this window.
            const ScopedShowModalHandler reports([](QDialog& dialog) { QCOMPARE(&dialog, static_cast<QDialog*>(Form18)); });
            Form1->N10->trigger();
        }
        for (QPushButton* button : {Form18->Button1, Form18->Button2, Form18->Button4, Form18->Button6})
            QCOMPARE(button->isEnabled(), allReports);
        for (QWidget* control : QList<QWidget*>{Form18->Button3, Form18->Button5, Form18->DTPicker1, Form18->DTPicker2})
            QVERIFY(control->isEnabled());
        QCOMPARE(Form18->RadioGroup1->isEnabled(), kindChoice);
        QCOMPARE(Form18->RadioGroup1->itemIndex(), kind);

        // What stays usable works: the detailed product report, for finished
        // products only under the warehouse role.
        Form18->DTPicker1->setDate(kFrom);
        Form18->DTPicker2->setDate(kTo);
        const std::optional<ShownReport> shown = press(layout(QStringLiteral("Button3")));
        QVERIFY(shown.has_value());
        QCOMPARE(shown->detailLines, kind == 1 ? 3 : 4);
    }

    // From the preview of a report: the PDF holds the pages shown, under the
    // report's name and its period.
    void pdfFromThePreview()
    {
        setPeriod(kFrom, kTo);
        const QString path = folder->filePath(QStringLiteral("отчет.pdf"));
        QString proposed;
        int previewPages = 0;
        const ScopedSaveFileNameHandler chooser([&](const SaveFileNameRequest& request) {
            proposed = request.proposedPath;
            return path;
        });
        {
            const ScopedShowModalHandler preview([&](QDialog& dialog) {
                auto* save = dialog.findChild<QAction*>(QStringLiteral("savePdfAction"));
                QVERIFY(save != nullptr);
                previewPages = dialog.findChild<report::PageView*>()->pageCount();
                save->trigger();
            });
            Form18->Button4->click();
        }
        QCOMPARE(QFileInfo(proposed).fileName(), QStringLiteral("Отчет по рабочим 01.02.2026-28.02.2026.pdf"));
        QVERIFY(previewPages >= 1);
        QCOMPARE(pdfPageCount(path), previewPages);
        QCOMPARE(pdfPageCount(path), Form16->QuickRep1.pageCount());
    }
};

TABEL_TEST_MAIN(SummaryReportsTest)
#include "tst_summary_reports.moc"
