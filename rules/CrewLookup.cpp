/*
 * Reads who makes up a crew from the worker list and the stored shift records. Both public queries
 * go through one helper that runs a parameterised statement and turns each row's id and fio into a
 * CrewMember with a trimmed name. Each statement orders by name and then id, so workers who share
 * a name keep a fixed order.
 */
#include "CrewLookup.h"

#include "InputText.h"
#include "data/Query.h"

#include <QVariantHash>

namespace {

// Reserves the result from recordCount and reads each row by index; an empty result gives an empty
// vector.
std::vector<CrewMember> members(Connection& connection, const QString& sql, const QVariantHash& params)
{
    Query rows(connection);
    rows.setText(sql);
    rows.setParams(params);
    rows.open();
    std::vector<CrewMember> result;
    result.reserve(size_t(rows.recordCount()));
    for (int row = 0; row < rows.recordCount(); ++row)
        result.push_back({rows.valueAt(row, QStringLiteral("id")).toInt(),
                          trimmedInput(rows.valueAt(row, QStringLiteral("fio")).toString())});
    return result;
}

} // namespace

// The worker himself always matches by id. The blank check keeps a worker with no department from
// matching every other blank one. An unknown id matches nothing, so the list is empty.
std::vector<CrewMember> CrewLookup::department(int workerId) const
{
    // Departments are compared as the editor stored their captions, blanks around them aside.
    return members(m_connection,
                   QStringLiteral("select id, fio from accounts_dep.person where id=:id or (btrim(coalesce(s_staffpos_hl, '')) <> '' "
                                  "and btrim(s_staffpos_hl) = (select btrim(s_staffpos_hl) from accounts_dep.person where id=:id)) "
                                  "order by fio, id"),
                   {{QStringLiteral("id"), workerId}});
}

// The inner max picks the latest date strictly before `before`. When there is none, max is null,
// data=null matches no row, and the list is empty. A worker with several records that day appears
// once, because of the `in`.
std::vector<CrewMember> CrewLookup::lastTime(int operationId, int productId, int shift, const QDate& before) const
{
    return members(m_connection,
                   QStringLiteral("select p.id, p.fio from accounts_dep.person p where p.id in (select w_id from accounts_dep.smena "
                                  "where o_id=:o_id and i_id=:i_id and smena=:smena and data=(select max(data) from accounts_dep.smena "
                                  "where o_id=:o_id and i_id=:i_id and smena=:smena and data<:data)) order by p.fio, p.id"),
                   {{QStringLiteral("o_id"), operationId},
                    {QStringLiteral("i_id"), productId},
                    {QStringLiteral("smena"), shift},
                    {QStringLiteral("data"), before}});
}
