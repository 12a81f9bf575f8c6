#pragma once

#include "rules/DeletedRecords.h"
#include "rules/Session.h"
#include "ui/TabelForm.h"

#include <QDate>

#include <vector>

class DatePicker;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

// "Удалённые записи": the shift records deleted in a period and not brought
// back, each with when and by whom it was deleted and the record as it was;
// the marked ones are brought back in one step through the rules, and a row
// the rules refuse is named with the reason. The administrator's.
class TForm29 : public TabelForm
{
    Q_OBJECT

public:
    explicit TForm29(QWidget* parent = nullptr);

    DatePicker* DateFrom;    // "с": the first day of deletions listed
    DatePicker* DateTo;      // "по": the last
    QComboBox* ComboBox1;    // "Рабочий": "Все рабочие", then each worker with deleted records
    QPushButton* Button1;    // "Показать"
    QTableWidget* Grid1;     // a mark, then the deletion and the record; the refusal last
    QLabel* Label1;          // "Удалённых записей: 12"
    QPushButton* Button2;    // "Отметить все"
    QPushButton* Button3;    // "Восстановить" the marked records
    QPushButton* Button4;    // "Закрыть"

    // Lists the records deleted from one day to another (both included),
    // one worker's when workerId is not 0, and shows the window modally.
    void showDeleted(const Session& session, const QDate& from, const QDate& to, int workerId = 0);

    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();

    // The grid's columns.
    enum Column { Mark, When, Who, Number, Day, Shift, Worker, Product, Operation, Colour, Hours, Quantity, Rejects,
                  Price, Accepted, Refusal, ColumnCount };

private:
    void read();
    void fillWorkers();
    void fill();

    Session m_session;
    int m_workerId = 0;
    std::vector<DeletedRecord> m_records;
};

extern TForm29* Form29;
