#pragma once

#include <QDate>
#include <QString>

// A synthetic plant written straight into an empty database made from
// the project's schema: W workers, 40 products in 8 groups, 10 operation types,
// 200 operations with 1 to 3 rate levels, Y years of shift records up to a
// given day (each worker 1 to 3 records on each working day, in one of the
// four shifts) and the timesheet rows those records give. Everything goes in
// one transaction; the records travel by COPY.
class PlantGenerator
{
public:
    struct Size
    {
        QString name;
        int workers = 0;
        int years = 0;
    };

    struct Result
    {
        qint64 records = 0;
        qint64 timesheetRows = 0;
        double seconds = 0;
    };

    static constexpr int kProducts = 40;
    static constexpr int kGroups = 8;
    static constexpr int kOperationTypes = 10;
    static constexpr int kOperationsPerProduct = 5;

    // conninfo is a libpq connection string of the target database, for a login
    // that may switch the change history's triggers off (the tables' owner).
    explicit PlantGenerator(QString conninfo, QDate lastDay = QDate::currentDate(), unsigned seed = 20260101);

    // Throws std::runtime_error with the server's message; nothing is left behind then.
    Result generate(int workers, int years) const;

    // Whether an operation type of this index is a painting one (records carry a colour).
    static bool isPainting(int typeIndex);

private:
    QString m_conninfo;
    QDate m_lastDay;
    unsigned m_seed;
};
