/*
 * Lists the months with their close state and lets an administrator close or reopen one. prepare
 * checks the session's right first, stores the session and fills the grid from MonthClose into
 * m_months; grid rows and m_months share the same index. Each row change goes through
 * showSelected, which enables only the actions that fit the selected month. Closing and reopening
 * ask for confirmation, call MonthClose, and then reload the whole list, keeping the selected
 * month.
 */
#include "Unit30.h"

#include "data/Unit6.h"
#include "rules/Format.h"
#include "ui/Controls.h"
#include "ui/FormFont.h"
#include "ui/HandlerGuard.h"
#include "ui/MessageBox.h"
#include "ui/ShowModal.h"
#include "ui/WaitCursor.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <utility>

TForm30* Form30 = nullptr;

namespace {

// Background of every cell in a closed month's row, so closed months stand out in the list.
const QColor closedColor(255, 228, 225);
const QString caption = QStringLiteral("Закрытие месяца");

// Column indexes in the order of the header labels set in the constructor; the two must stay in
// step.
enum Column { MonthColumn, StateColumn, RecordsColumn, NotAcceptedColumn, ChangedColumn, ByColumn, ReasonColumn };

// Makes a grid cell that can be selected but not edited, since ItemIsEditable is left out of the
// flags.
QTableWidgetItem* cell(const QString& text, bool closed, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    item->setTextAlignment(alignment);
    if (closed)
        item->setBackground(closedColor);
    return item;
}

} // namespace

