// Times the detail report of workers (TForm20) on generated shift records:
// opening its query against the local PostgreSQL, then laying the rows out
// on pages. Works in a throwaway database made as the tests make theirs.
//
//   build/bench/tabel_bench_reports [rows ...]     (default: 5000 50000)

#include "data/Unit6.h"
#include "reports/Unit20.h"
#include "tests/fixture/TestDatabase.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLocale>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The generator draws each shift record's worker from these 100 workers by n % kWorkers.
constexpr int kWorkers = 100;
constexpr int kProducts = 50;
constexpr int kOperationTypes = 2;
// There are 50 × 2 = 100 operations, one for each product and operation type, because generate()
// cross-joins the two series.
constexpr int kOperations = kProducts * kOperationTypes;
constexpr int kRepeats = 5;
// The report period covers both generated days, 3 and 4 February, so every record falls inside it.
const QDate kFrom(2026, 2, 1);
const QDate kTo(2026, 3, 1);

// Fills the database so that the report's query returns exactly `rows` rows:
// each row a distinct worker, operation and colour, made of two shift records.
void generate(TestDatabase& db, int rows)
{
    // Each size starts from empty tables, so rows from an earlier size never add to the next one's
    // count.
    db.clear();
    db.exec(QStringLiteral(
        "INSERT INTO accounts_dep.person (fio) "
        "SELECT 'Рабочий ' || lpad(n::text, 3, '0') FROM generate_series(1, %1) n").arg(kWorkers));
    db.exec(QStringLiteral(
        "INSERT INTO accounts_dep.izdel (marka, nom, massa) "
        "SELECT 'ИЗД-' || lpad(n::text, 3, '0'), 'Группа ' || (n % 7), 0.25 FROM generate_series(1, %1) n").arg(kProducts));
    db.exec(QStringLiteral("INSERT INTO accounts_dep.vid_oper (vid) VALUES ('Штамповка'), ('Порошковая краска')"));
    db.exec(QStringLiteral(
        "INSERT INTO accounts_dep.oper (i_id, vid, naimen, cena_new) "
        "SELECT i, v, (i + v) % 2, 1 FROM generate_series(1, %1) i, generate_series(1, %2) v")
                .arg(kProducts).arg(kOperationTypes));
    // Each n gives worker 1 + n % 100, operation 1 + (n / 100) % 100 and colour (n / 10000) *
    // 1000. For example, n = 10123 gives worker 24, operation 2 and colour 1000. Joining the two
    // days doubles each n into two records.
    db.exec(QStringLiteral(
        "INSERT INTO accounts_dep.smena (data, smena, w_id, i_id, o_id, cena, kol_vo, brak, color) "
        "SELECT d, 1, 1 + n % %2, o.i_id, o.id, 1.2345 + (n % 13) * 0.1, 10 + n % 90, n % 3, (n / (%2 * %3)) * 1000 "
        "FROM generate_series(0, %1 - 1) n "
        "JOIN accounts_dep.oper o ON o.id = 1 + (n / %2) % %3, "
        "(VALUES (date '2026-02-03'), (date '2026-02-04')) days(d)")
                .arg(rows).arg(kWorkers).arg(kOperations));
}

// The vector is sorted by value and the upper middle is taken; with kRepeats = 5 that is index 2.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));

    std::vector<int> sizes;
    // An argument that is not a number becomes 0, and the range check below rejects it.
    for (const QString& argument : app.arguments().mid(1))
        sizes.push_back(argument.toInt());
    if (sizes.empty())
        sizes = {5000, 50000};
    // The cap is 100 × 100 × 10 = 100000 rows.
    const int most = kWorkers * kOperations * 10;
    if (std::any_of(sizes.begin(), sizes.end(), [most](int rows) { return rows < 1 || rows > most; })) {
        std::fprintf(stderr, "rows must be between 1 and %d\n", most);
        return 2;
    }

    TestDatabase db;
    TestDataModule module(db);
    TForm20 layout;
    layout.QRLabel1.text = QStringLiteral("   Детальный отчет по рабочим за период с 01.02.2026 по 01.03.2026");

    std::printf("Detail report of workers, median of %d runs\n", kRepeats);
    std::printf("%8s %6s %12s %12s %16s %16s\n", "rows", "pages", "query ms", "query us/row",
                "pagination ms", "pagination us/row");
    for (const int rows : sizes) {
        generate(db, rows);
        std::vector<double> queryMs;
        std::vector<double> paginationMs;
        for (int run = 0; run < kRepeats; ++run) {
            // The query is closed before its parameters are set, so each open() runs it again.
            layout.w_Report.close();
            layout.w_Report.setParam(QStringLiteral("data1"), QDateTime(kFrom, QTime(0, 0)));
            layout.w_Report.setParam(QStringLiteral("data2"), QDateTime(kTo, QTime(0, 0)));
            QElapsedTimer timer;
            timer.start();
            layout.w_Report.open();
            queryMs.push_back(timer.nsecsElapsed() / 1e6);
            // A count other than `rows` means the data does not match what the report reads, so
            // the timings would mean nothing; the run stops with exit code 1.
            if (layout.w_Report.recordCount() != rows) {
                std::fprintf(stderr, "expected %d rows, the query returned %d\n", rows, layout.w_Report.recordCount());
                return 1;
            }
            timer.restart();
            // Pagination is timed on its own, after open(), because it lays out the rows already
            // read.
            layout.QuickRep1.prepare();
            paginationMs.push_back(timer.nsecsElapsed() / 1e6);
        }
        const double query = median(queryMs);
        const double pagination = median(paginationMs);
        // Microseconds per row are ms × 1000 / rows, so 50 ms over 5000 rows is 10. The page count
        // comes from the last run.
        std::printf("%8d %6d %12.1f %12.2f %16.1f %16.2f\n", rows, layout.QuickRep1.pageCount(), query,
                    query * 1000.0 / rows, pagination, pagination * 1000.0 / rows);
        std::fflush(stdout);
        // Closing releases the rows before the next size clears the tables.
        layout.w_Report.close();
    }
    return 0;
}
