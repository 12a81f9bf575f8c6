/*
 * Tests the sign-in window and the build-stamp version check around it, against a real test
 * database. initTestCase builds one TestDatabase and one TestDataModule that every test shares.
 * Before each test, init empties the stored stamp; after each test, cleanup reopens the module's
 * connection as the program's own login, so every test starts unsigned and without a stamp. Most
 * tests create the windows with AppWindows, type into Form23's password field and click its
 * button. They then read the outcome from Form1, from MessageLog and from signal spies. roles and
 * rolesWithoutRoleLogins run one shared table of attempts through signInWithRoles, against
 * databases with and without per-role logins.
 */
#include "app/AppWindows.h"
#include "app/BuildStamp.h"
#include "app/Unit23.h"
#include "data/ConnectionString.h"
#include "app/VersionCheck.h"
#include "data/Query.h"
#include "rules/RoleLogins.h"
#include "journal/Unit1.h"
#include "tests/fixture/MessageLog.h"
#include "tests/fixture/ServerGone.h"
#include "tests/fixture/TestDatabase.h"
#include "tests/fixture/TestMain.h"
#include "ui/DBGrid.h"
#include "ui/DatePicker.h"
#include "ui/ShowModal.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <QScopeGuard>

#include <algorithm>
#include <memory>

// Sign-in: roles chosen by the password, the build stamp and the version check.
class SignInTest : public QObject
{
    Q_OBJECT

private:
    // Shared by every test; created in initTestCase and destroyed in cleanupTestCase, after the
    // module that uses it.
    std::unique_ptr<TestDatabase> db;
    // Built on db, so it must be reset before db is.
    std::unique_ptr<TestDataModule> module;

    // Reads the stamp table as the list [d, t], or as an empty list when the table has no row, so
    // a data row can expect either QList<int>{} or a two-value stamp.
    QList<int> storedStamp()
    {
        QList<int> stamp;
        if (db->scalar("select count(*) from accounts_dep.ver").toInt() == 0)
            return stamp;
        stamp << db->scalar("select d from accounts_dep.ver").toInt() << db->scalar("select t from accounts_dep.ver").toInt();
        return stamp;
    }

