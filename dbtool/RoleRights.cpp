/*
 * Turns the program's access roles into PostgreSQL privileges. A Right names one privilege on a
 * schema, table, column set, table's id sequence or function; grantStatement renders it as a
 * GRANT, heldBy as a test of whether a login has it, and text as a label for people. roleRights
 * derives a role's list from its Session and the schema catalogue, excessRights tests for
 * privileges beyond such a list, and roleLoginStatements creates missing logins, revokes
 * everything in accounts_dep and grants anew. Several emitted statements are PL/pgSQL and run only
 * inside a procedural block.
 */
#include "RoleRights.h"

#include "SchemaCatalog.h"
#include "rules/RoleLogins.h"
#include "rules/Session.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace schema {

namespace {

const QString recordsTable = u"accounts_dep.smena"_s;
const QString versionTable = u"accounts_dep.ver"_s;
// The records' acceptance column: a right to change records leaves it out unless the role may also
// accept, and accepting alone writes only it.
const QString acceptanceColumn = u"ok"_s;
const QString erpPersons = u"cmn_contractor.person"_s;

// Every table privilege a login could hold on a table.
const QStringList tablePrivileges{u"SELECT"_s, u"INSERT"_s, u"UPDATE"_s, u"DELETE"_s,
                                  u"TRUNCATE"_s, u"REFERENCES"_s, u"TRIGGER"_s};
// Those that can also be held on single columns.
const QSet<QString> columnPrivileges{u"SELECT"_s, u"INSERT"_s, u"UPDATE"_s, u"REFERENCES"_s};

// The reference data: every table of the program but the records, the
// timesheet, the history and the version stamp.
bool isReference(const Table& table)
{
    // Exclusion is by name alone: any table in tables() not named here counts as reference data,
    // writable by roles that edit reference data.
    return table.name != recordsTable && table.name != timesheetTable && table.name != historyTable
        && table.name != versionTable && table.name != monthCloseTable;
}

// NULL when the table numbers its rows otherwise.
QString serialSequence(const QString& table)
{
    // Renders a scalar subquery, not a name: with no live id column it returns no row, so NULL, as
    // does pg_get_serial_sequence when id is not serial; callers read NULL as nothing to grant or
    // check.
    return u"(SELECT pg_catalog.pg_get_serial_sequence(%1, 'id') FROM pg_catalog.pg_attribute a "
           u"WHERE a.attrelid = %1::regclass AND a.attname = 'id' AND NOT a.attisdropped)"_s.arg(literal(table));
}

// A name not found yields the first entry of cellFunctions(), which must therefore not be empty.
const Function& cellFunction(const QString& name)
{
    for (const Function& function : cellFunctions()) {
        if (function.name == name)
            return function;
    }
    return cellFunctions().first();
}

} // namespace

QString literal(const QString& text)
{
    // Doubles each single quote and wraps the text, so it's becomes 'it''s'.
    return u'\'' + QString(text).replace(u'\'', u"''"_s) + u'\'';
}

QString quotedIdentifier(const QString& name)
{
    // Doubles each double quote, so a"b becomes "a""b"; the quoting also keeps the name's letter
    // case as written.
    return u'"' + QString(name).replace(u'"', u"\"\""_s) + u'"';
}

QString Right::grantStatement(const QString& quotedLogin) const
{
    switch (kind) {
    case Kind::Schema:
        return u"GRANT %1 ON SCHEMA %2 TO %3;"_s.arg(privilege, object, quotedLogin);
    case Kind::Table:
        return u"GRANT %1 ON %2 TO %3;"_s.arg(privilege, object, quotedLogin);
    case Kind::Columns:
        return u"GRANT %1 (%2) ON %3 TO %4;"_s.arg(privilege, columns.join(u", "_s), object, quotedLogin);
    case Kind::Sequence:
        // Emits PL/pgSQL: the sequence is looked up when the block runs and granted through
        // EXECUTE format, whose %s QString::arg leaves alone, as it replaces only numbered
        // markers; the login sits inside a string literal, so its single quotes are doubled.
        return u"IF %1 IS NOT NULL THEN EXECUTE format('GRANT %2 ON SEQUENCE %s TO %3', %1); END IF;"_s.arg(
            serialSequence(object), privilege, QString(quotedLogin).replace(u'\'', u"''"_s));
    case Kind::Function:
        return u"GRANT %1 ON FUNCTION %2 TO %3;"_s.arg(privilege, object, quotedLogin);
    }
    return {};
}

