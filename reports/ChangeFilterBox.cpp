/*
 * Builds the group box that narrows a change history report: a table choice, a worker choice, and
 * buttons for the report, its export and deleted records. The table choice keeps each table's key
 * as item data, with an empty key for all tables. The worker is kept as m_workerId and shown
 * read-only in Edit1; it is set by picking or cleared by "Все". table, workerName and choiceText
 * give the report the current choice.
 */
#include "reports/ChangeFilterBox.h"

#include "app/WindowRegistry.h"
#include "rules/ChangeHistory.h"
#include "rules/TableExport.h"
#include "ui/FormFont.h"
#include "ui/HandlerGuard.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// With autoDefault off, a button does not become the default button of its window when it takes
// focus.
QPushButton* button(QWidget* parent, const char* name, const QString& caption)
{
    auto* control = new QPushButton(caption, parent);
    control->setObjectName(QString::fromLatin1(name));
    control->setAutoDefault(false);
    return control;
}

} // namespace

ChangeFilterBox::ChangeFilterBox(QWidget* parent)
    : QGroupBox(QStringLiteral("Изменения за период"), parent)
{
    setObjectName(QStringLiteral("GroupBox2"));

    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    // The "all tables" item carries an empty key, so table() returns an empty string for it and
    // choiceText leaves the table out.
    ComboBox1->addItem(QStringLiteral("Все таблицы"), QString());
    for (const QString& table : ChangeHistory::tables())
        ComboBox1->addItem(ChangeHistory::tableName(table), table);

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    // The field takes neither typing nor focus, so the worker changes only through Button1 and
    // Button2; an empty field shows the placeholder.
    Edit1->setReadOnly(true);
    Edit1->setFocusPolicy(Qt::NoFocus);
    Edit1->setPlaceholderText(QStringLiteral("все"));
    Button1 = button(this, "Button1", QStringLiteral("..."));
    Button1->setFixedWidth(25);
    Button2 = button(this, "Button2", QStringLiteral("Все"));
    Button2->setFixedWidth(40);
    Button3 = button(this, "Button3", QStringLiteral("Изменения за период"));
    Button4 = button(this, "Button4", QStringLiteral("Excel"));
    Button5 = button(this, "Button5", QStringLiteral("Удалённые записи"));

    auto* worker = new QHBoxLayout;
    worker->addWidget(Edit1);
    worker->addWidget(Button1);
    worker->addWidget(Button2);
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Таблица"), this), 0, 0);
    grid->addWidget(ComboBox1, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Рабочий"), this), 1, 0);
    grid->addLayout(worker, 1, 1);
    grid->addWidget(Button3, 2, 0, 1, 2);
    grid->addWidget(Button4, 3, 0, 1, 2);
    grid->addWidget(Button5, 4, 0, 1, 2);

    connect(Button1, &QPushButton::clicked, this, guarded(this, &ChangeFilterBox::Button1Click));
    connect(Button2, &QPushButton::clicked, this, guarded(this, &ChangeFilterBox::Button2Click));
}

QString ChangeFilterBox::table() const
{
    return ComboBox1->currentData().toString();
}

QString ChangeFilterBox::workerName() const
{
    return Edit1->text();
}

QString ChangeFilterBox::choiceText() const
{
    QString text;
    // For example, with a table chosen and worker id 5, the text is "; " plus the table's name,
    // then "; " plus the worker's name. With neither chosen, it is empty.
    if (!table().isEmpty())
        text += QStringLiteral("; ") + ComboBox1->currentText();
    if (m_workerId != 0)
        text += QStringLiteral("; ") + workerName();
    return text;
}

void ChangeFilterBox::setWorker(int id, const QString& name)
{
    m_workerId = id;
    // An id of 0 empties the field whatever name is passed.
    Edit1->setText(id == 0 ? QString() : name);
    Edit1->setCursorPosition(0); // a long name shows its beginning
}

void ChangeFilterBox::Button1Click()
{
    // Leaving the picker without a pick keeps the current worker.
    if (const std::optional<PickResult> worker = windows::workerPick())
        setWorker(worker->id, worker->text);
}

void ChangeFilterBox::Button2Click()
{
    // Clearing sets the id to 0, so choiceText no longer names a worker.
    setWorker(0, {});
}
