#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The program's own database objects (schema accounts_dep) and the ERP objects it
// reads, as data: the check compares a database with them, the upgrade adds what
// is missing from them. The names of the keys and unique indexes are the ones the
// data module maps to its messages, so they must not change.
namespace schema {

inline const QString ownSchema = QStringLiteral("accounts_dep");

struct Noun // Russian forms for 1, 2 and 5 of a kind of row
{
    QString one, few, many;
    QString count(qlonglong n) const;
};

// Names of rows of other tables inside SQL text over a row alias: a table the
// database does not have yet reads as NULL, so the text runs on any database.
class Lookups
{
public:
    explicit Lookups(std::function<bool(const QString&)> tableExists) : m_exists(std::move(tableExists)) {}
    QString workerName(const QString& workerId) const;
    QString productMark(const QString& productId) const;
    QString operationType(const QString& typeId) const;
    QString operationTypeOfOperation(const QString& operationId) const;

private:
    std::function<bool(const QString&)> m_exists;
};

// A row as the administrator reads it: the worker's name (or number) and the rest.
struct RowText
{
    QString who;   // SQL text expression of the worker's full name, NULL when unknown
    QString whoId; // SQL expression of the worker's number, "NULL" when the row names none
    QString what;  // SQL text expression of the rest of the row
};

struct Column
{
    QString name;
    QString type;        // with its default, as written in CREATE TABLE
    QString constraints; // NOT NULL, PRIMARY KEY: only when the table is created
};

struct Table
{
    QString name; // schema-qualified
    QList<Column> columns;
    Noun noun;
    std::function<RowText(const Lookups&)> describe; // over the row alias "t"
    bool keyedById() const { return !columns.isEmpty() && columns.first().name == u"id"; }
    QString createStatement() const;
};

struct Index
{
    QString name;
    QString table;
    QString keys; // "(w_id, o_id)" or "(upper(marka))"
    bool unique = false;
    QString rule; // what a violation means, for unique indexes
    QString createStatement() const;
};

struct ForeignKey
{
    QString name;
    QString table;
    QString column;
    QString references;
    bool cascade = false;
    QString rule; // what a violation means
    QString addStatement() const;
};

struct ErpTable
{
    QString name;
    QStringList columns;
    QString use;
};

const QList<Table>& tables();
const QList<Index>& indexes();
const QList<ForeignKey>& foreignKeys();
const QList<ErpTable>& erpTables();
const Table* findTable(const QString& name);

// The link that keeps a worker of the program an ERP person with the worker's id as
// code; only for databases whose ERP takes such rows (the demo and test stand-ins).
inline const QString erpLinkTrigger = QStringLiteral("person_sync_erp");
QString erpLinkFunctionStatement();
QString erpLinkTriggerStatement();

// The change history: a table no one but its owner may write, filled by triggers
// on the tables that carry wages and rates, so no path of writing skips it.
inline const QString historyTable = QStringLiteral("accounts_dep.change_history");
// The role that owns the program's schema, its tables and the history functions
// once the administrator has protected the database; nobody logs in as it.
inline const QString ownerRole = QStringLiteral("tabel_owner");

struct Function
{
    QString name;      // unqualified, in the program's schema
    QString arguments; // with their names, as created
    QString types;     // the arguments' types alone: the function's identity
    QString returns;
    QString language;
    QString body;      // compared with the stored one: a changed body is replaced
    bool definer = true; // runs as its owner; otherwise as the one who calls it
    QString qualified() const { return QStringLiteral("accounts_dep.") + name + u'(' + types + u')'; }
    QString createStatement() const;
};

struct Trigger
{
    QString name;
    QString table;     // schema-qualified
    QString arguments; // of the history function: the key column, then the worker column if any
    QString createStatement() const;
};

const QList<Function>& historyFunctions();
const QList<Trigger>& historyTriggers();

// The timesheet: its cells are written only by these functions, which compute
// them from the shift records (a cell of a day; a month's rebuild, which notes
// itself in the history). They run as the owner role.
inline const QString timesheetTable = QStringLiteral("accounts_dep.h_tabel");
const QList<Function>& cellFunctions();
// Keeps the acceptance mark to those who may set it (a trigger on the records).
const Function& recordGuard();
inline const QString recordGuardTrigger = QStringLiteral("smena_acceptance");

// Closed months: the table the close writes through its function alone
// (set_month_closed), and the guard that refuses every write of a closed
// month's records and timesheet rows.
inline const QString monthCloseTable = QStringLiteral("accounts_dep.month_close");
const QList<Function>& monthCloseFunctions();

// Every function the owner role owns.
QList<Function> ownedFunctions();

// A check the database makes before a row of the records or the timesheet is written.
struct GuardTrigger
{
    QString name;
    QString table;    // schema-qualified
    QString events;   // "INSERT OR UPDATE OF ok"
    QString function; // unqualified, in the program's schema
    QString purpose;  // what it keeps, for the check's report
    QString createStatement() const;
};
const QList<GuardTrigger>& guardTriggers();
// Functions of earlier versions that must not stay callable; the upgrade drops them.
const QStringList& retiredFunctions();

// Hands the schema, the program's tables and the functions to the owner role
// (the database too, while the program's login owns it) and grants the program's
// login what the program needs; one statement, run by the server's administrator.
struct Protection
{
    bool roleLogins = false;  // the roles sign in with logins of their own
    bool withErpLink = false; // the workers' link writes the ERP's persons
};
QString protectionStatement(const QString& programLogin, const Protection& how = {});

// Every statement that builds the program's objects on an empty database, in order;
// a change of any definition changes this text (the tests' template follows it).
QString definitionText();

} // namespace schema
