#pragma once

#include <QString>

// What the period reports and charts sum, written once: which shift records
// count (joined to their product, operation and type, and for the figures by
// worker to the ERP person; dated on or after "с" and before "по") and how
// pieces, rejects and money add up. The statements of the printed layouts,
// the summary workbook and the charts are made of these pieces, so a figure
// means the same wherever it is shown.
namespace period_sums {

// The tables of a counted record, for FROM.
QString recordTables();
// Their joins, for WHERE.
QString recordJoins();
// The worker's ERP person (the name the reports print), for FROM and WHERE.
QString workerTable();
QString workerJoin();
// Records of the period: the date-time parameters data1 ("с") and data2 ("по").
QString inPeriod();
// Records of one kind of product: the integer parameter naimen.
QString ofKind();

// Sums over the records of a group.
QString pieces();     // pieces processed, rejects included
QString goodPieces(); // pieces without the rejects
QString rejects();
QString money();      // earned for the good pieces at the record's rate

} // namespace period_sums
