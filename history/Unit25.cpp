#include "history/Unit25.h"

#include "data/Unit6.h"
#include "ui/FormFont.h"
#include "ui/HandlerGuard.h"
#include "ui/ShowModal.h"
#include "ui/WaitCursor.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

TForm25* Form25 = nullptr;

namespace {

enum Column { When, Who, What, Changes, ColumnCount };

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
    Grid1->setColumnWidth(What, 90);
    Grid1->horizontalHeader()->setStretchLastSection(true);

    Label2 = new QLabel(QStringLiteral("Изменений не записано."), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->hide();

    Button1 = new QPushButton(QStringLiteral("Закрыть"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Label2);
    buttons->addStretch();
    buttons->addWidget(Button1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Grid1);
    layout->addLayout(buttons);

    connect(Button1, &QPushButton::clicked, this, guarded(this, &TForm25::Button1Click));
}

void TForm25::showHistory(const Session& session, HistorySubject subject, qint64 id, const QString& caption)
{
    std::vector<ChangeEntry> entries;
    {
        const WaitCursor wait;
        entries = ChangeHistory(DataModule6->ADO_DB).ofRow(session, subject, id);
    }
    Label1->setText(caption);
    fill(entries);
    showModal(*this);
}

void TForm25::fill(const std::vector<ChangeEntry>& entries)
{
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
    if (!entries.empty())
        Grid1->selectRow(0);
    Label2->setVisible(entries.empty());
}

void TForm25::Button1Click()
{
    accept();
}
