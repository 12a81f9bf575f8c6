/*
 * Writes a synthetic plant into a database over its own libpq session, all in one transaction. The
 * name tables, a seeded std::mt19937 and the loop order fix the sequence of random draws, so the
 * same seed, last day and sizes repeat them. generate switches the history triggers off and
 * streams workers, products, operation types, operations, rate levels and shift records through
 * CopyStream, one table at a time. It then moves the serial sequences past the written ids,
 * derives the timesheet with one INSERT … SELECT, switches the triggers back on, commits and
 * analyzes. The Operation list kept while writing operations is what the shift records draw from.
 */
#include "PlantGenerator.h"

#include "dbtool/SchemaCatalog.h"

#include <libpq-fe.h>

#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <array>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Connection = std::unique_ptr<PGconn, decltype(&PQfinish)>;
using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

// Used together with groupCodes: product p belongs to group (p − 1) % 8 and takes the name and
// code at that index.
const std::array<const char*, PlantGenerator::kGroups> groups{
    "Кляммеры", "Кронштейны", "Профили", "Саморезы", "Уголки", "Скобы", "Планки", "Зажимы"};
const std::array<const char*, PlantGenerator::kGroups> groupCodes{"КК", "КР", "ПР", "СМ", "УГ", "СК", "ПЛ", "ЗЖ"};
// Index t is written as vid_oper id t + 1. isPainting looks for a word in these texts.
const std::array<const char*, PlantGenerator::kOperationTypes> operationTypes{
    "Штамповка", "Гибка",    "Резка",   "Сверление", "Сварка",
    "Порошковая краска", "Зачистка", "Упаковка", "Рихтовка", "Жидкая краска"};
const std::array<const char*, 16> surnames{"Иванов", "Петров", "Сидоров", "Кузнецов", "Смирнов", "Попов",
                                           "Васильев", "Соколов", "Михайлов", "Новиков", "Фёдоров", "Морозов",
                                           "Волков", "Алексеев", "Лебедев", "Семёнов"};
const std::array<const char*, 12> initials{"А", "Б", "В", "Г", "Д", "Е", "И", "К", "Л", "М", "Н", "П"};
// Codes for painting records; one is drawn per such record.
const std::array<int, 5> colours{7035, 9016, 3005, 5015, 8017};

// The message carries both the status name and the connection's last error.
void check(PGconn* connection, PGresult* result, ExecStatusType expected)
{
    if (PQresultStatus(result) != expected)
        throw std::runtime_error(std::string("generator: ") + PQresStatus(PQresultStatus(result)) + ' '
                                 + PQerrorMessage(connection));
}

void exec(PGconn* connection, const std::string& sql)
{
    const Result result(PQexec(connection, sql.c_str()), &PQclear);
    check(connection, result.get(), PGRES_COMMAND_OK);
}

// Takes the first value of the first row. std::stoll throws if that text is not a number.
long long scalar(PGconn* connection, const std::string& sql)
{
    const Result result(PQexec(connection, sql.c_str()), &PQclear);
    check(connection, result.get(), PGRES_TUPLES_OK);
    return std::stoll(PQgetvalue(result.get(), 0, 0));
}

// Streams one table's rows in COPY text form, a buffer at a time.
class CopyStream
{
public:
    // The session stays in COPY mode until finish, so no other statement may go out meanwhile.
    // That is why each stream sits in its own block and finishes before the next one opens. The
    // extra 4096 bytes of reserve take a line appended just under the threshold without
    // reallocating.
    CopyStream(PGconn* connection, const std::string& table)
        : m_connection(connection)
    {
        const Result result(PQexec(connection, ("COPY " + table + " FROM STDIN").c_str()), &PQclear);
        check(connection, result.get(), PGRES_COPY_IN);
        m_buffer.reserve(kChunk + 4096);
    }

    // Callers append tab-separated fields with no escaping, so a value containing a tab, newline
    // or backslash would break the row.
    std::string& line() { return m_buffer; }

    void endLine()
    {
        m_buffer += '\n';
        // Rows go out in batches of about 1 MiB (1 << 20 bytes) rather than one call per row.
        if (m_buffer.size() >= kChunk)
            flush();
    }

