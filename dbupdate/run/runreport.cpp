/*
 * Writes a run's progress lines to the Qt log. Routine lines go through qDebug; lines about
 * interruptions, stops and incomplete outcomes go through qWarning. Each function builds one
 * translated line from an Upgrade, a DatabaseSurvey or lists of versions. stopped and finished
 * also return their line, so the caller can keep it as the run's outcome. Both walk
 * Upgrade::all(), so their index and lists follow its order.
 */
#include "runreport.h"

#include "databasesurvey.h"
#include "upgrade.h"

#include <QtCore/qdir.h>
#include <QtCore/qstringlist.h>

namespace {

// The text is passed as the argument to "%s", so a % in a path or a message is not read as a
// format directive.
void debug(const QString &line)
{
    qDebug("%s", qUtf8Printable(line));
}

void warning(const QString &line)
{
    qWarning("%s", qUtf8Printable(line));
}

} // namespace

void RunReport::started()
{
    debug(tr("dbupdate started in %1").arg(QDir::currentPath()));
}

// A pid of 0 or less means the owner is unknown, and the line names no process.
void RunReport::lockTakenOver(qint64 pid)
{
    warning(pid > 0 ? tr("the previous run was interrupted: process %1 left its lock behind; "
                         "this run takes it over and completes the upgrade")
                          .arg(pid)
                    : tr("the previous run was interrupted: it left its lock behind; this run "
                         "takes it over and completes the upgrade"));
}

void RunReport::unfinishedBackupRemoved(const QString &path)
{
    warning(tr("the previous run was interrupted while writing a backup: %1 removed").arg(path));
}

void RunReport::unfinishedRestoreRemoved(const QString &path)
{
    warning(tr("a restore was interrupted before it replaced the database: %1 removed").arg(path));
}

void RunReport::plan(const Upgrade &upgrade, const DatabaseSurvey &before)
{
    const QString name = upgrade.name();
    // This warning comes in addition to the plan line below. Example: at version 3 with target 5,
    // the first text is used; at version 5 or above, the second.
    if (before.interruptedWrite) {
        warning(before.version < upgrade.targetVersion
                ? tr("%1: a write to it was interrupted and SQLite rolled it back; its upgrade "
                     "from version %2 runs again")
                      .arg(name)
                      .arg(before.version)
                : tr("%1: a write to it was interrupted and SQLite rolled it back; it is at "
                     "version %2 and gets the statements of every run again")
                      .arg(name)
                      .arg(before.version));
    }
    QString line;
    // The order matters. A refusal comes first, then a missing file, a busy file and an unreadable
    // one. A version is reported only once the file could be read.
    if (!before.refusal.isEmpty()) {
        line = tr("%1: not opened: %2").arg(name, before.refusal);
    } else if (!before.exists) {
        line = upgrade.targetVersion > 0
            ? tr("%1: missing, will be created at version %2").arg(name).arg(upgrade.targetVersion)
            : tr("%1: missing, will be created empty").arg(name);
    } else if (before.busy) {
        line = tr("%1: in use by another program (%2)").arg(name, before.error);
    } else if (!before.readable) {
        line = tr("%1: cannot be read as a database: %2").arg(name, before.error);
    } else if (upgrade.targetVersion == 0) {
        line = tr("%1: version %2, nothing to upgrade").arg(name).arg(before.version);
    } else if (before.version > upgrade.targetVersion) {
        line = tr("%1: version %2, newer than version %3 that this program knows")
                   .arg(name)
                   .arg(before.version)
                   .arg(upgrade.targetVersion);
    } else if (before.version < upgrade.targetVersion) {
        line = tr("%1: version %2, will be upgraded to version %3")
                   .arg(name)
                   .arg(before.version)
                   .arg(upgrade.targetVersion);
    } else {
        line = tr("%1: version %2, up to date").arg(name).arg(before.version);
    }
    debug(line);
}

void RunReport::backedUp(const Upgrade &upgrade, int version, const QString &path)
{
    // The backup's path is shown relative to the working directory, as in the other lines of the
    // log.
    debug(tr("%1: version %2 backed up to %3")
              .arg(upgrade.name())
              .arg(version)
              .arg(QDir::current().relativeFilePath(path)));
}

QString RunReport::stopped(qsizetype firstSkipped, const QString &reason)
{
    // Example: with three upgrades and firstSkipped 1, the second and third are listed. A
    // firstSkipped at or past the end lists nothing, and the "; not upgraded" part is left out.
    const QList<Upgrade> &upgrades = Upgrade::all();
    QStringList skipped;
    for (qsizetype i = firstSkipped; i < upgrades.size(); ++i)
        skipped.append(upgrades.at(i).name());
    QString line = tr("dbupdate stopped: %1").arg(reason);
    if (!skipped.isEmpty())
        line += tr("; not upgraded: %1").arg(skipped.join(QLatin1String(", ")));
    warning(line);
    return line;
}

QString RunReport::finished(const QList<int> &before, const QList<int> &after)
{
    // before and after need at least one entry per upgrade, in the same order; at() does not check
    // this in release builds.
    const QList<Upgrade> &upgrades = Upgrade::all();
    QStringList versions;
    QStringList behind;
    for (qsizetype i = 0; i < upgrades.size(); ++i) {
        const QString name = upgrades.at(i).name();
        // The arrow appears only when a version changed, for example "x version 2 -> 4".
        versions.append(before.at(i) == after.at(i)
                ? tr("%1 version %2").arg(name).arg(after.at(i))
                : tr("%1 version %2 -> %3").arg(name).arg(before.at(i)).arg(after.at(i)));
        if (after.at(i) < upgrades.at(i).targetVersion)
            behind.append(tr("%1 is at version %2 instead of %3")
                              .arg(name)
                              .arg(after.at(i))
                              .arg(upgrades.at(i).targetVersion));
    }
    // A database left below its target turns the ending into a warning that names only the ones
    // behind, not the list of versions.
    if (!behind.isEmpty()) {
        const QString line = tr("dbupdate finished, but %1; see the statements that failed above")
                                 .arg(behind.join(QLatin1String(", ")));
        warning(line);
        return line;
    }
    const QString line = tr("dbupdate finished: %1").arg(versions.join(QLatin1String(", ")));
    debug(line);
    return line;
}
