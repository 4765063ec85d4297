/*
 * Drives one run: takes the run lock, clears unfinished backups, surveys every database before any
 * is touched, then upgrades them one by one in the order Upgrade::all() gives. run() reports each
 * stage through RunReport and ends at the first upgrade() that returns false, so the databases
 * after it stay as they were. upgrade() owns one database's transaction: begin() takes the file
 * exclusively, a backup is written when the file exists and is behind, update() runs, the backup
 * is kept, and commit() decides what stays.
 */
#include "updaterunner.h"

#include "databasebackup.h"
#include "databasesurvey.h"
#include "runlock.h"
#include "runreport.h"
#include "sqliteconnection.h"
#include "testpoint.h"
#include "updatebase.h"
#include "upgrade.h"

#include <QtSql/qsqldatabase.h>
#include <QtSql/qsqlerror.h>

#include <memory>

UpdateRunner::UpdateRunner(QObject *parent) : QObject(parent) { }

UpdateRunner::~UpdateRunner() = default;

int UpdateRunner::run()
{
    // The lock lives until run() returns, on every return path.
    RunLock lock;
    if (!lock.acquire()) {
        qWarning("%s", qUtf8Printable(lock.failure()));
        return 1;
    }
    testPoint("locked");
    RunReport::started();
    if (lock.tookOverAbandonedLock())
        RunReport::lockTakenOver(lock.abandonedBy());
    // Backups left by an interrupted run are cleared before this run writes any of its own.
    for (const QString &path : DatabaseBackup::removeUnfinished())
        RunReport::unfinishedBackupRemoved(path);

    const QList<Upgrade> &upgrades = Upgrade::all();
    QList<DatabaseSurvey> surveys;
    // Every survey is taken before the first upgrade, so each plan shows the state this run
    // started from.
    for (const Upgrade &upgrade : upgrades) {
        surveys.append(DatabaseSurvey::of(upgrade.name()));
        RunReport::plan(upgrade, surveys.last());
    }

    QList<int> before;
    QList<int> after;
    for (qsizetype i = 0; i < upgrades.size(); ++i) {
        before.append(0);
        after.append(0);
        // Each database gets zero slots that upgrade() fills through pointers; a failing upgrade
        // returns at once, so the finished report is written only for a full run.
        if (!upgrade(i, surveys.at(i), &before.last(), &after.last()))
            return 1;
    }
    RunReport::finished(before, after);
    return 0;
}

// One database, all or nothing: what the step did is committed once at its
// end (also when the step itself reports a failure, as a step always has),
// and undone as a whole when its transaction cannot go on.
bool UpdateRunner::upgrade(
    qsizetype index, const DatabaseSurvey &before, int *versionBefore, int *versionAfter)
{
    const Upgrade &upgrade = Upgrade::all().at(index);
    const QString name = upgrade.name();
    // A file that exists but cannot be read, and not just because another program held it, is
    // refused before any upgrader opens it.
    if (before.exists && !before.readable && !before.busy) {
        RunReport::stopped(
            index, tr("%1 cannot be read as a database (%2)").arg(name, before.error));
        return false;
    }

    const std::unique_ptr<UpdateBase> upgrader = upgrade.create();
    const QSqlError refused = upgrader->begin();
    if (refused.isValid()) {
        const QString reason = refused.text();
        // The checks are tried in order: a busy or locked file first, then a read-only one, and
        // any other error gets the general line.
        RunReport::stopped(index,
            SqliteConnection::isBusy(refused)
                ? tr("%1 is in use by another program (%2)").arg(name, reason)
                : SqliteConnection::isReadOnly(refused)
                ? tr("%1 cannot be written (%2)").arg(name, reason)
                : tr("%1 cannot be opened for the upgrade (%2)").arg(name, reason));
        return false;
    }
    *versionBefore = upgrader->version();
    std::unique_ptr<DatabaseBackup> backup;
    // A file the survey found missing, or one already at the target version, gets no backup.
    if (before.exists && upgrader->version() < upgrade.targetVersion) {
        backup
            = std::make_unique<DatabaseBackup>(QSqlDatabase::database(), name, upgrader->version());
        if (!backup->write()) {
            upgrader->rollBack();
            RunReport::stopped(index, tr("%1 cannot be backed up (%2)").arg(name, backup->error()));
            return false;
        }
    }

    const bool updated = upgrader->update();
    // A stopped step is undone and needs no backup.
    if (backup && !upgrader->stopped()) {
        // The backup is kept only when the step was not stopped; if keeping it fails, the whole
        // step is undone even after a successful update().
        if (!backup->keep()) {
            upgrader->rollBack();
            RunReport::stopped(index, tr("%1 cannot be backed up (%2)").arg(name, backup->error()));
            return false;
        }
        RunReport::backedUp(upgrade, upgrader->version(), backup->path());
    }
    QString error;
    // Commit runs even when update() returned false, so work done before the failure is kept; a
    // stopped step is rolled back by commit() instead, with its reason.
    if (!upgrader->commit(&error)) {
        RunReport::stopped(index,
            tr("the upgrade of %1 was undone, nothing of it was kept (%2)").arg(name, error));
        return false;
    }
    testPoint("committed");
    // From here the failure is reported with index + 1, after this database's changes were
    // committed.
    if (!updated) {
        RunReport::stopped(index + 1, tr("the upgrade of %1 failed").arg(name));
        return false;
    }
    *versionAfter = UpdateBase::readVersion(QSqlDatabase::database());
    return true;
}
