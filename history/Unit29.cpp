/*
 * Drives the deleted shift records window. showDeleted checks the right, sets the period and
 * worker, and reads. read() loads every worker's deletions in the period into m_records.
 * fillWorkers builds the worker list from them, and fill() shows the chosen worker's rows, each
 * mark cell keeping its index into m_records. Changing the worker only filters again. Button3
 * restores the marked deletions and writes each refusal beside its row, or reads again on success.
 */
#include "history/Unit29.h"

#include "data/Unit6.h"
#include "rules/CountText.h"
#include "ui/DatePicker.h"
#include "ui/FormFont.h"
#include "ui/HandlerGuard.h"
#include "ui/MessageBox.h"
#include "ui/ShowModal.h"
#include "ui/WaitCursor.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <map>

TForm29* Form29 = nullptr;

namespace {

// Text is always centred vertically. The horizontal alignment defaults to left, and numbers pass
// right.
QTableWidgetItem* item(const QString& text, Qt::Alignment alignment = Qt::AlignLeft)
{
    auto* cell = new QTableWidgetItem(text);
    cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    cell->setTextAlignment(alignment | Qt::AlignVCenter);
    return cell;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption)
{
    auto* control = new QPushButton(caption, parent);
    control->setObjectName(QString::fromLatin1(name));
    control->setAutoDefault(false);
    return control;
}

// "12 записей", "1 запись", "3 записи"
QString recordsText(int count)
{
    return countText(count, "запись", "записи", "записей");
}

} // namespace

TForm29::TForm29(QWidget* parent)
    : TabelForm(parent)
{
    setObjectName(QStringLiteral("Form29"));
    setWindowTitle(QStringLiteral("Удалённые записи"));
    setFont(formFont());
    resize(1400, 560);

    DateFrom = new DatePicker(this);
    DateFrom->setObjectName(QStringLiteral("DateFrom"));
    DateTo = new DatePicker(this);
    DateTo->setObjectName(QStringLiteral("DateTo"));
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setMinimumWidth(260);
    Button1 = button(this, "Button1", QStringLiteral("Показать"));

    Grid1 = new QTableWidget(0, ColumnCount, this);
    Grid1->setObjectName(QStringLiteral("Grid1"));
    Grid1->setHorizontalHeaderLabels({QString(), QStringLiteral("Удалена"), QStringLiteral("Кто удалил"), QStringLiteral("№"),
                                      QStringLiteral("Дата"), QStringLiteral("Смена"), QStringLiteral("Фамилия И.О."),
                                      QStringLiteral("Марка изделия"), QStringLiteral("Операция"), QStringLiteral("Цвет"),
                                      QStringLiteral("Часы"), QStringLiteral("Кол-во"), QStringLiteral("Брак"),
                                      QStringLiteral("Цена"), QStringLiteral("OK"), QStringLiteral("Причина отказа")});
    Grid1->horizontalHeader()->setFont(formFont(true));
    Grid1->verticalHeader()->hide();
    Grid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid1->setSelectionMode(QAbstractItemView::SingleSelection);
    // Only the widths are set here. The last column stretches to fill the window.
    const std::map<Column, int> widths{{Mark, 28},   {When, 125},     {Who, 200},    {Number, 55},  {Day, 80},
                                       {Shift, 90},  {Worker, 190},   {Product, 100}, {Operation, 230}, {Colour, 45},
                                       {Hours, 45},  {Quantity, 60},  {Rejects, 45}, {Price, 55},   {Accepted, 35}};
    for (const auto& [column, width] : widths)
        Grid1->setColumnWidth(column, width);
    Grid1->horizontalHeader()->setStretchLastSection(true);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Button2 = button(this, "Button2", QStringLiteral("Отметить все"));
    Button3 = button(this, "Button3", QStringLiteral("Восстановить"));
    Button4 = button(this, "Button4", QStringLiteral("Закрыть"));

    auto* filter = new QHBoxLayout;
    filter->addWidget(new QLabel(QStringLiteral("Удалены с"), this));
    filter->addWidget(DateFrom);
    filter->addWidget(new QLabel(QStringLiteral("по"), this));
    filter->addWidget(DateTo);
    filter->addSpacing(20);
    filter->addWidget(new QLabel(QStringLiteral("Рабочий"), this));
    filter->addWidget(ComboBox1);
    filter->addWidget(Button1);
    filter->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Label1);
    buttons->addStretch();
    buttons->addWidget(Button2);
    buttons->addWidget(Button3);
    buttons->addSpacing(20);
    buttons->addWidget(Button4);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filter);
    layout->addWidget(Grid1);
    layout->addLayout(buttons);

    connect(Button1, &QPushButton::clicked, this, guarded(this, &TForm29::Button1Click));
    connect(Button2, &QPushButton::clicked, this, guarded(this, &TForm29::Button2Click));
    connect(Button3, &QPushButton::clicked, this, guarded(this, &TForm29::Button3Click));
    connect(Button4, &QPushButton::clicked, this, guarded(this, &TForm29::Button4Click));
    // Another worker shows his rows of what was read.
    connect(ComboBox1, &QComboBox::activated, this, guarded([this] {
        // "Все рабочие" carries 0, which fill() takes as no filter.
        m_workerId = ComboBox1->currentData().toInt();
        fill();
    }));
}

void TForm29::showDeleted(const Session& session, const QDate& from, const QDate& to, int workerId)
{
    // The right is required before the window's state is touched.
    session.require(Action::UndoChange);
    m_session = session;
    m_workerId = workerId;
    DateFrom->setDate(from);
    DateTo->setDate(to);
    read();
    showModal(*this);
}