    // Signs in with each attempt in turn on the database of the data module and
    // checks the role the journal got, and the login the program works as.
    void signInWithRoles(TestDatabase& database, TDataModule6& dataModule)
    {
        // One row of roles_data: the passwords typed in order, how many wrong-data messages are
        // expected, whether sign-in succeeds, the role as an int, and four flags for groups of
        // journal controls.
        QFETCH(QStringList, attempts);
        QFETCH(int, wrong);
        QFETCH(bool, signedIn);
        QFETCH(int, role);
        QFETCH(bool, add);
        QFETCH(bool, change);
        QFETCH(bool, browse);
        QFETCH(bool, reference);

        const AppWindows windows;
        MessageLog log;
        int journalShown = 0;
        // Counts each modal show instead of blocking on it; the checks inside prove that the
        // dialog shown is Form1 and that Form23 is already hidden when it appears.
        ScopedShowModalHandler journal([&](QDialog& dialog) {
            QCOMPARE(&dialog, static_cast<QDialog*>(Form1));
            QVERIFY(!Form23->isVisible());
            ++journalShown;
        });
        Form23->show();
        // Each attempt replaces the field's text before the click, so a refused first attempt
        // leaves nothing behind for the next, as in the "wrong then right" row.
        for (const QString& password : attempts) {
            Form23->Edit1->setText(password);
            QTest::mouseClick(Form23->Button1, Qt::LeftButton);
        }
        // QStringList(n, text) builds n equal entries, one per refused attempt; zero gives the
        // empty list that successful rows expect.
        QCOMPARE(log.texts(), QStringList(wrong, QStringLiteral("Введены неверные данные.")));
        QCOMPARE(journalShown, signedIn ? 1 : 0);
        QCOMPARE(Form23->isVisible(), !signedIn); // closed when the journal closes
        // With no session the role is compared as AccessRole::None, and the journal must report
        // the same role either way.
        QCOMPARE(int(Form23->session() ? Form23->session()->role() : AccessRole::None), role);
        QCOMPARE(int(Form1->session().role()), role);
        // A sign-in leaves the journal on shift 1; without one it stays at 0.
        QCOMPARE(Form1->shiftNumber, signedIn ? 1 : 0);

        // The refused rows expect every control enabled, so a refusal must not apply any role's
        // restrictions.
        QCOMPARE(Form1->Button1->isEnabled(), add);
        QCOMPARE(Form1->Button2->isEnabled(), change);
        // Button3 follows the same change flag as Button2.
        QCOMPARE(Form1->Button3->isEnabled(), change);
        for (QWidget* control : QList<QWidget*>{Form1->RadioButton1, Form1->RadioButton4, Form1->CBox1, Form1->Button8,
                                                Form1->DBGrid2, Form1->DateT})
            QCOMPARE(control->isEnabled(), browse);
        QCOMPARE(Form1->N2->menuAction()->isEnabled(), reference);
        QCOMPARE(Form1->N11->isEnabled(), reference);
        // Usable for every role.
        QVERIFY(Form1->N7->menuAction()->isEnabled());
        QVERIFY(Form1->N5->isEnabled());
        QVERIFY(Form1->Button4->isEnabled());
        if (signedIn) {
            // Whatever the role, a sign-in must give each of the four shift queries this ok value.
            for (int shift = 1; shift <= 4; ++shift)
                QCOMPARE(dataModule.smenaQuery(shift).param("ok").toString(), QStringLiteral("ta"));
            // Trimming the last attempt matches the "shift master with blanks" row, where the
            // typed text carries spaces and a tab that sign-in ignores.
            const auto typed = std::ranges::find_if(roleLogins(), [&](const RoleLogin& login) {
                return login.firstPassword == attempts.last().trimmed();
            });
            // Every row that signs in must end with a known password, or typed could not be
            // dereferenced below.
            QVERIFY(typed != roleLogins().end());
            Query who(dataModule.ADO_DB);
            who.setText(QStringLiteral("select session_user::text as login"));
            who.open();
            // session_user is the login the connection was opened with: the role's own login when
            // the database has one per role, otherwise the program's own "sys".
            QCOMPARE(who.asString(QStringLiteral("login")),
                     database.logins() == TestDatabase::Logins::PerRole ? typed->login : QStringLiteral("sys"));
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        db = std::make_unique<TestDatabase>();
        module = std::make_unique<TestDataModule>(*db);
    }

    // With no stamp row, the first version check in a test writes the build's stamp, which the
    // "empty table" row expects.
    void init() { db->exec("delete from accounts_dep.ver"); }
    // A sign-in reopens the program's connection as the role's login: the next
    // test starts from the program's own login again.
    void cleanup()
    {
        (*module)->ADO_DB.close();
        (*module)->ADO_DB.setConnectionString(db->connectionString());
        (*module)->ADO_DB.open();
    }

    // Dates come as "Mmm dd yyyy" and times as "hh:mm:ss"; the date becomes a yyyymmdd int and the
    // time becomes seconds since midnight.
    void buildDateLetters_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::addColumn<int>("expectedDate");
        QTest::addColumn<int>("expectedTime");
        const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        for (int m = 1; m <= 12; ++m) {
            // For month m the expected date is 20260000 + m*100 + 15; for example "Mar 15 2026"
            // gives 20260315, and "00:00:01" gives 1 second.
            QTest::newRow(months[m - 1]) << QStringLiteral("%1 15 2026").arg(months[m - 1]) << "00:00:01"
                                         << 20260000 + m * 100 + 15 << 1;
        }
        // A one-digit day is padded with a space; 23*3600 + 59*60 + 59 = 86399, the last second of
        // a day.
        QTest::newRow("single-digit day") << "Mar  1 2027" << "23:59:59" << 20270301 << 86399;
        // Text without digits gives the fallback 19000101 and 0 instead of failing.
        QTest::newRow("no real values") << "??? ?? ????" << "??:??:??" << 19000101 << 0;
    }