QString Right::heldBy(const QString& loginLiteral) const
{
    switch (kind) {
    case Kind::Schema:
        return u"has_schema_privilege(%1, %2, %3)"_s.arg(loginLiteral, literal(object), literal(privilege));
    case Kind::Table:
        return u"has_table_privilege(%1, %2, %3)"_s.arg(loginLiteral, literal(object), literal(privilege));
    // Columns count as held only when every listed column holds the privilege.
    case Kind::Columns: {
        QStringList each;
        for (const QString& column : columns)
            each << u"has_column_privilege(%1, %2, %3, %4)"_s.arg(loginLiteral, literal(object), literal(column),
                                                                   literal(privilege));
        return u'(' + each.join(u" and "_s) + u')';
    }
    case Kind::Sequence:
        // A table without an id sequence yields NULL, which coalesce counts as held, matching
        // grantStatement granting nothing then.
        return u"coalesce(has_sequence_privilege(%1, %2, %3), true)"_s.arg(loginLiteral, serialSequence(object),
                                                                         literal(privilege));
    case Kind::Function:
        return u"has_function_privilege(%1, %2, %3)"_s.arg(loginLiteral, literal(object), literal(privilege));
    }
    return u"false"_s;
}

QString Right::text() const
{
    switch (kind) {
    case Kind::Columns:
        return u"%1 (%2) %3"_s.arg(privilege, columns.join(u", "_s), object);
    case Kind::Sequence:
        return u"%1 номеров %2"_s.arg(privilege, object);
    default:
        return privilege + u' ' + object;
    }
}

QList<Right> roleRights(AccessRole role, const RightsOptions& options)
{
    using Kind = Right::Kind;
    if (role == AccessRole::None)
        return {};
    const Session session(role);
    QList<Right> rights{{Kind::Schema, ownSchema, u"USAGE"_s, {}}};
    // versionCheckRights() begins with the same schema USAGE, so mid(1) skips it to avoid a
    // duplicate.
    rights += versionCheckRights().mid(1);
    // Whoever signs in reads the journal or the reports, which name the ERP's people.
    for (const Table& table : tables()) {
        // History is read only by the actions below; the version table's rights come from
        // versionCheckRights().
        if (table.name != historyTable && table.name != versionTable)
            rights.append({Kind::Table, table.name, u"SELECT"_s, {}});
    }
    QStringList erpSchemas;
    for (const ErpTable& table : erpTables()) {
        const QString erpSchema = table.name.section(u'.', 0, 0);
        if (!erpSchemas.contains(erpSchema)) {
            erpSchemas << erpSchema;
            rights.append({Kind::Schema, erpSchema, u"USAGE"_s, {}});
        }
        rights.append({Kind::Table, table.name, u"SELECT"_s, {}});
    }
    // Restoring reads a record as it was from its deletion's history row.
    const bool restores = session.may(Action::UndoChange);
    if (session.may(Action::RowHistory) || session.may(Action::PeriodChanges) || restores)
        rights.append({Kind::Table, historyTable, u"SELECT"_s, {}});

    const bool writesRecords = session.may(Action::AddRecord) || session.may(Action::ChangeRecord)
        || session.may(Action::DeleteRecord) || restores;
    QStringList changed;  // what a change of a record writes: all but its number and its acceptance
    QStringList added;    // what a new record writes: all but its number, which the sequence gives
    for (const Column& column : findTable(recordsTable)->columns) {
        if (column.name != u"id")
            added << column.name;
        if (column.name != u"id" && column.name != acceptanceColumn)
            changed << column.name;
    }
    // Only a restored record is added again under its own number.
    if (restores)
        rights.append({Kind::Table, recordsTable, u"INSERT"_s, {}});
    else if (session.may(Action::AddRecord))
        rights.append({Kind::Columns, recordsTable, u"INSERT"_s, added});
    // Only adding takes new numbers, so a role that restores without adding gets no sequence
    // usage.
    if (session.may(Action::AddRecord))
        rights.append({Kind::Sequence, recordsTable, u"USAGE"_s, {}});
    const bool accepts = session.may(Action::AcceptRecord);
    // Change plus accept gives UPDATE on the whole row, change alone every column but ok, accept
    // alone ok only.
    if (session.may(Action::ChangeRecord) && accepts)
        rights.append({Kind::Table, recordsTable, u"UPDATE"_s, {}});
    else if (session.may(Action::ChangeRecord))
        rights.append({Kind::Columns, recordsTable, u"UPDATE"_s, changed});
    else if (accepts)
        rights.append({Kind::Columns, recordsTable, u"UPDATE"_s, {acceptanceColumn}});
    if (session.may(Action::DeleteRecord))
        rights.append({Kind::Table, recordsTable, u"DELETE"_s, {}});
    if (writesRecords)
        rights.append({Kind::Function, cellFunction(u"update_timesheet_cell"_s).qualified(), u"EXECUTE"_s, {}});
    if (session.may(Action::RebuildTimesheet))
        rights.append({Kind::Function, cellFunction(u"rebuild_timesheet"_s).qualified(), u"EXECUTE"_s, {}});
    // monthCloseFunctions() must not be empty; only its first entry is granted.
    if (session.may(Action::CloseMonth))
        rights.append({Kind::Function, monthCloseFunctions().first().qualified(), u"EXECUTE"_s, {}});

    const bool editsReference = session.may(Action::EditReference);
    for (const Table& table : tables()) {
        if (!isReference(table) || !(editsReference || restores))
            continue;
        // As with the records: only a restored row comes back under its own
        // number; a new one takes the sequence's.
        if (restores || !table.keyedById()) {
            // Tables not keyed by id get whole-table INSERT, as no sequence gives them an id.
            rights.append({Kind::Table, table.name, u"INSERT"_s, {}});
        } else {
            QStringList added;
            for (const Column& column : table.columns) {
                if (column.name != u"id")
                    added << column.name;
            }
            rights.append({Kind::Columns, table.name, u"INSERT"_s, added});
        }
        // A role that restores without editing reference data stops here, with INSERT only.
        if (!editsReference)
            continue;
        for (const QString& privilege : {u"UPDATE"_s, u"DELETE"_s})
            rights.append({Kind::Table, table.name, privilege, {}});
        if (table.keyedById())
            rights.append({Kind::Sequence, table.name, u"USAGE"_s, {}});
    }
    // The link makes a changed or restored worker an ERP person, as the one who
    // changes him.
    if (options.withErpLink && (editsReference || restores)) {
        rights.append({Kind::Table, erpPersons, u"INSERT"_s, {}});
        rights.append({Kind::Table, erpPersons, u"UPDATE"_s, {}});
        // An editor of reference data may also delete ERP persons; a role that only restores may
        // insert and update them.
        if (editsReference)
            rights.append({Kind::Table, erpPersons, u"DELETE"_s, {}});
        rights.append({Kind::Sequence, erpPersons, u"USAGE"_s, {}});
    }
    return rights;
}

