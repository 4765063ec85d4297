#include "updaterunner.h"

#include "databasebackup.h"
#include "databaserestore.h"
#include "databasesurvey.h"
#include "quickcheck.h"
#include "runlock.h"
#include "runobserver.h"
#include "runreport.h"
#include "sqliteconnection.h"
#include "updatebase.h"
#include "upgrade.h"

#include <QtCore/qdir.h>
#include <QtSql/qsqldatabase.h>
#include <QtSql/qsqlerror.h>
#include <QtSql/qsqlquery.h>

#include <memory>

namespace {

// How much of the file holds nothing: a step that copies tables leaves the
// pages of the old ones free, and SQLite keeps them for later rows.
void readPages(const QSqlDatabase &db, DatabaseOutcome *outcome)
{
    QSqlQuery query(db);
    if (query.exec(QStringLiteral("PRAGMA page_count")) && query.next())
        outcome->pages = query.value(0).toLongLong();
    if (query.exec(QStringLiteral("PRAGMA freelist_count")) && query.next())
        outcome->freePages = query.value(0).toLongLong();
}

// Counts what the upgrader logged into the database's outcome, however the
// upgrade ends.
class FailedStatementsRecord
{
public:
    FailedStatementsRecord(const UpdateBase &upgrader, DatabaseOutcome *outcome)
        : m_upgrader(upgrader), m_outcome(outcome)
    { }
    ~FailedStatementsRecord() { m_outcome->failedStatements = m_upgrader.failedStatements(); }

private:
    Q_DISABLE_COPY(FailedStatementsRecord)
    const UpdateBase &m_upgrader;
    DatabaseOutcome *const m_outcome;
};

} // namespace

UpdateRunner::UpdateRunner(RunObserver *observer, QObject *parent)
    : QObject(parent), m_observer(observer)
{ }

bool UpdateRunner::isNewer(const Upgrade &upgrade, bool readable, int version)
{
    return readable && upgrade.targetVersion > 0 && version > upgrade.targetVersion;
}

QString UpdateRunner::newerText(const Upgrade &upgrade, int version)
{
    return tr("%1 is at version %2, newer than version %3 that this program knows")
        .arg(upgrade.name())
        .arg(version)
        .arg(upgrade.targetVersion);
}

QString UpdateRunner::newerReason(const QStringList &newer)
{
    return tr("%1; no database was changed (install the release that wrote it)")
        .arg(newer.join(QLatin1String(", ")));
}

DiskSpace::Need UpdateRunner::spaceNeed(const Upgrade &upgrade, const DatabaseSurvey &survey)
{
    if (!survey.exists)
        return DiskSpace::creationNeed(upgrade.name());
    // A file read only to look at it may not open while an interrupted write
    // waits to be rolled back; its upgrade is counted all the same.
    const bool pending = survey.readable ? survey.version < upgrade.targetVersion
                                         : survey.hotJournal && !survey.busy;
    if (!pending)
        return DiskSpace::Need {upgrade.name()};
    return DiskSpace::upgradeNeed(upgrade.name(), survey.size, upgrade.copiesTables);
}

QString UpdateRunner::shortfallText(const DiskSpace::Shortfall &shortfall)
{
    return tr("not enough disk space for %1: it needs %2 free in %3, %4 are free")
        .arg(shortfall.database, DiskSpace::sizeText(shortfall.needed), shortfall.folder,
            DiskSpace::sizeText(shortfall.available));
}

UpdateRunner::~UpdateRunner() = default;

int UpdateRunner::run()
{
    m_summary = RunSummary();
    RunLock lock;
    if (!lock.acquire()) {
        m_summary.outcome = lock.failure();
        qWarning("%s", qUtf8Printable(m_summary.outcome));
        return 1;
    }
    RunReport::started();
    if (lock.tookOverAbandonedLock())
        RunReport::lockTakenOver(lock.abandonedBy());
    const QList<Upgrade> &upgrades = Upgrade::all();
    for (const QString &path : DatabaseBackup::removeUnfinished())
        RunReport::unfinishedBackupRemoved(path);
    for (const QString &path : DatabaseRestore::removeUnfinished())
        RunReport::unfinishedRestoreRemoved(path);

    QList<DatabaseSurvey> surveys;
    for (const Upgrade &upgrade : upgrades) {
        surveys.append(DatabaseSurvey::of(upgrade.name()));
        RunReport::plan(upgrade, surveys.last());
        DatabaseOutcome outcome;
        outcome.existed = surveys.last().exists;
        outcome.readable = surveys.last().readable;
        outcome.versionBefore = surveys.last().version;
        m_summary.databases.append(outcome);
    }

    // Nothing is opened where a database or a file beside it is no regular
    // file: SQLite would wait on a FIFO for ever, or write into a device.
    QStringList refusals;
    for (const DatabaseSurvey &survey : std::as_const(surveys)) {
        if (!survey.refusal.isEmpty())
            refusals.append(survey.refusal);
    }
    if (!refusals.isEmpty()) {
        m_summary.outcome = RunReport::stopped(
            0, tr("%1; no database was changed").arg(refusals.join(QLatin1String("; "))));
        return 1;
    }

    // A database that a newer release has already upgraded is refused before
    // anything is changed: this program's statements would take its version
    // back and a later release would then run its own upgrades again over a
    // schema that already has them.
    QStringList newer;
    for (qsizetype i = 0; i < upgrades.size(); ++i) {
        if (isNewer(upgrades.at(i), surveys.at(i).readable, surveys.at(i).version))
            newer.append(newerText(upgrades.at(i), surveys.at(i).version));
    }
    if (!newer.isEmpty()) {
        m_summary.outcome = RunReport::stopped(0, newerReason(newer));
        return 1;
    }

    // Nor does a run start that would fill the disk on its way: it would
    // have to undo minutes of work at the point where no byte is left.
    QList<DiskSpace::Need> needs;
    for (qsizetype i = 0; i < upgrades.size(); ++i)
        needs.append(spaceNeed(upgrades.at(i), surveys.at(i)));
    DiskSpace::Shortfall shortfall;
    if (!DiskSpace::check(needs, &shortfall, m_freeSpaceQuery)) {
        m_summary.outcome = RunReport::stopped(
            0, tr("%1; no database was changed").arg(shortfallText(shortfall)));
        return 1;
    }

    for (qsizetype i = 0; i < upgrades.size(); ++i) {
        const bool upgraded = upgrade(i, surveys.at(i), &m_summary.databases[i]);
        // The upgrader and its backup are gone with their handles, so the
        // connection goes without a word, and the next upgrader registers
        // the default connection afresh instead of replacing this one.
        QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));
        if (!upgraded)
            return 1;
    }
    QList<int> before;
    QList<int> after;
    for (const DatabaseOutcome &outcome : std::as_const(m_summary.databases)) {
        before.append(outcome.versionBefore);
        after.append(outcome.versionAfter);
    }
    m_summary.outcome = RunReport::finished(before, after);
    return 0;
}

