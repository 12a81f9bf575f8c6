/*
 * A keyboard-driven table view over a CrewModel. Cells are never edited through Qt's editors. Key
 * presses write digits straight into the model through setText, and m_fresh records whether the
 * next digit replaces a cell or extends it. goTo and currentChanged set m_fresh whenever the
 * current cell moves, and typing clears it. Tab stepping goes through typedCellFrom and passes
 * focus to the window once no number cell is left. Picking a worker or an operation and finishing
 * the entry are left to the owner through pickRequested and leftBelow.
 */
#include "CrewGrid.h"

#include "CrewModel.h"

#include <QHeaderView>
#include <QKeyEvent>

CrewGrid::CrewGrid(CrewModel& model, QWidget* parent)
    : QTableView(parent), m_model(model)
{
    setModel(&m_model);
    // Digits reach the model through keyPressEvent, so no delegate editor is ever opened.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setTabKeyNavigation(true);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    horizontalHeader()->setHighlightSections(false);
}

void CrewGrid::goTo(int row, int column)
{
    const QModelIndex target = m_model.index(row, column);
    if (!target.isValid())
        return;
    setCurrentIndex(target);
    scrollTo(target);
    // Set here as well because setCurrentIndex on the cell already current does not call
    // currentChanged; a goTo onto the same cell still makes the next digit replace it.
    m_fresh = true;
}

void CrewGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    m_fresh = true;
}

QModelIndex CrewGrid::typedCellFrom(const QModelIndex& from, bool forward) const
{
    const int columns = CrewModel::ColumnCount;
    // Cells are numbered row by row, as row * ColumnCount + column. An invalid start sits just
    // before the first cell or just past the last, so the first step lands on cell 0 or the last
    // cell.
    int cell = from.isValid() ? from.row() * columns + from.column() : (forward ? -1 : m_model.rows() * columns);
    for (cell += forward ? 1 : -1; cell >= 0 && cell < m_model.rows() * columns; cell += forward ? 1 : -1) {
        // Checked per row, so a Colour cell is skipped on rows that are not painting. With ten
        // columns, cell 14 is row 1, column 4.
        if (m_model.isTyped(cell / columns, cell % columns))
            return m_model.index(cell / columns, cell % columns);
    }
    return {};
}

bool CrewGrid::focusNextPrevChild(bool next)
{
    const QModelIndex target = typedCellFrom(currentIndex(), next);
    if (target.isValid()) {
        goTo(target.row(), target.column());
        return true;
    }
    // Past the last number cell: on to the window's next control.
    return QWidget::focusNextPrevChild(next);
}

void CrewGrid::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex current = currentIndex();
    if (!current.isValid()) {
        QTableView::keyPressEvent(event);
        return;
    }
    const int row = current.row();
    const int column = current.column();
    const bool typed = m_model.isTyped(row, column);
    const bool picked = column == CrewModel::Worker || column == CrewModel::Operation;
    // The keypad flag is dropped so that keypad Enter and keypad digits compare like the main keys
    // in the tests below.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    // Accepted up front; only keys that fall through to the end are ignored and handed to the
    // view, for example the arrows.
    event->accept();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (picked)
            Q_EMIT pickRequested(row, column);
        else if (row + 1 < m_model.rows())
            goTo(row + 1, column);
        else
            Q_EMIT leftBelow();
        return;
    case Qt::Key_F4:
        if (picked)
            Q_EMIT pickRequested(row, column);
        return;
    case Qt::Key_Backspace:
        if (typed) {
            // Removes the last character. The qMin keeps the count at 0 for an empty cell, so an
            // empty cell stays empty.
            m_model.setText(row, column, m_model.text(row, column).chopped(qMin<qsizetype>(1, m_model.text(row, column).size())));
            m_fresh = false;
        }
        return;
    case Qt::Key_Delete:
        if (modifiers == Qt::ControlModifier) {
            // When the last row is removed the cursor moves to the new last row; when no rows are
            // left it stays where it is.
            m_model.removeRow(row);
            if (m_model.rows() > 0)
                goTo(qMin(row, m_model.rows() - 1), column);
        } else if (typed) {
            m_model.setText(row, column, QString());
        }
        return;
    case Qt::Key_D:
        if (modifiers == Qt::ControlModifier) {
            // Plain D is not handled here and falls through to the text branch, where a letter is
            // dropped.
            m_model.fillDown(column);
            return;
        }
        break;
    default:
        break;
    }
    const QString text = event->text();
    if (!text.isEmpty() && text.front().isPrint() && !(modifiers & (Qt::ControlModifier | Qt::AltModifier))) {
        // Number cells take digits only; other characters are dropped.
        if (typed && text.front().isDigit() && text.front().unicode() < 128) {
            // With "12" in a cell just moved to, typing 5 gives "5" and then 3 gives "53".
            m_model.setText(row, column, (m_fresh ? QString() : m_model.text(row, column)) + text.front());
            m_fresh = false;
        }
        // Printable keys are consumed even when dropped, so the view's keyboard search never sees
        // them.
        return;
    }
    event->ignore();
    QTableView::keyPressEvent(event);
}
