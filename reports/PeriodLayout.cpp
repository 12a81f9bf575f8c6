#include "reports/PeriodLayout.h"

#include "data/Unit6.h"

PeriodLayout::PeriodLayout(const QString& name, report::ReportDefinition bands, const QString& sql, QWidget* parent)
    : TabelForm(parent)
    , QuickRep1(std::move(bands))
    , QRLabel1(*QuickRep1.definition().element(QStringLiteral("QRLabel1")))
    , m_rows(DataModule6->ADO_DB)
{
    setObjectName(name);
    // Periods from a day to years: planned for each period, not once for all.
    m_rows.setPlanEachRun(true);
    m_rows.setText(sql);
    QuickRep1.setSource(&m_source);
    layout::previewThroughShowModal(QuickRep1);
}

void PeriodLayout::showPeriod(const layout::PeriodRequest& request, QWidget* parent)
{
    layout::previewPeriod(m_rows, QuickRep1, QRLabel1, request, parent);
}