    void buildDateLetters()
    {
        QFETCH(QString, date);
        QFETCH(QString, time);
        QFETCH(int, expectedDate);
        QFETCH(int, expectedTime);
        const BuildStamp stamp = parseBuildStamp(date, time);
        QCOMPARE(stamp.date, expectedDate);
        QCOMPARE(stamp.time, expectedTime);
    }

    void programStampIsTheBuilds()
    {
        // The running program's own stamp must lie between the lower bound below and today's date,
        // so it cannot be the fallback.
        const BuildStamp stamp = programBuildStamp();
        QVERIFY(stamp.date >= 20260101);
        // Today as a yyyymmdd int, so a later date compares greater.
        QVERIFY(stamp.date <= QDate::currentDate().toString("yyyyMMdd").toInt());
    }

    void versionCheck_data()
    {
        // Each row gives the stamp stored before the check, the stamp stored after it, and whether
        // the check ends the program, for a build stamped 20261212.40000. An empty, older or equal
        // stamp is replaced by the build's; a newer one is kept and ends the program.
        QTest::addColumn<QList<int>>("before");
        QTest::addColumn<QList<int>>("after");
        QTest::addColumn<bool>("ends");
        const BuildStamp build{20261212, 40000};
        Q_UNUSED(build);
        QTest::newRow("empty table") << QList<int>{} << QList<int>{20261212, 40000} << false;
        QTest::newRow("older day") << QList<int>{20261211, 80000} << QList<int>{20261212, 40000} << false;
        QTest::newRow("same day, earlier") << QList<int>{20261212, 39999} << QList<int>{20261212, 40000} << false;
        QTest::newRow("equal") << QList<int>{20261212, 40000} << QList<int>{20261212, 40000} << false;
        // 40001 seconds is later than the build's 40000 on the same day, so a newer program
        // stamped the database.
        QTest::newRow("same day, later") << QList<int>{20261212, 40001} << QList<int>{20261212, 40001} << true;
        QTest::newRow("newer day") << QList<int>{20261213, 0} << QList<int>{20261213, 0} << true;
    }

    void versionCheck()
    {
        QFETCH(QList<int>, before);
        QFETCH(QList<int>, after);
        QFETCH(bool, ends);
        // Only rows with a stamp store one; the "empty table" row keeps the table as init left it.
        if (!before.isEmpty())
            db->exec("insert into accounts_dep.ver (d, t) values (:d, :t)", {{"d", before[0]}, {"t", before[1]}});
        const AppWindows windows;
        // Set before show, so the check compares against this fixed stamp rather than the
        // program's own.
        Form23->buildStamp = {20261212, 40000};
        QSignalSpy terminate(Form23, &TForm23::terminateRequested);
        MessageLog log;
        Form23->show(); // activation runs the check
        QCOMPARE(storedStamp(), after);
        // An ending check emits terminateRequested once and starts Timer1, whose tick ends the
        // program, as signInTimerEndsTheProgram shows.
        QCOMPARE(terminate.count(), ends ? 1 : 0);
        QCOMPARE(Form23->Timer1->isActive(), ends);
        QCOMPARE(log.texts(), ends ? QStringList{"Версия программы не соответсвует БД! Запустите программу через 5 мин."} : QStringList{});
        // The title shows the build stamp as date.time.
        QCOMPARE(Form23->windowTitle(), QStringLiteral("Авторизация (build: 20261212.40000)"));
        // The journal's timer runs the same check.
        db->exec("update accounts_dep.ver set t = t + 100000");
        Form1->Timer1Timer();
        // Rows that already ended see their second signal; the others see their first.
        QCOMPARE(terminate.count(), ends ? 2 : 1);
        Form23->hide();
    }

