/*
 * Shows a month's hours timesheet as four grid tabs, one per shift query of the data module, with
 * reload, rebuild, print and Excel export for the month picked in the two combo boxes.
 * showForMonth selects the month and year, then ComboBox1Change reopens all four queries with
 * those parameters, recolours the day columns into m_days and re-reads whether the month is
 * closed. Each grid's style hook calls drawCell, which reads m_days, so the colouring must run
 * after every month change. The rebuild is refused while m_monthRefusal holds a reason, and the
 * export uses its own MonthHours query, opened and closed on each click.
 */
#include "Unit19.h"

#include "app/WindowRegistry.h"
#include "data/Unit6.h"
#include "rules/MonthClose.h"
#include "rules/MonthHours.h"
#include "rules/MonthRebuild.h"
#include "ui/DBGrid.h"
#include "ui/ExportProgress.h"
#include "ui/FormFont.h"
#include "ui/HandlerGuard.h"
#include "ui/ShowModal.h"
#include "ui/WaitCursor.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QVBoxLayout>

TForm19* Form19 = nullptr;

namespace {

// Day columns d1..d31 always cover 31 days; shorter months hide the extra ones rather than
// dropping them.
constexpr int kDays = 31;
// First year in the year box; showForMonth falls back to the last entry for a year outside the
// list.
constexpr int kFirstYear = 2007;

const QColor weekendColor(255, 0, 0);
const QColor silver(192, 192, 192);
// Background of cells over 8 hours; totalColor is the background of the total column.
const QColor longDayColor(192, 220, 192);
const QColor totalColor(225, 228, 255);

const QStringList& monthNames()
{
    // Index 0 is January, so month() adds 1 to the combo index and showForMonth subtracts 1.
    static const QStringList names{
        QStringLiteral("Январь"), QStringLiteral("Февраль"), QStringLiteral("Март"),
        QStringLiteral("Апрель"), QStringLiteral("Май"), QStringLiteral("Июнь"),
        QStringLiteral("Июль"), QStringLiteral("Август"), QStringLiteral("Сентябрь"),
        QStringLiteral("Октябрь"), QStringLiteral("Ноябрь"), QStringLiteral("Декабрь")};
    return names;
}

QString dayField(int day)
{
    return QStringLiteral("d%1").arg(day);
}

// The day of a day column's field ("d1" .. "d31"), 0 for any other field.
int dayOfField(const QString& field)
{
    // For example "d7" gives 7, while "d0", "d32", "dx" and "summ" give 0, so 0 means not a day
    // column.
    if (field.size() < 2 || field.front() != u'd')
        return 0;
    bool number = false;
    const int day = QStringView(field).mid(1).toInt(&number);
    return number && day >= 1 && day <= kDays ? day : 0;
}

QList<GridColumn> timesheetColumns()
{
    // 33 columns: the name, one per day named through dayField, and the total "summ"; dayOfField
    // and drawCell rely on these field names.
    QList<GridColumn> columns{{QStringLiteral("fio"), QStringLiteral("Фамилия И. О."), 208, Qt::AlignLeft}};
    for (int day = 1; day <= kDays; ++day)
        columns.append({dayField(day), QString::number(day), 20, Qt::AlignCenter});
    columns.append({QStringLiteral("summ"), QStringLiteral("Итого"), 47, Qt::AlignCenter});
    return columns;
}

Query& shiftHours(int shift)
{
    // Shift 4 is the overtime tab; any number other than 2, 3 or 4 falls to the first shift's
    // query.
    switch (shift) {
    case 2: return DataModule6->H_Tabel_2;
    case 3: return DataModule6->H_Tabel_3;
    case 4: return DataModule6->H_Tabel_4;
    default: return DataModule6->H_Tabel_1;
    }
}

QPushButton* makeButton(const char* name, const QString& caption)
{
    auto* button = new QPushButton(caption);
    button->setObjectName(QString::fromLatin1(name));
    // Not auto-default, so giving it focus does not make it the dialog's default button for Enter.
    button->setAutoDefault(false);
    button->setFixedWidth(75);
    return button;
}

} // namespace

