/*
 * Drives the change-history window. showHistory sets the session and subject, shows or hides the
 * administrator's controls, fills the deleted-rows list, then reads and shows the row modally.
 * read() loads the row's ChangeEntry list, and fill() puts it into the grid and into m_entries in
 * the same order, so each handler indexes m_entries by the grid's current row. Taking a record
 * back (RecordStates) or restoring a deleted row (DeletedReferences) sets m_tookBack and reads the
 * same row again.
 */
#include "history/Unit25.h"

#include "data/Unit6.h"
#include "rules/DeletedReferences.h"
#include "rules/RecordStates.h"
#include "ui/MessageBox.h"
#include "rules/Format.h"
#include "ui/DigitEdit.h"
#include "ui/FormFont.h"
#include "ui/HandlerGuard.h"
#include "ui/ShowModal.h"
#include "ui/WaitCursor.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

TForm25* Form25 = nullptr;

namespace {

// The column order must match the header labels given in the constructor.
enum Column { When, Who, What, Changes, ColumnCount };

// Cells are read-only and top-aligned, because the "Что изменено" cell holds one line per change.
QTableWidgetItem* item(const QString& text)
{
    auto* cell = new QTableWidgetItem(text);
    cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    cell->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
    return cell;
}

} // namespace

TForm25::TForm25(QWidget* parent)
    : TabelForm(parent)
{
    setObjectName(QStringLiteral("Form25"));
    setWindowTitle(QStringLiteral("История изменений"));
    setFont(formFont());
    resize(900, 420);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(formFont(true));

    Grid1 = new QTableWidget(0, ColumnCount, this);
    Grid1->setObjectName(QStringLiteral("Grid1"));
    Grid1->setHorizontalHeaderLabels({QStringLiteral("Когда"), QStringLiteral("Кто"), QStringLiteral("Действие"),
                                      QStringLiteral("Что изменено")});
    QFont titles = formFont(true);
    Grid1->horizontalHeader()->setFont(titles);
    Grid1->verticalHeader()->hide();
    Grid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid1->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid1->setWordWrap(true);
    Grid1->setColumnWidth(When, 125);
    Grid1->setColumnWidth(Who, 230);
    Grid1->setColumnWidth(What, 165);
    // The first three columns get fixed widths, and the changes column takes the rest.
    Grid1->horizontalHeader()->setStretchLastSection(true);

    Label2 = new QLabel(QStringLiteral("Изменений не записано."), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->hide();

    Edit1 = new DigitEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setFixedWidth(90);
    // At most 18 digits, which is at most 10^18−1, so a number typed here always fits the qint64
    // that Button2Click reads.
    Edit1->setMaxLength(18);
    Button2 = new QPushButton(QStringLiteral("Показать"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setAutoDefault(false);

    Button3 = new QPushButton(QStringLiteral("Вернуть это состояние"), this);
    Button3->setObjectName(QStringLiteral("Button3"));
    Button3->setAutoDefault(false);
    Button3->setToolTip(QStringLiteral("Записать запись такой, какой она стала после выбранного изменения"));

    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setMinimumWidth(260);
    ComboBox1->setMaxVisibleItems(15);
    ComboBox1->setToolTip(QStringLiteral("Удалённые: показать историю удалённой строки"));
    Button4 = new QPushButton(QStringLiteral("Восстановить"), this);
    Button4->setObjectName(QStringLiteral("Button4"));
    Button4->setAutoDefault(false);
    Button4->setToolTip(QStringLiteral("Вернуть удалённую строку в справочник под её номером, какой она была"));

    Button1 = new QPushButton(QStringLiteral("Закрыть"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Label2);
    buttons->addStretch();
    buttons->addWidget(new QLabel(QStringLiteral("№"), this));
    buttons->addWidget(Edit1);
    buttons->addWidget(Button2);
    buttons->addWidget(ComboBox1);
    buttons->addSpacing(20);
    buttons->addWidget(Button3);
    buttons->addWidget(Button4);
    buttons->addWidget(Button1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Grid1);
    layout->addLayout(buttons);

    connect(Button1, &QPushButton::clicked, this, guarded(this, &TForm25::Button1Click));
    connect(Button2, &QPushButton::clicked, this, guarded(this, &TForm25::Button2Click));
    connect(Button3, &QPushButton::clicked, this, guarded(this, &TForm25::Button3Click));
    connect(Button4, &QPushButton::clicked, this, guarded(this, &TForm25::Button4Click));
    connect(ComboBox1, &QComboBox::activated, this, guarded(this, &TForm25::ComboBox1Change));
    connect(Grid1, &QTableWidget::itemSelectionChanged, this, guarded([this] { enableTakeBack(); }));
    connect(Grid1, &QTableWidget::cellDoubleClicked, this, guarded([this] { Grid1DblClick(); }));
    // Enter in the number field shows that row; it does not close the window.
    connect(Edit1, &QLineEdit::returnPressed, this, guarded(this, &TForm25::Button2Click));
}

QString TForm25::rowCaption(HistorySubject subject, qint64 id)
{
    switch (subject) {
    case HistorySubject::ShiftRecord:
        return QStringLiteral("Запись № %1").arg(id);
    case HistorySubject::Worker:
        return QStringLiteral("Работник № %1").arg(id);
    case HistorySubject::Operation:
        return QStringLiteral("Операция № %1").arg(id);
    case HistorySubject::OperationType:
        return QStringLiteral("Вид операции № %1").arg(id);
    }
    return {};
}

void TForm25::showHistory(const Session& session, HistorySubject subject, qint64 id, const QString& caption)
{
    m_session = session;
    m_subject = subject;
    m_tookBack = false;
    // Returning to a state is offered only for shift records. Restoring and the deleted list only
    // for the other kinds. Both need Action::UndoChange.
    Button3->setVisible(subject == HistorySubject::ShiftRecord && session.may(Action::UndoChange));
    const bool restores = subject != HistorySubject::ShiftRecord && session.may(Action::UndoChange);
    Button4->setVisible(restores);
    ComboBox1->setVisible(restores);
    // A number typed during an earlier showing does not carry over.
    Edit1->clear();
    // fillDeleted runs after m_subject and m_session are set above, because it reads both.
    fillDeleted();
    read(id, caption);
    showModal(*this);
}

void TForm25::read(qint64 id, const QString& caption)
{
    std::vector<ChangeEntry> entries;
    {
        const WaitCursor wait;
        // The wait cursor is scoped to the database read alone.
        entries = ChangeHistory(DataModule6->ADO_DB).ofRow(m_session, m_subject, id);
    }
    // These fields change only after ofRow returned. If it throws, the window keeps the row it
    // showed.
    m_id = id;
    m_caption = caption;
    Label1->setText(caption);
    fill(entries);
}

// An earlier state of a record: its addition, a change or its restoring, not the state it is in.
void TForm25::enableTakeBack()
{
    // Row 0 is the newest entry, the current state, so it is never offered. A history whose newest
    // entry is a deletion offers no row. E.g. with [change, addition], only row 1 can be enabled,
    // and only when RecordStates::isState accepts its table and action.
    const int row = Grid1->currentRow();
    const bool earlier = row > 0 && row < int(m_entries.size()) && m_entries[size_t(row)].action != u"delete"
                         && m_entries.front().action != u"delete"
                         && RecordStates::isState(m_entries[size_t(row)].table, m_entries[size_t(row)].action);
    Button3->setEnabled(earlier);
    // The row's deletion, when nothing of the row came after it.
    bool deletion = row >= 0 && row < int(m_entries.size())
                    && DeletedReferences::isRestorable(m_entries[size_t(row)].table, m_entries[size_t(row)].action);
    // Any newer entry (smaller index) on the same table disables the restore. E.g. [restoring of
    // T, deletion of T]: row 1 has row 0 on T above it, so it stays disabled.
    for (int newer = 0; deletion && newer < row; ++newer)
        deletion = m_entries[size_t(newer)].table != m_entries[size_t(row)].table;
    Button4->setEnabled(deletion);
}

// The deleted rows of the window's kind, the latest first; the first item picks none.
void TForm25::fillDeleted()
{
    ComboBox1->clear();
    // For shift records, or without the right, the list stays empty. showHistory hides it in those
    // cases too.
    if (m_subject == HistorySubject::ShiftRecord || !m_session.may(Action::UndoChange))
        return;
    // The prompt item carries no data, so ComboBox1Change ignores it.
    ComboBox1->addItem(QStringLiteral("Удалённые…"));
    for (const DeletedReference& row : DeletedReferences(DataModule6->ADO_DB).ofKind(m_session, m_subject)) {
        // The row's number is the item's data (Qt::UserRole, addItem's default). The name goes
        // under UserRole + 1 and is used for the caption.
        ComboBox1->addItem(QStringLiteral("№ %1 %2 (удалён %3)").arg(row.rowId).arg(row.name, momentText(row.deletedAt)), row.rowId);
        ComboBox1->setItemData(ComboBox1->count() - 1, row.name, Qt::UserRole + 1);
    }
}

void TForm25::ComboBox1Change(int index)
{
    const QVariant id = ComboBox1->itemData(index);
    if (!id.isValid())
        return;
    read(id.toLongLong(), rowCaption(m_subject, id.toLongLong()) + QStringLiteral(": ")
                              + ComboBox1->itemData(index, Qt::UserRole + 1).toString());
    // The list goes back to its prompt, so it always offers a choice rather than showing the last
    // one.
    ComboBox1->setCurrentIndex(0);
}

void TForm25::Button4Click()
{
    const int row = Grid1->currentRow();
    if (row < 0 || row >= int(m_entries.size()))
        return;
    const ChangeEntry& chosen = m_entries[size_t(row)];
    // The question names the row being shown (m_id) and the time of the chosen deletion.
    if (messageBox(QStringLiteral("%1: восстановить, как было до удаления %2?").arg(rowCaption(m_subject, m_id), chosen.whenText()),
                   windowTitle(), MessageYesNo | MessageIconQuestion)
        != AnswerYes)
        return;
    // The restore is given the chosen change entry's id, not the row's number. The deleted list is
    // filled again because the row has left it.
    DeletedReferences(DataModule6->ADO_DB).restore(m_session, chosen.id);
    m_tookBack = true;
    fillDeleted();
    read(m_id, m_caption);
}

// A restoring names its deletion, a return the change whose state it took back.
void TForm25::Grid1DblClick()
{
    const int row = Grid1->currentRow();
    if (row < 0 || row >= int(m_entries.size()))
        return;
    const ChangeEntry& chosen = m_entries[size_t(row)];
    // A restoring's deletion is taken before the change a return reverts to. An entry with neither
    // does nothing.
    const std::optional<qint64> named = chosen.restoredDeletion ? chosen.restoredDeletion : chosen.revertsTo;
    if (!named)
        return;
    // Only the entries currently shown are searched. If the named change is not among them, the
    // selection stays.
    for (int other = 0; other < int(m_entries.size()); ++other) {
        if (m_entries[size_t(other)].id == *named) {
            Grid1->selectRow(other);
            Grid1->scrollToItem(Grid1->item(other, 0));
            return;
        }
    }
}

void TForm25::Button3Click()
{
    const int row = Grid1->currentRow();
    // Repeats the bounds of enableTakeBack: row 0, the current state, is never returned to.
    if (row <= 0 || row >= int(m_entries.size()))
        return;
    const ChangeEntry& chosen = m_entries[size_t(row)];
    if (messageBox(QStringLiteral("Вернуть запись к состоянию после изменения от %1?").arg(chosen.whenText()), windowTitle(),
                   MessageYesNo | MessageIconQuestion)
        != AnswerYes)
        return;
    RecordStates(DataModule6->ADO_DB).returnTo(m_session, chosen.id);
    m_tookBack = true;
    read(m_id, m_caption);
}

void TForm25::Button2Click()
{
    bool number = false;
    // Empty or non-numeric text shows nothing.
    const qint64 id = Edit1->text().toLongLong(&number);
    if (!number)
        return;
    read(id, rowCaption(m_subject, id));
}

void TForm25::fill(const std::vector<ChangeEntry>& entries)
{
    // The copy keeps m_entries in the grid's row order, which every handler relies on.
    m_entries = entries;
    Grid1->clearContents();
    Grid1->setRowCount(int(entries.size()));
    for (int row = 0; row < int(entries.size()); ++row) {
        const ChangeEntry& entry = entries[size_t(row)];
        Grid1->setItem(row, When, item(entry.whenText()));
        Grid1->setItem(row, Who, item(entry.whoText()));
        Grid1->setItem(row, What, item(entry.actionText()));
        Grid1->setItem(row, Changes, item(entry.changes.join(u'\n')));
    }
    Grid1->resizeRowsToContents();
    // Selecting the newest row fires itemSelectionChanged. The explicit enableTakeBack call below
    // also covers an empty history, where nothing is selected.
    if (!entries.empty())
        Grid1->selectRow(0);
    Label2->setVisible(entries.empty());
    enableTakeBack();
}

void TForm25::FormActivate()
{
    Grid1->resizeRowsToContents();
}

void TForm25::Button1Click()
{
    accept();
}
