#pragma once

#include <QTableView>

class CrewModel;

// The grid of a crew's entry, made for the keyboard. Digits typed on a number
// cell replace its value (the first digit after moving there) or go on with
// it; Backspace takes the last digit back, Delete empties the cell. Enter
// goes down the column and, below the last row, on to "Запись"; Tab and
// Shift+Tab go from number cell to number cell. Ctrl+D copies the first
// row's value of the column into the empty rows; Ctrl+Delete removes the row.
// Enter or F4 on a worker or an operation asks for a pick of that row.
class CrewGrid : public QTableView
{
    Q_OBJECT

public:
    CrewGrid(CrewModel& model, QWidget* parent = nullptr);

    void goTo(int row, int column);

Q_SIGNALS:
    void pickRequested(int row, int column);
    // Enter below the last row: the entry is done.
    void leftBelow();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    // The next (or previous) number cell from the current one, row after row; invalid when none.
    QModelIndex typedCellFrom(const QModelIndex& from, bool forward) const;

    CrewModel& m_model;
    bool m_fresh = true; // the next digit replaces the cell's value
};