TForm19::TForm19(QWidget* parent)
    : TabelForm(parent), MonthHours(DataModule6->ADO_DB)
{
    // Own query for the Excel export, apart from the four grid queries, so an export leaves the
    // grids' queries as they are.
    MonthHours.setText(monthHoursSql());
    // A month of a big plant is thousands of rows of 33 values: read in blocks.
    MonthHours.setFetchInBlocks(true);
    setObjectName(QStringLiteral("Form19"));
    setWindowTitle(QStringLiteral("Табель по времени"));
    setFont(formFont());
    resize(940, 560);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    layout->addWidget(PageControl1, 1);

    // Pointers to the member fields let one loop fill TabSheet1..4 and DBGrid1..4; m_grids keeps
    // the same grids for colourDayColumns.
    std::array<QWidget**, kShifts> sheets{&TabSheet1, &TabSheet2, &TabSheet3, &TabSheet4};
    std::array<DBGrid**, kShifts> grids{&DBGrid1, &DBGrid2, &DBGrid3, &DBGrid4};
    for (int shift = 1; shift <= kShifts; ++shift) {
        QWidget* sheet = new QWidget(PageControl1);
        sheet->setObjectName(QStringLiteral("TabSheet%1").arg(shift));
        auto* sheetLayout = new QVBoxLayout(sheet);
        sheetLayout->setContentsMargins(2, 2, 2, 2);
        DBGrid* grid = new DBGrid(sheet);
        grid->setObjectName(QStringLiteral("DBGrid%1").arg(shift));
        grid->setColumns(timesheetColumns());
        grid->setQuery(&shiftHours(shift));
        // The grid is captured because drawCell needs that grid's own query and palette for the
        // row being drawn.
        grid->setCellStyleHook([this, grid](int row, const GridColumn& column, CellStyle& style) {
            drawCell(*grid, row, column, style);
        });
        sheetLayout->addWidget(grid, 1);
        // Tabs 1 to 3 get numbered shift captions; the fourth gets the overtime caption.
        PageControl1->addTab(sheet, shift == 4 ? QStringLiteral("Переработка") : QStringLiteral("Смена №%1").arg(shift));
        *sheets[shift - 1] = sheet;
        *grids[shift - 1] = grid;
        m_grids[shift - 1] = grid;
    }
    PageControl1->setCurrentIndex(0);

    // The export, the rebuild and its progress live on the first tab.
    Button2 = makeButton("Button2", QStringLiteral("Excel"));
    Button2->setMinimumWidth(110); // room for "Excel (k из N)"
    Button2->setMaximumWidth(QWIDGETSIZE_MAX);
    Button1 = makeButton("Button1", QStringLiteral("Перестроить"));
    Button1->setFixedWidth(90);
    PB = new QProgressBar;
    PB->setObjectName(QStringLiteral("PB"));
    // The bar counts from 1, matching the rebuild's first reported step.
    PB->setMinimum(1);
    PB->hide();
    Label1 = new QLabel;
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(weekendColor.name()));
    // Stays hidden until showMonthState finds the month closed.
    Label1->hide();
    auto* firstTabRow = new QHBoxLayout;
    firstTabRow->addWidget(Button2);
    firstTabRow->addWidget(Button1);
    firstTabRow->addWidget(PB, 1);
    firstTabRow->addWidget(Label1);
    firstTabRow->addStretch();
    // The cast holds because each sheet was given a QVBoxLayout in the loop above.
    static_cast<QVBoxLayout*>(TabSheet1->layout())->addLayout(firstTabRow);

    Button6 = makeButton("Button6", QStringLiteral("Печать"));
    ComboBox1 = new QComboBox;
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->addItems(monthNames());
    ComboBox2 = new QComboBox;
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    // Up to the coming year, so that the journal's date is always in the list.
    for (int year = kFirstYear; year <= QDate::currentDate().year() + 1; ++year)
        ComboBox2->addItem(QString::number(year));
    Button5 = makeButton("Button5", QStringLiteral("Обновить"));
    Button4 = makeButton("Button4", QStringLiteral("Выход"));
    auto* bottomRow = new QHBoxLayout;
    bottomRow->addWidget(Button6);
    bottomRow->addStretch();
    bottomRow->addWidget(ComboBox1);
    bottomRow->addWidget(ComboBox2);
    bottomRow->addWidget(Button5);
    bottomRow->addStretch();
    bottomRow->addWidget(Button4);
    layout->addLayout(bottomRow);

    // activated fires only on the user's choice, not on setCurrentIndex, so showForMonth calls
    // ComboBox1Change itself.
    connect(ComboBox1, &QComboBox::activated, this, guarded([this] { ComboBox1Change(); }));
    connect(ComboBox2, &QComboBox::activated, this, guarded([this] { ComboBox1Change(); }));
    connect(Button5, &QPushButton::clicked, this, guarded(this, &TForm19::Button5Click));
    connect(Button1, &QPushButton::clicked, this, guarded(this, &TForm19::Button1Click));
    connect(Button6, &QPushButton::clicked, this, guarded(this, &TForm19::Button6Click));
    connect(Button2, &QPushButton::clicked, this, guarded(this, &TForm19::Button2Click));
    connect(Button4, &QPushButton::clicked, this, &QDialog::reject); // also Esc
}

