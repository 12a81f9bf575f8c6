/*
 * Shows one year as twelve month calendars in which days off are painted red, and lets the user
 * switch a day between working day and day off or name a holiday. The year comes from showCalendar
 * or the spin box. showYear paints the weekends first and then the marks read from the days-off
 * calendar, and selectDay keeps m_selected, the widget selection and the line below in step. Each
 * change is written through DaysOffCalendar, the whole year is repainted, and the user is then
 * offered a repricing of any records already stored on that day. The red background of a date
 * doubles as the state that shownAsDayOff reads.
 */
#include "Unit28.h"

#include "data/Unit6.h"
#include "rules/DaysOff.h"
#include "rules/MonthClose.h"
#include "rules/Format.h"
#include "ui/Controls.h"
#include "ui/FormFont.h"
#include "ui/HandlerGuard.h"
#include "ui/MessageBox.h"
#include "ui/ShowModal.h"

#include <QCalendarWidget>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTextCharFormat>
#include <QVBoxLayout>

TForm28* Form28 = nullptr;

namespace {

// The journal's day-off colour.
const QColor dayOffColor(255, 0, 0);

// Plain black text, used for the Saturday and Sunday headers and for a weekend date that the marks
// declare a working day, overriding its red.
QTextCharFormat workingDayFormat()
{
    QTextCharFormat format;
    format.setForeground(Qt::black);
    return format;
}

// The tooltip carries the holiday name; plain weekends get an empty one.
QTextCharFormat dayOffFormat(const QString& name)
{
    QTextCharFormat format;
    format.setBackground(dayOffColor);
    format.setForeground(Qt::white);
    format.setFontWeight(QFont::Bold);
    format.setToolTip(name);
    return format;
}

} // namespace

TForm28::TForm28(QWidget* parent)
    : TabelForm(parent)
{
    setObjectName(QStringLiteral("Form28"));
    setWindowTitle(QStringLiteral("Календарь"));
    setFont(formFont());

    auto* yearLabel = placeControl<QLabel>(this, "Label1", 0, 0, 30, 17, QStringLiteral("Год"));
    yearLabel->setFont(formFont(true));
    SpinEdit1 = placeControl<QSpinBox>(this, "SpinEdit1", 0, 0, 70, 22);
    SpinEdit1->setRange(2000, 2100);
    auto* top = new QHBoxLayout;
    top->addWidget(yearLabel);
    top->addWidget(SpinEdit1);
    top->addSpacing(20);
    auto* legend = placeControl<QLabel>(this, "Label3", 0, 0, 400, 17,
                                        QStringLiteral("Красным отмечены выходные. Щелчок или пробел меняет день."));
    top->addWidget(legend);
    top->addStretch();

    auto* months = new QGridLayout;
    // Month m goes to row (m-1)/4 and column (m-1)%4, giving three rows of four; for example,
    // September (9) lands in row 2, column 0.
    for (int month = 1; month <= 12; ++month) {
        auto* calendar = new QCalendarWidget(this);
        calendar->setObjectName(QStringLiteral("Calendar%1").arg(month));
        calendar->setNavigationBarVisible(false);
        calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        calendar->setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
        calendar->setFirstDayOfWeek(Qt::Monday);
        calendar->setGridVisible(true);
        calendar->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
        calendar->setFixedSize(260, 170);
        // The calendar decides the colours, not the weekday.
        calendar->setWeekdayTextFormat(Qt::Saturday, workingDayFormat());
        calendar->setWeekdayTextFormat(Qt::Sunday, workingDayFormat());
        auto* title = new QLabel(QLocale(QLocale::Russian).standaloneMonthName(month), this);
        title->setFont(formFont(true));
        title->setAlignment(Qt::AlignCenter);
        auto* box = new QVBoxLayout;
        box->setSpacing(1);
        box->addWidget(title);
        box->addWidget(calendar);
        months->addLayout(box, (month - 1) / 4, (month - 1) % 4);
        // Calendar is indexed by month - 1, which is how every other method finds a date's widget.
        Calendar[size_t(month - 1)] = calendar;
        // A click toggles the clicked day at once, while a keyboard move only selects it; Space
        // then toggles it through the event filter.
        connect(calendar, &QCalendarWidget::clicked, this, guarded(this, &TForm28::toggleDay));
        connect(calendar, &QCalendarWidget::selectionChanged, this,
                guarded([this, calendar] { selectDay(calendar->selectedDate()); }));
        // The filter goes on the calendar's inner table view, where its key presses arrive.
        if (auto* view = calendar->findChild<QTableView*>())
            view->installEventFilter(this);
    }

    auto* nameLabel = placeControl<QLabel>(this, "Label4", 0, 0, 60, 17, QStringLiteral("Праздник"));
    nameLabel->setFont(formFont(true));
    Label2 = placeControl<QLabel>(this, "Label2", 0, 0, 260, 17);
    Edit1 = placeControl<QLineEdit>(this, "Edit1", 0, 0, 300, 21);
    Edit1->setMaxLength(100);
    Button1 = placeControl<QPushButton>(this, "Button1", 0, 0, 130, 25, QStringLiteral("Записать название"));
    Button2 = placeControl<QPushButton>(this, "Button2", 0, 0, 75, 25, QStringLiteral("Закрыть"));
    // Neither button becomes the default when it has the focus, so Enter in the name field presses
    // neither of them.
    for (QPushButton* button : {Button1, Button2})
        button->setAutoDefault(false);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Label2);
    bottom->addWidget(nameLabel);
    bottom->addWidget(Edit1);
    bottom->addWidget(Button1);
    bottom->addStretch();
    bottom->addWidget(Button2);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(months);
    layout->addLayout(bottom);
    // The window takes its layout's size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(SpinEdit1, &QSpinBox::valueChanged, this, guarded(this, &TForm28::SpinEdit1Change));
    connect(Button1, &QPushButton::clicked, this, guarded(this, &TForm28::Button1Click));
    connect(Button2, &QPushButton::clicked, this, guarded(this, &TForm28::Button2Click));
}

