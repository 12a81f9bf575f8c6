#pragma once

#include <QDate>
#include <QString>

// A year of change history for a generated plant, written straight into its
// history table with the times the changes would have had: each shift record
// of the year entered on its day by a shift master, one in five of them
// changed the same day, the accepted ones accepted the next day by the
// warehouse, and one record changed again and again over the year. The
// history table belongs to a role the program's login cannot write as, so
// this signs in as the server's administrator.
class HistoryGenerator
{
public:
    struct Result
    {
        qint64 rows = 0;
        qint64 busyRecord = 0; // the record changed again and again
        double seconds = 0;
    };

    // conninfo: a libpq connection string of the plant's database, as a login
    // that may write the history table.
    HistoryGenerator(QString conninfo, QDate lastDay) : m_conninfo(std::move(conninfo)), m_lastDay(lastDay) {}

    // Writes nothing when the busy record already has its changes: the year
    // is there from an earlier run. Throws std::runtime_error with the
    // server's message; nothing is left behind then.
    Result generate(int busyRecordChanges) const;

private:
    QString m_conninfo;
    QDate m_lastDay;
};
