// The benchmark at plant scale (run by hand, see README): generates a plant
// of each size into a throwaway database, times the application's own code
// paths and beside each the floor, the same statements sent bare, and prints
// one Markdown table.
//
//   build/bench/tabel-bench [--sizes small,long,big] [--runs N] [--smoke]

#include "BareClient.h"
#include "HistoryGenerator.h"
#include "PlantGenerator.h"
#include "ResultTable.h"
#include "StepGuard.h"

#include "app/AppWindows.h"
#include "app/Startup.h"
#include "app/SystemTimeZone.h"
#include "app/Unit23.h"
#include "data/SqlStatement.h"
#include "data/Unit6.h"
#include "history/Unit25.h"
#include "journal/Unit1.h"
#include "journal/CrewGrid.h"
#include "journal/Unit11.h"
#include "journal/Unit24.h"
#include "reference/Unit4.h"
#include "reference/Unit5.h"
#include "spreadsheet/DocumentOpener.h"
#include "reports/Unit15.h"
#include "reports/Unit16.h"
#include "reports/Unit17.h"
#include "reports/Unit18.h"
#include "reports/Unit20.h"
#include "reports/Unit21.h"
#include "reports/Unit26.h"
#include "reports/Unit27.h"
#include "reports/engine/PageView.h"
#include "reports/engine/ReportPreview.h"
#include "tests/fixture/TestDatabase.h"
#include "app/RoleSignIn.h"
#include "rules/RoleLogins.h"
#include "rules/ChartFigures.h"
#include "dbtool/SchemaCatalog.h"
#include "rules/MonthRebuild.h"
#include "rules/ShiftRecords.h"
#include "rules/WorkstationIdentity.h"
#include "timesheet/Unit19.h"
#include "ui/DBGrid.h"
#include "ui/DatePicker.h"
#include "ui/DigitEdit.h"
#include "ui/RadioGroup.h"
#include "ui/SaveFileName.h"
#include "ui/ShowModal.h"

#include <xlsxwriter.h>

#include <utility>

#include <QAction>
#include <QLabel>
#include <QApplication>
#include <QChartView>
#include <QComboBox>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPushButton>
#include <QLineEdit>
#include <QLocale>
#include <QProcess>
#include <QRandomGenerator>
#include <QRadioButton>
#include <QSqlRecord>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <numeric>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? NAN : values[values.size() / 2];
}

double elapsedMs(const std::function<void()>& step)
{
    QElapsedTimer timer;
    timer.start();
    step();
    return timer.nsecsElapsed() / 1e6;
}

// The smallest, middle and largest of several runs.
struct Timing
{
    double min = NAN;
    double median = NAN;
    double max = NAN;

    static Timing of(std::vector<double> values)
    {
        if (values.empty())
            return {};
        std::sort(values.begin(), values.end());
        return {values.front(), values[values.size() / 2], values.back()};
    }
    QString range() const
    {
        const auto text = [](double v) { return QString::number(v, 'f', v >= 100 ? 0 : v >= 10 ? 1 : 2); };
        return text(min) + QStringLiteral("–") + text(median) + QStringLiteral("–") + text(max);
    }
};

Timing timedRuns(int runs, const std::function<void()>& step)
{
    std::vector<double> times;
    for (int run = 0; run < runs; ++run)
        times.push_back(elapsedMs(step));
    return Timing::of(times);
}

// A step and its floor run by turns, so that both see the same load on a
// shared machine: first the program's run, then the floor's, runs times.
std::pair<Timing, Timing> timedSideBySide(int runs, const std::function<void()>& step, const std::function<void()>& floor)
{
    std::vector<double> steps;
    std::vector<double> floors;
    for (int run = 0; run < runs; ++run) {
        steps.push_back(elapsedMs(step));
        floors.push_back(elapsedMs(floor));
    }
    return {Timing::of(steps), Timing::of(floors)};
}

double medianMs(int runs, const std::function<void()>& step)
{
    return timedRuns(runs, step).median;
}

// A line of the process's status (VmHWM, VmRSS) in MiB.
double statusMiB(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return NAN;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return NAN;
}

QString literal(const QVariant& value)
{
    if (value.typeId() == QMetaType::QDateTime)
        return u'\'' + value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + u'\'';
    if (value.typeId() == QMetaType::QDate)
        return u'\'' + value.toDate().toString(Qt::ISODate) + u'\'';
    return value.toString();
}

// The statement text of a dataset in the form the floor sends it, with the values in marker order.
struct BareStatement
{
    QString sql;
    QVariantList values;
};

BareStatement bare(const QString& text, const QVariantHash& params)
{
    const SqlStatement::Positional positional = SqlStatement::toPositional(text);
    BareStatement statement{positional.sql, {}};
    for (const QString& name : positional.names)
        statement.values.append(params.value(name));
    return statement;
}

QString dayColumns()
{
    QStringList columns;
    for (int day = 1; day <= 31; ++day)
        columns << QStringLiteral("d%1").arg(day);
    return columns.join(u", ");
}

// The set-based statements of the month rebuild, as the floor sends them.
QString rebuildInsertText()
{
    QStringList sums;
    for (int day = 1; day <= 31; ++day)
        sums << QStringLiteral("coalesce(sum(coalesce(time, 0)) filter (where extract(day from data) = %1), 0)").arg(day);
    return QStringLiteral("insert into accounts_dep.h_tabel (w_id, smena, month, year, %1) "
                          "select w_id, smena, ?, ?, %2 from accounts_dep.smena where data >= ? and data < ? "
                          "group by w_id, smena")
        .arg(dayColumns(), sums.join(u", "));
}

struct Options
{
    std::vector<PlantGenerator::Size> sizes;
    int runs = 5;
    int saves = 200;
    bool smoke = false;
    QStringList steps; // empty: all
    // No step may take longer: the process ends with a message when one does.
    std::chrono::milliseconds stepBudget{1800 * 1000};
    // A plant made earlier (one size only): measured as it is, kept afterwards.
    QString plant;
};

// The generator writes as the local server administrator: the plant's years go
// in with the change history's triggers off, which only the tables' owner may do.
QString adminConninfo(const QString& database)
{
    return QStringLiteral("host=localhost port=5432 user=%1 password=%2 dbname=%3")
        .arg(TestDatabase::adminLogin(), TestDatabase::adminSecret(), database);
}

// The shell command that drops a benchmark database when a step overruns.
QString dropCommand(const QString& database)
{
    return QStringLiteral("PGPASSWORD='%1' psql -X -q -h localhost -U '%2' -d postgres -c 'DROP DATABASE IF EXISTS %3 WITH (FORCE)' >&2")
        .arg(TestDatabase::adminSecret(), TestDatabase::adminLogin(), database);
}

// The system's load average over the last minute.
double loadAverage()
{
    double load[1] = {NAN};
    return getloadavg(load, 1) == 1 ? load[0] : NAN;
}

// What keeps the benchmark's process from waiting on anyone: no window waits
// for a person, and no step runs without a time limit.
struct Guards
{
    UnattendedWindows windows;
    StepWatchdog watchdog;
};

// A preview whose pages are still being counted (rows read in parts) counts
// them between events: waits until the count is known. Returns how long, at
// most, the window's thread went without answering meanwhile: the largest
// gap between two ticks of a 0 ms timer.
double waitUntilCounted(QDialog& dialog)
{
    const auto* label = dialog.findChild<QLabel*>(QStringLiteral("pageCountLabel"));
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0;
    qint64 longest = 0;
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - lastTick);
        lastTick = now;
    });
    tick.start();
    while (label != nullptr && label->text().contains(u'…'))
        QApplication::processEvents();
    longest = std::max(longest, clock.nsecsElapsed() - lastTick);
    return longest / 1e6;
}

// One plant size: its database, the application's windows on it, and the steps.
class PlantBenchmark
{
public:
    PlantBenchmark(const Options& options, int sizeIndex, ResultTable& table, Guards& guards)
        : m_options(options), m_size(options.sizes[size_t(sizeIndex)]), m_index(sizeIndex), m_table(table),
          m_guards(guards),
          m_dbHolder(options.plant.isEmpty() ? std::make_unique<TestDatabase>(QStringLiteral("tabel_bench"))
                                             : std::make_unique<TestDatabase>(TestDatabase::Existing{options.plant})),
          m_db(*m_dbHolder)
    {
        if (options.plant.isEmpty())
            m_guards.watchdog.setCleanup(dropCommand(m_db.name()));
    }
    ~PlantBenchmark() { m_guards.watchdog.setCleanup({}); }

    // Whether every step ran without a failure.
    bool succeeded() const { return m_failures == 0; }

