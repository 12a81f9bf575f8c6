#pragma once

#include <QString>

// The file name proposed for a document the program saves (a PDF from the
// preview, an exported workbook), without folder: "<title> <period>.<suffix>".
// A document of a period (a month's timesheet "Март 2026", a report's dates
// "01.02.2026-01.03.2026") is named by that period, so that two months saved on
// one day get two names; a document of no period by when it was made (made,
// already written as text). Runs of blanks become one; characters that no file
// name may hold become "_"; an empty title reads "Документ". An empty suffix
// gives the name without one.
QString suggestedFileName(const QString& title, const QString& period, const QString& made, const QString& suffix);
