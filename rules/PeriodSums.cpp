/*
 * Holds the SQL pieces the period reports put together. recordTables lists the tables without
 * aliases, so the other pieces name them as smena, izdel, oper and vid_oper, and the worker table
 * as person. A statement built from them must keep those names.
 */
#include "PeriodSums.h"

#include "PiecePrice.h"

namespace period_sums {

QString recordTables()
{
    return QStringLiteral("accounts_dep.smena,accounts_dep.izdel,accounts_dep.oper,accounts_dep.vid_oper");
}

QString recordJoins()
{
    return QStringLiteral("izdel.id=smena.i_id and oper.id=smena.o_id and vid_oper.id=oper.vid");
}

QString workerTable()
{
    return QStringLiteral("cmn_contractor.person person");
}

QString workerJoin()
{
    return QStringLiteral("smena.w_id=person.s_code::integer");
}

QString inPeriod()
{
    return QStringLiteral("smena.data>=:data1 and smena.data<:data2");
}

QString ofKind()
{
    return QStringLiteral("oper.naimen=:naimen");
}

QString pieces()
{
    return QStringLiteral("sum(smena.kol_vo)");
}

QString goodPieces()
{
    return QStringLiteral("sum(smena.kol_vo-smena.brak)");
}

QString rejects()
{
    return QStringLiteral("sum(smena.brak)");
}

QString money()
{
    // Each record is rounded to kopecks by recordAmountSql before the sum, so a period's money
    // equals the sum of its records' shown amounts.
    return QStringLiteral("sum(%1)").arg(recordAmountSql(QStringLiteral("smena")));
}

} // namespace period_sums