bool TForm28::eventFilter(QObject* watched, QEvent* event)
{
    // Space toggles the date the keyboard stands on.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        // m_selected, not a date from the event: keyboard moves change the selection first, and
        // selectDay keeps m_selected in step. Every Space on the watched views is consumed here
        // and never reaches the calendar.
        runGuarded([this] { toggleDay(m_selected); });
        return true;
    }
    return TabelForm::eventFilter(watched, event);
}

void TForm28::showCalendar(const Session& session, int year)
{
    prepare(session, year);
    showModal(*this);
}

void TForm28::prepare(const Session& session, int year)
{
    m_session = session;
    const bool edits = session.may(Action::EditReference);
    Edit1->setReadOnly(!edits);
    Button1->setEnabled(edits);
    {
        // The signal is blocked so that setting the value does not run SpinEdit1Change; prepare
        // paints and selects by itself.
        const QSignalBlocker quiet(SpinEdit1);
        SpinEdit1->setValue(year);
    }
    m_year = year;
    showYear(); // afresh: another workstation may have marked days since
    // The current year opens on today, any other year on 1 January.
    selectDay(QDate::currentDate().year() == year ? QDate::currentDate() : QDate(year, 1, 1));
}

void TForm28::SpinEdit1Change()
{
    // Nothing to do when the year shown already equals the spin box's value.
    if (SpinEdit1->value() == m_year)
        return;
    m_year = SpinEdit1->value();
    showYear();
    selectDay(QDate(m_year, 1, 1));
}

// Every date of the year in its state: weekends and holidays red, the rest plain.
void TForm28::showYear()
{
    // The marks are read once for the whole year before painting.
    const std::vector<CalendarMark> marks = DaysOffCalendar(DataModule6->ADO_DB).marks(m_year);
    for (int month = 1; month <= 12; ++month) {
        QCalendarWidget* calendar = Calendar[size_t(month - 1)];
        const QDate first(m_year, month, 1);
        const QDate last(m_year, month, first.daysInMonth());
        const QSignalBlocker quiet(calendar);
        // Limiting each widget to its own month keeps it from selecting or paging to another
        // month's dates.
        calendar->setDateRange(first, last);
        calendar->setCurrentPage(m_year, month);
        // A null date clears the format of every date in this widget.
        calendar->setDateTextFormat(QDate(), QTextCharFormat()); // forget the last year's
        // Weekends are painted red first; the marks below then override single days.
        for (QDate day = first; day <= last; day = day.addDays(1)) {
            if (DaysOffCalendar::isWeekend(day))
                calendar->setDateTextFormat(day, dayOffFormat({}));
        }
    }
    // The marks come last and win over the weekend paint: a Saturday marked as a working day turns
    // black, and a weekday marked off turns red with its name as the tooltip.
    for (const CalendarMark& mark : marks) {
        QCalendarWidget* calendar = Calendar[size_t(mark.day.month() - 1)];
        calendar->setDateTextFormat(mark.day, mark.dayOff ? dayOffFormat(mark.name) : workingDayFormat());
    }
}

