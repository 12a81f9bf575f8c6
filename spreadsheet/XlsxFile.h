#pragma once

#include <QString>

namespace spreadsheet {

class Workbook;

// Writes the workbook as an .xlsx file at the path, replacing what is there.
// Returns false when the file could not be written completely.
bool writeXlsx(const Workbook& workbook, const QString& path);

} // namespace spreadsheet