    // The journal's timer runs the version check through the application: while
    // the server cannot be reached it says so once, not once a tick, and is
    // quiet again when the server is back.
    void versionCheckWhileTheServerIsDown()
    {
        const AppWindows windows;
        MessageLog log;
        Connection& connection = (*module)->ADO_DB;
        ServerGone gone(*db, connection);
        // Three ticks while the server is gone; the connection remembers that it is down, so only
        // the first tick shows a message.
        for (int tick = 0; tick < 3; ++tick)
            QMetaObject::invokeMethod(Form1->Timer1, "timeout");
        // calls() counts every message, whatever its text or caption.
        QCOMPARE(log.calls().size(), 1);
        QVERIFY(log.texts().first().startsWith(u"Подключение к БД отсутсвует!!!"));

        // After back() the next tick succeeds, adds no message and clears the remembered state.
        gone.back();
        QMetaObject::invokeMethod(Form1->Timer1, "timeout");
        QCOMPARE(log.calls().size(), 1);
        QVERIFY(!connection.isKnownDown());
    }

    void screenshot()
    {
        // Set TABEL_SCREENSHOT_DIR to keep a picture of the sign-in.
        const QString directory = qEnvironmentVariable("TABEL_SCREENSHOT_DIR");
        // Without the variable the test is skipped, not failed.
        if (directory.isEmpty())
            QSKIP("TABEL_SCREENSHOT_DIR is not set");
        QDir().mkpath(directory);
        const AppWindows windows;
        Form23->show();
        // A password is typed so the picture shows the masked field.
        Form23->Edit1->setText("8604");
        QVERIFY(Form23->grab().save(QDir(directory).filePath("signin.png")));
        Form23->hide();
    }

    void signInTimerEndsTheProgram()
    {
        const AppWindows windows;
        QSignalSpy terminate(Form23, &TForm23::terminateRequested);
        // The timer waits 5 seconds and stays stopped until a version check fails.
        QCOMPARE(Form23->Timer1->interval(), 5000);
        QVERIFY(!Form23->Timer1->isActive());
        // Called directly, without waiting for a tick.
        Form23->Timer1Timer();
        QCOMPARE(terminate.count(), 1);
    }

    void roles_data()
    {
        // In the rows that do not sign in, the role is none and all four flags are true, matching
        // the enabled-by-default journal.
        QTest::addColumn<QStringList>("attempts");
        QTest::addColumn<int>("wrong");       // messages "Введены неверные данные."
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<int>("role");
        QTest::addColumn<bool>("add");        // "Добавить"
        QTest::addColumn<bool>("change");     // "Изменить", "Удалить"
        QTest::addColumn<bool>("browse");     // shift buttons, day off, refresh, grid, date
        QTest::addColumn<bool>("reference");  // "Справочники", "Табель по времени"
        // Short names for the roles' int values used in the rows below.
        const int ro = int(AccessRole::ReadOnly), sm = int(AccessRole::ShiftMaster), wh = int(AccessRole::Warehouse),
                  ad = int(AccessRole::Administrator), none = int(AccessRole::None);
        QTest::newRow("read-only") << QStringList{"ledgro"} << 0 << true << ro << false << false << false << false;
        // Spaces and a tab around the password are ignored.
        QTest::newRow("shift master with blanks") << QStringList{"  forelap\t "} << 0 << true << sm << true << false << true << false;
        QTest::newRow("warehouse") << QStringList{"storq"} << 0 << true << wh << false << false << true << false;
        QTest::newRow("administrator") << QStringList{"63570284"} << 0 << true << ad << true << true << true << true;
        QTest::newRow("second administrator") << QStringList{"8604"} << 0 << true << ad << true << true << true << true;
        // Letter case counts, so a capital first letter is refused.
        QTest::newRow("capital first letter") << QStringList{"Forelap"} << 1 << false << none << true << true << true << true;
        QTest::newRow("wrong") << QStringList{"forelap1"} << 1 << false << none << true << true << true << true;
        // An empty password counts as wrong data too.
        QTest::newRow("empty") << QStringList{""} << 1 << false << none << true << true << true << true;
        // The first attempt is refused with one message, and the second signs in.
        QTest::newRow("wrong then right") << QStringList{"ledgro!", "storq"} << 1 << true << wh << false << false << true << false;
    }

    void roles() { signInWithRoles(*db, **module); }