QList<Right> versionCheckRights()
{
    using Kind = Right::Kind;
    // The program login's own rights and the start of every role's list: roleRights drops the
    // first entry, so it must stay the schema USAGE.
    return {{Kind::Schema, ownSchema, u"USAGE"_s, {}},
            {Kind::Table, versionTable, u"SELECT"_s, {}},
            {Kind::Table, versionTable, u"INSERT"_s, {}},
            {Kind::Table, versionTable, u"UPDATE"_s, {}}};
}

// Builds one check per program table, true when the login holds a privilege there beyond rights,
// plus one for callable functions; only tables from tables() and functions of accounts_dep are
// examined.
QList<Excess> excessRights(const QString& loginLiteral, const QList<Right>& rights)
{
    using Kind = Right::Kind;
    QList<Excess> excess;
    for (const Table& table : tables()) {
        QStringList beyond;
        for (const QString& privilege : tablePrivileges) {
            bool whole = false;
            QStringList columns;
            for (const Right& right : rights) {
                if (right.object != table.name || right.privilege != privilege)
                    continue;
                whole = whole || right.kind == Kind::Table;
                if (right.kind == Kind::Columns)
                    columns += right.columns;
            }
            // A whole-table grant allows every column, so nothing of that privilege is excess.
            if (whole)
                continue;
            // Privileges without a column form, such as TRUNCATE, count as excess whenever held;
            // with no column given, has_any_column_privilege catches any hold.
            if (!columnPrivileges.contains(privilege)) {
                beyond << u"has_table_privilege(%1, %2, %3)"_s.arg(loginLiteral, literal(table.name), literal(privilege));
                continue;
            }
            if (columns.isEmpty()) {
                beyond << u"has_any_column_privilege(%1, %2, %3)"_s.arg(loginLiteral, literal(table.name), literal(privilege));
                continue;
            }
            // Any column but the granted ones, those the catalogue does not know included.
            QStringList held;
            for (const QString& column : columns)
                held << literal(column);
            // has_column_privilege is also true through a table-level grant, so with INSERT given
            // on columns a and b only, a whole-table INSERT shows here when the table has another
            // column.
            beyond << u"exists (select 1 from pg_attribute a where a.attrelid = %1::regclass and a.attnum > 0 "
                      u"and not a.attisdropped and a.attname::text not in (%2) "
                      u"and has_column_privilege(%3, a.attrelid, a.attnum, %4))"_s.arg(
                          literal(table.name), held.join(u", "_s), loginLiteral, literal(privilege));
        }
        if (!beyond.isEmpty()) {
            // When to_regclass finds no such table the check is false instead of failing on the
            // ::regclass casts.
            excess.append({u"лишние права на таблицу "_s + table.name,
                           u"case when to_regclass(%1) is null then false else ("_s.arg(literal(table.name))
                               + beyond.join(u" or "_s) + u") end"_s});
        }
    }
    QStringList callable;
    for (const Right& right : rights) {
        if (right.kind == Kind::Function)
            callable << u"to_regprocedure(%1)::oid"_s.arg(literal(right.object));
    }
    // A granted signature to_regprocedure cannot resolve puts NULL in the array; without coalesce
    // an unmatched function would compare NULL and go unreported. With no functions granted every
    // callable non-trigger function counts, grants to PUBLIC included.
    excess.append({u"может вызывать функции программы сверх своих"_s,
                   // Trigger functions cannot be called but by their triggers.
                   u"exists (select 1 from pg_proc p where p.pronamespace = 'accounts_dep'::regnamespace "
                   u"and p.prorettype <> 'trigger'::regtype and has_function_privilege(%1, p.oid, 'EXECUTE')%2)"_s.arg(
                       loginLiteral, callable.isEmpty() ? QString()
                                                        : u" and not coalesce(p.oid = any (array[%1]), false)"_s.arg(
                                                              callable.join(u", "_s)))});
    return excess;
}

