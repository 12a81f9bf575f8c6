#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

namespace report {

// The rows a report prints, in the order it prints them.
class ReportSource
{
public:
    virtual ~ReportSource() = default;

    virtual int rowCount() const = 0;
    // Field names are matched regardless of letter case; row is 0-based.
    virtual bool hasField(const QString& field) const = 0;
    virtual QVariant value(int row, const QString& field) const = 0;
    // How many rows from `row` on (itself included, at least 1) have the
    // same values as it in each of the fields: a layout counts such rows
    // without reading them one by one. A source that cannot tell says 1.
    virtual int rowsAlike(int row, const QStringList& fields) const
    {
        Q_UNUSED(row);
        Q_UNUSED(fields);
        return 1;
    }
};

} // namespace report
