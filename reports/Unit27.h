#pragma once

#include "reports/engine/Report.h"
#include "reports/engine/ReportSource.h"
#include "rules/ChangeHistory.h"
#include "ui/TabelForm.h"

#include <QString>

#include <memory>

class QWidget;

// What the summary window hands the layout of the changes of a period.
struct ChangesRequest
{
    QString title;
    QString period; // as the name of a saved file reads it: "01.02.2026-01.03.2026"
    Session session;
    ChangeFilter filter;
};

// The lines of the changes as the rows of the report, each made when it is
// read: change_id, first (1 on a change's first line), when_text, who,
// subject, worker, action, text. The lines are not owned.
class ChangeLinesSource final : public report::ReportSource
{
public:
    explicit ChangeLinesSource(const ChangeLineList& lines) : m_lines(lines) {}

    int rowCount() const override { return m_lines.count(); }
    bool hasField(const QString& field) const override;
    QVariant value(int row, const QString& field) const override;
    // A change's lines after its first read alike in change_id and first.
    int rowsAlike(int row, const QStringList& fields) const override;

private:
    const ChangeLineList& m_lines;
    // The line last read: a band reads several fields of one row.
    mutable int m_cachedRow = -1;
    mutable ChangeLine m_cached;
};

// "Изменения за период": every change of a period, oldest first, each under a
// line with when, who, which row, whose and what was done, its texts below;
// the number of changes at the end. A hidden window that holds the report;
// showChanges reads the period's first changes, previews their first page
// under the title and reads the next parts while the preview counts its
// pages (see ChangeLinesInParts), and lets them go when the preview closes.
class TForm27 : public TabelForm
{
    Q_OBJECT

public:
    explicit TForm27(QWidget* parent = nullptr);

    void showChanges(ChangesRequest request, QWidget* parent);

    report::Report QuickRep1;
    report::ReportElement& QRLabel1;

private:
    std::unique_ptr<ChangeLinesInParts> m_lines;
    std::unique_ptr<ChangeLinesSource> m_source;
};

extern TForm27* Form27;
