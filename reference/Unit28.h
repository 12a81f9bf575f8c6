#pragma once

#include "rules/Session.h"
#include "ui/TabelForm.h"

#include <QDate>

#include <array>

class QCalendarWidget;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// "Календарь": the days off of every workstation, a year at a glance. A click
// on a date or Space toggles it between a day off and a working day; a holiday
// may be named. What a date's state prices is decided by the rules
// (DaysOffCalendar); the window shows it.
class TForm28 : public TabelForm
{
    Q_OBJECT

public:
    explicit TForm28(QWidget* parent = nullptr);

    QSpinBox* SpinEdit1;                       // "Год"
    std::array<QCalendarWidget*, 12> Calendar; // January … December, objectNames Calendar1 … Calendar12
    QLabel* Label2;                            // the selected date and its state
    QLineEdit* Edit1;                          // "Праздник": the selected date's name
    QPushButton* Button1;                      // "Записать название"
    QPushButton* Button2;                      // "Закрыть"

    // Shows the year's calendar modally.
    void showCalendar(const Session& session, int year);
    // The opening steps alone.
    void prepare(const Session& session, int year);

    // Makes the date a day off if it is a working day and the other way round.
    void toggleDay(const QDate& day);
    void selectDay(const QDate& day);
    QDate selectedDay() const { return m_selected; }
    bool shownAsDayOff(const QDate& day) const;

    void SpinEdit1Change();
    void Button1Click();
    void Button2Click();

    // After a date's state changed: its records keep their price unless the
    // administrator has them priced anew. True when they were repriced.
    static bool offerRepricing(const Session& session, const QDate& day);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showYear();
    void showSelected();

    Session m_session;
    int m_year = 0;
    QDate m_selected;
};

extern TForm28* Form28;
