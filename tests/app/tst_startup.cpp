/*
 * Tests startup: turning the command line into an ODBC connection string for the PostgreSQL
 * driver, connecting a TDataModule6 with it, and making runTabel end before sign-in when the
 * database cannot be reached. MessageLog captures the message boxes, so each failure is checked by
 * its text, caption and flags.
 */
#include "data/ConnectionString.h"
#include "app/Startup.h"
#include "data/Unit6.h"
#include "tests/fixture/MessageLog.h"
#include "tests/fixture/TestDatabase.h"
#include "tests/fixture/TestMain.h"

#include <QtTest>

// The command line, the connection string it makes and the connection itself.
class StartupTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void connectionStringFromCommandLine_data()
    {
        // The driver options that every connection string ends with; only DATABASE and SERVER
        // change between rows.
        const QString tail = QStringLiteral(
            ";PORT=5432;UID=sys;PWD=kelbrow;SSLmode=allow;"
            "ReadOnly=0;Protocol=7.4;FakeOidIndex=0;ShowOidColumn=0;RowVersioning=0;ShowSystemTables=0;Fetch=100;UnknownSizes=0;MaxVarcharSize=255;MaxLongVarcharSize=8190;"
            "Debug=0;CommLog=0;UseDeclareFetch=0;TextAsLongVarchar=1;UnknownsAsLongVarchar=0;BoolsAsChar=1;Parse=0;ExtraSysTablePrefixes=;LFConversion=1;UpdatableCursors=1;"
            "TrueIsMinus1=0;BI=0;ByteaAsLongVarBinary=1;UseServerSidePrepare=1;LowerCaseIdentifier=0;D6=-101;OptionalErrors=0;XaOpt=1");
        const QString head = QStringLiteral("DRIVER={PostgreSQL UNICODE};DATABASE=");
        // Fewer than two arguments, or an empty server, fall back to the built-in database on
        // localhost.
        const QString builtIn = head + "mirel_erp;SERVER=localhost" + tail;
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << QStringList{} << builtIn;
        QTest::newRow("database only") << QStringList{"other_db"} << builtIn;
        // The server text is used as given, spaces included, and so is a database name containing
        // a space.
        QTest::newRow("database and server") << QStringList{"plant db", " 10.0.0.5 "} << head + "plant db;SERVER= 10.0.0.5 " + tail;
        QTest::newRow("empty server") << QStringList{"other_db", ""} << builtIn;
        // Arguments after the second are ignored.
        QTest::newRow("extra arguments") << QStringList{"a", "b", "c"} << head + "a;SERVER=b" + tail;
    }

    void connectionStringFromCommandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        QCOMPARE(connectionStringFromArguments(arguments), expected);
    }

    void connectsToAnExistingDatabase()
    {
        TestDatabase db;
        TDataModule6 module;
        MessageLog log;
        // The arguments are the database, then the server, as on the command line.
        QVERIFY(connectDatabase(module, {db.name(), "localhost"}));
        QVERIFY(log.calls().isEmpty());
        // Asking for current_database() proves that the module's Control query runs on the test
        // database.
        module.Control.setText(QStringLiteral("select current_database() as cnt"));
        module.Control.open();
        QCOMPARE(module.Control.asString("cnt"), db.name());
    }

    void failedConnectionShowsTheMessage()
    {
        TDataModule6 module;
        MessageLog log;
        // A database that does not exist makes the connection fail.
        QVERIFY(!connectDatabase(module, {"tabel_no_such_database", "localhost"}));
        QCOMPARE(log.calls().size(), 1);
        QCOMPARE(log.calls().first().text, QStringLiteral("Подключение к БД отсутсвует!!!"));
        QCOMPARE(log.calls().first().caption, QStringLiteral("Ошибка!"));
        // The box has only OK and the stop icon, and the connection stays closed.
        QCOMPARE(log.calls().first().flags, MessageOk | MessageIconStop);
        QVERIFY(!module.ADO_DB.isOpen());
    }

    void applicationEndsBeforeSignInWhenTheServerIsMissing()
    {
        MessageLog log;
        // runTabel returns 0 after showing that one message.
        QCOMPARE(runTabel({"tabel_no_such_database", "localhost"}), 0);
        QCOMPARE(log.texts(), QStringList{"Подключение к БД отсутсвует!!!"});
        // No window is left visible, so sign-in never appeared; the failure names any window that
        // was.
        for (const QWidget* window : QApplication::topLevelWidgets())
            QVERIFY2(!window->isVisible(), qPrintable(window->windowTitle()));
        // The global data module is left null.
        QCOMPARE(DataModule6, nullptr);
    }
};

TABEL_TEST_MAIN(StartupTest)
#include "tst_startup.moc"
