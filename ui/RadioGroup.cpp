/*
 * Builds a captioned box of radio buttons stacked vertically, each registered in an exclusive
 * button group with its list position as id.
 */
#include "RadioGroup.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

RadioGroup::RadioGroup(const QString& caption, const QStringList& items, QWidget* parent)
    : QGroupBox(caption, parent), m_group(new QButtonGroup(this))
{
    auto* layout = new QVBoxLayout(this);
    for (int index = 0; index < items.size(); ++index) {
        auto* button = new QRadioButton(items[index], this);
        m_group->addButton(button, index);
        layout->addWidget(button);
        m_items.append(button);
    }
}

int RadioGroup::itemIndex() const
{
    return m_group->checkedId();
}

void RadioGroup::setItemIndex(int index)
{
    // An index out of range finds no button and changes nothing.
    if (QRadioButton* button = item(index))
        button->setChecked(true);
}