    void run()
    {
        // Without its plant and the windows on it no step can run.
        if (!step("generation", [this] { m_options.plant.isEmpty() ? generate() : takeExistingPlant(); }))
            return;
        if (wanted("startup"))
            step("startup", [this] { startUp(); });
        m_module = std::make_unique<TestDataModule>(m_db);
        m_windows = std::make_unique<AppWindows>();
        // The administrator's session, as after the sign-in.
        const Session administrator(AccessRole::Administrator);
        Form1->applySession(administrator);
        Form18->applySession(administrator);
        Form19->applySession(administrator);
        // The floors send the earlier program's statements, timesheet rows
        // included, which no login but the server's administrator may write now.
        m_bare = std::make_unique<BareClient>(adminConninfo(m_db.name()));
        Form1->today = [day = m_lastDay] { return day; };
        Form1->RadioButton1->setChecked(true);
        Form1->RadioButtonClick(1);
        const std::vector<std::pair<const char*, void (PlantBenchmark::*)()>> steps{
            {"journal", &PlantBenchmark::journalReread}, {"saves", &PlantBenchmark::recordSaves},
            {"crew", &PlantBenchmark::crewSave},         {"history-cost", &PlantBenchmark::historyCost},
            {"rebuild", &PlantBenchmark::monthRebuild},  {"layouts", &PlantBenchmark::layouts},
            {"exports", &PlantBenchmark::exports},       {"plans", &PlantBenchmark::repeatedOpenings},
            {"preview", &PlantBenchmark::previewSteps},  {"charts", &PlantBenchmark::charts},
            {"openings", &PlantBenchmark::reportOpenings},
            {"history-reading", &PlantBenchmark::historyReading}, {"memory", &PlantBenchmark::peakMemory},
        };
        for (const auto& [name, member] : steps) {
            if (wanted(name))
                step(name, [this, member = member] { (this->*member)(); });
        }
        m_bare.reset();
        m_windows.reset();
        m_module.reset();
    }

private:
    // "history" names both of its parts: what it costs a save, and reading it.
    bool wanted(const char* name) const
    {
        const QLatin1String step(name);
        return m_options.steps.isEmpty() || m_options.steps.contains(step)
               || (step.startsWith(QLatin1String("history-")) && m_options.steps.contains(QStringLiteral("history")));
    }

    // Runs one step within its time; a failure (an exception, a message or a
    // window no step expects) ends the step with a message on standard error,
    // and the next step runs.
    bool step(const char* name, const std::function<void()>& body)
    {
        m_table.noteLoad(m_index, loadAverage());
        m_guards.watchdog.arm(QString::fromLatin1(name), m_options.stepBudget);
        QStringList failures;
        try {
            body();
        } catch (const std::exception& error) {
            failures << QString::fromUtf8(error.what());
        }
        m_guards.watchdog.disarm();
        failures += m_guards.windows.takeFailures();
        m_table.noteLoad(m_index, loadAverage());
        for (const QString& failure : failures)
            std::fprintf(stderr, "tabel-bench: %s, step %s failed: %s\n", qPrintable(m_size.name), name, qPrintable(failure));
        m_failures += int(failures.size());
        return failures.isEmpty();
    }

    void add(const QString& step, double value, double floor = NAN, const QString& unit = QStringLiteral("ms"),
             const QString& detail = {}, const QString& floorKind = {})
    {
        m_table.add(step, m_index, value, floor, unit, detail, floorKind);
        std::fprintf(stderr, "  %-52s %10.2f %-4s floor %10.2f  %s (load %.2f)\n", qPrintable(step), value, qPrintable(unit),
                     floor, qPrintable(detail), loadAverage());
    }

    void generate()
    {
        const QString conninfo = adminConninfo(m_db.name());
        const PlantGenerator::Result result = PlantGenerator(conninfo, m_lastDay).generate(m_size.workers, m_size.years);
        std::fprintf(stderr, "%s: W=%d Y=%d, %lld records, %lld timesheet rows, generated in %.1f s\n",
                     qPrintable(m_size.name), m_size.workers, m_size.years, result.records, result.timesheetRows,
                     result.seconds);
        add(QStringLiteral("generated shift records"), result.records / 1000.0, NAN, QStringLiteral("thousand"));
        add(QStringLiteral("generation"), result.seconds, NAN, QStringLiteral("s"));
        m_records = result.records;
        // The busy day: the last working day of the plant.
        m_busyDay = m_lastDay;
        while (m_busyDay.dayOfWeek() >= 6)
            m_busyDay = m_busyDay.addDays(-1);
        m_monthStart = QDate(m_lastDay.year(), m_lastDay.month(), 1).addMonths(-1);
    }

    // A plant made earlier: its program objects brought up to date, its last
    // day and busy day taken from its records.
    void takeExistingPlant()
    {
        m_db.upgradeSchema(TestDatabase::Login::Administrator);
        BareClient client(adminConninfo(m_db.name()));
        m_lastDay = QDate::fromString(client.scalar(QStringLiteral("select max(data) from accounts_dep.smena")).toString(), Qt::ISODate);
        m_records = client.scalar(QStringLiteral("select count(*) from accounts_dep.smena")).toLongLong();
        if (!m_lastDay.isValid())
            throw std::runtime_error("the plant has no records");
        std::fprintf(stderr, "%s: the plant %s as it is, %lld records up to %s\n", qPrintable(m_size.name),
                     qPrintable(m_db.name()), m_records, qPrintable(m_lastDay.toString(Qt::ISODate)));
        m_busyDay = m_lastDay;
        while (m_busyDay.dayOfWeek() >= 6)
            m_busyDay = m_busyDay.addDays(-1);
        m_monthStart = QDate(m_lastDay.year(), m_lastDay.month(), 1).addMonths(-1);
    }

