#pragma once

#include "rules/ChangeHistory.h"
#include "rules/Session.h"
#include "ui/TabelForm.h"

#include <QString>

#include <vector>

class DigitEdit;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

// "История изменений": the changes of one shift record, worker or operation,
// newest first, each with when, who and what changed. Another row of the same
// kind can be looked up by its number, a deleted worker, operation or type
// also in the list of deleted ones: a deleted row is in no list, but its
// history stays. The administrator takes a record back to an earlier state
// and brings a deleted worker, operation or type back, through the rules.
// A double click on a restoring or a return goes to the change it names.
class TForm25 : public TabelForm
{
    Q_OBJECT

public:
    explicit TForm25(QWidget* parent = nullptr);

    QLabel* Label1;       // what the history is of
    QTableWidget* Grid1;  // "Когда", "Кто", "Действие", "Что изменено"
    QLabel* Label2;       // "Изменений не записано." for a row without history
    DigitEdit* Edit1;     // "№": another row of the same kind, a deleted record's say
    QPushButton* Button2; // "Показать" that row's history
    QPushButton* Button3; // "Вернуть это состояние": a record's earlier version (administrator)
    QComboBox* ComboBox1; // "Удалённые": the deleted rows of a reference kind (administrator)
    QPushButton* Button4; // "Восстановить" a deleted worker, operation or type (administrator)
    QPushButton* Button1; // "Закрыть"

    // Reads the history of a row and shows it modally under the caption.
    void showHistory(const Session& session, HistorySubject subject, qint64 id, const QString& caption);

    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void ComboBox1Change(int index);
    void Grid1DblClick();

    // Whether a record was taken back to an earlier state, or a deleted row
    // brought back, since the window was shown: the lists read again.
    bool tookBack() const { return m_tookBack; }

    // "Запись № 12", "Операция № 5", "Работник № 7"
    static QString rowCaption(HistorySubject subject, qint64 id);

protected:
    // The rows take their height once the columns have their shown widths.
    void FormActivate() override;

private:
    void read(qint64 id, const QString& caption);
    void fill(const std::vector<ChangeEntry>& entries);
    void enableTakeBack();
    void fillDeleted();

    Session m_session;
    HistorySubject m_subject = HistorySubject::ShiftRecord;
    qint64 m_id = 0;
    QString m_caption;
    std::vector<ChangeEntry> m_entries;
    bool m_tookBack = false;
};

extern TForm25* Form25;
