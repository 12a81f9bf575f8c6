/*
 * Runs a reference list window over one query in three ways: showAsList for browsing and editing,
 * showAsPick for one row, and showAsMultiPick for rows marked with Insert or Ctrl+click. Tag holds
 * the mode and decides what Button2, the menu items and the context popup do. The filter field
 * narrows the query to rows whose filter field starts with the typed text. The event filter sends
 * typing on the grid to that field and turns viewport clicks into marks and picks. m_behaviour
 * chooses the shown, filtered and picked fields and whether the filter and the query survive a
 * showing.
 */
#include "ReferenceList.h"

#include "app/WindowRegistry.h"
#include "data/Unit6.h"
#include "rules/DeletedReferences.h"
#include "data/DbError.h"
#include "data/Query.h"
#include "data/QueryFilter.h"
#include "ui/Controls.h"
#include "ui/DBGrid.h"
#include "ui/FormFont.h"
#include "ui/HandlerGuard.h"
#include "rules/InputText.h"
#include "ui/MessageBox.h"
#include "ui/ShowModal.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// Keys that still reach a filter field that keeps to typing: characters,
// Backspace, the clipboard, and the keys the dialog itself answers (Enter
// presses the default button, Escape closes, Tab moves on).
bool isTypingOrDialogKey(const QKeyEvent& event)
{
    // For example, Ctrl+V matches Paste and "a" is printable, so both reach the field, while F2
    // has no text and is held back.
    switch (event.key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return true;
    default:
        break;
    }
    if (event.matches(QKeySequence::Copy) || event.matches(QKeySequence::Cut)
        || event.matches(QKeySequence::Paste) || event.matches(QKeySequence::Undo))
        return true;
    // Control characters such as Ctrl+letter produce text that is not printable, so they count as
    // non-typing.
    return !event.text().isEmpty() && event.text().front().isPrint();
}

} // namespace

ReferenceList::ReferenceList(Query& query, Behaviour behaviour, QWidget* parent)
    : TabelForm(parent), m_query(query), m_behaviour(std::move(behaviour))
{
    setFont(formFont());

    // Each list window lays these out in its own way.
    DBGrid1 = placeControl<DBGrid>(this, "DBGrid1", 0, 0, 0, 0);
    // The grid shows m_query's rows directly, so the query's cursor is the grid's current row.
    DBGrid1->setQuery(&m_query);
    Edit1 = placeControl<QLineEdit>(this, "Edit1", 0, 0, 0, 21);
    Button1 = placeControl<QPushButton>(this, "Button1", 0, 0, 75, 25, QStringLiteral("Добавить"));
    Button2 = placeControl<QPushButton>(this, "Button2", 0, 0, 75, 25, QStringLiteral("Изменить"));
    Button3 = placeControl<QPushButton>(this, "Button3", 0, 0, 75, 25, QStringLiteral("Удалить"));
    Button4 = placeControl<QPushButton>(this, "Button4", 0, 0, 75, 25, QStringLiteral("Выход"));
    // In list mode Enter adds a row; showAsPick makes Выбрать the default instead.
    Button1->setDefault(true);

    connect(Button2, &QPushButton::clicked, this, guarded(this, &ReferenceList::Button2Click));
    connect(Button4, &QPushButton::clicked, this, guarded(this, &ReferenceList::Button4Click));
    connect(Edit1, &QLineEdit::textChanged, this, guarded(this, &ReferenceList::Edit1Change));
    Edit1->installEventFilter(this);
    // Typing on the grid goes to the filter field, as typing in the field does.
    DBGrid1->installEventFilter(this);
    // Rows marked for a pick of several are shown bold on a light blue.
    DBGrid1->setCellStyleHook([this](int row, const GridColumn&, CellStyle& style) {
        // Without marks, or with the query closed, no cell reads its row's id.
        if (m_marks.empty() || !m_query.isActive())
            return;
        // The row number is the grid's, read straight from the query, so marks follow the id even
        // after the filter reorders the visible rows.
        if (isMarked(m_query.valueAt(row, QStringLiteral("id")).toInt())) {
            style.background = QColor(200, 225, 255);
            style.bold = true;
        }
    });
    // The viewport, not the rows: a double click on an empty grid counts too.
    DBGrid1->viewport()->installEventFilter(this);
}

QLayout* ReferenceList::gridFilterAndButtons()
{
    // Grid on top, the filter below it, then Добавить, Изменить and Удалить on the left and Выход
    // on the right; the caller places the returned layout.
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(6, 0, 6, 5);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    buttons->addWidget(Button3);
    buttons->addStretch();
    buttons->addWidget(Button4);
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(DBGrid1);
    layout->addWidget(Edit1);
    layout->addLayout(buttons);
    return layout;
}

