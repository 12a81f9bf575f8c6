/*
 * Builds and runs the crew entry window. The constructor lays out the operation field, the pick
 * buttons, the crew grid and the store and cancel buttons, and makes Enter or F4 on a pick button,
 * or a click on the operation field, open that pick. enterCrew prepares an empty crew for the
 * record place and shows the window modally. Each pick fills m_crew, the model the grid shows, and
 * new rows take the operation kept in m_operation. Button1Click stores every row in one call and
 * keeps the returned ids in m_stored, which enterCrew hands back and empties.
 */
#include "Unit24.h"

#include "CrewGrid.h"
#include "app/WindowRegistry.h"
#include "data/Unit6.h"
#include "rules/CrewLookup.h"
#include "rules/Format.h"
#include "rules/MonthClose.h"
#include "rules/PiecePrice.h"
#include "rules/RuleRefusal.h"
#include "rules/ShiftRecords.h"
#include "ui/Controls.h"
#include "ui/FormFont.h"
#include "ui/HandlerGuard.h"
#include "ui/MessageBox.h"
#include "ui/ShowModal.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TForm24* Form24 = nullptr;

namespace {

// Caption of a shift number for Label2: 2 and 3 are named shifts and 4 is overtime. Any other
// value, 1 included, reads as the first shift.
QString shiftName(int shift)
{
    switch (shift) {
    case 2: return QStringLiteral("Смена №2");
    case 3: return QStringLiteral("Смена №3");
    case 4: return QStringLiteral("Переработка");
    default: return QStringLiteral("Смена №1");
    }
}

// Priced by the rules for the crew's date and shift, as storing prices it.
CrewOperation crewOperation(const OperationPick& pick, const RecordPlace& place)
{
    // The rate comes from the operation alone, but the unit price depends on the place's day and
    // shift, so the same operation picked for two different shifts can carry two prices.
    Connection& connection = DataModule6->ADO_DB;
    return {pick.operationId, pick.productId, lowestRate(connection, pick.operationId),
            unitPrice(connection, pick.operationId, place.day, place.shift), pick.text};
}

// Keeps the order of the picks; an empty pick list gives an empty vector.
std::vector<CrewMember> members(const std::vector<PickResult>& picks)
{
    std::vector<CrewMember> result;
    for (const PickResult& pick : picks)
        result.push_back({pick.id, pick.text});
    return result;
}

} // namespace

