#include "ReferenceData.h"

#include "ColumnLimit.h"
#include "Format.h"
#include "InputText.h"
#include "RuleRefusal.h"
#include "Session.h"
#include "data/Command.h"
#include "data/Connection.h"
#include "data/Query.h"

#include <QLocale>
#include <QRegularExpression>
#include <QVariantHash>

#include <cmath>

namespace {

// The longest texts the columns hold.
constexpr qsizetype workerNameLength = 254;  // accounts_dep.person.fio
constexpr qsizetype typeNameLength = 50;     // accounts_dep.vid_oper.vid

const QString allFieldsNeeded = QStringLiteral("Все поля должны быть заполнены!");

// A count statement's "cnt"; the rules run it before they write, inside the
// write's transaction, so that the message comes before the database's refusal.
int count(Connection& connection, const QString& sql, const QVariantHash& params)
{
    Query rows(connection);
    rows.setText(sql);
    rows.setParams(params);
    rows.open();
    return rows.asInt(QStringLiteral("cnt"));
}

void refuseWhenCounted(Connection& connection, const QString& sql, const QVariantHash& params, const QString& message)
{
    if (count(connection, sql, params) > 0)
        throw RuleRefusal(message);
}

// An insert "... returning id": the new row's id.
int insertReturningId(Connection& connection, const QString& sql, const QVariantHash& params)
{
    Query insert(connection);
    insert.setText(sql);
    insert.setParams(params);
    insert.open();
    return insert.asInt(QStringLiteral("id"));
}

// A change or deletion of one row that must still be there.
void executeOnRow(Connection& connection, const QString& sql, const QVariantHash& params)
{
    Command command(connection);
    command.setText(sql);
    command.setParams(params);
    command.executeOnRow();
}

} // namespace

// ---- Workers ----

int Workers::save(const Session& session, const WorkerEntry& entry)
{
    session.require(Action::EditReference);
    const QString name = trimmedInput(entry.name);
    if (name.isEmpty())
        throw RuleRefusal(QStringLiteral("ФИО нужно заполнить!"));
    requireFitsColumn(name, QStringLiteral("ФИО"), workerNameLength);

    QVariantHash values{{QStringLiteral("fio"), name}};
    if (entry.department)
        values.insert(QStringLiteral("staffpos"), *entry.department);
    int id = entry.id;
    m_connection.transaction([&] {
        if (id == 0) {
            values.insert(QStringLiteral("staffpos"), entry.department.value_or(QString()));
            id = insertReturningId(m_connection,
                                   QStringLiteral("insert into accounts_dep.person (fio, s_staffpos_hl) "
                                                  "values (:fio, :staffpos) returning id"),
                                   values);
            return;
        }
        values.insert(QStringLiteral("id"), id);
        // The worker list shows this under "Должность"; a department the editor
        // does not know any more stays as it is.
        executeOnRow(m_connection,
                     entry.department ? QStringLiteral("update accounts_dep.person set fio=:fio, s_staffpos_hl=:staffpos where id=:id")
                                      : QStringLiteral("update accounts_dep.person set fio=:fio where id=:id"),
                     values);
    });
    return id;
}

void Workers::remove(const Session& session, int workerId)
{
    session.require(Action::EditReference);
    const QVariantHash key{{QStringLiteral("id"), workerId}};
    m_connection.transaction([&] {
        // Shift records and timesheet rows name the worker by id alone: without
        // the worker they would drop out of the journal, the timesheet and every report.
        refuseWhenCounted(m_connection,
                          QStringLiteral("select (select count(*) from accounts_dep.smena where w_id=:id)"
                                         " + (select count(*) from accounts_dep.h_tabel where w_id=:id) as cnt"),
                          key,
                          QStringLiteral("Работника нельзя удалить: на него заведены записи в журнале или в табеле по времени."));
        executeOnRow(m_connection, QStringLiteral("delete from accounts_dep.person where id=:id"), key);
    });
}

// ---- Operations ----

