#pragma once

#include "data/Query.h"
#include "reports/LayoutKit.h"
#include "rules/ChangeHistory.h"
#include "rules/Session.h"
#include "spreadsheet/SpreadsheetWriter.h"
#include "ui/TabelForm.h"

#include <QDate>

class ChangeFilterBox;
class DatePicker;
class QGroupBox;
class QPushButton;
class RadioGroup;

// "Отчеты": for a period and a product kind, starts one of the four period
// reports or writes the summary by product group into a workbook.
class TForm18 : public TabelForm
{
    Q_OBJECT

public:
    explicit TForm18(QWidget* parent = nullptr);

    RadioGroup* RadioGroup1; // "Вид продукции": "Все", "Готовая продукция", "Заготовки"
    QGroupBox* GroupBox1;    // "Период отбора"
    DatePicker* DTPicker1;   // "с"
    DatePicker* DTPicker2;   // "по"
    QPushButton* Button4;    // "Отчет по рабочим"
    QPushButton* Button2;    // "Отчет по продукции"
    QPushButton* Button1;    // "Детальный отчет по рабочим"
    QPushButton* Button3;    // "Детальный отчет по продукции"
    QPushButton* Button6;    // "Excel (k из N)"
    QPushButton* Button7;    // "Графики"
    QPushButton* Button5;    // "Выход"
    ChangeFilterBox* GroupBox2; // "Изменения за период" (administrator)

    // The summary by product group and operation over the period.
    Query XLS_Rep;
    // The spreadsheet handle of the export, the one the operations list uses too.
    ExcelApplication Excel;

    // The previous calendar month of a day: its first day and the first day
    // of the day's own month.
    static std::pair<QDate, QDate> previousMonth(const QDate& today);
    // Presets the period to the previous month of today and shows the window
    // modally for a session.
    void showForPreviousMonth(const QDate& today, const Session& session);
    // Applies the session of a sign-in: the shift master and the warehouse
    // keep only the detailed product report; the warehouse sees finished
    // products only.
    void applySession(const Session& session);

    void Button4Click();
    void Button2Click();
    void Button1Click();
    void Button3Click();
    void Button6Click();
    void Button7Click();
    void Button5Click();
    void ChangesClick();      // GroupBox2's "Изменения за период"
    void DeletedClick();      // GroupBox2's "Удалённые записи"
    void ChangesExcelClick(); // GroupBox2's "Excel"

private:
    // The chosen period and kind, under a title that begins with titlePrefix.
    layout::PeriodRequest request(const QString& titlePrefix) const;
    QString periodText(const QString& separator) const;
    ChangeLines changeLines();

    Session m_session;
};

extern TForm18* Form18;
