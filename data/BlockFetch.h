#pragma once

#include "RowStore.h"

class CallProgress;
class QSqlQuery;

// Reads the rows of an executed statement in blocks of rows with bound
// columns, straight into a row store: one driver call per block instead of
// one per value, which is most of the time of reading a report of hundreds
// of thousands of rows through the driver. The values come out as Qt's driver
// gives them (the same types). False, having read nothing, when a column's
// type is not one it knows: the caller then reads row by row.
// Throws DbError when the driver fails or a text is longer than its column.
// The rows read so far go to progress after every block; a stop requested
// there ends the fetch after the block (true, with the rows read until then).
bool fetchInBlocks(QSqlQuery& executed, RowStore& rows, CallProgress& progress);