int TForm19::month() const
{
    return ComboBox1->currentIndex() + 1;
}

int TForm19::year() const
{
    return ComboBox2->currentText().toInt();
}

QString TForm19::monthTitle() const
{
    return ComboBox1->currentText() + u' ' + ComboBox2->currentText();
}

int TForm19::showForMonth(const QDate& date, const Session& session)
{
    // The session is checked and applied before the month is selected and its queries opened.
    session.require(Action::OpenTimesheet);
    applySession(session);
    ComboBox1->setCurrentIndex(date.month() - 1);
    const int yearIndex = ComboBox2->findText(QString::number(date.year()));
    // A year the list does not hold opens on its latest year.
    ComboBox2->setCurrentIndex(yearIndex >= 0 ? yearIndex : ComboBox2->count() - 1);
    // Called directly, since setting the combo indexes in code does not emit activated.
    ComboBox1Change();
    // However the modal dialog ends, the four shift queries are closed once it returns.
    const auto closeQueries = qScopeGuard([] {
        for (int shift = 1; shift <= kShifts; ++shift)
            shiftHours(shift).close();
    });
    return showModal(*this);
}

void TForm19::FormActivate()
{
    // Restores the plain caption, which the export's progress tracker may have replaced with a
    // count.
    Button2->setText(QStringLiteral("Excel"));
}

void TForm19::ComboBox1Change()
{
    // Parameters are set between close and open so every tab shows the chosen month; m_days is
    // rebuilt afterwards because drawCell reads it.
    for (int shift = 1; shift <= kShifts; ++shift) {
        Query& hours = shiftHours(shift);
        hours.close();
        hours.setParam(QStringLiteral("mnth"), month());
        hours.setParam(QStringLiteral("yea"), year());
        hours.open();
    }
    colourDayColumns();
    showMonthState();
}

// A closed month is not rebuilt: the button is disabled and the window says why.
void TForm19::showMonthState()
{
    // An empty optional means the month may be rebuilt; a string is the reason it may not, shown
    // in both tooltips.
    m_monthRefusal = MonthClose(DataModule6->ADO_DB).refusalFor(QDate(year(), month(), 1));
    Button1->setEnabled(!m_monthRefusal);
    Button1->setToolTip(m_monthRefusal.value_or(QString()));
    Label1->setText(m_monthRefusal ? QStringLiteral("Месяц закрыт: перестроение невозможно") : QString());
    Label1->setToolTip(m_monthRefusal.value_or(QString()));
    Label1->setVisible(m_monthRefusal.has_value());
}

// Weekend days red, titles included; the days after the month's end keep
// their values out of sight under silver titles.
void TForm19::colourDayColumns()
{
    const QDate first(year(), month(), 1);
    for (int day = 1; day <= kDays; ++day) {
        DayColumn& column = m_days[day - 1];
        // For a 28-day February, days 29 to 31 are past the month's end and are never coloured as
        // weekend.
        column.pastMonthEnd = day > first.daysInMonth();
        // dayOfWeek is 6 or 7 for Saturday and Sunday; day n falls n-1 days after the 1st, so if
        // the 1st is a Saturday, days 1, 2, 8 and 9 are red.
        const bool weekend = !column.pastMonthEnd && first.addDays(day - 1).dayOfWeek() >= Qt::Saturday;
        column.color = weekend ? weekendColor : QColor();
    }
    for (DBGrid* grid : m_grids) {
        // The columns are copied, given title colours by day and set back on each grid.
        QList<GridColumn> columns = grid->columns();
        for (GridColumn& column : columns) {
            if (const int day = dayOfField(column.field)) {
                const DayColumn& dayColumn = m_days[day - 1];
                column.titleColor = dayColumn.pastMonthEnd ? silver : dayColumn.color;
            }
        }
        grid->setColumns(columns);
    }
}

void TForm19::drawCell(const DBGrid& grid, int row, const GridColumn& column, CellStyle& style) const
{
    const Query* hours = grid.query();
    // The highlighted row keeps the selection's look.
    if (!hours || row == hours->recNo() - 1)
        return;
    if (column.field == u"summ") {
        style.bold = true;
        style.background = totalColor;
        return;
    }
    const int day = dayOfField(column.field);
    if (day == 0)
        return;
    const DayColumn& dayColumn = m_days[day - 1];
    const bool red = dayColumn.color == weekendColor;
    // Past the month's end the text takes the grid's base colour and so blends into the
    // background; other days take the column's colour from m_days.
    style.foreground = dayColumn.pastMonthEnd ? grid.palette().color(QPalette::Base) : dayColumn.color;
    const int value = hours->valueAt(row, column.field).toInt(); // empty counts as 0
    // Zero hours turn silver on weekdays only; 8 hours is bold, over 8, say 12, is bold on
    // longDayColor, and 1 to 7 keep the column's colour.
    if (value == 0) {
        if (!red && !dayColumn.pastMonthEnd)
            style.foreground = silver;
    } else if (value == 8) {
        style.bold = true;
    } else if (value > 8) {
        style.bold = true;
        style.background = longDayColor;
    }
}

