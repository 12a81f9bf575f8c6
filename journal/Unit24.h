#pragma once

#include "CrewModel.h"
#include "RecordPlace.h"
#include "rules/Session.h"
#include "ui/TabelForm.h"

#include <optional>
#include <vector>

class CrewGrid;
class QLabel;
class QLineEdit;
class QPushButton;

// A crew's entry ("Бригада"): the records of many workers of one shift,
// entered on one screen and stored at once. The operation is picked once for
// every row (or for one row), the workers from the worker list (several at
// once), as the whole department of one worker, or as last time; then each
// row gets its numbers. "Запись" stores every row or none: the refused rows
// are marked with their reasons to be corrected. What was stored goes back to
// the journal, which reads itself again.
class TForm24 : public TabelForm
{
    Q_OBJECT

public:
    explicit TForm24(QWidget* parent = nullptr);

    QLabel* Label2;        // the crew's date, shift and day off
    QLineEdit* Edit1;      // "Операция" of every row
    QPushButton* Button3;  // "..." operation pick
    QPushButton* Button4;  // "Рабочие..." several workers from the list
    QPushButton* Button5;  // "Участок..." the department of a worker
    QPushButton* Button6;  // "Как в прошлый раз"
    CrewGrid* StringGrid1;
    QLabel* Label3;        // the keys of the grid
    QPushButton* Button7;  // "Удалить строку"
    QPushButton* Button1;  // "Запись"
    QPushButton* Button2;  // "Отмена"

    // Opens the entry modally for the journal's date, shift and day off; the
    // ids of the records stored, none when it was closed without storing.
    std::vector<int> enterCrew(const Session& session, const RecordPlace& place);
    // The opening steps alone: an empty crew for the place.
    void prepare(const Session& session, const RecordPlace& place);

    const CrewModel& crew() const { return m_crew; }

    void FormActivate() override;
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void Button7Click();
    void StringGrid1Pick(int row, int column);

public Q_SLOTS:
    // Closing with rows not stored asks first: they would be lost.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void addWorkers(const std::vector<CrewMember>& workers);
    std::optional<CrewOperation> pickOperation(int startOperationId);

    Session m_session;
    RecordPlace m_place;
    CrewOperation m_operation;
    CrewModel m_crew;
    std::vector<int> m_stored;
};

extern TForm24* Form24;