int ReferenceList::showAsList(const Session& session)
{
    // The mode has to be set before showing, as Button2, N1, N2 and the context popup all check
    // Tag.
    Tag = ListMode;
    m_session = session;
    // Read afresh: a list that keeps its query open after a pick would show old rows.
    m_query.close();
    m_query.open();
    // A previous pick left Выбрать as the default, so Button2 is given back its caption and
    // Button1 the default.
    Button2->setDefault(false);
    Button2->setText(QStringLiteral("Изменить"));
    Button1->setDefault(true);
    Button1->show();
    Button3->show();
    // The history button and the menu exist only after offerRowHistory; each is enabled by the
    // session's rights.
    if (m_historyButton) {
        m_historyButton->show();
        m_historyButton->setEnabled(session.may(Action::RowHistory));
    }
    if (N1)
        N1->setEnabled(session.may(Action::RowHistory));
    if (N2)
        N2->setVisible(session.may(Action::UndoChange));
    // Finding a row by typing serves browsing as it serves picking.
    Edit1->show();
    // With filterOnlyWhileShown the filter starts empty and is hidden and switched off after
    // showing; otherwise the text typed last time stays.
    if (m_behaviour.filterOnlyWhileShown)
        Edit1->clear();
    const int result = showModal(*this);
    if (m_behaviour.filterOnlyWhileShown) {
        Edit1->hide();
        Edit1->clear();
        m_query.setFiltered(false);
    }
    // Closing after each showing makes the next showAsList read the table afresh.
    m_query.close();
    return result;
}

std::optional<PickResult> ReferenceList::showAsPick(const std::function<void(Query&)>& position)
{
    // Tag is set before showing so that Button2 and a double click pick instead of changing.
    Tag = PickMode;
    // Cleared first, so closing without Выбрать returns none.
    m_pick.reset();
    m_query.open();
    Button2->setText(QStringLiteral("Выбрать"));
    Button2->setDefault(true);
    // Adding, deleting and history are not offered during a pick.
    Button1->hide();
    Button3->hide();
    if (m_historyButton)
        m_historyButton->hide();
    if (N1)
        N1->setEnabled(false);
    if (N2)
        N2->setVisible(false);
    Edit1->show();
    Edit1->clear();
    // The filter starts empty and off, so the position callback sees all rows.
    m_query.setFiltered(false);
    // After the filter is off: switching it changes the rows and the current one.
    if (position)
        position(m_query);

    showModal(*this);

    // In a pick, unlike showAsList, the filter text is kept and only hidden.
    if (m_behaviour.filterOnlyWhileShown) {
        Button2->setDefault(false);
        Edit1->hide();
        m_query.setFiltered(false);
    }
    // Without closeQueryAfterPick the query stays open for the next pick, with the rows it read
    // then.
    if (m_behaviour.closeQueryAfterPick)
        m_query.close();
    // std::exchange leaves m_pick empty, so a result is handed back only once.
    return std::exchange(m_pick, std::nullopt);
}

std::vector<PickResult> ReferenceList::showAsMultiPick()
{
    // m_multiPick is what lets Insert and Ctrl+click mark rows during this showing.
    m_marks.clear();
    m_multiPick = true;
    const std::optional<PickResult> current = showAsPick();
    m_multiPick = false;
    std::vector<PickResult> picked = std::exchange(m_marks, {});
    // Cancelling returns nothing, even with rows marked.
    if (!current)
        return {};
    // With no marks, Выбрать on row B gives just B; with rows A and C marked it gives A and C in
    // the order they were marked.
    if (picked.empty())
        picked.push_back(*current);
    return picked;
}

bool ReferenceList::isMarked(int id) const
{
    // A linear search of the marks by id; the style hook calls it for every painted cell while
    // marks exist.
    return std::any_of(m_marks.cbegin(), m_marks.cend(), [id](const PickResult& mark) { return mark.id == id; });
}

void ReferenceList::toggleMark(bool moveOn)
{
    // An empty list has no current row to mark.
    if (m_query.isEmpty())
        return;
    const PickResult row = currentRow();
    // Marking a row already marked removes its mark, so a row is never marked twice.
    const auto marked = std::find_if(m_marks.begin(), m_marks.end(), [&](const PickResult& mark) { return mark.id == row.id; });
    if (marked != m_marks.end())
        m_marks.erase(marked);
    else
        m_marks.push_back(row);
    // Insert moves on, so repeated presses mark consecutive rows; a Ctrl+click does not move.
    if (moveOn)
        m_query.next();
    // A repaint applies the style hook to the changed row.
    DBGrid1->viewport()->update();
}