QStringList roleLoginStatements(const QString& programLogin, const RightsOptions& options)
{
    // The lines form one PL/pgSQL body; the loop's col must be declared there as a record.
    QStringList lines;
    QStringList everyone{quotedIdentifier(programLogin)};
    for (const RoleLogin& login : roleLogins()) {
        // A login that exists keeps its password: the administrator may have changed it.
        lines << u"IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = %1) THEN"_s.arg(literal(login.login))
              << u"  CREATE ROLE %1 LOGIN PASSWORD %2;"_s.arg(quotedIdentifier(login.login), literal(login.firstPassword))
              << u"END IF;"_s;
        everyone << quotedIdentifier(login.login);
    }
    // The REVOKEs reach only accounts_dep; column grants outlive REVOKE ALL on a table, so the
    // loop takes them back per column, the whole login list going in as one literal through %s.
    const QString all = everyone.join(u", "_s);
    // Everything of the program's taken from all of them first, so a right the
    // table no longer gives does not stay behind.
    lines << u"REVOKE ALL ON ALL TABLES IN SCHEMA accounts_dep FROM %1;"_s.arg(all)
          << u"REVOKE ALL ON ALL SEQUENCES IN SCHEMA accounts_dep FROM %1;"_s.arg(all)
          << u"REVOKE ALL ON ALL FUNCTIONS IN SCHEMA accounts_dep FROM %1;"_s.arg(all)
          << u"FOR col IN SELECT a.attrelid::regclass::text AS tbl, a.attname::text AS name FROM pg_catalog.pg_attribute a"_s
          << u"             JOIN pg_catalog.pg_class c ON c.oid = a.attrelid"_s
          << u"            WHERE c.relnamespace = 'accounts_dep'::regnamespace AND a.attacl IS NOT NULL LOOP"_s
          << u"  EXECUTE format('REVOKE ALL (%I) ON %s FROM %s', col.name, col.tbl, %1);"_s.arg(literal(all))
          << u"END LOOP;"_s;
    // Grants follow the revokes, which would otherwise take them away again, and the CREATE ROLE
    // lines, since GRANT to a missing role fails.
    for (const Right& right : versionCheckRights())
        lines << right.grantStatement(quotedIdentifier(programLogin));
    for (const RoleLogin& login : roleLogins()) {
        const QString quoted = quotedIdentifier(login.login);
        // CONNECT and TEMPORARY on whichever database runs the block; the already quoted login
        // goes in as a literal through %s.
        lines << u"EXECUTE format('GRANT CONNECT, TEMPORARY ON DATABASE %I TO %s', pg_catalog.current_database(), %1);"_s.arg(
            literal(quoted));
        for (const Right& right : roleRights(login.role, options))
            lines << right.grantStatement(quoted);
    }
    return lines;
}

} // namespace schema