    // After the final flush and the end of COPY, the command's own result is checked. Any further
    // results are drained so the connection can take the next statement.
    void finish()
    {
        flush();
        if (PQputCopyEnd(m_connection, nullptr) != 1)
            throw std::runtime_error(std::string("generator: ") + PQerrorMessage(m_connection));
        const Result result(PQgetResult(m_connection), &PQclear);
        check(m_connection, result.get(), PGRES_COMMAND_OK);
        while (PGresult* rest = PQgetResult(m_connection))
            PQclear(rest);
    }

private:
    static constexpr size_t kChunk = 1 << 20;

    void flush()
    {
        // An empty buffer sends nothing. The int cast holds because the buffer is flushed near
        // kChunk.
        if (!m_buffer.empty() && PQputCopyData(m_connection, m_buffer.data(), int(m_buffer.size())) != 1)
            throw std::runtime_error(std::string("generator: ") + PQerrorMessage(m_connection));
        m_buffer.clear();
    }

    PGconn* m_connection;
    std::string m_buffer;
};

// id is the operation's 1-based place in the vector, type the 0-based index into operationTypes,
// and price the base rate.
struct Operation
{
    int id;
    int product;
    int type;
    double price; // the lowest rate level
};

std::string isoDate(const QDate& day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
}

// Hours of a worker's day split over the day's records: 8 in all, whole hours.
std::vector<int> hoursOfDay(int records)
{
    // count comes from uniform(1, 3), so the default case is 3 records: 3 + 3 + 2 = 8.
    switch (records) {
    case 1: return {8};
    case 2: return {4, 4};
    default: return {3, 3, 2};
    }
}

} // namespace

PlantGenerator::PlantGenerator(QString conninfo, QDate lastDay, unsigned seed)
    : m_conninfo(std::move(conninfo)), m_lastDay(lastDay), m_seed(seed)
{
}

// The name is uppercased before the search, so the match ignores case. typeIndex must lie in 0..9.
bool PlantGenerator::isPainting(int typeIndex)
{
    return QString::fromUtf8(operationTypes[size_t(typeIndex)]).toUpper().contains(QStringLiteral("КРАСКА"));
}

