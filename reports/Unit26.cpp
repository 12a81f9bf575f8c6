/*
 * Shows three charts for a period and product kind, one tab each for output by month, earnings by
 * worker and rejects by type. drawPeriod checks the session, reads the figures, stores them with
 * the period and builds the charts; showPeriod draws, returns to the first tab and shows the
 * window modally. Save and Print act on the chart of the current tab, and Save names its file from
 * the period stored by drawPeriod.
 */
#include "reports/Unit26.h"

#include "data/Unit6.h"
#include "reports/ChartPicture.h"
#include "reports/PeriodCharts.h"
#include "rules/Format.h"
#include "ui/DocumentFileName.h"
#include "ui/FormFont.h"
#include "ui/HandlerGuard.h"
#include "ui/MessageBox.h"
#include "ui/SaveFileName.h"
#include "ui/WholeFile.h"
#include "ui/ShowModal.h"
#include "ui/WaitCursor.h"

#include <QChart>
#include <QChartView>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QVBoxLayout>

TForm26* Form26 = nullptr;

namespace {

QChartView* addChartTab(QTabWidget* tabs, const char* name, const QString& caption)
{
    auto* view = new QChartView(tabs);
    view->setObjectName(QString::fromLatin1(name));
    view->setRenderHint(QPainter::Antialiasing);
    tabs->addTab(view, caption);
    return view;
}

QPushButton* addButton(QWidget* parent, QBoxLayout* layout, const char* name, const QString& caption)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    layout->addWidget(button);
    return button;
}

// The view takes the chart and lets go of the one it showed before.
void showChart(QChartView* view, std::unique_ptr<QChart> chart)
{
    // The old chart is held until this function ends, after setChart has replaced it, because the
    // view releases its previous chart without deleting it.
    const std::unique_ptr<QChart> previous(view->chart());
    view->setChart(chart.release());
}

QString kindText(ProductKind kind)
{
    // All kinds adds nothing to the window title.
    switch (kind) {
    case ProductKind::Finished:
        return QStringLiteral(" (готовая продукция)");
    case ProductKind::Blanks:
        return QStringLiteral(" (заготовки)");
    case ProductKind::All:
        break;
    }
    return {};
}

} // namespace

TForm26::TForm26(QWidget* parent) : TabelForm(parent)
{
    setObjectName(QStringLiteral("Form26"));
    setWindowTitle(QStringLiteral("Графики"));
    setFont(formFont());
    setSizeGripEnabled(true);
    resize(1240, 800);

    auto* column = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    ChartView1 = addChartTab(PageControl1, "ChartView1", QStringLiteral("Выпуск"));
    ChartView2 = addChartTab(PageControl1, "ChartView2", QStringLiteral("Заработок"));
    ChartView3 = addChartTab(PageControl1, "ChartView3", QStringLiteral("Брак"));
    // Stretch 1 gives the tabs the window's spare height and leaves the buttons at their natural
    // size.
    column->addWidget(PageControl1, 1);

    auto* buttons = new QHBoxLayout;
    Button1 = addButton(this, buttons, "Button1", QStringLiteral("Сохранить"));
    Button2 = addButton(this, buttons, "Button2", QStringLiteral("Печать"));
    buttons->addStretch(1);
    Button3 = addButton(this, buttons, "Button3", QStringLiteral("Закрыть")); // Esc closes the dialog as well
    column->addLayout(buttons);

    connect(Button1, &QPushButton::clicked, this, guarded(this, &TForm26::Button1Click));
    connect(Button2, &QPushButton::clicked, this, guarded(this, &TForm26::Button2Click));
    connect(Button3, &QPushButton::clicked, this, guarded(this, &TForm26::Button3Click));
}

void TForm26::drawPeriod(const ChartRequest& request)
{
    request.session.require(Action::PeriodReports);
    const ChartPeriod& period = request.period;
    {
        // All three figures are read before any member is replaced, so if a read throws, the
        // previous period and figures stay as they were.
        const WaitCursor wait;
        const ChartFigures figures(DataModule6->ADO_DB);
        OutputByMonth output = figures.output(period);
        EarningsByWorker earnings = figures.earnings(period);
        RejectsByType rejects = figures.rejects(period);
        m_period = period;
        m_output = std::move(output);
        m_earnings = std::move(earnings);
        m_rejects = std::move(rejects);
    }
    // Charts are built from the stored figures after the wait cursor has ended.
    showChart(ChartView1, period_charts::outputChart(m_output));
    showChart(ChartView2, period_charts::earningsChart(m_earnings));
    showChart(ChartView3, period_charts::rejectsChart(m_rejects));
    setWindowTitle(QStringLiteral("Графики за период с %1 по %2%3")
                       .arg(dateText(m_period.from), dateText(m_period.to), kindText(m_period.kind)));
}

void TForm26::showPeriod(const ChartRequest& request)
{
    drawPeriod(request);
    // Each showing starts on the output tab.
    PageControl1->setCurrentIndex(0);
    showModal(*this);
}

QChart* TForm26::currentChart() const
{
    auto* view = qobject_cast<QChartView*>(PageControl1->currentWidget());
    // Without a chart view on the current tab, Save and Print do nothing.
    return view != nullptr ? view->chart() : nullptr;
}

void TForm26::Button1Click()
{
    QChart* chart = currentChart();
    if (chart == nullptr)
        return;
    const QString period = dateText(m_period.from) + u'-' + dateText(m_period.to);
    // The suggested name joins the chart title, the period and today's date; the documents folder
    // is created if missing so the dialog can open in it.
    const QString name = suggestedFileName(chart->title(), period,
                                           QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")),
                                           QStringLiteral("png"));
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QDir().mkpath(documents);
    QString path = chooseSaveFileName(this, QStringLiteral("Сохранить график"), QDir(documents).filePath(name),
                                      QStringLiteral("Изображение PNG (*.png);;Документ PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    const QString suffix = QFileInfo(path).suffix().toLower();
    // The suffix is taken before .png is added: report.jpg becomes report.jpg.png and is saved as
    // PNG, and only a .pdf path is written as PDF.
    if (suffix != u"png" && suffix != u"pdf")
        path += QStringLiteral(".png");
    const bool saved = suffix == u"pdf" ? chart_picture::savePdf(*chart, path, chart->title())
                                        : chart_picture::savePng(*chart, path, kPictureSize);
    if (!saved)
        showRefusal(WholeFile::failureText(path));
}

void TForm26::Button2Click()
{
    QChart* chart = currentChart();
    if (chart == nullptr)
        return;
    QPrinter printer(QPrinter::HighResolution);
    // Pages default to A4 landscape with 10 mm margins before the dialog opens.
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10),
                                      QPageLayout::Millimeter));
    printer.setDocName(chart->title());
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("Печать"));
    // Cancelling the dialog prints nothing.
    if (showModal(dialog) != QDialog::Accepted)
        return;
    if (!chart_picture::print(*chart, printer))
        showRefusal(QStringLiteral("Не удалось напечатать график."));
}

void TForm26::Button3Click()
{
    close();
}
