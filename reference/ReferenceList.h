#pragma once

#include "app/PickResult.h"
#include "rules/ChangeHistory.h"
#include "rules/Session.h"
#include "ui/TabelForm.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class DBGrid;
class Query;
class QKeyEvent;
class QLayout;
class QAction;
class QLineEdit;
class QMenu;
class QPushButton;

// What every reference list window shares: a grid over one of the shared
// queries, a name filter field that also steers the grid (typing on the grid
// types into it, Esc empties it), and the two ways of opening, both with the
// filter. In list mode (tag 0) the list's own add, change and delete
// buttons work on the rows; in pick mode (tag 1) "Выбрать", a double click or
// Enter closes the list with the current row as the result of showAsPick,
// which the opening window writes into its own fields.
class ReferenceList : public TabelForm
{
    Q_OBJECT

public:
    static constexpr int ListMode = 0;
    static constexpr int PickMode = 1;

    // Which keys the filter field gives up to the list.
    enum class FilterKeys {
        // Up and Down move the grid; every other key that is not typing
        // (caret movement, Home, End, Delete) is dropped.
        TypingOnly,
        // Up and Down move the grid; every other key edits the field as usual.
        ArrowsOnly,
    };

    // How one list differs from the others.
    struct Behaviour
    {
        QString filterField;
        // The field whose trimmed text a pick hands over with the row's id.
        QString pickField;
        FilterKeys filterKeys = FilterKeys::TypingOnly;
        // A pick from an empty list hands nothing over; otherwise it hands
        // over an empty text and id 0, which the receiving dialog refuses.
        bool pickNeedsRow = true;
        // The filter field serves a showing only: each opening starts with it
        // empty, and when the showing ends the field is hidden, the filter is
        // switched off and "Выбрать" stops being the default button.
        bool filterOnlyWhileShown = false;
        bool closeQueryAfterPick = true;
        // A filter text of blanks only shows every row rather than none.
        bool blankFilterShowsAll = false;
    };

    DBGrid* DBGrid1;
    QLineEdit* Edit1;
    QPushButton* Button1; // "Добавить"
    QPushButton* Button2; // "Изменить" or "Выбрать"
    QPushButton* Button3; // "Удалить"
    QPushButton* Button4; // "Выход"
    // Lists whose rows keep a change history: the grid's context menu with
    // "История" (N1, Ctrl+H) and, for the administrator, "Удалённые…" (N2:
    // the history of the deleted rows, where they are restored), in list mode
    // only. nullptr for the others.
    QMenu* PopupMenu1 = nullptr;
    QAction* N1 = nullptr;
    QAction* N2 = nullptr;

    // The opening commands: prepare the window for the mode, show it modally
    // and tidy up afterwards. The list is opened for a session (the history of
    // a row asks it). position, when given, moves the freshly opened
    // query to the row the pick should start from. A pick returns nothing when
    // the list was closed without one, or was empty and the list needs a row.
    int showAsList(const Session& session = Session());
    std::optional<PickResult> showAsPick(const std::function<void(Query&)>& position = {});
    // Pick mode for several rows: Insert (or a click with Ctrl) marks the
    // current row and moves on, and marks it off again; "Выбрать" or Enter
    // hands over the marked rows in the order they were marked, or the
    // current row when none is marked. Nothing when the list was left.
    std::vector<PickResult> showAsMultiPick();
    bool isMarked(int id) const;

    void Button2Click();
    void Button4Click();
    void DBGrid1DblClick();
    void Edit1Change();
    // Returns true when the key is consumed and must not reach the field.
    bool Edit1KeyDown(const QKeyEvent& event);
    void FormActivate() override;

protected:
    ReferenceList(Query& query, Behaviour behaviour, QWidget* parent);

    Query& query() const { return m_query; }
    // The session the list was last opened for in list mode.
    const Session& session() const { return m_session; }
    // The rows keep a change history of this kind: offers "История" for the
    // current row (context menu, Ctrl+H and the window's own button, if it has
    // one), which calls showRowHistory, and "Удалённые…". In list mode only,
    // for the roles that may see them.
    void offerRowHistory(HistorySubject subject, QPushButton* button = nullptr);
    // List mode: the current row's change history.
    virtual void showRowHistory() {}
    // Shows a row's history; when a row was taken back or restored there, the
    // list is read again and stands on that row.
    void showHistoryOf(int id, const QString& caption);
    // The history of the latest deleted row, whose window lists the others.
    void showDeletedRows();

    // The grid on top, the filter field across the full width below it, then
    // the buttons with "Выход" at the right edge. A hidden filter field leaves
    // its room to the grid.
    QLayout* gridFilterAndButtons();

    // List mode: "Изменить" or a double click on a row.
    virtual void changeCurrentRow() {}

    // Where the list stands after it was read again.
    enum class RowAfterReread { First, SameNumber };
    // Closes and opens the list's query again.
    void reread(RowAfterReread row);
    // Closes and opens the list's query again, on the row with this id (the
    // first row when it is not listed).
    void rereadOn(int id);
    // "Удалить": after the question is answered Yes, deletes the current row
    // through the rule given (for the list's session and the row's id), then
    // reads the list again. A row another workstation deleted meanwhile is
    // said to be gone and the list is read again too; a refusal leaves the
    // list as it was.
    void deleteCurrentRow(const QString& question, const std::function<void(const Session&, int)>& remove,
                          RowAfterReread row);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PickResult currentRow() const;
    // Marks the current row, or marks it off; moveOn goes to the next row then.
    void toggleMark(bool moveOn);

    // Set while a pick of several rows is shown; the rows marked so far.
    bool m_multiPick = false;
    std::vector<PickResult> m_marks;
    void N1Click();
    void N2Click();
    void DBGrid1ContextPopup(const QPoint& viewportPos);

    Query& m_query;
    const Behaviour m_behaviour;
    Session m_session;
    QPushButton* m_historyButton = nullptr;
    HistorySubject m_historySubject = HistorySubject::Worker;
    // Set by a pick while the list is shown; showAsPick hands it over.
    std::optional<PickResult> m_pick;
};
