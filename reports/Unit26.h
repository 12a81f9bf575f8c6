#pragma once

#include "rules/ChartFigures.h"
#include "rules/Session.h"
#include "ui/TabelForm.h"

class QChart;
class QChartView;
class QPushButton;
class QTabWidget;

// What the summary reports window hands the charts: the period and kind it
// has chosen, and the session of the sign-in.
struct ChartRequest
{
    ChartPeriod period;
    Session session;
};

// "Графики": output by month, earnings by worker and rejects by operation
// type over a period, one chart a tab; the chart shown is saved as PNG or
// PDF or printed.
class TForm26 : public TabelForm
{
    Q_OBJECT

public:
    explicit TForm26(QWidget* parent = nullptr);

    QTabWidget* PageControl1;
    QChartView* ChartView1; // "Выпуск по месяцам"
    QChartView* ChartView2; // "Заработок по рабочим"
    QChartView* ChartView3; // "Доля брака по видам операций"
    QPushButton* Button1;   // "Сохранить"
    QPushButton* Button2;   // "Печать"
    QPushButton* Button3;   // "Закрыть"

    // The size of a saved PNG, in pixels.
    static constexpr QSize kPictureSize{1600, 1000};

    // Reads the figures of the request's period and shows the charts modally.
    void showPeriod(const ChartRequest& request);
    // Reads the figures and draws the charts without showing the window.
    void drawPeriod(const ChartRequest& request);

    const OutputByMonth& output() const { return m_output; }
    const EarningsByWorker& earnings() const { return m_earnings; }
    const RejectsByType& rejects() const { return m_rejects; }
    // The chart on the tab shown, and its name without what it shows.
    QChart* currentChart() const;
    QString currentChartName() const;

    void Button1Click();
    void Button2Click();
    void Button3Click();

protected:
    // The pointer over a chart: the figure under it as a tooltip.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ChartPeriod m_period;
    OutputByMonth m_output;
    EarningsByWorker m_earnings;
    RejectsByType m_rejects;
};

extern TForm26* Form26;
