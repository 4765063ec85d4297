#include "legacyset.h"
#include "messagecapture.h"
#include "recordingobserver.h"
#include "testworkdir.h"
#include "updaterunner.h"

#include <QtTest/qtest.h>

// A whole run in this process, with no terminal, watched by an observer of
// the test's own instead of the progress line.
class tst_UpdateRunner : public QObject
{
    Q_OBJECT
private slots:
    void observerFollowsTheRun();
};

// Each database's steps reach the observer in their order, each one ended
// before the next begins, progress comes only while a step is open, and each
// upgrade's failed statements are counted for its own database alone. A
// syslog.db whose version table lacks its column makes two statements of
// its upgrade fail, as in the upgrader's own test.
void tst_UpdateRunner::observerFollowsTheRun()
{
    TestWorkDir dir;
    QVERIFY(loadLegacySet());
    {
        TestDatabase syslog(QStringLiteral("syslog.db"));
        QVERIFY(syslog.exec(QStringLiteral("create table version(v integer, w integer)")));
    }
    RecordingObserver observer;
    MessageCapture log;
    UpdateRunner runner(&observer);
    QVERIFY2(runner.run() == 0, qPrintable(runner.summary().outcome));

    const QString end = QStringLiteral("end");
    QCOMPARE(observer.events,
        (QStringList {"profile.db: writing its backup", end, "profile.db: upgrading", end,
            "data.db: writing its backup", end, "data.db: upgrading", end, "qc.db: checking it",
            end, "qc.db: upgrading", end, "syslog.db: writing its backup", end,
            "syslog.db: upgrading", end}));
    QVERIFY2(observer.progress > 0, "the upgrades told nothing of their progress");
    QCOMPARE(observer.progressOutsideSteps, 0);

    QList<int> failed;
    for (const DatabaseOutcome &outcome : runner.summary().databases)
        failed.append(outcome.failedStatements);
    QCOMPARE(failed, (QList<int> {0, 0, 0, 2}));
    QCOMPARE(log.messages().filter(QStringLiteral("updatesyslog.cpp")).size(), 2);
}

QTEST_GUILESS_MAIN(tst_UpdateRunner)
#include "tst_updaterunner.moc"
