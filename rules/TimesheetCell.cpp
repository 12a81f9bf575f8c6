#include "TimesheetCell.h"

#include "data/Command.h"
#include "data/Connection.h"

#include <QDate>
#include <QVariantHash>

// The cell is computed by the database's own function from the records: no
// login writes timesheet rows itself.
void updateTimesheetCell(Connection& connection, int worker, int shift, const QDate& day)
{
    connection.transaction([&] {
        Command command(connection);
        command.setText(QStringLiteral("select accounts_dep.update_timesheet_cell(:w_id, :smena, :data)"));
        command.setParams({{QStringLiteral("w_id"), worker}, {QStringLiteral("smena"), shift}, {QStringLiteral("data"), day}});
        command.execute();
    });
}
