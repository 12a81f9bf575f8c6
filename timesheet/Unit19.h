#pragma once

#include "data/Query.h"
#include "rules/Session.h"
#include "spreadsheet/SpreadsheetWriter.h"
#include "ui/TabelForm.h"

#include <QColor>
#include <QDate>

#include <array>
#include <optional>

class DBGrid;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QWidget;
struct CellStyle;
struct GridColumn;

// The monthly hours timesheet: hours per worker and day, one tab per shift
// (1 to 3) and one for overtime ("Переработка"), so the tabs add up to the
// printed and exported totals. Rebuilds a month from the shift records, prints and exports the
// month's hours per worker summed over all shifts (overtime included).
class TForm19 : public TabelForm
{
    Q_OBJECT

public:
    explicit TForm19(QWidget* parent = nullptr);

    QTabWidget* PageControl1;
    QWidget* TabSheet1;
    QWidget* TabSheet2;
    QWidget* TabSheet3;
    QWidget* TabSheet4; // "Переработка"
    DBGrid* DBGrid1;
    DBGrid* DBGrid2;
    DBGrid* DBGrid3;
    DBGrid* DBGrid4;
    QPushButton* Button2; // "Excel"
    QPushButton* Button1; // "Перестроить"
    QLabel* Label1;       // why a closed month is not rebuilt
    QProgressBar* PB;
    QPushButton* Button6; // "Печать"
    QComboBox* ComboBox1; // month
    QComboBox* ComboBox2; // year
    QPushButton* Button5; // "Обновить"
    QPushButton* Button4; // "Выход"

    // The export's own spreadsheet handle.
    ExcelApplication Excel;
    // The month's hours per worker over all shifts, for the workbook.
    Query MonthHours;

    // Opens on the month of a date (the journal's), modally, for a session;
    // the grid queries are closed again when the window closes.
    int showForMonth(const QDate& date, const Session& session);
    // The session the window acts for (the rebuild asks it).
    void applySession(const Session& session) { m_session = session; }

    void ComboBox1Change();
    void Button5Click();
    void Button1Click();
    void Button6Click();
    void Button2Click();

    // The chosen month (1 to 12) and year.
    int month() const;
    int year() const;

protected:
    void FormActivate() override;

private:
    // How a day column is drawn for the chosen month.
    struct DayColumn
    {
        QColor color;          // invalid: the grid's text colour
        bool pastMonthEnd = false;
    };

    void colourDayColumns();
    void showMonthState();
    void drawCell(const DBGrid& grid, int row, const GridColumn& column, CellStyle& style) const;
    QString monthTitle() const;
    void exportRows(Query& hours);

    Session m_session;
    std::optional<QString> m_monthRefusal; // the chosen month is closed
    static constexpr int kShifts = 4;
    std::array<DBGrid*, kShifts> m_grids{};
    std::array<DayColumn, 31> m_days{};
};

extern TForm19* Form19;
