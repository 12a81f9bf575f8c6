#pragma once

#include "rules/PiecePrice.h"
#include "rules/Session.h"
#include "rules/ShiftTotals.h"
#include "ui/TabelForm.h"

#include <QDate>

#include <functional>
#include <optional>

class DBGrid;
class DatePicker;
class Query;
class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QRadioButton;
class QTimer;
class QVBoxLayout;
class QWidget;

// The shift journal: the shift records of one date and one shift.
class TForm1 : public TabelForm
{
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);

    QMenuBar* MainMenu1;
    QMenu* N2;      // "Справочники"
    QAction* N1;    // "Рабочие"
    QAction* N3;    // "Изделия"
    QAction* N6;    // "Операции"
    QAction* N4;    // "Цены"
    QAction* N8;    // "Внеурочное"
    QAction* N13;   // "Календарь": the days off of every workstation
    QAction* N11;   // "Табель по времени"
    QAction* N14;   // "Закрытие месяца"
    QMenu* N7;      // "Отчеты"
    QAction* N10;   // "Сводные отчеты"
    QAction* N15;   // "Удалённые записи": deleted records, to restore
    QAction* N5;    // "Выход"

    QRadioButton* RadioButton1;
    QRadioButton* RadioButton2;
    QRadioButton* RadioButton3;
    QRadioButton* RadioButton4;
    DatePicker* DateT;
    QCheckBox* CBox1;
    DBGrid* DBGrid2;
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* Button3;
    QPushButton* Button8;
    QPushButton* Button4;
    QPushButton* Button10; // "Бригада": a crew's records at once
    QPushButton* Button9; // "История записи"
    QPushButton* Button11; // "Принять все": the shift's records not yet accepted
    QLabel* Label1;        // the totals of the shift shown, under the grid
    QLabel* Label2;        // "Месяц закрыт" beside the date, when its month is closed
    QMenu* PopupMenu1;    // the grid's context menu
    QAction* N12;         // "История записи", Ctrl+H
    QTimer* Timer1;

    // The shift the grid shows (1..4).
    int shiftNumber = 0;

    // Applies the session of a sign-in: what its role may not use is disabled
    // for good, the journal starts on shift 1 with every record listed.
    void applySession(const Session& session);
    const Session& session() const { return m_session; }

    // The day-off state of the journal's date (from the calendar) and the shift.
    PriceContext priceContext() const;
    // Whether the month of the date shown is closed (as of the last reread).
    bool monthClosed() const { return m_monthRefusal.has_value(); }

    // The workstation's date; tests put a fixed day here.
    std::function<QDate()> today = [] { return QDate::currentDate(); };

    void FormActivate() override;
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void DBGrid2DblClick();
    void DateTChange();
    void RadioButtonClick(int shift);
    void CBox1Click();
    void Button8Click();
    void Button4Click();
    void Button10Click();
    void Button11Click();
    void N12Click();
    void DBGrid2ContextPopup(const QPoint& viewportPos);
    void N1Click();
    void N6Click();
    void N4Click();
    void N13Click();
    void N11Click();
    void N14Click();
    void N10Click();
    void N15Click();
    void N5Click();
    void Timer1Timer();

    // The query the grid shows for a shift number: 2..4 their own, anything else shift 1.
    static Query& shiftQuery(int shift);

Q_SIGNALS:
    // Every 30 seconds: the version check of the build against the database is due.
    void versionCheckDue();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The constructor's steps, in this order.
    void buildMenu(QVBoxLayout* layout);
    void placeShiftControls(QWidget* client);
    void buildGrid(QWidget* client);
    void colourGrid();
    void placeButtons(QWidget* client);
    void bindKeys();
    void startTimers();
    void connectHandlers();

    void reopenShiftQueries();
    void showTotals();
    // A row of the grid's shift leaving or coming in alone: its values out of or into the totals.
    void countRow(const Query& query, int row, bool coming);
    void showTotalsText();
    void showStored(const QList<int>& recordIds);
    int rowAt(const QPoint& viewportPos) const;
    void setDayOff(bool dayOff);
    void showDayOff();
    void showMonthState();
    void enableWriteCommands();
    // Insert and Ctrl+B: the button's command, or the closed month's refusal
    // for a role that has the command.
    void commandKey(QPushButton* button, Action action);
    void selectShift(int shift);
    void styleShiftButtons(int selected);
    QRadioButton* shiftButton(int shift) const;

    Session m_session;
    QDate m_shownDate; // the date the lists were last read for
    std::optional<QString> m_monthRefusal; // the shown date's month is closed: why nothing may be written
    ShiftTotals m_totals; // of the rows the grid shows
};

extern TForm1* Form1;