TForm24::TForm24(QWidget* parent)
    : TabelForm(parent)
{
    setObjectName(QStringLiteral("Form24"));
    setWindowTitle(QStringLiteral("Бригада"));
    setFont(formFont());
    resize(1180, 560);

    // With autoDefault off, a focused button does not become the default, so Button1, made default
    // below, stays the button Enter presses outside the pick buttons.
    const auto button = [this](const char* name, const QString& caption, int width = 75) {
        auto* b = placeControl<QPushButton>(this, name, 0, 0, width, 25, caption);
        b->setAutoDefault(false);
        b->setFixedWidth(width);
        return b;
    };
    auto* label1 = placeControl<QLabel>(this, "Label1", 0, 0, 60, 17, QStringLiteral("Операция"));
    label1->setFont(formFont(true));
    // Edit1 only shows the crew's operation: it is read-only and takes no focus, and a click on it
    // opens the operation pick through the event filter.
    Edit1 = placeControl<QLineEdit>(this, "Edit1", 0, 0, 420, 21);
    Edit1->setReadOnly(true);
    Edit1->setFocusPolicy(Qt::NoFocus);
    Edit1->setFixedWidth(420);
    Button3 = button("Button3", QStringLiteral("..."), 23);
    Button4 = button("Button4", QStringLiteral("Рабочие..."), 90);
    Button5 = button("Button5", QStringLiteral("Участок..."), 90);
    Button6 = button("Button6", QStringLiteral("Как в прошлый раз"), 130);
    Button3->setToolTip(QStringLiteral("Операция всех строк (Enter, F4)"));
    Button4->setToolTip(QStringLiteral("Несколько рабочих из списка: Insert отмечает рабочего, Enter добавляет отмеченных"));
    Button5->setToolTip(QStringLiteral("Все рабочие подразделения выбранного рабочего"));
    Button6->setToolTip(QStringLiteral("Рабочие, делавшие эту операцию в этой смене в последний раз"));
    Label2 = placeControl<QLabel>(this, "Label2", 0, 0, 300, 17);
    Label2->setFont(formFont(true));

    // The grid is built over m_crew itself, so every change to the model shows in the grid without
    // copying.
    StringGrid1 = new CrewGrid(m_crew, this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    // One width per column, sized by ColumnCount; a column added to the model without a width here
    // gets a width of zero from this array.
    const int widths[CrewModel::ColumnCount] = {210, 260, 55, 45, 45, 50, 65, 65, 70, 300};
    for (int column = 0; column < CrewModel::ColumnCount; ++column)
        StringGrid1->setColumnWidth(column, widths[column]);
    StringGrid1->horizontalHeader()->setStretchLastSection(true);

    Label3 = placeControl<QLabel>(this, "Label3", 0, 0, 600, 17,
                                  QStringLiteral("Цифры — в ячейку, Enter — вниз, Tab — вправо, Ctrl+D — как в первой строке, "
                                                 "Enter или F4 на рабочем или операции — выбрать, Ctrl+Del — удалить строку"));
    Button7 = button("Button7", QStringLiteral("Удалить строку"), 100);
    Button1 = button("Button1", QStringLiteral("Запись"));
    Button2 = button("Button2", QStringLiteral("Отмена"));
    Button1->setDefault(true);

    auto* top = new QHBoxLayout;
    top->addWidget(label1);
    top->addWidget(Edit1);
    top->addWidget(Button3);
    top->addSpacing(16);
    top->addWidget(Button4);
    top->addWidget(Button5);
    top->addWidget(Button6);
    top->addStretch();
    top->addWidget(Label2);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Button7);
    bottom->addWidget(Label3, 1);
    bottom->addWidget(Button1);
    bottom->addWidget(Button2);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(top);
    layout->addWidget(StringGrid1, 1);
    layout->addLayout(bottom);

    // Tab runs from the operation pick through the worker picks into the grid, then Запись,
    // Отмена, and the row delete last.
    setTabOrder(Button3, Button4);
    setTabOrder(Button4, Button5);
    setTabOrder(Button5, Button6);
    setTabOrder(Button6, StringGrid1);
    setTabOrder(StringGrid1, Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Button7);

    connect(Button1, &QPushButton::clicked, this, guarded(this, &TForm24::Button1Click));
    connect(Button2, &QPushButton::clicked, this, guarded(this, &TForm24::Button2Click));
    connect(Button3, &QPushButton::clicked, this, guarded(this, &TForm24::Button3Click));
    connect(Button4, &QPushButton::clicked, this, guarded(this, &TForm24::Button4Click));
    connect(Button5, &QPushButton::clicked, this, guarded(this, &TForm24::Button5Click));
    connect(Button6, &QPushButton::clicked, this, guarded(this, &TForm24::Button6Click));
    connect(Button7, &QPushButton::clicked, this, guarded(this, &TForm24::Button7Click));
    connect(StringGrid1, &CrewGrid::pickRequested, this, guarded(this, &TForm24::StringGrid1Pick));
    // Leaving the grid below its last row puts the focus on Запись, so the next Enter stores.
    connect(StringGrid1, &CrewGrid::leftBelow, this, [this] { Button1->setFocus(); });
    // The filter is installed on the four pick buttons and on Edit1 only; eventFilter relies on
    // that.
    for (QPushButton* pick : {Button3, Button4, Button5, Button6})
        pick->installEventFilter(this);
    Edit1->installEventFilter(this);
}

bool TForm24::eventFilter(QObject* watched, QEvent* event)
{
    // Enter or F4 on a pick button opens its list; "Запись" stays the button of Enter elsewhere.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Edit1 is watched too, but qobject_cast gives null for a line edit, so keys on it fall
        // through to the base filter.
        if (auto* pick = qobject_cast<QPushButton*>(watched);
            pick && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_F4)) {
            pick->click();
            return true;
        }
    }
    // A mouse press on the read-only operation field is turned into the operation pick and is not
    // passed on.
    if (watched == Edit1 && event->type() == QEvent::MouseButtonPress) {
        Button3->click();
        return true;
    }
    return TabelForm::eventFilter(watched, event);
}

std::vector<int> TForm24::enterCrew(const Session& session, const RecordPlace& place)
{
    prepare(session, place);
    showModal(*this);
    // std::exchange hands the ids back and leaves m_stored empty, so the next opening starts with
    // nothing stored.
    return std::exchange(m_stored, {});
}

void TForm24::prepare(const Session& session, const RecordPlace& place)
{
    // A crew's shift of a closed month is refused before anything is typed.
    MonthClose(DataModule6->ADO_DB).requireOpen(place.day);
    // These steps run only after requireOpen, so a refused month leaves the previous crew,
    // operation and place as they were.
    m_session = session;
    m_place = place;
    m_operation = {};
    m_stored.clear();
    m_crew.clear();
    Edit1->clear();
    // For example, shift 4 on a day off reads as the date, then "Переработка, выходной".
    Label2->setText(dateText(place.day) + QStringLiteral(", ") + shiftName(place.shift)
                    + (place.dayOff ? QStringLiteral(", выходной") : QString()));
}

void TForm24::FormActivate()
{
    Button3->setFocus();
}

std::optional<CrewOperation> TForm24::pickOperation(int startOperationId)
{
    // The list opens on startOperationId and prices by the place's day-off flag and shift; a
    // cancelled pick gives none, otherwise the pick is priced by crewOperation.
    const std::optional<OperationPick> pick = windows::operationPick(PriceContext{m_place.dayOff, m_place.shift}, startOperationId);
    if (!pick)
        return std::nullopt;
    return crewOperation(*pick, m_place);
}

