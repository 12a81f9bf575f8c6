/*
 * Makes selected cells keep the font colour their model gives them, by replacing the palette's
 * selected-text brush with that colour.
 */
#include "CellColourDelegate.h"

#include <QBrush>

void CellColourDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // Unselected cells already draw in the model's colour, so only the selected state needs
    // changing.
    if (!(option->state & QStyle::State_Selected))
        return;
    const QVariant foreground = index.data(Qt::ForegroundRole);
    if (foreground.isValid())
        option->palette.setBrush(QPalette::HighlightedText, qvariant_cast<QBrush>(foreground));
}