void TForm19::Button5Click()
{
    // Reopens each query with the parameters it already holds, then re-reads the month's closed
    // state, which may have changed since.
    for (int shift = 1; shift <= kShifts; ++shift) {
        Query& hours = shiftHours(shift);
        hours.close();
        hours.open();
    }
    showMonthState();
}

// The month is written anew in one transaction; if anything fails the grids
// go on showing the month as it still is.
void TForm19::Button1Click()
{
    // The bar restarts at its first step and the guard hides it even if the rebuild throws.
    const WaitCursor wait;
    PB->setMaximum(MonthRebuild::kSteps);
    PB->setValue(PB->minimum());
    PB->show();
    const auto hideProgress = qScopeGuard([this] { PB->hide(); });
    // repaint draws the bar at once instead of waiting for the event loop while the rebuild is
    // still running.
    MonthRebuild::run(m_session, DataModule6->ADO_DB, month(), year(), [this](int step) {
        PB->setValue(step);
        PB->repaint();
    });
    // Reached only when the rebuild returns, so the grids reload the rewritten month.
    Button5Click();
}

void TForm19::Button6Click()
{
    // A closed month is marked in the printed title; the plain month title goes as the second
    // title argument.
    const QString closed = m_monthRefusal ? QStringLiteral(" (месяц закрыт)") : QString();
    windows::monthTimesheetLayout(month(), year(), monthTitle() + QStringLiteral(" г.") + closed, monthTitle(), this);
}

void TForm19::Button2Click()
{
    Query& hours = MonthHours;
    hours.close();
    hours.setParam(QStringLiteral("mnth"), month());
    hours.setParam(QStringLiteral("yea"), year());
    hours.open();
    // The guard closes the export query on every way out, including when Excel cannot be opened.
    const auto closeHours = qScopeGuard([&hours] { hours.close(); });
    // -1 from ExcelOpen ends the export before anything is written.
    if (Excel.ExcelOpen(QString()) == -1)
        return;
    const WaitCursor wait;
    Excel.setWorkbookTitle(QStringLiteral("Табель по времени"), monthTitle());
    // Excel stays hidden while the rows are written and is shown once the table is complete.
    Excel.ExcelVisible(false);
    exportRows(hours);
    Excel.ExcelVisible(true);
}

void TForm19::exportRows(Query& hours)
{
    const auto heading = [](const QString& text) { return TableCell{text, true, true, true}; };
    // Every row reads the same 31 fields twice (the day and the total): their
    // positions are looked up once, not by name for each cell.
    std::vector<int> dayPositions;
    for (int day = 1; day <= kDays; ++day)
        dayPositions.push_back(hours.fieldPosition(QStringLiteral("sd%1").arg(day)));
    std::vector<TableColumn> columns;
    columns.push_back({heading(QStringLiteral("Фамилия И.О.")),
                       [](const Query& row) { return TableCell{row.asString(QStringLiteral("fio")), true, true, false}; }});
    for (int day = 1; day <= kDays; ++day) {
        const int position = dayPositions[size_t(day - 1)];
        // Each day column captures its own field position by value; an empty value converts to 0.
        columns.push_back({TableCell{QString::number(day), false, true, true}, [position](const Query& row) {
                               // empty: 0
                               return TableCell{QString::number(row.valueAtPosition(position).toLongLong()), false, true,
                                                false};
                           }});
    }
    // The total holds its own copy of the positions and adds all 31 days, so a row with 8 hours on
    // 20 days and nothing else shows 160.
    columns.push_back({heading(QStringLiteral("Итого")), [dayPositions](const Query& row) {
                           qlonglong sum = 0;
                           for (const int position : dayPositions)
                               sum += row.valueAtPosition(position).toLongLong();
                           return TableCell{QString::number(sum), false, true, false};
                       }});
    // The caption is drawn a few times a second; clicks wait, so that no other
    // command of the window runs on the rows being written; once the export
    // lasts, its window takes them, to cancel it.
    ExportProgress progress(this);
    // The tracker reports progress through Button2's caption, and the month title becomes the
    // table's heading cell.
    Excel.writeTable(hours, columns, progress.tracker(Button2), heading(monthTitle()));
}
