#include "reports/engine/Report.h"

#include "reports/engine/Paginator.h"
#include "reports/engine/ReportError.h"
#include "reports/engine/ReportPreview.h"

#include <QApplication>

namespace report {

void Report::prepare()
{
    if (m_source == nullptr)
        throw ReportError(QStringLiteral("Отчету не заданы данные"));
    m_prepared = paginate(m_definition, *m_source);
    m_isPrepared = true;
}

void Report::preview(QWidget* parent)
{
    if (!m_isPrepared)
        prepare();
    m_isPrepared = false;
    if (m_previewHook) {
        m_previewHook(m_prepared);
        return;
    }
    ReportPreview window(m_prepared, parent ? parent : QApplication::activeWindow());
    window.exec();
}

} // namespace report