bool TForm28::shownAsDayOff(const QDate& day) const
{
    // An invalid date also has year 0, so it returns here and never reaches the lookup with month
    // 0.
    if (day.year() != m_year)
        return false;
    // The state is read from the paint, not from the database: the red background is what showYear
    // last set.
    return Calendar[size_t(day.month() - 1)]->dateTextFormat(day).background().color() == dayOffColor;
}

void TForm28::selectDay(const QDate& day)
{
    // Invalid or out-of-year dates are ignored, and m_selected stays as it was.
    if (!day.isValid() || day.year() != m_year)
        return;
    m_selected = day;
    QCalendarWidget* calendar = Calendar[size_t(day.month() - 1)];
    // The selection is set only when it differs, and with signals blocked, so selectionChanged
    // does not call selectDay again.
    if (calendar->selectedDate() != day) {
        const QSignalBlocker quiet(calendar);
        calendar->setSelectedDate(day);
    }
    showSelected();
}

void TForm28::showSelected()
{
    const DaysOffCalendar calendar(DataModule6->ADO_DB);
    // Label2 reports the painted state, while the name field comes from the database.
    Label2->setText(QStringLiteral("%1: %2").arg(dateText(m_selected),
                                                shownAsDayOff(m_selected) ? QStringLiteral("выходной") : QStringLiteral("рабочий день")));
    Edit1->setText(calendar.holidayName(m_selected));
}

void TForm28::toggleDay(const QDate& day)
{
    // Selected first, so that m_selected and the name field refer to this day before the change.
    selectDay(day);
    DaysOffCalendar calendar(DataModule6->ADO_DB);
    // The state the database has now: another workstation may have changed it.
    const bool dayOff = !calendar.isDayOff(day);
    calendar.setDayOff(m_session, day, dayOff, dayOff ? Edit1->text() : QString());
    // The whole year is repainted, then the day is selected again so Label2 reports the new paint.
    showYear();
    selectDay(day);
    // Offered on every toggle, whichever way it went.
    offerRepricing(m_session, day);
}

void TForm28::Button1Click()
{
    // With no date selected yet there is nothing to name.
    if (!m_selected.isValid())
        return;
    DaysOffCalendar calendar(DataModule6->ADO_DB);
    // Read before writing: only a working day becomes a day off here, so only then is repricing
    // offered; renaming a holiday leaves its state alone.
    const bool wasDayOff = calendar.isDayOff(m_selected);
    // A named date is a holiday.
    calendar.setDayOff(m_session, m_selected, true, Edit1->text());
    showYear();
    selectDay(m_selected);
    if (!wasDayOff)
        offerRepricing(m_session, m_selected);
}

void TForm28::Button2Click()
{
    accept();
}

bool TForm28::offerRepricing(const Session& session, const QDate& day)
{
    DaysOffCalendar calendar(DataModule6->ADO_DB);
    // No question is asked when the day has no records, when the session may not change records,
    // or when the month-close rule gives a refusal for the day.
    const int records = calendar.recordsOn(day);
    // A closed month's records keep the price they were stored with.
    if (records == 0 || !session.may(Action::ChangeRecord) || MonthClose(DataModule6->ADO_DB).refusalFor(day))
        return false;
    const QString question = QStringLiteral("На %1 уже есть записи (%2). Они сохранили прежнюю цену.\n"
                                            "Пересчитать их цены по календарю?")
                                 .arg(dateText(day))
                                 .arg(records);
    // Any answer but Yes leaves the records alone and returns false.
    if (messageBox(question, QStringLiteral("Календарь"), MessageYesNo | MessageIconQuestion) != AnswerYes)
        return false;
    // repriceDay's count of changed records is what the message reports.
    const int changed = calendar.repriceDay(session, day);
    messageBox(QStringLiteral("Пересчитано записей: %1.").arg(changed), QStringLiteral("Календарь"));
    // True only when the repricing ran.
    return true;
}
