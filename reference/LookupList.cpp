/*
 * Fills a combo box from a query, one item per row, with the list field as caption and the key
 * field as item data. reread reopens the query and keeps the earlier choice by key.
 */
#include "LookupList.h"

#include "data/Query.h"

LookupList::LookupList(Query& source, QString keyField, QString listField, QWidget* parent)
    : QComboBox(parent), m_source(source), m_keyField(std::move(keyField)), m_listField(std::move(listField))
{
    setMaxVisibleItems(10);
}

void LookupList::reread()
{
    // The key is taken before clearing; if its row is gone after reopening, findData gives -1 and
    // nothing is chosen.
    const QVariant chosen = keyValue();
    m_source.close();
    m_source.open();
    clear();
    for (int row = 0; row < m_source.recordCount(); ++row)
        addItem(m_source.valueAt(row, m_listField).toString(), m_source.valueAt(row, m_keyField));
    // Filling a list chooses its first entry; only an earlier choice counts.
    setCurrentIndex(chosen.isValid() ? findData(chosen) : -1);
}
