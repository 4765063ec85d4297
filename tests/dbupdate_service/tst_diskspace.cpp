#include "diskspace.h"
#include "legacyset.h"
#include "testworkdir.h"
#include "updaterunner.h"
#include "upgrade.h"

#include <QtCore/qdir.h>
#include <QtCore/qfile.h>
#include <QtCore/qfileinfo.h>
#include <QtSql/qsqlquery.h>
#include <QtTest/qtest.h>

// The runner's check of the disk space with the file system's answer stood
// in for: the run starts only when every database's need fits, counted one
// after the other, and a refused run changes nothing.
namespace {

qint64 freeBytes = 0;

qint64 standIn(const QString &)
{
    return freeBytes;
}

QMap<QString, QByteArray> databaseBytes()
{
    QMap<QString, QByteArray> result;
    for (const QString &db : legacyDatabases) {
        QFile file(db);
        result.insert(db, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    return result;
}

// What the estimate gives the upgrade of `db` of the legacy set.
qint64 need(const char *db)
{
    for (const Upgrade &upgrade : Upgrade::all()) {
        if (upgrade.name() == QLatin1String(db))
            return DiskSpace::upgradeNeed(
                upgrade.name(), QFileInfo(upgrade.name()).size(), upgrade.copiesTables)
                .total();
    }
    return -1;
}

} // namespace

class tst_DiskSpace : public QObject
{
    Q_OBJECT
private slots:
    void runNeedsItsSpace_data();
    void runNeedsItsSpace();
    void estimateCoversTheUpgrade();
};

void tst_DiskSpace::runNeedsItsSpace_data()
{
    QTest::addColumn<int>("freeCase");
    QTest::addColumn<QString>("refused"); // empty: the run goes ahead

    QTest::newRow("free space unknown") << 0 << "profile.db";
    QTest::newRow("nothing free") << 1 << "profile.db";
    QTest::newRow("just too little for profile.db") << 2 << "profile.db";
    QTest::newRow("enough for profile.db alone") << 3 << "data.db";
    QTest::newRow("enough for all") << 4 << QString();
}

void tst_DiskSpace::runNeedsItsSpace()
{
    QFETCH(int, freeCase);
    QFETCH(QString, refused);
    TestWorkDir dir;
    QVERIFY(loadLegacySet());
    const qint64 profile = need("profile.db");
    const qint64 all = profile + need("data.db") + need("syslog.db");
    const qint64 values[] = {-1, 0, profile - 1, profile, all};
    freeBytes = values[freeCase];
    const QMap<QString, QByteArray> before = databaseBytes();

    UpdateRunner runner;
    runner.setFreeSpaceQuery(standIn);
    const int status = runner.run();
    if (refused.isEmpty()) {
        QCOMPARE(status, 0);
        return;
    }
    QCOMPARE(status, 1);
    QVERIFY(databaseBytes() == before);
    QVERIFY(!QFileInfo::exists(QStringLiteral("backup")));
    const QString expected
        = QStringLiteral("dbupdate stopped: not enough disk space for %1: it needs %2 free in "
                         "%3, %4 are free; no database was changed")
              .arg(refused,
                  DiskSpace::sizeText(
                      refused == QLatin1String("profile.db") ? profile : profile + need("data.db")),
                  QDir::currentPath(), DiskSpace::sizeText(std::max<qint64>(freeBytes, 0)));
    QVERIFY2(runner.summary().outcome.startsWith(expected), qPrintable(runner.summary().outcome));
}

// The estimate is on the safe side of what an upgrade really takes: the
// backup, the copied tables and the journal at its largest.
void tst_DiskSpace::estimateCoversTheUpgrade()
{
    TestWorkDir dir;
    QVERIFY(loadLegacySet());
    // Rows enough that the copies, not the margins, dominate.
    QVERIFY(withDatabase(QStringLiteral("data.db"), [](QSqlDatabase db) {
        QSqlQuery query(db);
        return query.exec(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 "
                                         "from n where i < 3000) insert into curve(patientId, "
                                         "item, curve) select 1, 'PT', randomblob(2000) from n"));
    }));
    const qint64 size = QFileInfo(QStringLiteral("data.db")).size();
    const DiskSpace::Need estimate = DiskSpace::upgradeNeed(QStringLiteral("data.db"), size, true);
    freeBytes = qint64(1) << 40;
    UpdateRunner runner;
    runner.setFreeSpaceQuery(standIn);
    QVERIFY2(runner.run() == 0, qPrintable(runner.summary().outcome));
    const qint64 growth = QFileInfo(QStringLiteral("data.db")).size() - size;
    QVERIFY2(estimate.backup >= size, qPrintable(QString::number(estimate.backup)));
    // The journal holds at most every page of the file as it was.
    QVERIFY2(estimate.working >= growth + size,
        qPrintable(QStringLiteral("%1 < %2 + %3").arg(estimate.working).arg(growth).arg(size)));
}

QTEST_GUILESS_MAIN(tst_DiskSpace)
#include "tst_diskspace.moc"
