#pragma once

#include <QGroupBox>
#include <QString>

class QComboBox;
class QLineEdit;
class QPushButton;

// "Изменения за период" of the summary window: which changes to list (one
// table or all, one worker or all) and the two ways to list them.
class ChangeFilterBox : public QGroupBox
{
    Q_OBJECT

public:
    explicit ChangeFilterBox(QWidget* parent = nullptr);

    QComboBox* ComboBox1; // "Таблица": "Все таблицы", then each table the history keeps
    QLineEdit* Edit1;     // "Рабочий", filled by the pick; empty: every worker
    QPushButton* Button1; // "..." picks the worker from the worker list
    QPushButton* Button2; // "Все" lists every worker again
    QPushButton* Button3; // "Изменения за период": the printed list
    QPushButton* Button4; // "Excel"
    QPushButton* Button5; // "Удалённые записи": the records deleted in the period, to restore

    // The table chosen as stored ("smena"), empty for all.
    QString table() const;
    // The worker chosen, 0 for all.
    int workerId() const { return m_workerId; }
    QString workerName() const;
    // What is chosen, for a title: "; Запись журнала; Петров Пётр", empty for all.
    QString choiceText() const;
    void setWorker(int id, const QString& name);

    void Button1Click();
    void Button2Click();

private:
    int m_workerId = 0;
};
