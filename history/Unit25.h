#pragma once

#include "rules/ChangeHistory.h"
#include "rules/Session.h"
#include "ui/TabelForm.h"

#include <QString>

#include <vector>

class QLabel;
class QPushButton;
class QTableWidget;

// "История изменений": the changes of one shift record, worker or operation,
// newest first, each with when, who and what changed. It only reads.
class TForm25 : public TabelForm
{
    Q_OBJECT

public:
    explicit TForm25(QWidget* parent = nullptr);

    QLabel* Label1;       // what the history is of
    QTableWidget* Grid1;  // "Когда", "Кто", "Действие", "Что изменено"
    QLabel* Label2;       // "Изменений не записано." for a row without history
    QPushButton* Button1; // "Закрыть"

    // Reads the history of a row and shows it modally under the caption.
    void showHistory(const Session& session, HistorySubject subject, qint64 id, const QString& caption);

    void Button1Click();

private:
    void fill(const std::vector<ChangeEntry>& entries);
};

extern TForm25* Form25;