std::optional<double> Operations::readPrice(const QString& typed)
{
    static const QRegularExpression number(QStringLiteral("^(\\d+([.,]\\d*)?|[.,]\\d+)$"));
    const QString trimmed = trimmedInput(typed);
    if (!number.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = QLocale::c().toDouble(QString(trimmed).replace(u',', u'.'), &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return roundAmount(value);
}

int Operations::save(const Session& session, const OperationEntry& entry)
{
    session.require(Action::EditReference);
    const bool adding = entry.id == 0;
    if (entry.productId == 0 || entry.typeId == 0)
        throw RuleRefusal(allFieldsNeeded);
    // An operation is usable only with a rate level, and its first level is this price.
    std::optional<double> price;
    if (adding) {
        if (trimmedInput(entry.minPrice).isEmpty())
            throw RuleRefusal(allFieldsNeeded);
        price = readPrice(entry.minPrice);
        if (!price || *price <= 0)
            throw RuleRefusal(QStringLiteral("min Цена должна быть числом больше нуля, например 12,5!"));
    }

    const QVariantHash key{{QStringLiteral("oper_vid"), entry.typeId},
                           {QStringLiteral("naimen"), entry.kind == 0 ? 0 : 1},
                           {QStringLiteral("i_id"), entry.productId},
                           {QStringLiteral("id"), entry.id}};
    int id = entry.id;
    m_connection.transaction([&] {
        refuseWhenCounted(m_connection,
                          QStringLiteral("select count(*) as cnt from accounts_dep.oper "
                                         "where vid=:oper_vid and naimen=:naimen and i_id=:i_id and id<>:id"),
                          key, QStringLiteral("Операция с такими параметрами уже заведена!"));
        if (!adding) {
            // The price belongs to the rate levels, which are not changed here.
            executeOnRow(m_connection,
                         QStringLiteral("update accounts_dep.oper set vid=:oper_vid, naimen=:naimen, i_id=:i_id where id=:id"),
                         key);
            return;
        }
        QVariantHash values = key;
        values.insert(QStringLiteral("cena_new"), *price);
        id = insertReturningId(m_connection,
                               QStringLiteral("insert into accounts_dep.oper (vid, naimen, i_id, cena_new) "
                                              "values (:oper_vid, :naimen, :i_id, :cena_new) returning id"),
                               values);
        Command level(m_connection);
        level.setText(QStringLiteral("insert into accounts_dep.norm (o_id, price) values (:o_id, :price)"));
        level.setParam(QStringLiteral("o_id"), id);
        level.setParam(QStringLiteral("price"), *price);
        level.execute();
    });
    return id;
}

void Operations::remove(const Session& session, int operationId)
{
    session.require(Action::EditReference);
    const QVariantHash key{{QStringLiteral("id"), operationId}};
    m_connection.transaction([&] {
        // Shift records are priced and reported by their operation.
        refuseWhenCounted(m_connection, QStringLiteral("select count(*) as cnt from accounts_dep.smena where o_id=:id"), key,
                          QStringLiteral("Операцию нельзя удалить: она используется в записях журнала."));
        // One statement: the rate levels go with the operation (their key cascades).
        executeOnRow(m_connection, QStringLiteral("delete from accounts_dep.oper where id=:id"), key);
    });
}

// ---- Operation types ----

int OperationTypes::save(const Session& session, int typeId, const QString& typedName)
{
    session.require(Action::EditReference);
    const QString name = trimmedInput(typedName);
    if (name.isEmpty())
        throw RuleRefusal(allFieldsNeeded);
    requireFitsColumn(name, QStringLiteral("Операция"), typeNameLength);

    const QVariantHash values{{QStringLiteral("vid"), name}, {QStringLiteral("id"), typeId}};
    int id = typeId;
    m_connection.transaction([&] {
        // Compared upper-cased on the server, as the unique index on upper(vid) compares them.
        refuseWhenCounted(m_connection,
                          QStringLiteral("select count(*) as cnt from accounts_dep.vid_oper where upper(vid)=upper(:vid) and id<>:id"),
                          values, QStringLiteral("Такая операция уже заведена!"));
        if (id == 0)
            id = insertReturningId(m_connection,
                                   QStringLiteral("insert into accounts_dep.vid_oper (vid) values (:vid) returning id"), values);
        else
            executeOnRow(m_connection, QStringLiteral("update accounts_dep.vid_oper set vid=:vid where id=:id"), values);
    });
    return id;
}

void OperationTypes::remove(const Session& session, int typeId)
{
    session.require(Action::EditReference);
    const QVariantHash key{{QStringLiteral("id"), typeId}};
    m_connection.transaction([&] {
        // Operations name their type by id alone: without it they would drop
        // out of the price list, the journal and the reports.
        refuseWhenCounted(m_connection, QStringLiteral("select count(*) as cnt from accounts_dep.oper where vid=:id"), key,
                          QStringLiteral("Вид операции нельзя удалить: он используется в операциях."));
        executeOnRow(m_connection, QStringLiteral("delete from accounts_dep.vid_oper where id=:id"), key);
    });
}
