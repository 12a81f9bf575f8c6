#pragma once

#include <QString>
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
};

} // namespace report
