#pragma once

#include "reports/engine/MemorySource.h"
#include "reports/engine/Report.h"
#include "rules/ChangeHistory.h"
#include "ui/TabelForm.h"

#include <QString>

#include <memory>
#include <vector>

class QWidget;

// What the summary window hands the layout of the changes of a period.
struct ChangesRequest
{
    QString title;
    QString period; // as the name of a saved file reads it: "01.02.2026-01.03.2026"
    std::vector<ChangeLine> lines;
};

// "Изменения за период": every change of a period, oldest first, each under a
// line with when, who, which row, whose and what was done, its texts below;
// the number of changes at the end. A hidden window that holds the report;
// showChanges lays the lines out and previews them under the title.
class TForm27 : public TabelForm
{
    Q_OBJECT

public:
    explicit TForm27(QWidget* parent = nullptr);

    void showChanges(const ChangesRequest& request, QWidget* parent);

    report::Report QuickRep1;
    report::ReportElement& QRLabel1;

    // The rows the report prints, one per line of a change.
    static std::unique_ptr<report::MemorySource> sourceOf(const std::vector<ChangeLine>& lines);

private:
    std::unique_ptr<report::MemorySource> m_source;
};

extern TForm27* Form27;