void ReferenceList::offerRowHistory(HistorySubject subject, QPushButton* button)
{
    // Called by a list that offers history; it creates the menu and the N1 and N2 actions that
    // showAsList and showAsPick then enable, hide or show.
    m_historySubject = subject;
    m_historyButton = button;
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    N1 = PopupMenu1->addAction(QStringLiteral("История"));
    N1->setObjectName(QStringLiteral("N1"));
    // Added to the window as well, so Ctrl+H works without opening the menu.
    N1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    addAction(N1);
    // With a custom context menu policy the grid emits customContextMenuRequested, which
    // DBGrid1ContextPopup answers.
    DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    N2 = PopupMenu1->addAction(QStringLiteral("Удалённые…"));
    N2->setObjectName(QStringLiteral("N2"));
    connect(N1, &QAction::triggered, this, guarded(this, &ReferenceList::N1Click));
    connect(N2, &QAction::triggered, this, guarded(this, &ReferenceList::N2Click));
    connect(DBGrid1, &QWidget::customContextMenuRequested, this, guarded(this, &ReferenceList::DBGrid1ContextPopup));
}

void ReferenceList::N1Click()
{
    // History needs a current row and is offered only in list mode.
    if (Tag == ListMode && !m_query.isEmpty())
        showRowHistory();
}

void ReferenceList::N2Click()
{
    if (Tag == ListMode)
        showDeletedRows();
}

void ReferenceList::showHistoryOf(int id, const QString& caption)
{
    // When the history window reports a change, the list is read again and placed on the same id.
    if (windows::history(m_session, m_historySubject, id, caption))
        rereadOn(id);
}

void ReferenceList::showDeletedRows()
{
    // Deletions of this list's kind; front() is taken as the latest, so the order is the one
    // ofKind returns.
    const std::vector<DeletedReference> deleted = DeletedReferences(DataModule6->ADO_DB).ofKind(m_session, m_historySubject);
    if (deleted.empty()) {
        messageBox(QStringLiteral("Удалённых строк в истории нет."), windowTitle(), MessageOk);
        return;
    }
    const DeletedReference& latest = deleted.front();
    // Any subject other than the two operation kinds is captioned as a worker.
    const QString kind = m_historySubject == HistorySubject::Operation       ? QStringLiteral("Операция")
                         : m_historySubject == HistorySubject::OperationType ? QStringLiteral("Вид операции")
                                                                             : QStringLiteral("Работник");
    // For example, operation 17 is captioned "Операция № 17: " followed by its name.
    if (!windows::history(m_session, m_historySubject, latest.rowId,
                          QStringLiteral("%1 № %2: %3").arg(kind).arg(latest.rowId).arg(latest.name)))
        return;
    // Read again on the row brought back, or the first of them.
    reread(RowAfterReread::SameNumber);
    // Each deleted id is tried in order, and the cursor stops on the first one found in the list
    // again.
    for (const DeletedReference& row : deleted) {
        if (m_query.locate(QStringLiteral("id"), row.rowId))
            break;
    }
}

// A right click acts on the row under it; below the rows, on the current one.
void ReferenceList::DBGrid1ContextPopup(const QPoint& viewportPos)
{
    // The index is taken before the mode check, but outside list mode nothing else happens.
    const QModelIndex index = DBGrid1->indexAt(viewportPos);
    if (Tag != ListMode)
        return;
    // Below the rows, or in an empty list, "Удалённые…" still serves.
    if (index.isValid())
        m_query.setRecNo(index.row() + 1);
    PopupMenu1->popup(DBGrid1->viewport()->mapToGlobal(viewportPos));
}

PickResult ReferenceList::currentRow() const
{
    // An empty list reads as id 0 and an empty text.
    if (m_query.isEmpty())
        return {};
    // The pick field is trimmed, as a receiving field shows it.
    return {m_query.asInt(QStringLiteral("id")), trimmedInput(m_query.asString(m_behaviour.pickField))};
}

void ReferenceList::Button2Click()
{
    if (Tag == PickMode) {
        // The first mark only signals that a pick was made; the whole list of marks is what
        // showAsMultiPick hands over.
        if (m_multiPick && !m_marks.empty())
            m_pick = m_marks.front(); // picked; the marks are what showAsMultiPick hands over
        else if (!m_behaviour.pickNeedsRow || !m_query.isEmpty())
            m_pick = currentRow();
        // It accepts even when no row was taken, such as in an empty list when pickNeedsRow is
        // set; m_pick then stays empty and the pick returns none.
        accept();
        return;
    }
    // Nothing to change in an empty list.
    if (!m_query.isEmpty())
        changeCurrentRow();
}

void ReferenceList::reread(RowAfterReread row)
{
    // The record number is kept, not the row: after deleting row 5 of 10, SameNumber lands on the
    // row that is now fifth.
    const int recNo = m_query.recNo();
    m_query.close();
    m_query.open();
    // First leaves the cursor where opening puts it.
    if (row == RowAfterReread::SameNumber && !m_query.isEmpty())
        m_query.setRecNo(recNo);
}