PlantGenerator::Result PlantGenerator::generate(int workers, int years) const
{
    QElapsedTimer timer;
    timer.start();
    const Connection connection(PQconnectdb(m_conninfo.toUtf8().constData()), &PQfinish);
    PGconn* pg = connection.get();
    if (PQstatus(pg) != CONNECTION_OK)
        throw std::runtime_error(std::string("generator: ") + PQerrorMessage(pg));
    // The server reads the byte strings sent afterwards as UTF-8.
    PQsetClientEncoding(pg, "UTF8");
    std::mt19937 random(m_seed);
    // A new distribution is built on every call, so the draws depend only on the engine's state.
    const auto uniform = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };

    // On any throw the connection closes without COMMIT, which is how nothing is left behind.
    exec(pg, "BEGIN");
    // The plant's years come before its change history, as on a plant's database
    // that gets the history with the upgrade: its triggers (only the owner may
    // switch them) stay off while the rows are written, within the transaction.
    for (const schema::Trigger& trigger : schema::historyTriggers())
        exec(pg, QStringLiteral("ALTER TABLE %1 DISABLE TRIGGER %2").arg(trigger.table, trigger.name).toStdString());

    // Workers: the trigger makes each one an ERP person with the matching code.
    {
        CopyStream copy(pg, "accounts_dep.person (id, fio)");
        for (int w = 1; w <= workers; ++w) {
            // A worker's name is built from the tables by index: surname w % 16, first initial w /
            // 16 % 12, second initial w × 7 / 16 % 12, with w appended so no two names clash.
            // Worker 20 takes surname 4 and initials 1 and 8.
            copy.line() += std::to_string(w) + '\t' + surnames[size_t(w) % surnames.size()] + ' '
                + initials[size_t(w / surnames.size()) % initials.size()] + '.'
                + initials[size_t(w * 7 / surnames.size()) % initials.size()] + ". " + std::to_string(w);
            copy.endLine();
        }
        copy.finish();
    }

    {
        CopyStream copy(pg, "accounts_dep.izdel (id, marka, nom, massa)");
        for (int p = 1; p <= kProducts; ++p) {
            const size_t group = size_t(p - 1) % kGroups;
            // Product 9 is in group 0 and gets number 109. Its mass is 0.001 to 0.5 in steps of
            // 0.001, printed by std::to_string with six decimals.
            copy.line() += std::to_string(p) + '\t' + groupCodes[group] + '-' + std::to_string(100 + p) + '\t'
                + groups[group] + '\t' + std::to_string(0.001 * uniform(1, 500));
            copy.endLine();
        }
        copy.finish();
    }

    {
        CopyStream copy(pg, "accounts_dep.vid_oper (id, vid)");
        for (int t = 0; t < kOperationTypes; ++t) {
            copy.line() += std::to_string(t + 1) + '\t' + operationTypes[size_t(t)];
            copy.endLine();
        }
        copy.finish();
    }

    // Each product goes through five of the ten types; the kind alternates so
    // that both finished products and blanks appear in every group.
    std::vector<Operation> operations;
    {
        CopyStream copy(pg, "accounts_dep.oper (id, i_id, vid, naimen, cena_new)");
        for (int p = 1; p <= kProducts; ++p) {
            for (int k = 0; k < kOperationsPerProduct; ++k) {
                // For product p, k = 0..4 gives five distinct types of p's parity: p = 3 gives 3,
                // 5, 7, 9, 1. The kind (p + k) % 2 alternates, and the price is 0.05 × 2..60,
                // which is 0.10 to 3.00. The id is the vector index + 1, which the shift records
                // rely on.
                const int type = (p + 2 * k) % kOperationTypes;
                const Operation operation{int(operations.size()) + 1, p, type, 0.05 * uniform(2, 60)};
                operations.push_back(operation);
                copy.line() += std::to_string(operation.id) + '\t' + std::to_string(p) + '\t'
                    + std::to_string(type + 1) + '\t' + std::to_string((p + k) % 2) + '\t'
                    + std::to_string(operation.price);
                copy.endLine();
            }
        }
        copy.finish();
    }

    {
        CopyStream copy(pg, "accounts_dep.norm (o_id, price)");
        for (const Operation& operation : operations) {
            // One to three levels, each 25% above the base: a base of 2.00 gives 2.00, 2.50, 3.00.
            const int levels = uniform(1, 3);
            for (int level = 0; level < levels; ++level) {
                copy.line() += std::to_string(operation.id) + '\t' + std::to_string(operation.price * (1.0 + 0.25 * level));
                copy.endLine();
            }
        }
        copy.finish();
    }

    // Shift records: every working day of the period, each worker in the shift
    // of his rotation (a new one each week), 1 to 3 distinct operations a day.
    qint64 records = 0;
    {
        CopyStream copy(pg, "accounts_dep.smena (data, smena, w_id, i_id, o_id, cena, kol_vo, brak, color, time, ok, vvod)");
        // The period ends on the last day and starts the day after the same date years earlier.
        // Saturdays and Sundays (dayOfWeek 6 and 7) are skipped.
        const QDate first = m_lastDay.addYears(-years).addDays(1);
        std::vector<int> picked;
        for (QDate day = first; day <= m_lastDay; day = day.addDays(1)) {
            if (day.dayOfWeek() >= 6)
                continue;
            const std::string date = isoDate(day);
            // Records more than a week before the last day are written as accepted. The entry time
            // 16:(10 + day of month) puts the 5th at 16:15.
            const std::string accepted = day.daysTo(m_lastDay) > 7 ? "ok" : "no";
            const std::string entered = date + " 16:" + std::to_string(10 + day.day());
            // Weeks count from the first day, not the calendar. shift = 1 + (w + week) % 4 moves
            // worker 3 from shift 4 in week 0 to shift 1 in week 1.
            const int week = int(first.daysTo(day) / 7);
            for (int w = 1; w <= workers; ++w) {
                const int shift = 1 + (w + week) % 4;
                const int count = uniform(1, 3);
                const std::vector<int> hours = hoursOfDay(count);
                picked.clear();
                // Redraws until count distinct operations are picked. Operations may come from any
                // product, and with 200 to choose from the loop ends quickly.
                while (int(picked.size()) < count) {
                    const int candidate = uniform(0, int(operations.size()) - 1);
                    if (std::find(picked.begin(), picked.end(), candidate) == picked.end())
                        picked.push_back(candidate);
                }
                for (int r = 0; r < count; ++r) {
                    const Operation& operation = operations[size_t(picked[size_t(r)])];
                    const int pieces = uniform(20, 600);
                    // About one record in ten has rejects, 1 to pieces / 20 + 1 of them: 600
                    // pieces allow up to 31.
                    const int rejects = uniform(0, 9) == 0 ? uniform(1, pieces / 20 + 1) : 0;
                    // The colour draw happens only for painting types, so the draw sequence
                    // depends on the operation picked.
                    const int colour = isPainting(operation.type) ? colours[size_t(uniform(0, int(colours.size()) - 1))] : 0;
                    std::string& line = copy.line();
                    line += date;
                    line += '\t' + std::to_string(shift) + '\t' + std::to_string(w) + '\t'
                        + std::to_string(operation.product) + '\t' + std::to_string(operation.id) + '\t'
                        + std::to_string(operation.price) + '\t' + std::to_string(pieces) + '\t'
                        + std::to_string(rejects) + '\t' + std::to_string(colour) + '\t'
                        + std::to_string(hours[size_t(r)]) + '\t' + accepted + '\t' + entered;
                    copy.endLine();
                    ++records;
                }
            }
        }
        copy.finish();
    }

    // Serial columns go on after the rows written with their ids.
    for (const char* table : {"person", "izdel", "vid_oper", "oper"}) {
        // Each sequence is set to its table's max(id), so the next id drawn from it follows the
        // rows written with explicit ids.
        scalar(pg, std::string("SELECT setval(pg_get_serial_sequence('accounts_dep.") + table
                 + "', 'id'), (SELECT max(id) FROM accounts_dep." + table + "))");
    }

    // The timesheet rows the records give, as the month rebuild writes them.
    QStringList columns;
    QStringList sums;
    // Columns d1..d31 each sum that day's hours. Days a month lacks stay 0.
    for (int day = 1; day <= 31; ++day) {
        columns << QStringLiteral("d%1").arg(day);
        sums << QStringLiteral("coalesce(sum(time) filter (where extract(day from data) = %1), 0)").arg(day);
    }
    // One row per worker, shift, year and month; a worker whose weekly rotation crosses shifts in
    // a month gets a row for each.
    const std::string timesheet =
        QStringLiteral("INSERT INTO accounts_dep.h_tabel (w_id, smena, month, year, %1) "
                       "SELECT w_id, smena, extract(month from data), extract(year from data), %2 "
                       "FROM accounts_dep.smena GROUP BY w_id, smena, extract(year from data), extract(month from data)")
            .arg(columns.join(u", "), sums.join(u", "))
            .toStdString();
    exec(pg, timesheet);
    // The triggers come back on before COMMIT, so none of the generated rows produced history
    // entries.
    for (const schema::Trigger& trigger : schema::historyTriggers())
        exec(pg, QStringLiteral("ALTER TABLE %1 ENABLE TRIGGER %2").arg(trigger.table, trigger.name).toStdString());
    exec(pg, "COMMIT");
    // Runs after COMMIT, outside the transaction, so the planner sees the new table sizes.
    exec(pg, "ANALYZE accounts_dep.person, cmn_contractor.person, accounts_dep.izdel, accounts_dep.vid_oper, "
             "accounts_dep.oper, accounts_dep.norm, accounts_dep.smena, accounts_dep.h_tabel");

    Result result;
    result.records = records;
    // records counts the rows streamed, while timesheetRows is the table's whole count after
    // commit.
    result.timesheetRows = scalar(pg, "SELECT count(*) FROM accounts_dep.h_tabel");
    result.seconds = timer.nsecsElapsed() / 1e9;
    return result;
}
