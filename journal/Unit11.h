#pragma once

#include "RecordPlace.h"
#include "rules/Session.h"
#include "ui/TabelForm.h"

#include <QDate>

#include <optional>

class DatePicker;
class DigitEdit;
class Query;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;


// A record of the journal to change, as the journal shows it.
struct JournalRecord
{
    int id = 0;
    int workerId = 0;
    QString workerName;
    int productId = 0;
    int operationId = 0;
    QString operationText; // "marka; type; kind of product"
    QString typeName;
    double price = 0;
    QDate day;
    QString quantity;
    QString rejects;
    QString hours;
    QString colour;
};

// The shift record editor: enters a new shift record or changes one of the
// journal, always in the journal's shift. The worker and the operation are
// picked from their lists; the price is the rules' for the operation, the
// record's own date and the shift. What it stored is returned to the opener,
// which reads itself again.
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
    QLabel* Label11;      // why the date typed cannot be stored: its month is closed
    DigitEdit* Edit5;     // "Цвет"
    DatePicker* DTimeP;   // "Дата"
    DigitEdit* Edit4;     // "Брак"
    QLineEdit* Edit8;     // "Цена база"
    QLineEdit* Edit7;     // "Цена итог"
    QLineEdit* Edit9;     // "Сумма"
    QPushButton* Button1; // "Запись"
    QPushButton* Button2; // "Отмена"

    // The editor's state besides its fields; a pick or the next opening overwrites it.
    int workerId = 0;
    int operationId = 0;
    int productId = 0;
    double finalPrice = 0; // the price shown, as the rules work it out; storing works it out again

    // Opens the editor modally for a new record or a change; the id of the
    // record stored, none when the editor was closed without storing.
    std::optional<int> addRecord(const Session& session, const RecordPlace& place);
    std::optional<int> changeRecord(const Session& session, const RecordPlace& place, const JournalRecord& record);

    // The opening steps alone: the caption, the mode and the fields.
    void prepareNewRecord(const Session& session, const RecordPlace& place);
    void prepareChange(const Session& session, const RecordPlace& place, const JournalRecord& record);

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
    // The base and final price by the rules for the record's date and shift, and the sum.
    void showPrices();
    void showMonthState();
    void showAmount();
    void emptyFields();
    std::optional<int> runModal();

    Session m_session;
    RecordPlace m_place;
    int m_recordId = 0; // the record being changed; 0 for a new one
    std::optional<int> m_stored;
};

extern TForm11* Form11;
