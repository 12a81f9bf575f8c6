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
#include <QMouseEvent>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QToolTip>
#include <QVBoxLayout>

TForm26* Form26 = nullptr;

namespace {

QChartView* addChartTab(QTabWidget* tabs, const char* name, const QString& caption)
{
    auto* view = new QChartView(tabs);
    view->setObjectName(QString::fromLatin1(name));
    view->setRenderHint(QPainter::Antialiasing);
    // The figure under the pointer follows every move, no button pressed.
    view->viewport()->setMouseTracking(true);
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
    const std::unique_ptr<QChart> previous(view->chart());
    view->setChart(chart.release());
}

QString kindText(ProductKind kind)
{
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

// What the charts show: "с 01.11.2026 по 30.11.2026 (готовая продукция)".
QString shownText(const ChartPeriod& period)
{
    return QStringLiteral("с ") + periodText(period.from, period.to, QStringLiteral(" по ")) + kindText(period.kind);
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
    column->addWidget(PageControl1, 1);

    auto* buttons = new QHBoxLayout;
    Button1 = addButton(this, buttons, "Button1", QStringLiteral("Сохранить"));
    Button2 = addButton(this, buttons, "Button2", QStringLiteral("Печать"));
    buttons->addStretch(1);
    Button3 = addButton(this, buttons, "Button3", QStringLiteral("Закрыть")); // Esc closes the dialog as well
    column->addLayout(buttons);

    for (QChartView* view : {ChartView1, ChartView2, ChartView3})
        view->viewport()->installEventFilter(this);
    connect(Button1, &QPushButton::clicked, this, guarded(this, &TForm26::Button1Click));
    connect(Button2, &QPushButton::clicked, this, guarded(this, &TForm26::Button2Click));
    connect(Button3, &QPushButton::clicked, this, guarded(this, &TForm26::Button3Click));
}

void TForm26::drawPeriod(const ChartRequest& request)
{
    request.session.require(Action::PeriodReports);
    const ChartPeriod& period = request.period;
    {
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
    const QString shown = shownText(m_period);
    showChart(ChartView1, period_charts::outputChart(m_output, shown));
    showChart(ChartView2, period_charts::earningsChart(m_earnings, shown));
    showChart(ChartView3, period_charts::rejectsChart(m_rejects, shown));
    setWindowTitle(QStringLiteral("Графики за период ") + shown);
}

void TForm26::showPeriod(const ChartRequest& request)
{
    drawPeriod(request);
    PageControl1->setCurrentIndex(0);
    showModal(*this);
}

bool TForm26::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseMove) {
        for (QChartView* view : {ChartView1, ChartView2, ChartView3}) {
            if (watched != view->viewport() || view->chart() == nullptr)
                continue;
            runGuarded([&] {
                const auto* move = static_cast<const QMouseEvent*>(event);
                const QPoint at = move->position().toPoint();
                const QString text = period_charts::tipAt(*view->chart(), view->chart()->mapFromScene(view->mapToScene(at)));
                if (text.isEmpty())
                    QToolTip::hideText();
                else
                    QToolTip::showText(view->viewport()->mapToGlobal(at), text, view->viewport());
            });
        }
    }
    return TabelForm::eventFilter(watched, event);
}

QChart* TForm26::currentChart() const
{
    auto* view = qobject_cast<QChartView*>(PageControl1->currentWidget());
    return view != nullptr ? view->chart() : nullptr;
}

QString TForm26::currentChartName() const
{
    switch (PageControl1->currentIndex()) {
    case 1:
        return QString::fromUtf16(period_charts::kEarningsName);
    case 2:
        return QString::fromUtf16(period_charts::kRejectsName);
    default:
        return QString::fromUtf16(period_charts::kOutputName);
    }
}

void TForm26::Button1Click()
{
    QChart* chart = currentChart();
    if (chart == nullptr)
        return;
    // Named by the chart, the kind and the period: two kinds of one period get two names.
    const QString period = periodText(m_period.from, m_period.to, QStringLiteral("-"));
    const QString name = suggestedFileName(currentChartName() + kindText(m_period.kind), period,
                                           QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")),
                                           QStringLiteral("png"));
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QDir().mkpath(documents);
    QString path = chooseSaveFileName(this, QStringLiteral("Сохранить график"), QDir(documents).filePath(name),
                                      QStringLiteral("Изображение PNG (*.png);;Документ PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    const QString suffix = QFileInfo(path).suffix().toLower();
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
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10),
                                      QPageLayout::Millimeter));
    printer.setDocName(chart->title());
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("Печать"));
    if (showModal(dialog) != QDialog::Accepted)
        return;
    if (!chart_picture::print(*chart, printer))
        showRefusal(QStringLiteral("Не удалось напечатать график."));
}

void TForm26::Button3Click()
{
    close();
}