    // A database whose roles have no logins of their own: the program compares
    // the passwords, and stays signed in as its own login.
    void rolesWithoutRoleLogins_data() { roles_data(); }
    void rolesWithoutRoleLogins()
    {
        // A second database that has only the program's login. Its module is built and destroyed
        // in the inner block, before the database it uses.
        TestDatabase programOnly(TestDatabase::Logins::ProgramOnly);
        {
            TestDataModule own(programOnly);
            signInWithRoles(programOnly, *own);
        }
        // Points the global DataModule6 back at the shared module once the inner one is gone, so
        // later tests do not reach the destroyed one.
        DataModule6 = &**module;
    }

    // The server refuses one login for another reason than its password: the
    // user is told the server's answer, not that the password is wrong.
    void serverRefusalIsTold()
    {
        // Takes CONNECT from PUBLIC and from the named login. The scope guard gives it back when
        // the function returns, including after a failed QCOMPARE, which returns early.
        db->adminExec(QStringLiteral("REVOKE CONNECT ON DATABASE %1 FROM PUBLIC, tabel_sklad").arg(db->name()));
        const auto restore = qScopeGuard([this] {
            db->adminExec(QStringLiteral("GRANT CONNECT ON DATABASE %1 TO PUBLIC, tabel_sklad").arg(db->name()));
        });
        const AppWindows windows;
        MessageLog log;
        // Any modal show of the journal fails the test: a refused connection must never lead to
        // sign-in.
        ScopedShowModalHandler journal([](QDialog&) { QFAIL("signed in"); });
        Form23->show();
        Form23->Edit1->setText(QStringLiteral("storq"));
        QTest::mouseClick(Form23->Button1, Qt::LeftButton);
        QCOMPARE(log.texts().size(), 1);
        // The message is a fixed prefix followed by the server's own text; the second argument
        // prints the message if the check fails.
        QVERIFY2(log.texts().first().startsWith(QStringLiteral("Сервер базы данных не впустил: ")), qPrintable(log.texts().first()));
        QVERIFY2(log.texts().first().contains(QStringLiteral("permission denied for database")), qPrintable(log.texts().first()));
        // No session is kept after the refusal.
        QVERIFY(!Form23->session());
        Form23->hide();
    }

    // The program's own login does the version check and nothing else.
    void programLoginServesTheVersionCheckAlone()
    {
        Connection program;
        // Opened with the built-in login, not the test's connection string.
        program.setConnectionString(buildConnectionString(db->name(), QStringLiteral("localhost")));
        program.open();
        // The table is empty after init, so the check writes the given stamp and reports Current.
        QCOMPARE(checkVersion(program, {20261212, 40000}), VersionVerdict::Current);
        QCOMPARE(storedStamp(), (QList<int>{20261212, 40000}));
        // Each of these tables must refuse this login.
        for (const QString& sql : {QStringLiteral("select count(*) from accounts_dep.smena"),
                                   QStringLiteral("select count(*) from accounts_dep.person"),
                                   QStringLiteral("select count(*) from accounts_dep.change_history")}) {
            Query query(program);
            query.setText(sql);
            try {
                query.open();
                // Reaching this line means the server returned rows, so the statement is named in
                // the failure.
                QFAIL(qPrintable(sql));
            } catch (const DbError& error) {
                // 42501 is PostgreSQL's insufficient_privilege: the login lacks rights on the
                // table.
                QCOMPARE(error.sqlState(), QStringLiteral("42501"));
            }
        }
    }

    void passwordIsMaskedAndButtonsHaveTheirRoles()
    {
        const AppWindows windows;
        // The field masks what is typed, and Button1, as the default button, is the one Enter
        // clicks.
        QCOMPARE(Form23->Edit1->echoMode(), QLineEdit::Password);
        QVERIFY(Form23->Button1->isDefault());
        MessageLog log;
        Form23->show();
        // Escape closes the sign-in window.
        QTest::keyClick(Form23, Qt::Key_Escape);
        QVERIFY(!Form23->isVisible());
    }

    void cleanupTestCase()
    {
        // The module goes first, since it holds a connection to db.
        module.reset();
        db.reset();
    }
};

TABEL_TEST_MAIN(SignInTest)
#include "tst_signin.moc"
