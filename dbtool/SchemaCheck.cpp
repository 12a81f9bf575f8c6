/*
 * Compares a PostgreSQL database with the schema catalogue and, for the upgrade, runs the
 * statements that add what it lacks. DatabaseState reads the system catalogues once when it is
 * built (relations, columns, indexes, foreign keys, functions by body digest, triggers) and
 * answers later questions from those sets, querying again only for rights, logins and row counts.
 * Inspection walks the catalogue's tables, indexes, keys, ERP tables, functions and triggers
 * against that state and fills one Findings value with missing objects and their statements, rows
 * that break rules, problems, warnings, notes and a summary. checkDatabase runs one inspection in
 * a read-only transaction; upgradeDatabase inspects, executes every listed statement and inspects
 * again in the same transaction; the report functions turn the results into Russian text.
 */
#include "SchemaCheck.h"

#include "SchemaCatalog.h"
#include "RoleRights.h"
#include "rules/RoleLogins.h"
#include "rules/Session.h"
#include "data/Command.h"
#include "data/Connection.h"
#include "data/Query.h"

#include <QCryptographicHash>
#include <QHash>
#include <QSet>

using namespace Qt::StringLiterals;

namespace schema {

namespace {

// Offending rows sampled per violation; findingsText adds an ellipsis only when exactly this many
// samples were shown and the violation counts more rows.
constexpr int sampleRows = 5;

// SQL list of the schemas whose relations and columns DatabaseState loads, the program's own and
// the ERP ones it reads; it is substituted for "in %1".
const QString schemasRead = u"('accounts_dep', 'cmn_contractor', 'hrms_staffpos', 'cmn_department', 'adm_role')"_s;

// "Иванов Иван Иванович" -> "Иванов И. И."
QString shortName(const QString& fullName)
{
    // simplified() collapses runs of blanks, so "  Петров   Пётр " gives "Петров П."; a blank name
    // returns an empty string, which addViolation treats as no name and then shows the worker's
    // number.
    const QStringList parts = fullName.simplified().split(u' ', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return {};
    QString name = parts.first();
    for (qsizetype i = 1; i < parts.size(); ++i)
        name += u' ' + parts[i].left(1) + u'.';
    return name;
}

// The catalogue of one database: what exists of the objects the check looks at.
class DatabaseState
{
public:
    // Every catalogue query runs here, so later checks see the database as it was at construction;
    // an Inspection built after the upgrade's statements, in the same transaction, sees those
    // additions.
    explicit DatabaseState(Connection& connection) : m_connection(connection)
    {
        m_schemaExists = count(u"select count(*) from pg_namespace where nspname = 'accounts_dep'"_s) > 0;
        // Relations are keyed "schema.name" with their relkind, covering tables, partitioned
        // tables, views, materialized views and foreign tables; isTable accepts only the first
        // two, so a view of the right name is reported as a problem instead of being created.
        forEachRow(u"select n.nspname || '.' || c.relname as name, c.relkind::text as kind from pg_class c "
                   u"join pg_namespace n on n.oid = c.relnamespace "
                   u"where n.nspname in %1 and c.relkind in ('r', 'p', 'v', 'm', 'f')"_s.arg(schemasRead),
                   [this](const Query& q) { m_relations.insert(q.asString(u"name"_s), q.asString(u"kind"_s)); });
        // Columns are keyed "schema.table.column"; attnum > 0 leaves out system columns and
        // attisdropped leaves out dropped columns that still sit in the catalogue.
        forEachRow(u"select n.nspname || '.' || c.relname as name, a.attname::text as col from pg_attribute a "
                   u"join pg_class c on c.oid = a.attrelid join pg_namespace n on n.oid = c.relnamespace "
                   u"where n.nspname in %1 and c.relkind in ('r', 'p', 'v', 'm', 'f') "
                   u"and a.attnum > 0 and not a.attisdropped"_s.arg(schemasRead),
                   [this](const Query& q) { m_columns.insert(q.asString(u"name"_s) + u'.' + q.asString(u"col"_s)); });
        // Index names are kept without their schema, the same form as Index::name, and only
        // indexes of accounts_dep are read.
        forEachRow(u"select c.relname::text as name from pg_class c join pg_namespace n on n.oid = c.relnamespace "
                   u"where n.nspname = 'accounts_dep' and c.relkind in ('i', 'I')"_s,
                   [this](const Query& q) { m_indexes.insert(q.asString(u"name"_s)); });
        // Foreign keys map "schema.table.constraint" to whether they are validated; a key present
        // but added NOT VALID maps to false, which inspectForeignKeys turns into a VALIDATE
        // statement.
        forEachRow(u"select c.conname::text as name, n.nspname || '.' || r.relname as tbl, "
                   u"case when c.convalidated then 1 else 0 end as valid from pg_constraint c "
                   u"join pg_class r on r.oid = c.conrelid join pg_namespace n on n.oid = r.relnamespace "
                   u"where c.contype = 'f' and n.nspname = 'accounts_dep'"_s,
                   [this](const Query& q) {
                       m_foreignKeys.insert(q.asString(u"tbl"_s) + u'.' + q.asString(u"name"_s), q.asInt(u"valid"_s) == 1);
                   });
        // Tables that already have a unique index on the plain id column alone, with no expression
        // and no predicate; a unique index over (id, x) or a partial one does not count, so
        // inspectTables then proposes the _id_uq index.
        forEachRow(u"select n.nspname || '.' || c.relname as name from pg_index i "
                   u"join pg_class c on c.oid = i.indrelid join pg_namespace n on n.oid = c.relnamespace "
                   u"join pg_attribute a on a.attrelid = c.oid and a.attnum = i.indkey[0] "
                   u"where n.nspname = 'accounts_dep' and i.indisunique and i.indnatts = 1 "
                   u"and i.indexprs is null and i.indpred is null and a.attname = 'id'"_s,
                   [this](const Query& q) { m_uniqueIds.insert(q.asString(u"name"_s)); });
        m_linkFunction = count(u"select count(*) from pg_proc p join pg_namespace n on n.oid = p.pronamespace "
                               u"where n.nspname = 'accounts_dep' and p.proname = 'person_sync_erp'"_s) > 0;
        m_linkTrigger = count(u"select count(*) from pg_trigger t join pg_class c on c.oid = t.tgrelid "
                              u"join pg_namespace n on n.oid = c.relnamespace where n.nspname = 'accounts_dep' "
                              u"and c.relname = 'person' and t.tgname = 'person_sync_erp'"_s) > 0;
        // Role logins are looked at only once the schema exists, since has_schema_privilege raises
        // an error for a schema name the database lacks.
        if (m_schemaExists) {
            QStringList names;
            for (const RoleLogin& login : roleLogins())
                names << literal(login.login);
            // Each login of the program's role table is quoted into the IN list; one login with
            // USAGE on the schema is enough to set role mode.
            m_roleLoginsSet = count(u"select count(*) from pg_roles r where r.rolname in (%1) "
                                    u"and has_schema_privilege(r.oid, 'accounts_dep', 'USAGE')"_s.arg(names.join(u", "_s))) > 0;
        }
        forEachRow(u"select pg_get_userbyid(datdba)::text as owner from pg_database where datname = current_database()"_s,
                   [this](const Query& q) { m_databaseOwner = q.asString(u"owner"_s); });
        // pg_type_is_visible limits the match to a t_integer the session's search path reaches.
        m_integerDomain = count(u"select count(*) from pg_type where typname = 't_integer' and pg_type_is_visible(oid)"_s) > 0;
        // Bodies by their digest: the driver turns line ends of the text it reads.
        forEachRow(u"select p.proname::text as name, md5(p.prosrc) as body, case when p.prosecdef then 1 else 0 end as definer "
                   u"from pg_proc p join pg_namespace n on n.oid = p.pronamespace where n.nspname = 'accounts_dep'"_s,
                   [this](const Query& q) {
                       // Keyed by the function's name alone, with the md5 of its source and
                       // whether it runs as its owner (SECURITY DEFINER).
                       m_functions.insert(q.asString(u"name"_s),
                                          {q.asString(u"body"_s), q.asInt(u"definer"_s) == 1});
                   });
        // tgisinternal leaves out triggers the server makes for constraints such as foreign keys,
        // so only triggers created by statements are keyed "schema.table.trigger" with their
        // tgenabled letter.
        forEachRow(u"select n.nspname || '.' || c.relname || '.' || t.tgname as name, t.tgenabled::text as enabled "
                   u"from pg_trigger t join pg_class c on c.oid = t.tgrelid join pg_namespace n on n.oid = c.relnamespace "
                   u"where n.nspname = 'accounts_dep' and not t.tgisinternal"_s,
                   [this](const Query& q) { m_triggers.insert(q.asString(u"name"_s), q.asString(u"enabled"_s)); });
    }

    // Reads the first column of the first row as a number; a query with no rows gives 0, so the
    // existence checks compare the result with > 0.
    qlonglong count(const QString& sql) const
    {
        Query query(m_connection);
        query.setText(sql);
        query.open();
        // fieldNames().value(0) takes the first column whatever alias the query gave it.
        return query.isEmpty() ? 0 : query.valueAt(0, query.fieldNames().value(0)).toLongLong();
    }

    // Runs the query and calls fn once per row with the query positioned on that row; a query with
    // no rows calls nothing.
    template <typename Fn>
    void forEachRow(const QString& sql, Fn&& fn) const
    {
        Query query(m_connection);
        query.setText(sql);
        query.open();
        for (query.first(); !query.eof(); query.next())
            fn(query);
    }

    bool schemaExists() const { return m_schemaExists; }
    bool hasRelation(const QString& name) const { return m_relations.contains(name); }
    // An unknown name yields an empty kind and so false, the same as a view.
    bool isTable(const QString& name) const
    {
        const QString kind = m_relations.value(name);
        return kind == u"r" || kind == u"p";
    }
    bool hasColumn(const QString& table, const QString& column) const { return m_columns.contains(table + u'.' + column); }
    bool hasIndex(const QString& name) const { return m_indexes.contains(name); }
    bool hasForeignKey(const QString& table, const QString& name) const { return m_foreignKeys.contains(table + u'.' + name); }
    // Also false for a key that does not exist, so callers ask hasForeignKey first to tell an
    // absent key from an unvalidated one.
    bool foreignKeyValid(const QString& table, const QString& name) const { return m_foreignKeys.value(table + u'.' + name); }
    bool hasUniqueId(const QString& table) const { return m_uniqueIds.contains(table); }
    bool hasLinkFunction() const { return m_linkFunction; }
    bool hasLinkTrigger() const { return m_linkTrigger; }
    bool hasIntegerDomain() const { return m_integerDomain; }
    // Some role login has been given the program's schema: the roles sign in as themselves.
    bool roleLoginsSet() const { return m_roleLoginsSet; }
    QString databaseOwner() const { return m_databaseOwner; }
    bool loginExists(const QString& login) const
    {
        // Unlike the cached lookups this queries on each call; rolcanlogin leaves out roles that
        // cannot sign in.
        return count(u"select count(*) from pg_roles where rolname = %1 and rolcanlogin"_s.arg(literal(login))) > 0;
    }
    // The texts of the conditions that hold.
    QStringList holding(const QList<std::pair<QString, QString>>& textAndCondition) const
    {
        // Returns at once on an empty list, since joining no SELECTs would leave an empty
        // statement.
        if (textAndCondition.isEmpty())
            return {};
        QStringList checks;
        for (const auto& [text, condition] : textAndCondition)
            checks << u"select %1::text as what where %2"_s.arg(literal(text), condition);
        QStringList texts;
        forEachRow(checks.join(u" union all "_s), [&texts](const Query& q) { texts << q.asString(u"what"_s); });
        return texts;
    }
    bool hasFunction(const QString& name) const { return m_functions.contains(name); }
    // Exists with this body, running as its owner.
    bool functionCurrent(const Function& function) const
    {
        const auto it = m_functions.constFind(function.name);
        // Hashes the catalogue body as UTF-8 with MD5 in lowercase hex, the same form as the
        // server's md5(prosrc), so an absent function, a changed body or a different
        // owner-or-caller mode each give false.
        const QString digest =
            QString::fromLatin1(QCryptographicHash::hash(function.body.toUtf8(), QCryptographicHash::Md5).toHex());
        return it != m_functions.cend() && it->body == digest && it->definer == function.definer;
    }
    bool hasFunctionSignature(const QString& qualified) const
    {
        // to_regprocedure returns NULL instead of raising for an unknown signature, so a retired
        // function already dropped counts 0 and is not dropped again.
        return count(u"select count(*) where to_regprocedure(%1) is not null"_s.arg(literal(qualified))) > 0;
    }
    bool hasTrigger(const QString& table, const QString& name) const { return m_triggers.contains(table + u'.' + name); }
    // Fires in every session (not disabled, not only for replication).
    bool triggerEnabled(const QString& table, const QString& name) const
    {
        return m_triggers.value(table + u'.' + name) == u"O";
    }

    bool isSuperuser(const QString& login) const
    {
        return count(u"select count(*) from pg_roles where rolname = %1 and rolsuper"_s.arg(literal(login))) > 0;
    }

    // When the history is meant to be protected: what lets the login switch it
    // off, and what the program's work needs that the login lacks.
    struct ProtectionGaps
    {
        QStringList open;
        QStringList lacking;
        bool isEmpty() const { return open.isEmpty() && lacking.isEmpty(); }
    };
    // With role logins the program's login is to have the version check alone:
    // its rights are compared elsewhere, only what it owns is looked at here.
    ProtectionGaps protectionGaps(const QString& login, bool programRights = true) const
    {
        // Without the program's schema there is nothing yet to own or grant, so no gaps are
        // reported; the schema itself is then already listed as missing.
        if (!m_schemaExists)
            return {};
        const QString who = literal(login);
        QStringList checks;
        // ownershipGap adds its row in both modes; gap and lack add rows only when programRights
        // is set, that is outside role mode; the lacking column, 0 or 1, later sorts each returned
        // text into open or lacking.
        const auto ownershipGap = [&checks](const QString& text, const QString& condition) {
            checks << u"select %1::text as gap, 0 as lacking where %2"_s.arg(literal(text), condition);
        };
        const auto gap = [&checks, programRights](const QString& text, const QString& condition) {
            if (programRights)
                checks << u"select %1::text as gap, 0 as lacking where %2"_s.arg(literal(text), condition);
        };
        const auto lack = [&checks, programRights](const QString& text, const QString& condition) {
            if (programRights)
                checks << u"select %1::text as gap, 1 as lacking where %2"_s.arg(literal(text), condition);
        };
        // MEMBER holds when the login is the owner or belongs to the owning role, so ownership
        // through a group also counts.
        const auto ownedByLogin = [&who](const QString& ownerOid) {
            return u"pg_has_role(%1, %2, 'MEMBER')"_s.arg(who, ownerOid);
        };
        ownershipGap(u"владеет базой данных и может её удалить или переименовать"_s,
            ownedByLogin(u"(select datdba from pg_database where datname = current_database())"_s));
        ownershipGap(u"владеет схемой accounts_dep"_s,
            ownedByLogin(u"(select nspowner from pg_namespace where nspname = 'accounts_dep')"_s));
        lack(u"не может обращаться к схеме accounts_dep"_s, u"not has_schema_privilege(%1, 'accounts_dep', 'USAGE')"_s.arg(who));
        QStringList owned;
        QStringList lacking;   // rights the program needs on its tables
        QStringList truncating; // a truncation writes no history
        for (const Table& table : tables()) {
            // A catalogue table absent as a real table is skipped, since naming it in ::regclass
            // or has_table_privilege would raise an error.
            if (!isTable(table.name))
                continue;
            const QString name = literal(table.name);
            owned << u"(select relowner from pg_class where oid = %1::regclass)"_s.arg(name);
            const auto has = [&](const QString& privilege) {
                return u"has_table_privilege(%1, %2, '%3')"_s.arg(who, name, privilege);
            };
            // On the history table any write right or TRIGGER counts as open, while SELECT alone
            // is required.
            if (table.name == historyTable) {
                gap(u"может изменять, удалять и добавлять записи истории"_s,
                    QStringList{has(u"INSERT"_s), has(u"UPDATE"_s), has(u"DELETE"_s), has(u"TRUNCATE"_s), has(u"TRIGGER"_s)}
                        .join(u" or "_s));
                lack(u"не может читать историю"_s, u"not "_s + has(u"SELECT"_s));
                continue;
            }
            // The timesheet and the closed months are checked alike: any write right is open, a
            // missing SELECT is lacking.
            if (table.name == timesheetTable) {
                gap(u"может писать строки табеля мимо записей смены"_s,
                    QStringList{has(u"INSERT"_s), has(u"UPDATE"_s), has(u"DELETE"_s), has(u"TRUNCATE"_s)}.join(u" or "_s));
                lack(u"не может читать табель"_s, u"not "_s + has(u"SELECT"_s));
                continue;
            }
            if (table.name == monthCloseTable) {
                gap(u"может закрывать и открывать месяцы мимо функции закрытия"_s,
                    QStringList{has(u"INSERT"_s), has(u"UPDATE"_s), has(u"DELETE"_s), has(u"TRUNCATE"_s)}.join(u" or "_s));
                lack(u"не может читать закрытые месяцы"_s, u"not "_s + has(u"SELECT"_s));
                continue;
            }
            // For each ordinary table the condition holds when any one of the four rights is
            // missing; the tables' conditions are ORed into one row, and TRUNCATE on any of them
            // counts as open.
            lacking << u"not ("_s + QStringList{has(u"SELECT"_s), has(u"INSERT"_s), has(u"UPDATE"_s), has(u"DELETE"_s)}.join(u" and "_s)
                    + u')';
            truncating << has(u"TRUNCATE"_s);
        }
        // Added only when at least one ordinary table exists, since an empty join would leave
        // "where" with no condition.
        if (!lacking.isEmpty()) {
            lack(u"не может читать и писать строки таблиц программы"_s, lacking.join(u" or "_s));
            gap(u"может очистить таблицы программы (TRUNCATE), минуя историю"_s, truncating.join(u" or "_s));
        }
        if (!owned.isEmpty()) {
            // Each present table's owner becomes one row of a VALUES list, "values ((select …)),
            // ((select …))" for two tables, and the row holds when the login owns any of them.
            ownershipGap(u"владеет таблицами программы"_s,
                u"exists (select 1 from (values %1) o(owner) where %2)"_s.arg(
                    u'(' + owned.join(u"), ("_s) + u')', ownedByLogin(u"o.owner"_s)));
        }
        ownershipGap(u"владеет последовательностями программы"_s,
            u"exists (select 1 from pg_class c where c.relnamespace = 'accounts_dep'::regnamespace and c.relkind = 'S' "
            u"and %1)"_s.arg(ownedByLogin(u"c.relowner"_s)));
        // The case keeps the privilege function from meeting a row that is no sequence.
        lack(u"не может брать номера новых строк"_s,
            u"exists (select 1 from pg_class c where c.relnamespace = 'accounts_dep'::regnamespace and c.relkind = 'S' "
            u"and case when c.relkind = 'S' then not has_sequence_privilege(%1, c.oid, 'USAGE') else false end)"_s.arg(who));
        // The ERP link function's name is listed even when the link is not asked for, then every
        // owned function's name, each quoted for the IN list.
        QStringList functionNames{literal(erpLinkTrigger)};
        for (const Function& function : ownedFunctions())
            functionNames << literal(function.name);
        ownershipGap(u"владеет функциями истории, табеля или связи с ERP"_s,
            u"exists (select 1 from pg_proc p where p.pronamespace = 'accounts_dep'::regnamespace "
            u"and p.proname in (%1) and %2)"_s.arg(functionNames.join(u", "_s), ownedByLogin(u"p.proowner"_s)));
        // The first history function is the one checked: a login that may EXECUTE it counts as
        // open.
        const Function& noteChange = historyFunctions().at(0);
        if (hasFunction(noteChange.name)) {
            gap(u"может вызывать функцию истории на своих таблицах"_s,
                u"has_function_privilege(%1, %2, 'EXECUTE')"_s.arg(who, literal(noteChange.qualified())));
        }
        // The cell functions and the first month-close function must be callable; one the database
        // lacks is skipped, since has_function_privilege raises on an unknown signature.
        for (const Function& function : cellFunctions() + QList<Function>{monthCloseFunctions().first()}) {
            if (hasFunction(function.name)) {
                lack(u"не может вызвать %1"_s.arg(function.qualified()),
                     u"not has_function_privilege(%1, %2, 'EXECUTE')"_s.arg(who, literal(function.qualified())));
            }
        }
        ProtectionGaps gaps;
        // checks is never empty here, because the database and schema ownership rows are added in
        // both modes.
        forEachRow(checks.join(u" union all "_s), [&gaps](const Query& q) {
            (q.asInt(u"lacking"_s) == 1 ? gaps.lacking : gaps.open) << q.asString(u"gap"_s);
        });
        return gaps;
    }

    QString sessionLogin() const
    {
        Query query(m_connection);
        query.setText(u"select session_user::text as login"_s);
        query.open();
        return query.asString(u"login"_s);
    }

    // Doubles each single quote and wraps the text in quotes: it's becomes 'it''s'.
    static QString literal(const QString& text) { return u'\'' + QString(text).replace(u'\'', u"''"_s) + u'\''; }

private:
    Connection& m_connection;
    bool m_schemaExists = false;
    QHash<QString, QString> m_relations; // name -> relkind
    QSet<QString> m_columns;             // table.column
    QSet<QString> m_indexes;
    QHash<QString, bool> m_foreignKeys;  // table.name -> validated
    // Schema-qualified tables that already have a single-column unique index on id.
    QSet<QString> m_uniqueIds;
    bool m_linkFunction = false;
    bool m_linkTrigger = false;
    bool m_integerDomain = false;
    bool m_roleLoginsSet = false;
    QString m_databaseOwner;
    struct StoredFunction
    {
        QString body; // md5
        bool definer = false;
    };
    QHash<QString, StoredFunction> m_functions; // in accounts_dep, by name
    QHash<QString, QString> m_triggers;         // schema.table.name -> tgenabled
};

// One pass over a database: the findings accumulate in m_findings, and each stage reads what
// earlier stages recorded.
class Inspection
{
public:
    // m_state is declared before m_lookups and is built first; the lambda reads it through this
    // only when a describe expression asks whether a table can be named.
    Inspection(Connection& connection, const Options& options)
        : m_state(connection), m_options(options),
          m_lookups([this](const QString& table) { return m_state.isTable(table) && m_state.hasColumn(table, u"id"_s); })
    {
    }

    // inspectProtection runs last because it reads the owned flags of everything found missing
    // before it; the order of missing is also the order the upgrade executes: schema, tables,
    // columns, id indexes, indexes, keys, link, functions, triggers, protection.
    Findings run()
    {
        // The third value sets Missing::owned, which marks an object whose creation needs the
        // protection statement afterwards.
        if (!m_state.schemaExists())
            m_findings.missing.append({u"схема accounts_dep"_s, u"CREATE SCHEMA accounts_dep"_s, true});
        inspectTables();
        inspectIndexes();
        inspectForeignKeys();
        inspectErp();
        if (m_options.withErpLink)
            inspectErpLink();
        inspectHistory();
        inspectProtection();
        return m_findings;
    }

private:
    // Rules are checked only on a table that has every column the program uses;
    // otherwise the statements that describe its rows could not run.
    bool complete(const QString& tableName) const
    {
        // Any catalogue table the database lacks, or holds as a view, or that misses one of its
        // columns, is incomplete.
        const Table* table = findTable(tableName);
        if (!table || !m_state.isTable(tableName))
            return false;
        for (const Column& column : table->columns) {
            if (!m_state.hasColumn(tableName, column.name))
                return false;
        }
        return true;
    }

    void inspectTables()
    {
        // Added columns and id indexes are held back and appended after every CREATE TABLE of the
        // loop.
        QList<Missing> columns;
        QList<Missing> idKeys;
        for (const Table& table : tables()) {
            // An absent relation gets its whole CREATE TABLE, and nothing else of it is checked.
            if (!m_state.hasRelation(table.name)) {
                m_findings.missing.append({u"таблица "_s + table.name, table.createStatement(), true});
                continue;
            }
            // A view or other relation of the table's name becomes a problem, which the upgrade
            // does not try to repair.
            if (!m_state.isTable(table.name)) {
                m_findings.problems.append(u"%1 есть, но это не таблица (представление или другой объект): "
                                           u"программа пишет в неё и ставит на неё ключи"_s.arg(table.name));
                continue;
            }
            bool lacksColumns = false;
            for (const Column& column : table.columns) {
                if (m_state.hasColumn(table.name, column.name))
                    continue;
                lacksColumns = true;
                // Without NOT NULL: the table may hold rows that have no value for it.
                columns.append({u"столбец %1.%2"_s.arg(table.name, column.name),
                                u"ALTER TABLE %1 ADD COLUMN %2 %3"_s.arg(table.name, column.name, column.type)});
            }
            if (lacksColumns)
                m_findings.notes.append(u"Правила таблицы %1 будут проверены, когда в ней будут все столбцы"_s.arg(table.name));
            // Only a catalogue table whose first column is id, with id present in the database and
            // no unique index on it; the name takes the part after the schema: accounts_dep.person
            // gives person_id_uq.
            if (table.keyedById() && m_state.hasColumn(table.name, u"id"_s) && !m_state.hasUniqueId(table.name)) {
                const QString name = table.name.section(u'.', 1) + u"_id_uq"_s;
                idKeys.append({u"уникальный индекс %1 по id таблицы %2"_s.arg(name, table.name),
                               u"CREATE UNIQUE INDEX %1 ON %2 (id)"_s.arg(name, table.name)});
                // Duplicates are searched only when every column exists, since the describe
                // expression may name any of them.
                if (!lacksColumns)
                    checkUnique(table, u"id"_s, u"Номера id в таблице %1 повторяются"_s.arg(table.name), name);
            }
        }
        m_findings.missing += columns;
        m_findings.missing += idKeys;
    }

    void inspectIndexes()
    {
        for (const Index& index : indexes()) {
            if (m_state.hasIndex(index.name))
                continue;
            m_findings.missing.append({u"%1индекс %2 на %3 %4"_s.arg(index.unique ? u"уникальный "_s : QString(), index.name,
                                                                     index.table, index.keys),
                                       index.createStatement()});
            // The parentheses are stripped for checkUnique: "(w_id, o_id)" gives "w_id, o_id" and
            // "(upper(marka))" gives "upper(marka)"; old rows are checked only on a complete
            // table.
            if (index.unique && complete(index.table))
                checkUnique(*findTable(index.table), index.keys.mid(1, index.keys.size() - 2), index.rule, index.name);
        }
    }

    void inspectForeignKeys()
    {
        for (const ForeignKey& key : foreignKeys()) {
            const QString target = u"%1.%2 → %3"_s.arg(key.table, key.column, key.references);
            // An absent key is added, an unvalidated one is validated; either step would fail on
            // rows that break the key, so those rows are searched, while a valid key skips the
            // search.
            if (!m_state.hasForeignKey(key.table, key.name)) {
                m_findings.missing.append({u"внешний ключ %1: %2"_s.arg(key.name, target), key.addStatement()});
            } else if (!m_state.foreignKeyValid(key.table, key.name)) {
                m_findings.missing.append({u"проверка старых строк внешним ключом %1: %2"_s.arg(key.name, target),
                                           u"ALTER TABLE %1 VALIDATE CONSTRAINT %2"_s.arg(key.table, key.name)});
            } else {
                continue;
            }
            if (complete(key.table))
                checkReferences(key);
        }
    }

    void inspectErp()
    {
        // ERP tables are never created: an absent one or a missing column becomes a problem, not a
        // missing object.
        for (const ErpTable& table : erpTables()) {
            if (!m_state.hasRelation(table.name)) {
                m_findings.problems.append(u"Нет таблицы ERP %1 (%2). Её ведёт ERP; программа её не создаёт"_s.arg(
                    table.name, table.use));
                continue;
            }
            QStringList lacking;
            for (const QString& column : table.columns) {
                if (!m_state.hasColumn(table.name, column))
                    lacking << column;
            }
            if (!lacking.isEmpty())
                m_findings.problems.append(u"В таблице ERP %1 нет столбцов: %2"_s.arg(table.name, lacking.join(u", "_s)));
        }
        if (!m_state.hasIntegerDomain())
            m_findings.problems.append(u"Нет типа ERP t_integer: программа переводит им коды сотрудников в числа"_s);
        // Every join of the journal and the reports turns the ERP's codes into integers.
        if (m_state.hasColumn(u"cmn_contractor.person"_s, u"s_code"_s)
            && m_state.hasColumn(u"cmn_contractor.person"_s, u"s_caption"_s)) {
            // The pattern takes optional blanks, an optional sign and 1 to 9 digits; nine digits
            // stay below 999 999 999, inside the 32-bit integer range of 2 147 483 647.
            const QString where = u"from cmn_contractor.person t where t.s_code is not null "
                                  u"and t.s_code::text !~ '^\\s*[+-]?[0-9]{1,9}\\s*$'"_s;
            addViolation(u"s_code"_s, u"Коды сотрудников ERP (cmn_contractor.person.s_code), которые не переводятся в целое число"_s,
                         {u"сотрудник ERP"_s, u"сотрудника ERP"_s, u"сотрудников ERP"_s},
                         u"select count(*) "_s + where,
                         u"select t.s_caption::text as who, NULL::integer as who_id, "
                         u"'код ' || quote_literal(t.s_code::text) as what, 1 as n "_s + where + u" limit %1"_s.arg(sampleRows));
        }
    }

    void inspectErpLink()
    {
        // The function's statement is listed when either the function or the trigger is absent,
        // but marked owned only when the function itself is absent.
        if (!m_state.hasLinkFunction() || !m_state.hasLinkTrigger()) {
            m_findings.missing.append({u"связь работников с ERP: функция accounts_dep.person_sync_erp"_s,
                                       erpLinkFunctionStatement(), !m_state.hasLinkFunction()});
        }
        if (!m_state.hasLinkTrigger()) {
            m_findings.missing.append({u"связь работников с ERP: триггер person_sync_erp на accounts_dep.person"_s,
                                       erpLinkTriggerStatement()});
        }
    }

    void inspectHistory()
    {
        // An absent function is created and marked owned; a present one with another body or mode
        // is replaced without the owned mark.
        for (const Function& function : ownedFunctions()) {
            if (!m_state.hasFunction(function.name)) {
                m_findings.missing.append({u"функция "_s + function.qualified(), function.createStatement(), true});
            } else if (!m_state.functionCurrent(function)) {
                m_findings.missing.append({u"новая версия функции "_s + function.qualified(), function.createStatement()});
            }
        }
        for (const GuardTrigger& trigger : guardTriggers()) {
            if (!m_state.hasTrigger(trigger.table, trigger.name)) {
                m_findings.missing.append({u"триггер %1 на %2 (%3)"_s.arg(trigger.name, trigger.table, trigger.purpose),
                                           trigger.createStatement()});
            } else if (!m_state.triggerEnabled(trigger.table, trigger.name)) {
                m_findings.missing.append({u"включение отключённого триггера %1 на %2"_s.arg(trigger.name, trigger.table),
                                           u"ALTER TABLE %1 ENABLE TRIGGER %2"_s.arg(trigger.table, trigger.name)});
            }
        }
        // Each retired entry is a full signature, usable both in to_regprocedure and in DROP
        // FUNCTION.
        for (const QString& retired : retiredFunctions()) {
            if (m_state.hasFunctionSignature(retired))
                m_findings.missing.append({u"удаление прежней функции "_s + retired, u"DROP FUNCTION "_s + retired});
        }
        for (const Trigger& trigger : historyTriggers()) {
            if (!m_state.hasTrigger(trigger.table, trigger.name)) {
                m_findings.missing.append({u"история изменений: триггер %1 на %2"_s.arg(trigger.name, trigger.table),
                                           trigger.createStatement()});
            } else if (!m_state.triggerEnabled(trigger.table, trigger.name)) {
                m_findings.missing.append({u"история изменений: включение отключённого триггера %1 на %2"_s.arg(
                                               trigger.name, trigger.table),
                                           u"ALTER TABLE %1 ENABLE TRIGGER %2"_s.arg(trigger.table, trigger.name)});
            }
        }
    }

    // The history is only worth its name when the program's login cannot switch
    // it off: the administrator's upgrade closes what the check finds open.
    void inspectProtection()
    {
        // An empty programLogin option means the login this session uses.
        const QString login = m_options.programLogin.isEmpty() ? m_state.sessionLogin() : m_options.programLogin;
        m_findings.summary << u"Владелец базы данных: %1."_s.arg(m_state.databaseOwner());
        // For a superuser only this warning is given and nothing else is checked, since a
        // superuser passes every privilege check.
        if (m_state.isSuperuser(login)) {
            m_findings.warnings.append(
                u"Программа входит в базу суперпользователем сервера %1: историю изменений можно отключить входом "
                u"программы. Программа должна входить обычным входом."_s.arg(login));
            return;
        }
        // Role mode is asked for by the option or found on the server by roleLoginsSet.
        const bool roleMode = m_options.roleLogins || m_state.roleLoginsSet();
        // In role mode programRights is false, so only ownership rows come back; the logins'
        // rights are compared in roleRightsGaps.
        const DatabaseState::ProtectionGaps gaps = m_state.protectionGaps(login, !roleMode);
        // An object about to be created as owned would belong to whoever runs the upgrade, so the
        // protection statement has to follow it.
        const bool createsOwned = std::ranges::any_of(m_findings.missing, &Missing::owned);
        // Rights are compared only on a database that has every object they name.
        const QStringList rightsGaps = roleMode && !createsOwned && m_state.schemaExists() ? roleRightsGaps(login)
                                                                                           : QStringList{};
        // An administrator gets the protection statement as the last missing object, run after
        // every object it names; anyone else only gets warnings naming protectCommand.
        if (m_options.administrator) {
            if (!gaps.isEmpty() || createsOwned || !rightsGaps.isEmpty()) {
                m_findings.missing.append(
                    {roleMode ? u"защита базы: схема, таблицы и функции программы — роли %1 без входа; входы ролей "
                                u"с правами своей роли, входу %2 — только проверка версии"_s.arg(ownerRole, login)
                              : u"защита истории изменений: схема, таблицы и функции программы — роли %1 "
                                u"без входа, входу %2 — только нужные программе права"_s.arg(ownerRole, login),
                     protectionStatement(login, {roleMode, m_options.withErpLink})});
            }
            return;
        }
        if (!gaps.open.isEmpty()) {
            m_findings.warnings.append(
                u"Историю изменений можно отключить входом программы %1 (%2). Закройте это один раз командой "
                u"администратора сервера:\n    %3"_s.arg(login, gaps.open.join(u"; "_s), m_options.protectCommand));
        }
        if (!gaps.lacking.isEmpty()) {
            m_findings.warnings.append(
                u"Входу программы %1 не хватает прав (%2). Их даст команда администратора сервера:\n    %3"_s.arg(
                    login, gaps.lacking.join(u"; "_s), m_options.protectCommand));
        }
        if (!rightsGaps.isEmpty()) {
            m_findings.warnings.append(u"Права входов на сервере расходятся с таблицей прав программы (%1). Их выправит "
                                       u"команда администратора сервера:\n    %2"_s.arg(rightsGaps.join(u"; "_s),
                                                                                      m_options.protectCommand));
        }
    }

    // With role logins: each login's rights against its role's, the program's
    // login's against the version check's; the report lists them.
    QStringList roleRightsGaps(const QString& programLogin)
    {
        // The link's rights are counted when the link is asked for or its trigger already exists.
        const RightsOptions options{m_options.withErpLink || m_state.hasLinkTrigger()};
        QStringList gaps;
        // For each right a condition that holds while the login lacks it, then the excess rights'
        // conditions; holding answers them all in one query.
        const auto compare = [&](const QString& login, const QList<Right>& rights) {
            const QString who = schema::literal(login);
            QList<std::pair<QString, QString>> conditions;
            for (const Right& right : rights)
                conditions.append({u"%1: нет права %2"_s.arg(login, right.text()), u"not "_s + right.heldBy(who)});
            for (const Excess& excess : excessRights(who, rights))
                conditions.append({u"%1: %2"_s.arg(login, excess.text), excess.condition});
            gaps += m_state.holding(conditions);
        };
        m_findings.summary << u"Вход программы %1: только проверка версии (accounts_dep.ver)."_s.arg(programLogin);
        compare(programLogin, versionCheckRights());
        m_findings.summary << u"Входы ролей и их права на сервере (по таблице прав программы):"_s;
        for (const RoleLogin& login : roleLogins()) {
            // A login absent from the server is reported and skipped, since rights of an unknown
            // role cannot be asked.
            if (!m_state.loginExists(login.login)) {
                gaps << u"нет входа %1"_s.arg(login.login);
                continue;
            }
            QStringList writes;
            for (const Right& right : roleRights(login.role, options)) {
                // Writes are every right but SELECT, USAGE and rights on the version table; the
                // summary lists them after reading.
                if (right.privilege != u"SELECT" && right.privilege != u"USAGE" && !right.object.endsWith(u".ver"))
                    writes << right.text();
            }
            m_findings.summary << u"  %1 — %2: чтение%3"_s.arg(login.login, roleText(login.role),
                                                               writes.isEmpty() ? QString() : u"; "_s + writes.join(u"; "_s));
            compare(login.login, roleRights(login.role, options));
        }
        return gaps;
    }

    void checkUnique(const Table& table, const QString& keys, const QString& rule, const QString& constraint)
    {
        QStringList present;
        // Rows with a NULL key are left out, as a unique index lets them repeat: keys "w_id, o_id"
        // give "(w_id) is not null and (o_id) is not null".
        for (const QString& key : keys.split(u','))
            present << u"(%1) is not null"_s.arg(key.trimmed());
        // The window counts the rows sharing each key, so three rows with one key each carry n = 3
        // and all three enter the count.
        const QString groups = u"select t.*, count(*) over (partition by %1) as n from %2 t where %3"_s.arg(
            keys, table.name, present.join(u" and "_s));
        const RowText row = table.describe(m_lookups);
        // DISTINCT ON the keys keeps one row per duplicated key, shown with its group's size; up
        // to sampleRows groups are sampled.
        addViolation(constraint, rule, table.noun,
                     u"select count(*) from (%1) t where n > 1"_s.arg(groups),
                     u"select who, who_id, what, n from (select distinct on (%1) %2 as who, %3 as who_id, %4 as what, n "
                     u"from (%5) t where n > 1 order by %1) s limit %6"_s.arg(keys, row.who, row.whoId, row.what, groups)
                         .arg(sampleRows));
    }

    void checkReferences(const ForeignKey& key)
    {
        // Callers reach here only after complete(), so findTable finds the table.
        const Table& table = *findTable(key.table);
        // When the referenced table or its id column is absent, every non-null reference counts as
        // a violation.
        const bool targetExists = m_state.isTable(key.references) && m_state.hasColumn(key.references, u"id"_s);
        const QString where = u"from %1 t where t.%2 is not null%3"_s.arg(
            key.table, key.column,
            targetExists ? u" and not exists (select 1 from %1 r where r.id = t.%2)"_s.arg(key.references, key.column)
                         : QString());
        const RowText row = table.describe(m_lookups);
        addViolation(key.name, key.rule, table.noun, u"select count(*) "_s + where,
                     u"select %1 as who, %2 as who_id, %3 as what, 1 as n %4 limit %5"_s.arg(row.who, row.whoId, row.what, where)
                         .arg(sampleRows));
    }

    void addViolation(const QString& constraint, const QString& rule, const Noun& noun, const QString& countSql,
                      const QString& sampleSql)
    {
        // Counts first: zero rows record nothing and skip the sample query.
        const qlonglong rows = m_state.count(countSql);
        if (rows == 0)
            return;
        // noun.count picks the Russian form for the number, such as the forms for 1, 2 and 5.
        Violation violation{constraint, rule, noun.count(rows), rows, {}};
        m_state.forEachRow(sampleSql, [&](const Query& q) {
            QStringList parts;
            // A row with a name shows the short name; otherwise a non-null who_id shows the
            // worker's number; then what follows.
            const QString who = shortName(q.asString(u"who"_s));
            if (!who.isEmpty())
                parts << who;
            else if (!q.isNull(u"who_id"_s))
                parts << u"работник № "_s + q.asString(u"who_id"_s);
            if (!q.asString(u"what"_s).isEmpty())
                parts << q.asString(u"what"_s);
            const qlonglong n = q.asLongLong(u"n"_s);
            // n > 1 comes from duplicate groups and adds their size; reference rows always carry n
            // = 1.
            violation.samples << parts.join(u", "_s) + (n > 1 ? u" — "_s + noun.count(n) : QString());
        });
        m_findings.violations.append(violation);
    }

    DatabaseState m_state;
    Options m_options;
    Lookups m_lookups;
    Findings m_findings;
};

} // namespace

Findings checkDatabase(Connection& connection, const Options& options)
{
    // findings is written inside the transaction's callable and returned after it ends.
    Findings findings;
    connection.transaction([&] {
        Command readOnly(connection);
        // As the first statement of the transaction it keeps every later statement of the check
        // from writing.
        readOnly.setText(u"SET TRANSACTION READ ONLY"_s);
        readOnly.execute();
        findings = Inspection(connection, options).run();
    });
    return findings;
}

UpgradeResult upgradeDatabase(Connection& connection, const Options& options)
{
    UpgradeResult result;
    try {
        // The check and the additions in one transaction, so the rows checked are
        // the rows the new keys meet.
        connection.transaction([&] {
            result.findings = Inspection(connection, options).run();
            // Rows or objects that block the upgrade refuse it before any statement runs.
            if (result.findings.blocked()) {
                result.refused = true;
                return;
            }
            // Statements run in the order inspection listed them; one that fails throws DbError
            // and skips the rest.
            for (const Missing& missing : std::as_const(result.findings.missing)) {
                Command command(connection);
                command.setText(missing.statement);
                command.execute();
                result.added << missing.description;
            }
            // The warnings of the database as it is now, the additions included.
            result.warnings = result.added.isEmpty() ? result.findings.warnings
                                                     : Inspection(connection, options).run().warnings;
        });
    } catch (const DbError& error) {
        // Additions and warnings are cleared so the report shows only the failure.
        result.added.clear();
        result.warnings.clear();
        result.failure = error.message();
        // SQL state 42501 from a non-administrator adds the command that an administrator has to
        // run.
        if (error.sqlState() == u"42501" && !options.administrator) {
            result.failure += u"\nДобавлять объекты в защищённую базу может только администратор сервера:\n    "_s
                + options.protectCommand;
        }
    }
    return result;
}

namespace {

// Sections appear in a fixed order, violations, problems, missing, then notes, each only when it
// has entries.
QString findingsText(const Findings& findings)
{
    QStringList lines;
    if (!findings.violations.isEmpty()) {
        lines << u"Мешают правилам базы (исправьте или удалите эти строки):"_s;
        for (const Violation& violation : findings.violations) {
            lines << u"  %1 [%2]: %3"_s.arg(violation.rule, violation.constraint, violation.count);
            for (const QString& sample : violation.samples)
                lines << u"      "_s + sample;
            // The ellipsis marks rows beyond the full set of samples.
            if (violation.rows > violation.samples.size() && violation.samples.size() == sampleRows)
                lines << u"      …"_s;
        }
    }
    if (!findings.problems.isEmpty()) {
        lines << u"Мешает работе программы (обновление этого не исправит):"_s;
        for (const QString& problem : findings.problems)
            lines << u"  "_s + problem;
    }
    if (!findings.missing.isEmpty()) {
        lines << u"Нет объектов программы (их добавит tabel-db upgrade):"_s;
        for (const Missing& missing : findings.missing)
            lines << u"  "_s + missing.description;
    }
    for (const QString& note : findings.notes)
        lines << note;
    return lines.join(u'\n');
}

QString warningsText(const QStringList& warnings)
{
    QStringList lines;
    for (const QString& warning : warnings)
        lines << u"ПРЕДУПРЕЖДЕНИЕ: "_s + warning;
    return lines.join(u'\n');
}

QString withWarnings(const QString& text, const QStringList& warnings)
{
    return warnings.isEmpty() ? text : text + u'\n' + warningsText(warnings);
}

QString withSummary(const QString& text, const Findings& findings)
{
    return findings.summary.isEmpty() ? text : text + u'\n' + findings.summary.join(u'\n');
}

} // namespace

QString checkReport(const Findings& findings)
{
    // ready decides between the short success text and the full findings; summary lines come
    // before warnings in both.
    if (findings.ready())
        return withWarnings(withSummary(u"База готова к работе программы: все таблицы, столбцы, индексы и ключи на месте, "
                                        u"правила соблюдены."_s,
                                        findings),
                            findings.warnings);
    QString text = findingsText(findings);
    // blocked chooses which closing line follows the findings.
    text += findings.blocked()
        ? u"\nБаза не готова: сначала устраните то, что мешает; обновление до этого ничего не изменит."_s
        : u"\nБаза не готова: не хватает объектов программы, их добавит tabel-db upgrade."_s;
    return withWarnings(withSummary(text, findings), findings.warnings);
}

QString upgradeReport(const UpgradeResult& result)
{
    // Cases in order: refused, failed, nothing added, then the list of additions with their
    // number.
    if (result.refused)
        return findingsText(result.findings) + u"\nОбновление отменено: база не изменена."_s;
    if (!result.failure.isEmpty())
        return u"Обновление не выполнено, база не изменена. Ответ базы данных: "_s + result.failure;
    if (result.added.isEmpty())
        return withWarnings(u"База уже готова к работе программы: добавлять нечего."_s, result.warnings);
    QStringList lines{u"Добавлено:"_s};
    for (const QString& added : result.added)
        lines << u"  "_s + added;
    lines << u"Обновление выполнено: добавлено объектов — %1. База готова к работе программы."_s.arg(result.added.size());
    return withWarnings(lines.join(u'\n'), result.warnings);
}

} // namespace schema