TForm30::TForm30(QWidget* parent)
    : TabelForm(parent)
{
    setObjectName(QStringLiteral("Form30"));
    setWindowTitle(caption);
    setFont(formFont());
    resize(860, 460);

    StringGrid1 = new QTableWidget(this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->setColumnCount(7);
    StringGrid1->setHorizontalHeaderLabels({QStringLiteral("Месяц"), QStringLiteral("Состояние"), QStringLiteral("Записей"),
                                            QStringLiteral("Не принято"), QStringLiteral("Закрыт / открыт"),
                                            QStringLiteral("Кем"), QStringLiteral("Причина открытия")});
    StringGrid1->verticalHeader()->hide();
    StringGrid1->verticalHeader()->setDefaultSectionSize(20);
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->horizontalHeader()->setStretchLastSection(true);
    QFont bold = StringGrid1->horizontalHeader()->font();
    bold.setBold(true);
    StringGrid1->horizontalHeader()->setFont(bold);
    // The reason column is missing here because it stretches to fill the rest of the width.
    const std::pair<Column, int> widths[] = {{MonthColumn, 70},       {StateColumn, 80},    {RecordsColumn, 70},
                                             {NotAcceptedColumn, 80}, {ChangedColumn, 120}, {ByColumn, 120}};
    for (const auto& [column, width] : widths)
        StringGrid1->setColumnWidth(column, width);

    Label1 = new QLabel(QStringLiteral("Причина открытия"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMaxLength(200);
    Label1->setBuddy(Edit1);
    Button1 = new QPushButton(QStringLiteral("Закрыть месяц"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("Открыть месяц"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button3 = new QPushButton(QStringLiteral("Выход"), this);
    Button3->setObjectName(QStringLiteral("Button3"));
    // With no auto-default button, Enter typed in the reason field presses none of the actions.
    for (QPushButton* button : {Button1, Button2, Button3})
        button->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(StringGrid1);
    auto* reasonRow = new QHBoxLayout;
    reasonRow->addWidget(Label1);
    reasonRow->addWidget(Edit1, 1);
    layout->addLayout(reasonRow);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    buttons->addStretch();
    buttons->addWidget(Button3);
    layout->addLayout(buttons);

    connect(StringGrid1, &QTableWidget::currentCellChanged, this, guarded([this] { showSelected(); }));
    connect(Button1, &QPushButton::clicked, this, guarded(this, &TForm30::Button1Click));
    connect(Button2, &QPushButton::clicked, this, guarded(this, &TForm30::Button2Click));
    connect(Button3, &QPushButton::clicked, this, &QDialog::reject); // also Esc
}

void TForm30::showMonths(const Session& session)
{
    prepare(session);
    showModal(*this);
}

void TForm30::prepare(const Session& session)
{
    // The right is checked before the session is stored or any data is loaded, so a refused role
    // leaves the window unchanged.
    session.require(Action::CloseMonth);
    m_session = session;
    Edit1->clear();
    showMonthsList();
    // The month before today's is the one usually closed.
    selectMonth(today().addMonths(-1));
    StringGrid1->setFocus();
}

void TForm30::showMonthsList()
{
    // Taken before the reload so that the same month is selected again afterwards, for example
    // after closing it.
    const QDate current = selectedMonth();
    const WaitCursor wait;
    m_months = MonthClose(DataModule6->ADO_DB).months(today());
    // Keeps currentCellChanged quiet while rows are rebuilt and while selectMonth runs below. That
    // is why showSelected is called explicitly at the end rather than once per row.
    const QSignalBlocker quiet(StringGrid1);
    StringGrid1->clearContents();
    StringGrid1->setRowCount(int(m_months.size()));
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    for (int row = 0; row < int(m_months.size()); ++row) {
        const MonthState& month = m_months[size_t(row)];
        const bool closed = month.closed;
        StringGrid1->setItem(row, MonthColumn, cell(MonthClose::monthText(month.month), closed));
        StringGrid1->setItem(row, StateColumn, cell(closed ? QStringLiteral("закрыт") : QStringLiteral("открыт"), closed));
        StringGrid1->setItem(row, RecordsColumn, cell(QString::number(month.records), closed, right));
        // A zero count is shown as an empty cell, so only months with unaccepted records show a
        // number.
        StringGrid1->setItem(row, NotAcceptedColumn,
                             cell(month.notAccepted ? QString::number(month.notAccepted) : QString(), closed, right));
        StringGrid1->setItem(row, ChangedColumn,
                             cell(month.changedAt.isValid() ? dateTimeText(month.changedAt) : QString(), closed));
        StringGrid1->setItem(row, ByColumn, cell(month.changedBy, closed));
        // The reopening reason is shown only for open months; a closed month's row leaves it
        // blank.
        StringGrid1->setItem(row, ReasonColumn, cell(closed ? QString() : month.reason, closed));
    }
    if (current.isValid())
        selectMonth(current);
    showSelected();
}

QDate TForm30::selectedMonth() const
{
    const int row = StringGrid1->currentRow();
    // currentRow is -1 when no row is current, which gives an invalid date here.
    return row >= 0 && row < int(m_months.size()) ? m_months[size_t(row)].month : QDate();
}

void TForm30::selectMonth(const QDate& month)
{
    for (int row = 0; row < int(m_months.size()); ++row) {
        // Any day of a month finds its row. For example, 15.02 becomes 01.02 before comparing. If
        // no row matches, the current row stays as it was.
        if (m_months[size_t(row)].month == MonthClose::firstDay(month)) {
            StringGrid1->setCurrentCell(row, MonthColumn);
            break;
        }
    }
    // Called even when the current cell did not move, or when signals are blocked, so the buttons
    // always match the row.
    showSelected();
}

// Only what can be done to the month shown is offered.
void TForm30::showSelected()
{
    const int row = StringGrid1->currentRow();
    const bool any = row >= 0 && row < int(m_months.size());
    const bool closed = any && m_months[size_t(row)].closed;
    // Close is offered only for an open month, Open only for a closed one. The reason field is
    // enabled only when a reopening is possible.
    Button1->setEnabled(any && !closed);
    Button2->setEnabled(any && closed);
    Edit1->setEnabled(any && closed);
}

void TForm30::Button1Click()
{
    const QDate month = selectedMonth();
    if (!month.isValid())
        return;
    MonthClose months(DataModule6->ADO_DB);
    // The warning is built from MonthClose's state for the month rather than from the cached row
    // in m_months.
    const MonthState state = months.state(month);
    const QString name = MonthClose::monthText(month);
    const QString question =
        state.notAccepted > 0
            ? QStringLiteral("В месяце %1 не приняты записи: %2.\nЗакрыть месяц всё равно? Изменить его записи после этого "
                             "будет нельзя.")
                  .arg(name)
                  .arg(state.notAccepted)
            : QStringLiteral("Закрыть месяц %1? Изменить его записи и табель после этого будет нельзя.").arg(name);
    if (messageBox(question, caption, MessageYesNo | MessageIconQuestion) != AnswerYes)
        return;
    months.close(m_session, month);
    // Reloaded so the row shows its new state; the selection stays on the same month.
    showMonthsList();
}

void TForm30::Button2Click()
{
    const QDate month = selectedMonth();
    if (!month.isValid())
        return;
    const QString reason = Edit1->text().trimmed();
    // Focus is moved before requireReason is called, so it is already in the reason field whatever
    // that call does next.
    if (reason.isEmpty())
        Edit1->setFocus(); // where the refusal asks the user to type
    MonthClose::requireReason(reason);
    if (messageBox(QStringLiteral("Открыть месяц %1? Его записи снова можно будет изменять.").arg(MonthClose::monthText(month)),
                   caption, MessageYesNo | MessageIconQuestion)
        != AnswerYes)
        return;
    MonthClose(DataModule6->ADO_DB).reopen(m_session, month, reason);
    // Cleared so that the next reopening needs a reason of its own.
    Edit1->clear();
    showMonthsList();
}