// The operation of every row, and of the rows added from now on.
void TForm24::Button3Click()
{
    // The current crew operation is where the list opens, so a second pick starts on the first.
    const std::optional<CrewOperation> operation = pickOperation(m_operation.operationId);
    if (!operation)
        return;
    m_operation = *operation;
    Edit1->setText(m_operation.text);
    // This overwrites operations chosen for single rows through StringGrid1Pick as well.
    m_crew.setOperationOfAll(m_operation);
    // With no rows yet, the next step is adding workers, so the focus goes to Рабочие….
    if (m_crew.rows() == 0)
        Button4->setFocus();
    else
        StringGrid1->setFocus();
}

void TForm24::addWorkers(const std::vector<CrewMember>& workers)
{
    // New rows take the crew operation, which may still be empty; a negative first row means there
    // is no new row to go to, and the focus stays where it was.
    const int first = m_crew.addWorkers(workers, m_operation);
    if (first < 0)
        return;
    // The cursor lands on the first new row's quantity, ready for typing numbers.
    StringGrid1->goTo(first, CrewModel::Quantity);
    StringGrid1->setFocus();
}

void TForm24::Button4Click()
{
    addWorkers(members(windows::workersPick()));
}

void TForm24::Button5Click()
{
    // The department is found from the worker picked; cancelling the pick adds nothing.
    if (const std::optional<PickResult> worker = windows::workerPick())
        addWorkers(CrewLookup(DataModule6->ADO_DB).department(worker->id));
}

void TForm24::Button6Click()
{
    // Last time is looked up by operation and product, so there is nothing to look for before an
    // operation is chosen.
    if (m_operation.operationId == 0)
        throw RuleRefusal(QStringLiteral("Сначала выберите операцию."));
    const std::vector<CrewMember> crew = CrewLookup(DataModule6->ADO_DB)
                                             .lastTime(m_operation.operationId, m_operation.productId, m_place.shift, m_place.day);
    // An empty result is only reported; the crew stays as it was.
    if (crew.empty()) {
        messageBox(QStringLiteral("Эту операцию в этой смене раньше не записывали."), QStringLiteral("Бригада"));
        return;
    }
    addWorkers(crew);
}

void TForm24::Button7Click()
{
    // Row is negative when the grid has no current row, such as in an empty crew.
    const int row = StringGrid1->currentIndex().row();
    if (row < 0)
        return;
    m_crew.removeRow(row);
    // The cursor keeps its row number, or moves to the new last row: deleting row index 3 of four
    // rows leaves three and goes to index 2.
    if (m_crew.rows() > 0)
        StringGrid1->goTo(qMin(row, m_crew.rows() - 1), CrewModel::Quantity);
}

// Enter or F4 on a row's worker or operation: a pick for that row alone.
void TForm24::StringGrid1Pick(int row, int column)
{
    // Any other column is ignored; only the focus returns to the grid.
    if (column == CrewModel::Worker) {
        if (const std::optional<PickResult> worker = windows::workerPick())
            m_crew.setWorker(row, {worker->id, worker->text});
    } else if (column == CrewModel::Operation) {
        // The list opens on this row's own operation, and only this row takes the pick.
        if (const std::optional<CrewOperation> operation = pickOperation(m_crew.row(row).operation.operationId))
            m_crew.setOperation(row, *operation);
    }
    StringGrid1->setFocus();
}

void TForm24::Button1Click()
{
    // An empty crew is refused before anything reaches the data.
    if (m_crew.rows() == 0)
        throw RuleRefusal(QStringLiteral("Добавьте в бригаду рабочих."));
    try {
        // The rows are stored with the place's date, shift and today's date in one call, and the
        // ids it returns become the result of enterCrew.
        m_stored = ShiftRecords(DataModule6->ADO_DB).saveAll(m_session, m_crew.entries(m_place), m_place.today);
    } catch (const EntriesRefused& refusal) {
        // The refused rows are marked with their reasons and the cursor goes to the first one's
        // quantity; rethrowing keeps the window open with the rows intact.
        m_crew.markRefused(refusal.rows());
        StringGrid1->goTo(refusal.rows().front().row, CrewModel::Quantity);
        StringGrid1->setFocus();
        throw;
    }
    m_crew.clear();
    accept();
}

void TForm24::Button2Click()
{
    reject();
}

void TForm24::reject()
{
    bool leave = true;
    // leave starts true, so if the guarded step does not finish, the window still closes.
    runGuarded([&] {
        leave = m_crew.rows() == 0
             || messageBox(QStringLiteral("Закрыть без записи? Введённые строки не сохранятся."), QStringLiteral("Бригада"),
                           MessageYesNo | MessageIconQuestion)
                    == AnswerYes;
    });
    // Only the base reject actually closes the window; answering No keeps the crew open.
    if (leave)
        TabelForm::reject();
}