// One database, all or nothing: what the step did is committed once at its
// end (also when the step itself reports a failure, as a step always has),
// and undone as a whole when its transaction cannot go on.
bool UpdateRunner::upgrade(qsizetype index, const DatabaseSurvey &before, DatabaseOutcome *outcome)
{
    const Upgrade &upgrade = Upgrade::all().at(index);
    const QString name = upgrade.name();
    if (before.exists && !before.readable && !before.busy) {
        m_summary.outcome = RunReport::stopped(
            index, tr("%1 cannot be read as a database (%2)").arg(name, before.error));
        return false;
    }

    const std::unique_ptr<UpdateBase> upgrader = upgrade.create();
    const FailedStatementsRecord record(*upgrader, outcome);
    upgrader->setObserver(m_observer);
    const QSqlError refused = upgrader->begin();
    if (refused.isValid()) {
        const QString reason = refused.text();
        m_summary.outcome = RunReport::stopped(index,
            SqliteConnection::isBusy(refused)
                ? tr("%1 is in use by another program (%2)").arg(name, reason)
                : SqliteConnection::isReadOnly(refused)
                ? tr("%1 cannot be written (%2)").arg(name, reason)
                : tr("%1 cannot be opened for the upgrade (%2)").arg(name, reason));
        return false;
    }
    // Read again under the lock: another program may have changed the file
    // since the survey.
    if (isNewer(upgrade, true, upgrader->version())) {
        upgrader->rollBack();
        outcome->versionBefore = upgrader->version();
        m_summary.outcome
            = RunReport::stopped(index, newerReason({newerText(upgrade, upgrader->version())}));
        return false;
    }
    outcome->readable = true;
    outcome->versionBefore = upgrader->version();
    RunObserver::watch(QSqlDatabase::database(), m_observer);
    // A database that gets a backup is checked through it; one that is
    // already current still gets the step's statements and is checked here,
    // so that nothing is written on top of damage.
    if (before.exists && upgrader->version() >= upgrade.targetVersion) {
        const ObservedStep step(m_observer, name, tr("checking it"));
        const QuickCheck check = QuickCheck::of(QSqlDatabase::database());
        if (check.result != QuickCheck::Sound) {
            upgrader->rollBack();
            m_summary.outcome = RunReport::stopped(index,
                check.result == QuickCheck::Damaged
                    ? tr("%1 is damaged: %2; nothing of it was changed (dbupdate --list-backups "
                         "lists its backups)")
                          .arg(name, check.detail)
                    : tr("%1 cannot be checked (%2); nothing of it was changed")
                          .arg(name, check.detail));
            return false;
        }
    }
    outcome->reached = true;
    std::unique_ptr<DatabaseBackup> backup;
    if (before.exists && upgrader->version() < upgrade.targetVersion) {
        backup = std::make_unique<DatabaseBackup>(
            QSqlDatabase::database(), name, upgrader->version(), m_observer);
        const ObservedStep step(m_observer, name, tr("writing its backup"));
        if (!backup->write()) {
            upgrader->rollBack();
            m_summary.outcome = RunReport::stopped(
                index, tr("%1 cannot be backed up (%2)").arg(name, backup->error()));
            return false;
        }
    }

    const ObservedStep step(m_observer, name, tr("upgrading"));
    const bool updated = upgrader->update();
    // A stopped step is undone and needs no backup.
    if (backup && !upgrader->stopped()) {
        if (!backup->keep()) {
            upgrader->rollBack();
            m_summary.outcome = RunReport::stopped(
                index, tr("%1 cannot be backed up (%2)").arg(name, backup->error()));
            return false;
        }
        RunReport::backedUp(upgrade, upgrader->version(), backup->path());
        outcome->backup = QDir::current().relativeFilePath(backup->path());
    }
    QString error;
    if (!upgrader->commit(&error)) {
        m_summary.outcome = RunReport::stopped(index,
            tr("the upgrade of %1 was undone, nothing of it was kept (%2)").arg(name, error));
        return false;
    }
    outcome->kept = true;
    outcome->versionAfter = UpdateBase::readVersion(QSqlDatabase::database());
    readPages(QSqlDatabase::database(), outcome);
    if (!updated) {
        m_summary.outcome = RunReport::stopped(index + 1, tr("the upgrade of %1 failed").arg(name));
        return false;
    }
    return true;
}
