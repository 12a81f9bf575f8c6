#include "TableExport.h"

#include "ProgressPace.h"
#include "data/Query.h"

QString TableExport::progressCaption(int written, int total)
{
    return QStringLiteral("Excel (%1 из %2)").arg(written).arg(total);
}

std::optional<int> TableExport::write(Query& rows, const std::vector<TableColumn>& columns, const CellWriter& writer,
                       const Progress& progress, const std::optional<TableCell>& titleLine)
{
    const int total = rows.recordCount();
    const auto goOn = [&progress, total](int written) { return !progress || progress(written, total); };
    if (!goOn(0))
        return std::nullopt;
    int line = 1;
    if (titleLine)
        writer(1, line++, *titleLine);
    for (size_t column = 0; column < columns.size(); ++column)
        writer(int(column) + 1, line, columns[column].title);
    ++line;

    int written = 0;
    ProgressPace pace;
    for (rows.first(); !rows.eof(); rows.next(), ++line) {
        for (size_t column = 0; column < columns.size(); ++column)
            writer(int(column) + 1, line, columns[column].cell(rows));
        ++written;
        if (pace.due() && !goOn(written))
            return std::nullopt;
    }
    if (!goOn(written))
        return std::nullopt;
    return written;
}
