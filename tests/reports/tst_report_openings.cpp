#include "reports/Unit18.h"
#include "tests/fixture/ReportWindows.h"
#include "tests/fixture/TestDatabase.h"
#include "tests/fixture/TestMain.h"
#include "tests/fixture/WindowSteps.h"
#include "ui/DatePicker.h"
#include "ui/RadioGroup.h"
#include "ui/ShowModal.h"

#include <QApplication>
#include <QDialog>
#include <QAction>
#include <QMap>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

// The keys of the pictures on the preview's toolbar, by action.
QMap<QString, qint64> toolbarPictureKeys(const QDialog& dialog)
{
    QMap<QString, qint64> keys;
    for (const QAction* action : dialog.findChildren<QAction*>()) {
        if (!action->icon().isNull())
            keys.insert(action->objectName(), action->icon().pixmap(QSize(24, 24)).cacheKey());
    }
    return keys;
}

} // namespace

// A report opened again and again: each preview is gone with its window and
// leaves nothing behind that grows with the openings.
class ReportOpeningsTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<TestDataModule> module;
    std::unique_ptr<ReportWindows> windows;

private Q_SLOTS:
    void initTestCase()
    {
        db = std::make_unique<TestDatabase>();
        module = std::make_unique<TestDataModule>(*db);
        db->exec("INSERT INTO accounts_dep.person (fio) VALUES ('Андреев Антон'), ('Борисов Борис')");
        db->exec("INSERT INTO accounts_dep.izdel (marka, nom, massa) VALUES ('КК-120', 'Кляммеры', 0.25)");
        db->exec("INSERT INTO accounts_dep.vid_oper (vid) VALUES ('Штамповка')");
        db->exec("INSERT INTO accounts_dep.oper (i_id, vid, naimen, cena_new) VALUES (1, 1, 0, 1)");
        db->exec("INSERT INTO accounts_dep.smena (data, smena, w_id, i_id, o_id, cena, kol_vo, brak, color) VALUES "
                 "('2026-02-02', 1, 1, 1, 1, 1.5, 10, 1, 0), ('2026-02-03', 1, 2, 1, 1, 1.5, 8, 0, 0)");
        windows = std::make_unique<ReportWindows>();
        Form18->applySession(Session(AccessRole::Administrator));
    }

    // The toolbar's pictures are shared by every opening: pictures read anew
    // each time would leave the pixmaps drawn from them in QPixmapCache under
    // keys never asked again. Nothing collects under the summary window either.
    void previewsLeaveNothingBehind()
    {
        Form18->DTPicker1->setDate(QDate(2026, 2, 1));
        Form18->DTPicker2->setDate(QDate(2026, 3, 1));
        Form18->RadioGroup1->setItemIndex(0);
        QList<QMap<QString, qint64>> keys;
        QList<int> objectsUnderSummary;
        const ScopedShowModalHandler preview([&](QDialog& dialog) {
            QCOMPARE(dialog.objectName(), QStringLiteral("ReportPreview"));
            keys << toolbarPictureKeys(dialog);
        });
        for (int opening = 0; opening < 3; ++opening) {
            Form18->Button1->click();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            objectsUnderSummary << int(Form18->findChildren<QObject*>().size());
        }
        QCOMPARE(keys.size(), 3);
        QVERIFY(keys.front().contains(QStringLiteral("printAction")));
        QVERIFY(keys.front().size() >= 10);
        QCOMPARE(keys[1], keys[0]);
        QCOMPARE(keys[2], keys[0]);
        QCOMPARE(objectsUnderSummary[1], objectsUnderSummary[0]);
        QCOMPARE(objectsUnderSummary[2], objectsUnderSummary[0]);
    }
};

TABEL_TEST_MAIN(ReportOpeningsTest)
#include "tst_report_openings.moc"
