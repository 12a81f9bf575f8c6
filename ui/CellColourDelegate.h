#pragma once

#include <QStyledItemDelegate>

// Draws a cell whose model gives it a font colour in that colour also when its row
// is selected. The style would otherwise paint selected text in the highlight text
// colour and hide a mark the user has just changed (the journal's acceptance colour).
// Cells without a colour of their own keep the normal selection look.
class CellColourDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