    // The application's start: data module, connection, every window, the sign-in shown.
    void startUp()
    {
        const QStringList arguments{m_db.name(), QStringLiteral("localhost")};
        const double app = medianMs(m_options.runs, [&] {
            TDataModule6 module;
            DataModule6 = &module;
            if (!connectDatabase(module, arguments))
                throw std::runtime_error("start-up: no connection");
            const AppWindows windows;
            Form23->show();
            while (!Form23->isVisible())
                QApplication::processEvents();
            QApplication::processEvents();
            Form23->hide();
            DataModule6 = nullptr;
        });
        const QString connection = m_db.connectionString();
        const double floor = medianMs(m_options.runs, [&] {
            {
                QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), QStringLiteral("bench-floor"));
                database.setDatabaseName(connection);
                if (!database.open())
                    throw std::runtime_error("start-up floor: no connection");
                database.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("bench-floor"));
        });
        const QString connecting = QStringLiteral("ODBC connection opened");
        add(QStringLiteral("start-up to the sign-in window"), app, floor, QStringLiteral("ms"), {}, connecting);

        // From exec, in a process of its own: loading, connecting, every window, the sign-in shown;
        // then the journal window shown with the day's records.
        std::vector<double> toSignIn;
        std::vector<double> toJournal;
        for (int run = 0; run < m_options.runs; ++run) {
            const auto [signIn, journal] = startUpFromExec();
            toSignIn.push_back(signIn);
            toJournal.push_back(journal);
        }
        const Timing signIn = Timing::of(toSignIn);
        const Timing journal = Timing::of(toJournal);
        add(QStringLiteral("start-up from exec to the sign-in window (own process)"), signIn.median, floor,
            QStringLiteral("ms"), signIn.range(), connecting);
        add(QStringLiteral("start-up from exec to the journal window (own process)"), journal.median, floor,
            QStringLiteral("ms"), journal.range(), connecting);
    }

    // Runs this program as a child that starts the application's windows and
    // says when each is on screen; milliseconds from exec to each line.
    std::pair<double, double> startUpFromExec()
    {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer timer;
        timer.start();
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--child"), QStringLiteral("startup"), QStringLiteral("--db"), m_db.name(),
                     QStringLiteral("--last-day"), m_lastDay.toString(Qt::ISODate)});
        double signIn = NAN;
        double journal = NAN;
        while (std::isnan(journal) && child.waitForReadyRead(60000)) {
            while (child.canReadLine()) {
                const QByteArray line = child.readLine().trimmed();
                if (line == "signin")
                    signIn = timer.nsecsElapsed() / 1e6;
                else if (line == "journal")
                    journal = timer.nsecsElapsed() / 1e6;
            }
        }
        child.waitForFinished(60000);
        if (std::isnan(signIn) || std::isnan(journal))
            throw std::runtime_error("start-up child did not report");
        return {signIn, journal};
    }

    // The journal's four shift queries read again for the busy day, grids following.
    void journalReread()
    {
        // The sign-in sets the mark the journal leaves out; no record carries it.
        for (int shift = 1; shift <= 4; ++shift)
            TForm1::shiftQuery(shift).setParam(QStringLiteral("ok"), QStringLiteral("ta"));
        Form1->DateT->setDate(m_busyDay);
        Form1->DateTChange(); // the first reading prepares what later ones reuse
        const Timing app = timedRuns(m_options.runs * 2, [] { Form1->DateTChange(); });
        // The same with TZ unset, as the program ran before it named the zone at
        // start-up: the C library then looks at /etc/localtime for every timestamp.
        const QByteArray zone = qgetenv("TZ");
        qunsetenv("TZ");
        tzset();
        const Timing withoutZone = timedRuns(m_options.runs * 2, [] { Form1->DateTChange(); });
        qputenv("TZ", zone);
        tzset();
        int rows = 0;
        for (int shift = 1; shift <= 4; ++shift)
            rows += TForm1::shiftQuery(shift).recordCount();

        std::vector<BareStatement> statements;
        for (int shift = 1; shift <= 4; ++shift)
            statements.push_back(bare(TForm1::shiftQuery(shift).text(),
                                      {{QStringLiteral("data"), m_busyDay}, {QStringLiteral("ok"), QStringLiteral("ta")}}));
        const auto floorRead = [&] {
            for (const BareStatement& statement : statements)
                m_bare->readAll(statement.sql, statement.values);
        };
        floorRead();
        const Timing floor = timedRuns(m_options.runs * 2, floorRead);
        const QString libpq = QStringLiteral("libpq: the four shifts' rows");
        add(QStringLiteral("journal reread of a busy day"), app.median, floor.median, QStringLiteral("ms"),
            QStringLiteral("%1 rows; %2; libpq %3").arg(rows).arg(app.range(), floor.range()), libpq);
        add(QStringLiteral("journal reread of a busy day, TZ unset (as before)"), withoutZone.median, floor.median,
            QStringLiteral("ms"), QStringLiteral("TZ=%1 otherwise; %2").arg(QString::fromUtf8(zone), withoutZone.range()), libpq);
    }

    struct NewRecord
    {
        int worker;
        int operation;
        int product;
        double price;
    };

    // Pairs of worker and unpainted operation without a record on the day in the shift.
    std::vector<NewRecord> freshRecords(int count) { return freshRecords(count, m_busyDay); }
    std::vector<NewRecord> freshRecords(int count, const QDate& day, int shift = 1)
    {
        const BareRows rows = m_bare->rows(QStringLiteral(
            "select p.id, o.id, o.i_id, o.cena_new from accounts_dep.person p "
            "join accounts_dep.oper o on o.id in (1 + (p.id * 7) % 200, 1 + (p.id * 13 + 5) % 200) "
            "join accounts_dep.vid_oper v on v.id = o.vid "
            "where upper(v.vid) not like '%КРАСКА%' and not exists (select 1 from accounts_dep.smena s "
            "where s.w_id = p.id and s.o_id = o.id and s.i_id = o.i_id and s.data = ? and s.smena = ? and s.color = 0) "
            "order by p.id, o.id limit ?"), {day, shift, count});
        std::vector<NewRecord> records;
        for (int row = 0; row < rows.count(); ++row)
            records.push_back({rows.integer(row, 0), rows.integer(row, 1), rows.integer(row, 2), rows.number(row, 3)});
        if (int(records.size()) < count)
            throw std::runtime_error("not enough free worker and operation pairs");
        return records;
    }

    // One record's save on the busy day (shift 1 unless told), as the program's
    // statements make it, sent bare: duplicate count, record, table lock, cell
    // row lock, row when missing, cell, commit. Returns the stored record's id.
    QVariant bareSave(int worker, int operation, int product, double price, int shift = 1)
    {
        const QString duplicate = QStringLiteral(
            "select count(id) as cnt from accounts_dep.smena where w_id=? and o_id=? and i_id=? "
            "and data=? and smena=%1 and color=0 and id<>0").arg(shift);
        const QString insert = QStringLiteral(
            "insert into accounts_dep.smena(w_id, i_id, o_id, cena, kol_vo, brak, data, smena, color, time, vvod, ok, "
            "prize, id_doc, id_doc_item, f_gds_qty_use, id_gds_use, id_cons_use) "
            "values(?, ?, ?, ?, 120, 1, ?, %1, 0, 2, ?, 'no', 0, 0, 0, 0, 0, 0) returning id").arg(shift);
        static const QString lockTable = QStringLiteral("lock table accounts_dep.h_tabel in row exclusive mode");
        const QString lock = QStringLiteral(
            "select id from accounts_dep.h_tabel where w_id=? and smena=%1 and month=? and year=? for update").arg(shift);
        const QString insertRow = QStringLiteral(
            "insert into accounts_dep.h_tabel (smena, w_id, month, year) select %1, ?, ?, ? where exists "
            "(select 1 from accounts_dep.smena where w_id=? and smena=%1 and data=? and time<>0) "
            "on conflict (w_id, smena, month, year) do nothing").arg(shift);
        const QString cell = QStringLiteral(
            "update accounts_dep.h_tabel set d%1=(select coalesce(sum(time), 0) from accounts_dep.smena "
            "where w_id=? and smena=%2 and data=?) where id=?").arg(m_busyDay.day()).arg(shift);
        m_bare->scalar(duplicate, {worker, operation, product, m_busyDay});
        m_bare->begin();
        const QVariant id = m_bare->scalar(insert, {worker, product, operation, price, m_busyDay, QDateTime(m_busyDay, QTime(0, 0))});
        m_bare->execute(lockTable);
        QVariant row = m_bare->scalar(lock, {worker, m_busyDay.month(), m_busyDay.year()});
        if (!row.isValid()) {
            m_bare->execute(insertRow, {worker, m_busyDay.month(), m_busyDay.year(), worker, m_busyDay});
            row = m_bare->scalar(lock, {worker, m_busyDay.month(), m_busyDay.year()});
        }
        m_bare->execute(cell, {worker, m_busyDay, row});
        m_bare->commit();
        return id;
    }

    // Saves as the journal makes them: "Добавить", the editor's "Запись" (checks, duplicate rule, record,
    // timesheet cell), the journal bringing in the stored row.
    void recordSaves()
    {
        // The program saves into the journal's shift 1, the floor into shift 2
        // of the same day: the journal's shift then holds only the records its
        // own workstation enters, as a foreman's does. Workers apart, so that
        // no day's hours add up across the two.
        const std::vector<NewRecord> records = freshRecords(m_options.saves);
        const std::vector<NewRecord> floorRecords = [&] {
            std::vector<NewRecord> free = freshRecords(2 * m_options.saves, m_busyDay, 2);
            return std::vector<NewRecord>(free.begin() + m_options.saves, free.end());
        }();
        Form1->DateT->setDate(m_busyDay);
        Form1->DateTChange();
        const qlonglong before = m_bare->scalar(QStringLiteral("select count(*) from accounts_dep.smena")).toLongLong();

        // The floor sends the program's statements of a save through libpq
        // (bareSave), then reads the stored row back, all a journal needs to
        // show it; program and floor take turns, so both work on the same
        // growing data.
        const QString storedRow = QStringLiteral("select * from accounts_dep.smena where id = ?");
        const auto floorSave = [&](const NewRecord& record) {
            const QVariant id = bareSave(record.worker, record.operation, record.product, record.price, 2);
            m_bare->readAll(storedRow, {id});
        };
        // The journal stands on the busy day as its today, so that after the
        // editor it reads that day again, as it reads today's after a save.
        const auto restoreToday = std::exchange(Form1->today, [day = m_busyDay] { return day; });
        NewRecord current;
        QElapsedTimer fromPress; // "Запись" pressed
        const ScopedShowModalHandler editor([&](QDialog&) {
            Form11->workerId = current.worker;
            Form11->operationId = current.operation;
            Form11->productId = current.product;
            Form11->finalPrice = current.price;
            Form11->Edit1->setText(QStringLiteral("Рабочий %1").arg(current.worker));
            Form11->Edit2->setText(QStringLiteral("ИЗД; Штамповка; Готовая продукция"));
            Form11->Edit3->setText(QStringLiteral("120"));
            Form11->Edit4->setText(QStringLiteral("1"));
            Form11->Edit6->setText(QStringLiteral("2"));
            fromPress.start();
            Form11->Button1Click();
        });
        std::vector<double> app;
        std::vector<double> pressed;
        std::vector<double> floor;
        for (int i = 0; i < m_options.saves; ++i) {
            floor.push_back(elapsedMs([&] { floorSave(floorRecords[size_t(i)]); }));
            current = records[size_t(i)];
            // "Добавить": the editor opens, "Запись" stores, the journal brings the row in.
            app.push_back(elapsedMs([] { Form1->Button1Click(); }));
            pressed.push_back(double(fromPress.nsecsElapsed()) / 1e6);
        }
        Form1->today = restoreToday;
        const qlonglong saved = m_bare->scalar(QStringLiteral("select count(*) from accounts_dep.smena")).toLongLong() - before;
        if (saved != 2 * m_options.saves)
            throw std::runtime_error("the editor did not save every record");

        const QString floorIs = QStringLiteral("libpq: the save's statements, the stored row read back (shift 2)");
        add(QStringLiteral("record save through the journal, \"Запись\" to the stored row shown, per save"), median(pressed),
            median(floor), QStringLiteral("ms"), Timing::of(pressed).range() + QStringLiteral("; libpq ") + Timing::of(floor).range(),
            floorIs);
        add(QStringLiteral("the same from \"Добавить\" (the editor opened and filled), per save"), median(app), median(floor),
            QStringLiteral("ms"), Timing::of(app).range(), floorIs);
    }

    // A crew's shift stored at once: the crew window filled as the foreman
    // fills it (the operation picked once, the workers marked in the list,
    // the numbers typed into the grid), then its "Запись" timed: every row
    // checked, stored and its cell kept in one transaction. The floor is one
    // save's statements sent bare (duplicate count, record, table lock, cell
    // row lock, row when missing, cell, commit) once per worker. Each run
    // takes an operation of its own, the floor another, on the same growing data.
    void crewSave()
    {
        const int crewSize = m_options.smoke ? 5 : 50;
        std::vector<std::pair<int, int>> operations; // id, product
        {
            const BareRows rows = m_bare->rows(QStringLiteral(
                "select o.id, o.i_id from accounts_dep.oper o join accounts_dep.vid_oper v on v.id = o.vid "
                "where upper(v.vid) not like '%КРАСКА%' and exists (select 1 from accounts_dep.norm n "
                "where n.o_id = o.id) order by o.id"));
            for (int row = 0; row < rows.count(); ++row)
                operations.emplace_back(rows.integer(row, 0), rows.integer(row, 1));
        }
        if (int(operations.size()) < 2 * m_options.runs)
            throw std::runtime_error("not enough operations for the crew runs");
        const auto freshWorkers = [&](int operation, int product) {
            const BareRows rows = m_bare->rows(
                QStringLiteral("select p.id from accounts_dep.person p where not exists (select 1 from accounts_dep.smena s "
                               "where s.w_id = p.id and s.o_id = ? and s.i_id = ? and s.data = ? and s.smena = 1 "
                               "and s.color = 0) order by p.id limit ?"),
                {operation, product, m_busyDay, crewSize});
            std::vector<int> workers;
            for (int row = 0; row < rows.count(); ++row)
                workers.push_back(rows.integer(row, 0));
            if (int(workers.size()) < crewSize)
                throw std::runtime_error("not enough workers for a crew");
            return workers;
        };
        const auto floorSave = [&](int worker, int operation, int product) { bareSave(worker, operation, product, 10.0); };
        const auto key = [](QWidget* target, int code, const QString& text = {}, Qt::KeyboardModifiers modifiers = {}) {
            QKeyEvent press(QEvent::KeyPress, code, modifiers, text);
            QApplication::sendEvent(target, &press);
        };
        // The crew window filled as the foreman fills it.
        const auto fill = [&](int operation, const std::vector<int>& workers) {
            Form24->prepare(Session(AccessRole::Administrator), RecordPlace{m_busyDay, 1, false, m_busyDay});
            {
                const ScopedShowModalHandler pick([&](QDialog&) {
                    Form4->DBGrid1->query()->locate(QStringLiteral("id"), operation);
                    Form4->Button2->click();
                });
                Form24->Button3Click();
            }
            {
                const ScopedShowModalHandler pick([&](QDialog&) {
                    for (const int worker : workers) {
                        Form5->DBGrid1->query()->locate(QStringLiteral("id"), worker);
                        key(Form5->Edit1, Qt::Key_Insert);
                    }
                    Form5->Button2->click();
                });
                Form24->Button4Click();
            }
            CrewGrid* grid = Form24->StringGrid1;
            for (int row = 0; row < Form24->crew().rows(); ++row) {
                grid->goTo(row, CrewModel::Quantity);
                for (const QChar digit : QStringLiteral("120"))
                    key(grid, Qt::Key_0 + digit.digitValue(), QString(digit));
            }
            grid->goTo(0, CrewModel::Hours);
            key(grid, Qt::Key_2, QStringLiteral("2"));
            key(grid, Qt::Key_D, {}, Qt::ControlModifier);
            if (Form24->crew().rows() != int(workers.size()))
                throw std::runtime_error("the crew window did not list every worker");
        };
        const qlonglong before = m_bare->scalar(QStringLiteral("select count(*) from accounts_dep.smena")).toLongLong();
        std::vector<double> app;
        std::vector<double> floor;
        for (int run = 0; run < m_options.runs; ++run) {
            const auto [floorOperation, floorProduct] = operations[size_t(2 * run + 1)];
            const std::vector<int> floorCrew = freshWorkers(floorOperation, floorProduct);
            floor.push_back(elapsedMs([&] {
                for (const int worker : floorCrew)
                    floorSave(worker, floorOperation, floorProduct);
            }));
            const auto [operation, product] = operations[size_t(2 * run)];
            fill(operation, freshWorkers(operation, product));
            app.push_back(elapsedMs([] { Form24->Button1Click(); }));
        }
        const qlonglong saved = m_bare->scalar(QStringLiteral("select count(*) from accounts_dep.smena")).toLongLong() - before;
        if (saved != 2LL * crewSize * m_options.runs)
            throw std::runtime_error("the crew window did not store every row");
        add(QStringLiteral("crew of %1 stored at once (\"Бригада\", \"Запись\")").arg(crewSize), median(app), median(floor),
            QStringLiteral("ms"), Timing::of(app).range() + QStringLiteral("; floor ") + Timing::of(floor).range(),
            QStringLiteral("libpq: one save's statements per worker"));
    }

    // What the change history costs a save: records saved through the rules as
    // the editor saves them (ShiftRecords::save: checks, duplicate rule, record,
    // timesheet cell, one transaction), with the history's triggers on, and with
    // them off on this bench database as the floor. The two take turns two saves
    // at a time (on, on, off, off, on, on, …), so both meet the same growing data and the
    // same load of the machine; each pair but the first starts right after a switch.
    void historyCost()
    {
        Connection& connection = (**m_module).ADO_DB;
        const Session administrator(AccessRole::Administrator);
        WorkstationIdentity().applyTo(connection, administrator);
        ShiftRecords shiftRecords(connection);
        // A week before the busy day: the busy day's free pairs went to the saves through the editor.
        const QDate day = m_busyDay.addDays(-7);
        const std::vector<NewRecord> records = freshRecords(2 * m_options.saves, day);
        // On the floor's own session of the server's administrator: a session
        // per switch would cost more than the saves between two switches.
        const auto switchTriggers = [this](bool on) {
            for (const schema::Trigger& trigger : schema::historyTriggers()) {
                m_bare->plain(QStringLiteral("ALTER TABLE %1 %2 TRIGGER %3")
                                  .arg(trigger.table, on ? QStringLiteral("ENABLE") : QStringLiteral("DISABLE"), trigger.name));
            }
        };
        const auto save = [&](const NewRecord& record) {
            ShiftRecordEntry entry;
            entry.workerId = record.worker;
            entry.productId = record.product;
            entry.operationId = record.operation;
            entry.day = day;
            entry.shift = 1;
            entry.quantity = QStringLiteral("120");
            entry.rejects = QStringLiteral("1");
            entry.hours = QStringLiteral("2");
            return elapsedMs([&] { shiftRecords.save(administrator, entry, day); });
        };
        const QString historyRows = QStringLiteral("select count(*) from accounts_dep.change_history");
        const qlonglong before = m_bare->scalar(historyRows).toLongLong();
        constexpr size_t pair = 2;
        std::vector<double> with;
        std::vector<double> without;
        bool on = true;
        switchTriggers(on);
        for (size_t i = 0; i < records.size(); ++i) {
            if (i % pair == 1) {
                (on ? with : without).push_back(save(records[i]));
                continue;
            }
            if (i > 0) {
                on = !on;
                switchTriggers(on);
            }
            (on ? with : without).push_back(save(records[i]));
        }
        switchTriggers(true);
        if (m_bare->scalar(historyRows).toLongLong() - before != qlonglong(with.size()))
            throw std::runtime_error("the history did not record every save with its triggers on");
        const auto mean = [](const std::vector<double>& values) {
            return std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
        };
        add(QStringLiteral("record save (rules) with the change history, per save"), median(with), median(without),
            QStringLiteral("ms"),
            QStringLiteral("medians %1 / %2 ms = %3×, means %4 / %5 ms = %6×; %7 saves each")
                .arg(median(with), 0, 'f', 3)
                .arg(median(without), 0, 'f', 3)
                .arg(median(with) / median(without), 0, 'f', 3)
                .arg(mean(with), 0, 'f', 3)
                .arg(mean(without), 0, 'f', 3)
                .arg(mean(with) / mean(without), 0, 'f', 3)
                .arg(with.size()),
            QStringLiteral("the same saves with the history's triggers off"));
    }

    // The month before the last day's month: the application's rebuild, its
    // statements bare, and the row-by-row algorithm the rebuild replaced.
    void monthRebuild()
    {
        const int month = m_monthStart.month();
        const int year = m_monthStart.year();
        MonthRebuild::run(Session(AccessRole::Administrator), (**m_module).ADO_DB, month, year);
        const double app = medianMs(m_options.runs, [&] { MonthRebuild::run(Session(AccessRole::Administrator), (**m_module).ADO_DB, month, year); });
        const double floor = medianMs(m_options.runs, [&] {
            m_bare->begin();
            m_bare->execute(QStringLiteral("lock table accounts_dep.h_tabel in share row exclusive mode"));
            m_bare->execute(QStringLiteral("delete from accounts_dep.h_tabel where month=? and year=?"), {month, year});
            m_bare->execute(rebuildInsertText(), {month, year, m_monthStart, m_monthStart.addMonths(1)});
            m_bare->commit();
        });
        const qlonglong rows = m_bare->scalar(QStringLiteral("select count(*) from accounts_dep.h_tabel where month=? and year=?"),
                                              {month, year}).toLongLong();
        add(QStringLiteral("month rebuild"), app, floor, QStringLiteral("ms"), QStringLiteral("%1 rows").arg(rows),
            QStringLiteral("libpq: its statements"));
        // The baseline sends two statements per worker, shift and day; where that
        // would take longer than its budget the rest of the month is extrapolated
        // from the time per row of the days done.
        const RowByRow baseline = rebuildRowByRow(month, year);
        const double rowByRow = baseline.ms * double(baseline.totalRows) / double(std::max<qint64>(1, baseline.rowsDone));
        add(QStringLiteral("month rebuild, row-by-row baseline (one run)"), rowByRow, app, QStringLiteral("ms"),
            baseline.rowsDone < baseline.totalRows
                ? QStringLiteral("extrapolated from %1 of %2 rows").arg(baseline.rowsDone).arg(baseline.totalRows)
                : QString(),
            QStringLiteral("the month rebuild"));
        MonthRebuild::run(Session(AccessRole::Administrator), (**m_module).ADO_DB, month, year);
    }

    // Day by day: the day's hours per worker and shift, then for each a count
    // and an insert or an update, every statement on its own with its values
    // written into the text.
    struct RowByRow
    {
        double ms = 0;
        qint64 rowsDone = 0;
        qint64 totalRows = 0;
    };

    RowByRow rebuildRowByRow(int month, int year)
    {
        constexpr double kBudgetMs = 60000;
        RowByRow result;
        result.totalRows = m_bare->scalar(QStringLiteral("select count(*) from (select distinct data, smena, w_id "
                                                         "from accounts_dep.smena where data >= ? and data < ?) days"),
                                          {m_monthStart, m_monthStart.addMonths(1)}).toLongLong();
        QElapsedTimer timer;
        timer.start();
        const auto exec = [&](const QString& sql) { return m_bare->plain(sql); };
        exec(QStringLiteral("delete from accounts_dep.h_tabel where month=%1 and year=%2").arg(month).arg(year));
        const int days = m_monthStart.daysInMonth();
        for (int day = 1; day <= days && timer.nsecsElapsed() / 1e6 < kBudgetMs; ++day) {
            const BareRows dt = exec(QStringLiteral("select smena, w_id, sum(time) as tim from accounts_dep.smena "
                                                    "where data=to_date('%1.%2.%3', 'DD.MM.YYYY') group by smena,w_id")
                                         .arg(day).arg(month).arg(year));
            std::vector<std::array<QString, 3>> rows;
            for (int row = 0; row < dt.count(); ++row)
                rows.push_back({QString::fromUtf8(dt.text(row, 0)), QString::fromUtf8(dt.text(row, 1)),
                                QString::fromUtf8(dt.text(row, 2))});
            for (const auto& [shift, worker, hours] : rows) {
                const BareRows count = exec(QStringLiteral("select count(w_id) as cnt from accounts_dep.h_tabel h_tabel where w_id=%1 "
                                                           "and smena=%2 and month=%3 and year=%4")
                                                .arg(worker, shift).arg(month).arg(year));
                const bool exists = count.count() > 0 && count.integer(0, 0) != 0;
                if (exists)
                    exec(QStringLiteral("update accounts_dep.h_tabel set d%1='%2' where w_id=%3 and smena=%4 and month=%5 and year=%6")
                             .arg(day).arg(hours, worker, shift).arg(month).arg(year));
                else
                    exec(QStringLiteral("insert into accounts_dep.h_tabel(smena, w_id, month, year, d%1) values(%2, %3, %4, %5, %6)")
                             .arg(day).arg(shift, worker).arg(month).arg(year).arg(hours));
            }
            result.rowsDone += qint64(rows.size());
        }
        result.ms = timer.nsecsElapsed() / 1e6;
        return result;
    }

    struct Layout
    {
        QString name;
        Query* query;
        report::Report* report;
    };

    void timeLayout(const Layout& layout, const QVariantHash& params, const QString& period)
    {
        Query& query = *layout.query;
        const auto open = [&] {
            query.close();
            for (auto it = params.cbegin(); it != params.cend(); ++it)
                query.setParam(it.key(), it.value());
            query.open();
        };
        open();
        const Timing queryTiming = timedRuns(m_options.runs, open);
        const double queryMs = queryTiming.median;
        const int rows = query.recordCount();
        const Timing pagination = timedRuns(m_options.runs, [&] { layout.report->prepare(); });
        const double paginationMs = pagination.median;
        const int pages = layout.report->pageCount();
        const BareStatement statement = bare(query.text(), params);
        m_bare->readAll(statement.sql, statement.values);
        const Timing floor = timedRuns(m_options.runs, [&] { m_bare->readAll(statement.sql, statement.values); });
        query.close();
        add(QStringLiteral("%1, %2: query").arg(layout.name, period), queryMs, floor.median, QStringLiteral("ms"),
            QStringLiteral("%1 rows; %2; libpq %3").arg(rows).arg(queryTiming.range(), floor.range()),
            QStringLiteral("libpq: the same rows"));
        // Pagination's floor is the query it lays out: it should cost no more.
        add(QStringLiteral("%1, %2: pagination").arg(layout.name, period), paginationMs, queryMs, QStringLiteral("ms"),
            QStringLiteral("%1 pages; %2").arg(pages).arg(pagination.range()), QStringLiteral("its query"));
    }

    void layouts()
    {
        const QDate monthEnd = m_monthStart.addMonths(1);
        timeLayout({QStringLiteral("timesheet TForm15"), &Form15->H_Tabel, &Form15->QuickRep1},
                   {{QStringLiteral("mnth"), m_monthStart.month()}, {QStringLiteral("yea"), m_monthStart.year()}},
                   QStringLiteral("month"));
        const std::vector<Layout> periodLayouts{
            {QStringLiteral("workers TForm16"), &Form16->t_Report, &Form16->QuickRep1},
            {QStringLiteral("products TForm17"), &Form17->t_Report, &Form17->QuickRep1},
            {QStringLiteral("workers detail TForm20"), &Form20->w_Report, &Form20->QuickRep1},
            {QStringLiteral("products detail TForm21"), &Form21->i_Report, &Form21->QuickRep1},
        };
        for (const Layout& layout : periodLayouts) {
            for (const int months : {1, 12}) {
                const QVariantHash period{{QStringLiteral("data1"), QDateTime(monthEnd.addMonths(-months), QTime(0, 0))},
                                          {QStringLiteral("data2"), QDateTime(monthEnd, QTime(0, 0))}};
                timeLayout(layout, period, months == 1 ? QStringLiteral("month") : QStringLiteral("year"));
            }
        }
    }

    // The floor of an export: the rows read bare and the same cells written by libxlsxwriter directly.
    void exportFloor(const BareStatement& statement, int columns, const QString& path)
    {
        const BareRows rows = m_bare->rows(statement.sql, statement.values);
        lxw_workbook* workbook = workbook_new(path.toUtf8().constData());
        lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
        lxw_format* bold = workbook_add_format(workbook);
        format_set_bold(bold);
        for (int column = 0; column < columns; ++column)
            worksheet_write_string(sheet, 0, lxw_col_t(column), "Заголовок", bold);
        const int fields = rows.columns();
        for (int row = 0; row < rows.count(); ++row) {
            for (int column = 0; column < columns; ++column) {
                const char* value = rows.text(row, column % fields);
                char* end = nullptr;
                const double asNumber = std::strtod(value, &end);
                const lxw_row_t sheetRow = lxw_row_t(row + 1);
                if (*value != 0 && end != nullptr && *end == 0)
                    worksheet_write_number(sheet, sheetRow, lxw_col_t(column), asNumber, nullptr);
                else
                    worksheet_write_string(sheet, sheetRow, lxw_col_t(column), value, nullptr);
            }
        }
        // The widths the writer fits: the widest text of each column.
        for (int column = 0; column < columns; ++column)
            worksheet_set_column(sheet, lxw_col_t(column), lxw_col_t(column), 12, nullptr);
        if (workbook_close(workbook) != LXW_NO_ERROR)
            throw std::runtime_error("export floor: workbook not written");
    }

    void exports()
    {
        QTemporaryDir folder;
        const ScopedOpenDocumentHandler noOpening([](const QString&) { return true; });
        Form19->Excel.setOutputFolder(folder.path());
        Form18->Excel.setOutputFolder(folder.path());

        Form19->ComboBox1->setCurrentIndex(m_monthStart.month() - 1);
        Form19->ComboBox2->setCurrentIndex(Form19->ComboBox2->findText(QString::number(m_monthStart.year())));
        const BareStatement hours = bare(Form15->H_Tabel.text(), {{QStringLiteral("mnth"), m_monthStart.month()},
                                                                  {QStringLiteral("yea"), m_monthStart.year()}});
        const QString writer = QStringLiteral("libpq: the rows, written by libxlsxwriter");
        const auto [timesheet, timesheetFloor] = timedSideBySide(
            m_options.runs, [] { Form19->Button2Click(); },
            [&] { exportFloor(hours, 33, folder.filePath("floor1.xlsx")); });
        add(QStringLiteral("timesheet export, month"), timesheet.median, timesheetFloor.median, QStringLiteral("ms"),
            timesheet.range() + QStringLiteral("; floor ") + timesheetFloor.range(), writer);

        Form18->DTPicker1->setDate(m_monthStart);
        Form18->DTPicker2->setDate(m_monthStart.addMonths(1));
        Form18->RadioGroup1->setItemIndex(0);
        const BareStatement groups = bare(Form18->XLS_Rep.text(),
                                          {{QStringLiteral("data1"), QDateTime(m_monthStart, QTime(0, 0))},
                                           {QStringLiteral("data2"), QDateTime(m_monthStart.addMonths(1), QTime(0, 0))}});
        const auto [summary, summaryFloor] = timedSideBySide(
            m_options.runs, [] { Form18->Button6Click(); },
            [&] { exportFloor(groups, 5, folder.filePath("floor2.xlsx")); });
        add(QStringLiteral("product-group summary export, month"), summary.median, summaryFloor.median, QStringLiteral("ms"),
            summary.range() + QStringLiteral("; floor ") + summaryFloor.range(), writer);
    }

    // psql fetching the rows of a statement (prepared, so planned for these values), output thrown away.
    Timing psqlFetch(const QString& text, const QVariantHash& params) { return psqlFetch(bare(text, params)); }
    Timing psqlFetch(const BareStatement& statement)
    {
        QStringList values;
        for (const QVariant& value : statement.values)
            values << literal(value);
        const QString command = QStringLiteral("PREPARE bench_fetch AS %1; EXECUTE bench_fetch(%2)")
                                    .arg(BareClient::dollarMarkers(statement.sql), values.join(u','));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PGPASSWORD"), TestDatabase::adminSecret());
        return timedRuns(m_options.runs, [&] {
            QProcess psql;
            psql.setProcessEnvironment(environment);
            psql.start(QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"), QStringLiteral("-t"),
                                                QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-h"), QStringLiteral("localhost"),
                                                QStringLiteral("-U"), TestDatabase::adminLogin(), QStringLiteral("-d"), m_db.name(),
                                                QStringLiteral("-c"), command});
            if (!psql.waitForFinished(600000) || psql.exitCode() != 0)
                throw std::runtime_error("psql failed: " + psql.readAllStandardError().toStdString());
        });
    }

    // A report opened ten times in a row with the same period: a statement kept
    // prepared turned to a generic plan from the sixth opening on.
    void repeatedOpenings()
    {
        const QDate monthEnd = m_monthStart.addMonths(1);
        Query& query = Form21->i_Report;
        std::vector<double> first;
        std::vector<double> later;
        for (int opening = 1; opening <= 10; ++opening) {
            const double ms = elapsedMs([&] {
                query.close();
                query.setParam(QStringLiteral("data1"), QDateTime(monthEnd.addMonths(-12), QTime(0, 0)));
                query.setParam(QStringLiteral("data2"), QDateTime(monthEnd, QTime(0, 0)));
                query.open();
            });
            (opening <= 5 ? first : later).push_back(ms);
        }
        query.close();
        const Timing before = Timing::of(first);
        const Timing after = Timing::of(later);
        add(QStringLiteral("products detail TForm21, year: openings 6–10 (floor: openings 1–5)"), after.median, before.median,
            QStringLiteral("ms"), QStringLiteral("%1; first five %2").arg(after.range(), before.range()),
            QStringLiteral("openings 1–5"));
    }

    // The detail report of workers as the user opens it: "Детальный отчет по
    // рабочим" pressed, the query read, the pages counted, the preview window
    // shown with its first page painted; then pages turned at random. Beside
    // it psql fetching the same rows.
    void previewSteps()
    {
        const QDate monthEnd = m_monthStart.addMonths(1);
        for (const int months : {1, 12}) {
            const QString period = months == 1 ? QStringLiteral("month") : QStringLiteral("year");
            Form18->DTPicker1->setDate(monthEnd.addMonths(-months));
            Form18->DTPicker2->setDate(monthEnd);
            Form18->RadioGroup1->setItemIndex(0);
            std::vector<double> firstPage;
            std::vector<double> allCounted;
            std::vector<double> turns;
            std::vector<double> stalls;
            std::vector<double> nextTurns;
            int pages = 0;
            for (int run = 0; run < m_options.runs; ++run) {
                QElapsedTimer timer;
                const ScopedShowModalHandler shown([&](QDialog& dialog) {
                    dialog.show();
                    auto* view = dialog.findChild<report::PageView*>();
                    if (view == nullptr)
                        throw std::runtime_error("no page view in the preview");
                    view->viewport()->repaint();
                    firstPage.push_back(timer.nsecsElapsed() / 1e6);
                    // The rest of the workers' rows are read and their pages counted while shown.
                    stalls.push_back(waitUntilCounted(dialog));
                    allCounted.push_back(timer.nsecsElapsed() / 1e6);
                    pages = view->pageCount();
                    if (run == 0) {
                        for (int turn = 0; turn < 20; ++turn) {
                            const int page = 1 + int(QRandomGenerator::global()->bounded(quint32(pages)));
                            turns.push_back(elapsedMs([&] {
                                view->setCurrentPage(page);
                                view->viewport()->repaint();
                            }));
                        }
                        // Paging on as a reader does, a page every 200 ms from a random one
                        // (the smoke's step has a short time limit: no pauses there).
                        view->setCurrentPage(1 + int(QRandomGenerator::global()->bounded(quint32(pages / 2))));
                        view->viewport()->repaint();
                        const int pauseMs = m_options.smoke ? 0 : 200;
                        for (int turn = 0; turn < 20; ++turn) {
                            QElapsedTimer pause;
                            pause.start();
                            while (pause.elapsed() < pauseMs)
                                QApplication::processEvents(QEventLoop::AllEvents, 10);
                            nextTurns.push_back(elapsedMs([&] {
                                view->setCurrentPage(view->currentPage() + 1);
                                view->viewport()->repaint();
                            }));
                        }
                    }
                    dialog.close();
                });
                timer.start();
                Form18->Button1Click();
            }
            const Timing first = Timing::of(firstPage);
            const Timing turn = Timing::of(turns);
            const Timing psql = psqlFetch(Form20->w_Report.text(),
                                          {{QStringLiteral("data1"), QDateTime(monthEnd.addMonths(-months), QTime(0, 0))},
                                           {QStringLiteral("data2"), QDateTime(monthEnd, QTime(0, 0))}});
            add(QStringLiteral("workers detail TForm20, %1: click to first page shown (floor: psql fetch)").arg(period),
                first.median, psql.median, QStringLiteral("ms"),
                QStringLiteral("%1 pages; %2; psql %3").arg(pages).arg(first.range(), psql.range()),
                QStringLiteral("psql: the same rows"));
            const Timing counted = Timing::of(allCounted);
            add(QStringLiteral("workers detail TForm20, %1: click to every page counted, shown meanwhile (floor: psql fetch)").arg(period),
                counted.median, psql.median, QStringLiteral("ms"),
                QStringLiteral("%1; psql %2").arg(counted.range(), psql.range()), QStringLiteral("psql: the same rows"));
            add(QStringLiteral("workers detail TForm20, %1: turning to a random page").arg(period), turn.median, NAN,
                QStringLiteral("ms"), turn.range());
            const Timing next = Timing::of(nextTurns);
            add(QStringLiteral("workers detail TForm20, %1: turning to the next page, 20 in a row 200 ms apart").arg(period),
                next.median, NAN, QStringLiteral("ms"), next.range());
            const Timing stall = Timing::of(stalls);
            add(QStringLiteral("workers detail TForm20, %1: longest the window did not answer while counting").arg(period),
                stall.median, NAN, QStringLiteral("ms"), stall.range());
        }
    }

    // "Детальный отчет по рабочим" over a month opened and closed 200 times in
    // a row, as a user who works all day with the summary window: what the
    // process holds more afterwards. The first ten openings settle the
    // one-time costs (fonts, icons, the driver's buffers) and are not counted.
    void reportOpenings()
    {
        const QDate monthEnd = m_monthStart.addMonths(1);
        Form18->DTPicker1->setDate(m_monthStart);
        Form18->DTPicker2->setDate(monthEnd);
        Form18->RadioGroup1->setItemIndex(0);
        int shown = 0;
        const ScopedShowModalHandler preview([&](QDialog& dialog) {
            ++shown;
            dialog.close();
        });
        const auto open = [](int times) {
            for (int i = 0; i < times; ++i) {
                Form18->Button1Click();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
        };
        constexpr int kSettling = 10;
        constexpr int kOpenings = 200;
        open(kSettling);
        const double before = statusMiB("VmRSS:");
        const double ms = elapsedMs([&] { open(kOpenings); });
        const double growth = statusMiB("VmRSS:") - before;
        if (shown != kSettling + kOpenings)
            throw std::runtime_error("the workers detail report did not open every time");
        add(QStringLiteral("workers detail TForm20, month: memory growth per opening over 200 openings"),
            growth * 1024.0 / kOpenings, NAN, QStringLiteral("kB"),
            QStringLiteral("%1 MiB in all; %2 → %3 MiB; %4 ms per opening")
                .arg(growth, 0, 'f', 1)
                .arg(before, 0, 'f', 1)
                .arg(before + growth, 0, 'f', 1)
                .arg(ms / kOpenings, 0, 'f', 1));
    }

    // "Графики" over a year as the user opens it: pressed in the summary
    // window, the three statements read, the charts made and each of the
    // three painted once; against the three statements sent bare.
    void charts()
    {
        const QDate monthEnd = m_monthStart.addMonths(1);
        const QDate from = monthEnd.addMonths(-12);
        Form18->DTPicker1->setDate(from);
        Form18->DTPicker2->setDate(monthEnd);
        Form18->RadioGroup1->setItemIndex(0);
        std::vector<double> shown;
        for (int run = 0; run < m_options.runs; ++run) {
            QElapsedTimer timer;
            const ScopedShowModalHandler charts([&](QDialog& dialog) {
                dialog.show();
                for (int tab = 0; tab < Form26->PageControl1->count(); ++tab) {
                    Form26->PageControl1->setCurrentIndex(tab);
                    qobject_cast<QChartView*>(Form26->PageControl1->currentWidget())->viewport()->repaint();
                }
                shown.push_back(timer.nsecsElapsed() / 1e6);
                dialog.close();
            });
            timer.start();
            Form18->Button7Click();
        }
        const QVariantHash period{{QStringLiteral("data1"), QDateTime(from, QTime(0, 0))},
                                  {QStringLiteral("data2"), QDateTime(monthEnd, QTime(0, 0))}};
        const Timing floor = timedRuns(m_options.runs, [&] {
            for (const QString& text : {ChartFigures::outputStatement(ProductKind::All),
                                        ChartFigures::earningsStatement(ProductKind::All),
                                        ChartFigures::rejectsStatement(ProductKind::All)}) {
                const BareStatement statement = bare(text, period);
                m_bare->readAll(statement.sql, statement.values);
            }
        });
        const Timing app = Timing::of(shown);
        add(QStringLiteral("charts, year: click to the three charts painted (floor: their three statements)"), app.median,
            floor.median, QStringLiteral("ms"), QStringLiteral("%1; statements %2").arg(app.range(), floor.range()),
            QStringLiteral("libpq: the three statements"));
    }

    // A year of changes in the history (see HistoryGenerator), then the
    // history window of the record changed most, opened as the journal opens
    // it (read, filled, shown and painted), and the changes of the month
    // before the last day read for "Изменения за период", and shown. Beside
    // each the history's rows read bare.
    void historyReading()
    {
        const int busyChanges = m_options.smoke ? 20 : 500;
        const HistoryGenerator::Result history = HistoryGenerator(adminConninfo(m_db.name()), m_lastDay).generate(busyChanges);
        std::fprintf(stderr, "%lld history rows, generated in %.1f s\n", history.rows, history.seconds);
        add(QStringLiteral("history rows (a year of changes)"), history.rows / 1000.0, NAN, QStringLiteral("thousand"));

        const Session administrator(AccessRole::Administrator);
        int shownRows = 0;
        const Timing window = timedRuns(m_options.runs * 2, [&] {
            const ScopedShowModalHandler shown([&](QDialog& dialog) {
                dialog.show();
                Form25->Grid1->viewport()->repaint();
                shownRows = Form25->Grid1->rowCount();
                dialog.close();
            });
            Form25->showHistory(administrator, HistorySubject::ShiftRecord, history.busyRecord, QStringLiteral("Запись"));
        });
        const QString rowSql = QStringLiteral("select * from accounts_dep.change_history where table_name = 'smena' "
                                              "and row_id = ? order by id desc");
        m_bare->readAll(rowSql, {history.busyRecord});
        const double rowFloor = medianMs(m_options.runs * 2, [&] { m_bare->readAll(rowSql, {history.busyRecord}); });
        add(QStringLiteral("history window of a record, opened and painted"), window.median, rowFloor, QStringLiteral("ms"),
            QStringLiteral("%1 changes; %2").arg(shownRows).arg(window.range()), QStringLiteral("libpq: the record's history rows"));

        const QDate monthEnd = m_monthStart.addMonths(1);
        const ChangeFilter month{m_monthStart, monthEnd, {}, 0};
        size_t lines = 0;
        size_t changes = 0;
        const Timing read = timedRuns(m_options.runs, [&] {
            const ChangeLines made(ChangeHistory((*m_module)->ADO_DB).inPeriod(administrator, month));
            changes = size_t(made.changeCount());
            lines = size_t(made.count());
        });
        const QString periodSql = QStringLiteral("select * from accounts_dep.change_history where changed_at >= ? "
                                                 "and changed_at < ? order by id");
        const QVariantList period{QDateTime(m_monthStart, QTime(0, 0)), QDateTime(monthEnd, QTime(0, 0))};
        m_bare->readAll(periodSql, period);
        const Timing periodFloor = timedRuns(m_options.runs, [&] { m_bare->readAll(periodSql, period); });
        const QString periodRows = QStringLiteral("libpq: the period's history rows");
        add(QStringLiteral("changes of a month: read with their texts"), read.median, periodFloor.median, QStringLiteral("ms"),
            QStringLiteral("%1 changes, %2 lines; %3; libpq %4").arg(changes).arg(lines).arg(read.range(), periodFloor.range()),
            periodRows);

        Form18->DTPicker1->setDate(m_monthStart);
        Form18->DTPicker2->setDate(monthEnd);
        // The preview as the user first sees it: shown, its first page painted.
        const auto showFirstPage = [](QDialog& dialog) {
            dialog.show();
            auto* view = dialog.findChild<report::PageView*>();
            if (view == nullptr)
                throw std::runtime_error("no page view in the preview");
            view->viewport()->repaint();
            return view->pageCount();
        };
        int pages = 0;
        const Timing shown = timedRuns(m_options.runs, [&] {
            const ScopedShowModalHandler preview([&](QDialog& dialog) {
                pages = showFirstPage(dialog);
                dialog.close();
            });
            Form18->ChangesClick();
        });
        add(QStringLiteral("changes of a month: click to first page shown"), shown.median, periodFloor.median,
            QStringLiteral("ms"), QStringLiteral("%1 pages; %2").arg(pages).arg(shown.range()), periodRows);

        // The longest period one would list, as the user opens it: the click
        // to its first page painted, then to every page counted while shown
        // (the preview reads the next parts meanwhile). Its first page's
        // floor is libpq reading the first part's rows by key, all pages'
        // psql reading the period's rows.
        const QDate yearFrom = monthEnd.addYears(-1);
        Form18->DTPicker1->setDate(yearFrom);
        std::vector<double> yearFirst;
        std::vector<double> yearCounted;
        std::vector<double> turns;
        int yearPages = 0;
        for (int run = 0; run < m_options.runs; ++run) {
            QElapsedTimer timer;
            const ScopedShowModalHandler preview([&](QDialog& dialog) {
                dialog.show();
                auto* view = dialog.findChild<report::PageView*>();
                if (view == nullptr)
                    throw std::runtime_error("no page view in the preview");
                view->viewport()->repaint();
                yearFirst.push_back(timer.nsecsElapsed() / 1e6);
                waitUntilCounted(dialog);
                yearCounted.push_back(timer.nsecsElapsed() / 1e6);
                yearPages = view->pageCount();
                if (run == 0) {
                    for (int turn = 0; turn < 20; ++turn) {
                        const int page = 1 + int(QRandomGenerator::global()->bounded(quint32(yearPages)));
                        turns.push_back(elapsedMs([&] {
                            view->setCurrentPage(page);
                            view->viewport()->repaint();
                        }));
                    }
                }
                dialog.close();
            });
            timer.start();
            Form18->ChangesClick();
        }
        const QVariantList yearPeriod{QDateTime(yearFrom, QTime(0, 0)), QDateTime(monthEnd, QTime(0, 0))};
        const QString firstPartSql = periodSql + QStringLiteral(" limit 64");
        m_bare->readAll(firstPartSql, yearPeriod);
        const Timing firstPartFloor = timedRuns(m_options.runs, [&] { m_bare->readAll(firstPartSql, yearPeriod); });
        const Timing yearFloor = psqlFetch(BareStatement{periodSql, yearPeriod});
        const Timing first = Timing::of(yearFirst);
        add(QStringLiteral("changes of a year: click to first page shown"), first.median, firstPartFloor.median,
            QStringLiteral("ms"), QStringLiteral("%1 pages; %2; libpq %3").arg(yearPages).arg(first.range(), firstPartFloor.range()),
            QStringLiteral("libpq: the first part's history rows by key"));
        const Timing counted = Timing::of(yearCounted);
        add(QStringLiteral("changes of a year: click to every page counted, shown meanwhile"), counted.median,
            yearFloor.median, QStringLiteral("ms"), QStringLiteral("%1; psql %2").arg(counted.range(), yearFloor.range()),
            QStringLiteral("psql: the period's history rows"));
        const Timing turn = Timing::of(turns);
        add(QStringLiteral("changes of a year: turning to a random page"), turn.median, NAN, QStringLiteral("ms"),
            turn.range());

        // What a process holds more while the year is shown, and after it closed.
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--child"), QStringLiteral("changes"), QStringLiteral("--db"), m_db.name(),
                     QStringLiteral("--last-day"), m_lastDay.toString(Qt::ISODate)});
        if (!child.waitForFinished(1800000) || child.exitCode() != 0)
            throw std::runtime_error("changes memory child failed");
        const QStringList figures = QString::fromLatin1(child.readAllStandardOutput()).simplified().split(u' ');
        const auto figure = [&](const QString& name) {
            const qsizetype at = figures.indexOf(name);
            return at < 0 ? NAN : figures.value(at + 1).toDouble();
        };
        const double resting = figure(QStringLiteral("resting"));
        add(QStringLiteral("changes of a year: memory more while shown, every page counted, 20 pages turned (own process)"),
            figure(QStringLiteral("shown")) - resting, NAN, QStringLiteral("MiB"),
            QStringLiteral("at rest %1 MiB; peak %2 MiB")
                .arg(resting, 0, 'f', 0)
                .arg(figure(QStringLiteral("peak")), 0, 'f', 0));
        add(QStringLiteral("changes of a year: memory more after the preview closed (own process)"),
            figure(QStringLiteral("after")) - resting, NAN, QStringLiteral("MiB"));
    }

    // The largest report in a process of its own (see childMemory): resting
    // size, the peak over opening, paging and saving it to PDF, and the size
    // after the preview closed.
    void peakMemory()
    {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--child"), QStringLiteral("memory"), QStringLiteral("--db"), m_db.name(),
                     QStringLiteral("--last-day"), m_lastDay.toString(Qt::ISODate)});
        if (!child.waitForFinished(1800000) || child.exitCode() != 0)
            throw std::runtime_error("memory child failed");
        const QStringList figures = QString::fromLatin1(child.readAllStandardOutput()).simplified().split(u' ');
        const auto figure = [&](const QString& name) {
            const qsizetype at = figures.indexOf(name);
            return at < 0 ? NAN : figures.value(at + 1).toDouble();
        };
        add(QStringLiteral("memory at rest, windows created (own process)"), figure(QStringLiteral("resting")), NAN,
            QStringLiteral("MiB"));
        add(QStringLiteral("peak memory, workers detail over a year: opened, 20 pages turned, saved to PDF (own process)"),
            figure(QStringLiteral("peak")), NAN, QStringLiteral("MiB"),
            QStringLiteral("%1 pages").arg(figure(QStringLiteral("pages"))));
        add(QStringLiteral("memory after that preview closed (own process)"), figure(QStringLiteral("after")), NAN,
            QStringLiteral("MiB"));
        add(QStringLiteral("workers detail over a year: all pages to PDF, streamed"), figure(QStringLiteral("pdf")), NAN,
            QStringLiteral("ms"));
    }

    const Options& m_options;
    PlantGenerator::Size m_size;
    int m_index;
    ResultTable& m_table;
    Guards& m_guards;
    int m_failures = 0;
    std::unique_ptr<TestDatabase> m_dbHolder;
    TestDatabase& m_db;
    QDate m_lastDay = QDate::currentDate();
    QDate m_busyDay;
    QDate m_monthStart;
    qint64 m_records = 0;
    std::unique_ptr<TestDataModule> m_module;
    std::unique_ptr<AppWindows> m_windows;
    std::unique_ptr<BareClient> m_bare;
};

