#pragma once

#include "data/Command.h"
#include "ui/TabelForm.h"

#include <QDate>

class DatePicker;
class DigitEdit;
class Query;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The shift record editor: enters a new shift record or changes the journal's
// current one, always in the journal's current shift. The worker and the
// operation are picked from their lists; the price comes with the operation.
class TForm11 : public TabelForm
{
    Q_OBJECT

public:
    static constexpr int AddMode = 1;
    static constexpr int ChangeMode = 2;

    explicit TForm11(QWidget* parent = nullptr);

    QGroupBox* GroupBox1; // "Закрыто мастером"
    QLineEdit* Edit1;     // "ФИО", filled by the worker pick
    QPushButton* Button3; // "..." worker pick
    QLineEdit* Edit2;     // "Операция", filled by the operation pick
    QPushButton* Button4; // "..." operation pick
    DigitEdit* Edit3;     // "Кол-во"
    DigitEdit* Edit6;     // "Время"
    QLabel* Label6;       // "Цвет"
    DigitEdit* Edit5;     // "Цвет"
    DatePicker* DTimeP;   // "Дата"
    DigitEdit* Edit4;     // "Брак"
    QLineEdit* Edit8;     // "Цена база"
    QLineEdit* Edit7;     // "Цена итог"
    QLineEdit* Edit9;     // "Сумма"
    QPushButton* Button1; // "Запись"
    QPushButton* Button2; // "Отмена"

    // Executes the insert or update of the record.
    Command SmenaIU;

    // The editor's state besides its fields; a pick or the next opening overwrites it.
    int workerId = 0;
    int operationId = 0;
    int productId = 0;
    double finalPrice = 0;

    // The opening commands of the journal: the caption, the mode and the fields.
    void prepareNewRecord(const QDate& day);
    // From the journal's current row (of the current shift's query).
    void prepareChange(const Query& record);

    void FormActivate() override;
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Edit6Exit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void enableColourFor(const QString& operationText);
    void showBasePrice();
    // Checks the fields before anything is read or written; false (after the
    // message) when the save must stop.
    bool fieldsAreComplete() const;
    bool numbersFitTheirColumns() const;
    void emptyFields();

    // Where the record being changed stood before the change: its timesheet
    // cell has to be recomputed when the change moves it away.
    int m_recordId = 0;
    int m_originalWorkerId = 0;
    QDate m_originalDate;
};

extern TForm11* Form11;
