/*
 * Sets up the product list over DataModule6->Izdel. Rows are filtered and picked by "marka", and
 * the filter follows arrow keys only, and only while the window is shown. A pick needs no current
 * row.
 */
#include "Unit3.h"

#include "data/Unit6.h"
#include "ui/DBGrid.h"

#include <QLineEdit>
#include <QPushButton>

TForm3* Form3 = nullptr;

TForm3::TForm3(QWidget* parent)
    : ReferenceList(DataModule6->Izdel,
                    {.filterField = QStringLiteral("marka"),
                     .pickField = QStringLiteral("marka"),
                     .filterKeys = FilterKeys::ArrowsOnly,
                     .pickNeedsRow = false,
                     .filterOnlyWhileShown = true},
                    parent)
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("Изделия"));
    setFixedSize(420, 574);

    DBGrid1->setColumns({
        {QStringLiteral("MARKA"), QStringLiteral("Марка изделия"), 315},
        {QStringLiteral("massa"), QStringLiteral("Коробки"), 67, Qt::AlignLeft},
    });
    // With the filter field hidden, gridFilterAndButtons lays out the grid and buttons without a
    // visible input.
    Edit1->hide();
    setLayout(gridFilterAndButtons());
    // Products are not kept here, and picking is by double click: of the
    // buttons only "Выход" is ever shown.
    for (QPushButton* button : {Button1, Button2, Button3})
        button->hide();
}