Options parseOptions(const QApplication& app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Times the application's steps on generated plants."));
    parser.addHelpOption();
    const QCommandLineOption sizes(QStringLiteral("sizes"), QStringLiteral("Plant sizes: small,long,big."),
                                   QStringLiteral("list"), QStringLiteral("small,long,big"));
    const QCommandLineOption runs(QStringLiteral("runs"), QStringLiteral("Runs per step (median)."), QStringLiteral("n"),
                                  QStringLiteral("5"));
    const QCommandLineOption smoke(QStringLiteral("smoke"), QStringLiteral("A few workers, one run: checks that every step works."));
    const QCommandLineOption steps(QStringLiteral("steps"),
                                   QStringLiteral("Only these steps: startup,journal,saves,crew,history,rebuild,layouts,exports,plans,preview,charts,openings,memory."),
                                   QStringLiteral("list"));
    const QCommandLineOption stepTimeout(QStringLiteral("step-timeout"),
                                         QStringLiteral("Seconds a step may take before the benchmark ends (default 1800)."),
                                         QStringLiteral("s"), QStringLiteral("1800"));
    const QCommandLineOption plant(QStringLiteral("plant"),
                                   QStringLiteral("Measure this database, a plant made earlier (tabel-bench --child generate), "
                                                  "instead of generating one; it is kept. One size only."),
                                   QStringLiteral("database"));
    parser.addOptions({sizes, runs, smoke, steps, stepTimeout, plant});
    parser.process(app);

    Options options;
    options.runs = std::max(1, parser.value(runs).toInt());
    options.stepBudget = std::chrono::milliseconds(std::max(1LL, qRound64(parser.value(stepTimeout).toDouble() * 1000)));
    options.steps = parser.value(steps).split(u',', Qt::SkipEmptyParts);
    if (parser.isSet(smoke)) {
        options.smoke = true;
        options.runs = 1;
        options.saves = 5;
        options.sizes = {{QStringLiteral("smoke"), 12, 1}};
        options.stepBudget = std::min(options.stepBudget, std::chrono::milliseconds(40 * 1000));
        return options;
    }
    for (const QString& name : parser.value(sizes).split(u',', Qt::SkipEmptyParts)) {
        if (name == u"small")
            options.sizes.push_back({name, 300, 1});
        else if (name == u"long")
            options.sizes.push_back({name, 300, 10});
        else if (name == u"big")
            options.sizes.push_back({name, 3000, 1});
        else
            throw std::runtime_error("unknown size " + name.toStdString());
    }
    options.plant = parser.value(plant);
    if (!options.plant.isEmpty() && options.sizes.size() != 1)
        throw std::runtime_error("--plant measures one size: give --sizes too");
    return options;
}

