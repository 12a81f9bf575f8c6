#pragma once

#include "rules/MonthClose.h"
#include "rules/Session.h"
#include "ui/TabelForm.h"

#include <QDate>

#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// "Закрытие месяца": the months with their state, and closing and reopening
// them (the administrator's). What a close forbids the rules and the database
// decide (MonthClose); the window shows the months and asks.
class TForm30 : public TabelForm
{
    Q_OBJECT

public:
    explicit TForm30(QWidget* parent = nullptr);

    QTableWidget* StringGrid1; // one row per month, the latest first
    QLabel* Label1;            // "Причина открытия"
    QLineEdit* Edit1;          // the reason of a reopening
    QPushButton* Button1;      // "Закрыть месяц"
    QPushButton* Button2;      // "Открыть месяц"
    QPushButton* Button3;      // "Выход"

    // Shows the months modally; refused for a role that may not close them.
    void showMonths(const Session& session);
    // The opening steps alone.
    void prepare(const Session& session);

    // The month of the current row; invalid when there is none.
    QDate selectedMonth() const;
    void selectMonth(const QDate& month);

    void Button1Click();
    void Button2Click();

    // The workstation's date; tests put a fixed day here.
    std::function<QDate()> today = [] { return QDate::currentDate(); };

private:
    void showMonthsList();
    void showSelected();

    Session m_session;
    std::vector<MonthState> m_months;
};

extern TForm30* Form30;