void TForm29::read()
{
    {
        const WaitCursor wait;
        // Every worker's, so that the list of workers offers all who have any.
        m_records = DeletedRecords(DataModule6->ADO_DB)
                        .inPeriod(m_session, {DateFrom->date(), DateTo->date().addDays(1), {}, 0});
    }
    fillWorkers();
    fill();
}

void TForm29::fillWorkers()
{
    ComboBox1->clear();
    ComboBox1->addItem(QStringLiteral("Все рабочие"), 0);
    // Keyed by name, so the list is sorted by name. emplace keeps the first id for a name, and
    // findData below skips an id already added under another name.
    std::map<QString, int> workers;
    for (const DeletedRecord& record : m_records)
        workers.emplace(record.worker, record.workerId);
    for (const auto& [name, id] : workers) {
        if (ComboBox1->findData(id) < 0)
            ComboBox1->addItem(name, id);
    }
    // The earlier choice stays if that worker still has rows. Otherwise the list falls back to
    // "Все рабочие" and the filter to 0.
    const int chosen = ComboBox1->findData(m_workerId);
    ComboBox1->setCurrentIndex(chosen < 0 ? 0 : chosen);
    if (chosen < 0)
        m_workerId = 0;
}

void TForm29::fill()
{
    // The grid is rebuilt from m_records alone, without reading the database again.
    Grid1->clearContents();
    Grid1->setRowCount(0);
    int row = 0;
    for (size_t index = 0; index < m_records.size(); ++index) {
        const DeletedRecord& record = m_records[index];
        if (m_workerId != 0 && record.workerId != m_workerId)
            continue;
        Grid1->insertRow(row);
        auto* mark = new QTableWidgetItem;
        mark->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        mark->setCheckState(Qt::Unchecked);
        // The index into m_records survives the filtering, so Button3Click finds the right record
        // from any shown row.
        mark->setData(Qt::UserRole, qlonglong(index));
        Grid1->setItem(row, Mark, mark);
        const Qt::Alignment right = Qt::AlignRight;
        Grid1->setItem(row, When, item(record.when));
        Grid1->setItem(row, Who, item(record.who));
        Grid1->setItem(row, Number, item(QString::number(record.recordId), right));
        Grid1->setItem(row, Day, item(record.day));
        Grid1->setItem(row, Shift, item(record.shift));
        Grid1->setItem(row, Worker, item(record.worker));
        Grid1->setItem(row, Product, item(record.product));
        Grid1->setItem(row, Operation, item(record.operation));
        Grid1->setItem(row, Colour, item(record.colour, right));
        Grid1->setItem(row, Hours, item(record.hours, right));
        Grid1->setItem(row, Quantity, item(record.quantity, right));
        Grid1->setItem(row, Rejects, item(record.rejects, right));
        Grid1->setItem(row, Price, item(record.price, right));
        Grid1->setItem(row, Accepted, item(record.accepted));
        // The refusal cell exists in every row, so Button3Click can set its text without checking.
        Grid1->setItem(row, Refusal, item(QString()));
        ++row;
    }
    Label1->setText(row == 0 ? QStringLiteral("Удалённых записей нет.")
                             : QStringLiteral("Удалённых записей: %1").arg(row));
    Button2->setEnabled(row > 0);
    // Restoring needs shown rows and Action::UndoChange.
    Button3->setEnabled(row > 0 && m_session.may(Action::UndoChange));
}

void TForm29::Button1Click()
{
    read();
}

// Marks every row shown, or takes the marks off when all are marked.
void TForm29::Button2Click()
{
    // all starts true. E.g. 3 rows with 2 marked gives false, and all three get marked. With all
    // marked, every mark is taken off.
    bool all = true;
    for (int row = 0; row < Grid1->rowCount(); ++row)
        all = all && Grid1->item(row, Mark)->checkState() == Qt::Checked;
    for (int row = 0; row < Grid1->rowCount(); ++row)
        Grid1->item(row, Mark)->setCheckState(all ? Qt::Unchecked : Qt::Checked);
}

void TForm29::Button3Click()
{
    std::vector<qint64> deletions;
    // deletions and rows are parallel: a refusal's row index points into deletions, and rows maps
    // it back to the grid row.
    std::vector<int> rows; // the grid's row of each deletion handed over
    for (int row = 0; row < Grid1->rowCount(); ++row) {
        // Reasons from an earlier attempt are cleared before the new one.
        Grid1->item(row, Refusal)->setText(QString());
        if (Grid1->item(row, Mark)->checkState() != Qt::Checked)
            continue;
        deletions.push_back(m_records[size_t(Grid1->item(row, Mark)->data(Qt::UserRole).toLongLong())].deletionId);
        rows.push_back(row);
    }
    if (deletions.empty())
        throw RuleRefusal(QStringLiteral("Отметьте записи, которые нужно восстановить."));
    try {
        const WaitCursor wait;
        DeletedRecords(DataModule6->ADO_DB).restore(m_session, deletions);
    } catch (const EntriesRefused& refusal) {
        for (const RefusedEntry& refused : refusal.rows()) {
            const int row = rows[size_t(refused.row)];
            Grid1->item(row, Refusal)->setText(refused.reason);
            Grid1->item(row, Refusal)->setForeground(Qt::red);
        }
        Grid1->scrollToItem(Grid1->item(rows[size_t(refusal.rows().front().row)], Refusal));
        throw;
    }
    // Read again so the restored records leave the list. The count shown is the number handed
    // over.
    read();
    messageBox(QStringLiteral("Восстановлено: %1.").arg(recordsText(int(deletions.size()))), windowTitle(),
               MessageOk);
}

void TForm29::Button4Click()
{
    accept();
}