// A child of the benchmark on a plant's database, run as its own process:
// "startup" says when the sign-in window and then the journal are on screen;
// "memory" opens the year's detail report of workers as the user does, turns
// 20 pages, saves it to PDF, closes it, and prints its sizes.
// Signed in as the administrator: where the roles have logins of their own,
// the program's login reads nothing of the journal.
void signInAsAdministrator(Connection& connection)
{
    if (!RoleSignIn::databaseUsesRoleLogins(connection))
        return;
    for (const RoleLogin& login : roleLogins()) {
        if (login.role == AccessRole::Administrator) {
            RoleSignIn::signIn(connection, login.firstPassword);
            return;
        }
    }
}

int runChild(const QString& mode, const QString& database, const QDate& lastDay)
{
    if (mode == u"generate") {
        // Fills an existing database made from the template, for trying things by hand.
        const QString conninfo = adminConninfo(database);
        const PlantGenerator::Result result = PlantGenerator(conninfo, lastDay).generate(3000, 1);
        std::fprintf(stderr, "%lld records in %.1f s\n", result.records, result.seconds);
        return 0;
    }
    TDataModule6 module;
    DataModule6 = &module;
    if (!connectDatabase(module, {database, QStringLiteral("localhost")}))
        return 2;
    const AppWindows windows;
    QTextStream out(stdout);
    if (mode == u"startup") {
        Form23->show();
        while (!Form23->isVisible())
            QApplication::processEvents();
        QApplication::processEvents();
        out << "signin" << Qt::endl;
        Form23->hide();
        signInAsAdministrator(module.ADO_DB);
        for (int shift = 1; shift <= 4; ++shift)
            TForm1::shiftQuery(shift).setParam(QStringLiteral("ok"), QStringLiteral("ta"));
        Form1->today = [lastDay] { return lastDay; };
        Form1->show();
        QApplication::processEvents();
        out << "journal" << Qt::endl;
        Form1->hide();
        DataModule6 = nullptr;
        return 0;
    }
    signInAsAdministrator(module.ADO_DB);
    QApplication::processEvents();
    const double resting = statusMiB("VmRSS:");
    const QDate monthEnd = QDate(lastDay.year(), lastDay.month(), 1);
    Form18->applySession(Session(AccessRole::Administrator));
    if (mode == u"changes") {
        // A day's changes shown and closed first: what any preview costs once
        // (fonts, icons) is part of the rest the year's list comes back to.
        Form18->DTPicker1->setDate(monthEnd.addDays(-1));
        Form18->DTPicker2->setDate(monthEnd);
        {
            const ScopedShowModalHandler once([](QDialog& dialog) {
                dialog.show();
                dialog.findChild<report::PageView*>()->viewport()->repaint();
                dialog.close();
            });
            Form18->ChangesClick();
            QApplication::processEvents();
        }
        const double warmed = statusMiB("VmRSS:");
        // "Изменения за период" over a year: shown, every page counted, 20 pages turned.
        Form18->DTPicker1->setDate(monthEnd.addYears(-1));
        double shownMiB = NAN;
        const ScopedShowModalHandler shown([&](QDialog& dialog) {
            dialog.show();
            auto* view = dialog.findChild<report::PageView*>();
            view->viewport()->repaint();
            waitUntilCounted(dialog);
            const int pages = view->pageCount();
            for (int turn = 0; turn < 20; ++turn) {
                view->setCurrentPage(1 + int(QRandomGenerator::global()->bounded(quint32(pages))));
                view->viewport()->repaint();
            }
            shownMiB = statusMiB("VmRSS:");
            dialog.close();
        });
        Form18->ChangesClick();
        QApplication::processEvents();
        out << "resting " << warmed << " shown " << shownMiB << " peak " << statusMiB("VmHWM:") << " after "
            << statusMiB("VmRSS:") << Qt::endl;
        DataModule6 = nullptr;
        return 0;
    }
    Form18->DTPicker1->setDate(monthEnd.addMonths(-12));
    Form18->DTPicker2->setDate(monthEnd);
    Form18->RadioGroup1->setItemIndex(0);
    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("report.pdf"));
    const ScopedSaveFileNameHandler chooser([&](const SaveFileNameRequest&) { return pdf; });
    double pdfMs = NAN;
    int pages = 0;
    const ScopedShowModalHandler shown([&](QDialog& dialog) {
        std::fprintf(stderr, "peak after the query and the layout: %.0f MiB\n", statusMiB("VmHWM:"));
        dialog.show();
        auto* view = dialog.findChild<report::PageView*>();
        view->viewport()->repaint();
        waitUntilCounted(dialog);
        pages = view->pageCount();
        for (int turn = 0; turn < 20; ++turn) {
            view->setCurrentPage(1 + int(QRandomGenerator::global()->bounded(quint32(pages))));
            view->viewport()->repaint();
        }
        std::fprintf(stderr, "peak after the first page and 20 turns: %.0f MiB\n", statusMiB("VmHWM:"));
        auto* save = dialog.findChild<QAction*>(QStringLiteral("savePdfAction"));
        pdfMs = elapsedMs([&] { save->trigger(); });
        dialog.close();
    });
    Form18->Button1Click();
    QApplication::processEvents();
    const double peak = statusMiB("VmHWM:");
    const double after = statusMiB("VmRSS:");
    out << "resting " << resting << " peak " << peak << " after " << after << " pdf " << pdfMs << " pages " << pages
        << " pdfbytes " << QFileInfo(pdf).size() << Qt::endl;
    DataModule6 = nullptr;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    nameSystemTimeZone();
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const QStringList arguments = QApplication::arguments();
    if (const qsizetype child = arguments.indexOf(QStringLiteral("--child")); child > 0) {
        const auto option = [&](const char* name) {
            const qsizetype at = arguments.indexOf(QLatin1String(name));
            return at < 0 ? QString() : arguments.value(at + 1);
        };
        UnattendedWindows windows;
        StepWatchdog watchdog;
        watchdog.arm(QStringLiteral("child ") + arguments.value(child + 1), std::chrono::seconds(1800));
        int result = 1;
        try {
            result = runChild(arguments.value(child + 1), option("--db"),
                              QDate::fromString(option("--last-day"), Qt::ISODate));
        } catch (const std::exception& error) {
            std::fprintf(stderr, "tabel-bench child: %s\n", error.what());
        }
        for (const QString& failure : windows.takeFailures()) {
            std::fprintf(stderr, "tabel-bench child: %s\n", qPrintable(failure));
            result = result == 0 ? 1 : result;
        }
        return result;
    }
    try {
        const Options options = parseOptions(app);
        QStringList names;
        for (const PlantGenerator::Size& size : options.sizes)
            names << size.name;
        ResultTable table(names);
        Guards guards;
        bool succeeded = true;
        for (int i = 0; i < int(options.sizes.size()); ++i) {
            PlantBenchmark plant(options, i, table, guards);
            plant.run();
            succeeded = succeeded && plant.succeeded();
        }
        std::printf("%s\n", qPrintable(table.markdown()));
        if (!succeeded) {
            std::fprintf(stderr, "tabel-bench: some steps failed (see above)\n");
            return 1;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tabel-bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
