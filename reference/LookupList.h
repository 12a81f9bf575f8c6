#pragma once

#include <QComboBox>
#include <QString>

class Query;

// A drop-down list over a lookup table: it shows one caption field of every
// row and keeps the row's key. Re-reading the table keeps the chosen row
// chosen as long as it is still there.
class LookupList : public QComboBox
{
    Q_OBJECT

public:
    LookupList(Query& source, QString keyField, QString listField, QWidget* parent = nullptr);

    // Closes and opens the source and lists its rows again.
    void reread();
    QVariant keyValue() const { return currentData(); }

private:
    Query& m_source;
    const QString m_keyField;
    const QString m_listField;
};