void ReferenceList::rereadOn(int id)
{
    // If the id is no longer there, the cursor stays where reread left it.
    reread(RowAfterReread::First);
    m_query.locate(QStringLiteral("id"), id);
}

void ReferenceList::deleteCurrentRow(const QString& question, const std::function<void(const Session&, int)>& remove,
                                     RowAfterReread row)
{
    // Nothing happens on an empty list or when the deletion is not confirmed.
    if (m_query.isEmpty() || !confirmDeletion(question))
        return;
    try {
        remove(m_session, m_query.asInt(QStringLiteral("id")));
    } catch (const DbError& error) {
        // A row already deleted elsewhere still makes the list reread, and the error goes on to be
        // shown.
        if (error.kind() == DbError::Kind::RowGone)
            reread(row);
        throw;
    }
    reread(row);
}

void ReferenceList::Button4Click()
{
    reject();
}

void ReferenceList::DBGrid1DblClick()
{
    Button2Click();
}

void ReferenceList::Edit1Change()
{
    const QString text = Edit1->text();
    // With blankFilterShowsAll, text of spaces alone shows all rows; otherwise it filters for rows
    // that start with those spaces.
    if (text.isEmpty() || (m_behaviour.blankFilterShowsAll && trimmedInput(text).isEmpty())) {
        m_query.setFiltered(false);
        return;
    }
    // The text is used as typed, untrimmed.
    m_query.setFilter(QueryFilter::startsWith(m_behaviour.filterField, text));
    m_query.setFiltered(true);
}

bool ReferenceList::Edit1KeyDown(const QKeyEvent& event)
{
    switch (event.key()) {
    // Up and Down move the current row while the focus stays in the filter field.
    case Qt::Key_Up:
        m_query.prior();
        return true;
    case Qt::Key_Down:
        m_query.next();
        return true;
    case Qt::Key_Escape:
        // A first Esc gives all rows back; the next one leaves the window.
        if (!Edit1->text().isEmpty()) {
            Edit1->clear();
            return true;
        }
        break;
    // Insert marks only during a multiple pick; otherwise it goes on to the checks below.
    case Qt::Key_Insert:
        if (m_multiPick) {
            toggleMark(true);
            return true;
        }
        break;
    default:
        break;
    }
    // ArrowsOnly lets every other key reach the field.
    if (m_behaviour.filterKeys == FilterKeys::ArrowsOnly)
        return false;
    // Otherwise keys that neither type nor serve the dialog are held back: true means the key is
    // consumed.
    return !isTypingOrDialogKey(event);
}

void ReferenceList::FormActivate()
{
    // The filter field takes the focus only when it is shown.
    if (Edit1->isVisibleTo(this))
        Edit1->setFocus();
}

bool ReferenceList::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Edit1 && event->type() == QEvent::KeyPress) {
        // A key whose handler failed is consumed: it must not edit the field as well.
        bool consumed = true;
        runGuarded([&] { consumed = Edit1KeyDown(static_cast<const QKeyEvent&>(*event)); });
        return consumed;
    }
    // Keys are redirected only while the filter field is shown; otherwise the grid keeps them.
    if (watched == DBGrid1 && event->type() == QEvent::KeyPress && Edit1->isVisibleTo(this)) {
        const auto& key = static_cast<const QKeyEvent&>(*event);
        if (key.key() == Qt::Key_Escape && !Edit1->text().isEmpty()) {
            Edit1->clear();
            return true;
        }
        // Insert is forwarded too, so that marking in a multiple pick works from the grid.
        const bool typing = key.key() == Qt::Key_Backspace || key.key() == Qt::Key_Insert
                         || (!key.text().isEmpty() && key.text().front().isPrint());
        // Ctrl and Alt combinations stay with the grid and the window, such as Ctrl+H for history.
        if (typing && !(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            Edit1->setFocus();
            // The same key event is sent on, so the first character typed on the grid lands in the
            // field.
            QApplication::sendEvent(Edit1, event);
            return true;
        }
    }
    // A Ctrl+click during a multiple pick is consumed even off the rows.
    if (watched == DBGrid1->viewport() && event->type() == QEvent::MouseButtonPress && m_multiPick
        && (static_cast<QMouseEvent*>(event)->modifiers() & Qt::ControlModifier)) {
        const QModelIndex index = DBGrid1->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        if (index.isValid()) {
            runGuarded([&] {
                // The clicked row becomes current before toggling, and it is not moved past.
                m_query.setRecNo(index.row() + 1);
                toggleMark(false);
            });
        }
        return true;
    }
    // A double click anywhere in the viewport acts as Button2: it picks in pick mode and changes
    // the current row in list mode.
    if (watched == DBGrid1->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        runGuarded([this] { DBGrid1DblClick(); });
        return true;
    }
    return TabelForm::eventFilter(watched, event);
}
