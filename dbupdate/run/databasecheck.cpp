/*
 * Reports, for `dbupdate --check`, what a run would do with each database and turns that into an
 * exit status. run() surveys each database that Upgrade::all() lists, lets line() pick one verdict
 * from the survey and a read-only quick check, and gathers each database's disk-space need. It
 * then lets a space shortfall turn a pending upgrade into a refusal, and prints the lines with the
 * outcome. The worst status across the databases becomes the exit status.
 */
#include "databasecheck.h"

#include "databasesurvey.h"
#include "diskspace.h"
#include "quickcheck.h"
#include "updaterunner.h"
#include "upgrade.h"

#include <QtCore/qdir.h>

#include <cstdio>

namespace {

// Names the version a run upgrades to, or says there is no upgrade when targetVersion is 0 or
// below.
QString target(const Upgrade &upgrade)
{
    return upgrade.targetVersion > 0
        ? DatabaseCheck::tr("current version %1").arg(upgrade.targetVersion)
        : DatabaseCheck::tr("no upgrade");
}

// The line of one database and what it adds to the exit status.
QString line(const Upgrade &upgrade, const DatabaseSurvey &survey, DatabaseCheck::Status *status,
    bool *newer, bool *damaged)
{
    // The checks run in order and the first that matches decides: a refusal by DatabaseFiles, a
    // missing file, an interrupted write, another program's hold, unreadable content, damage, a
    // newer version, and last the version against the target. Only the damage and newer branches
    // set their flags.
    const QString name = upgrade.name();
    if (!survey.refusal.isEmpty()) {
        *status = DatabaseCheck::Unreadable;
        return DatabaseCheck::tr("%1: not opened: %2: a run refuses it and changes no database")
            .arg(name, survey.refusal);
    }
    if (!survey.exists) {
        *status = DatabaseCheck::UpgradePending;
        return DatabaseCheck::tr("%1: missing (%2): a run creates it").arg(name, target(upgrade));
    }
    // An interrupted write counts as pending only when the file is neither held by another program
    // nor readable; a busy file falls through to the next branch, and a readable one to the
    // version checks.
    if (survey.hotJournal && !survey.busy && !survey.readable) {
        *status = DatabaseCheck::UpgradePending;
        return DatabaseCheck::tr("%1: a write to it was interrupted (%2): a run rolls that write "
                                 "back, then upgrades it as needed")
            .arg(name, target(upgrade));
    }
    if (survey.busy) {
        *status = DatabaseCheck::Unreadable;
        return DatabaseCheck::tr("%1: in use by another program (%2): a run stops at it")
            .arg(name, survey.error);
    }
    if (!survey.readable) {
        *status = DatabaseCheck::Unreadable;
        return DatabaseCheck::tr("%1: cannot be read as a database (%2): a run stops at it")
            .arg(name, survey.error);
    }
    // A run checks each database before it writes to it, and stops at one
    // that is damaged.
    const QuickCheck check = QuickCheck::ofFile(name, DatabaseSurvey::readOnlyOptions());
    // Anything but Sound, whether Damaged or a check that could not run, sets `damaged`, which
    // picks the outcome's wording in run().
    if (check.result != QuickCheck::Sound) {
        *status = DatabaseCheck::Unreadable;
        *damaged = true;
        return check.result == QuickCheck::Damaged
            ? DatabaseCheck::tr("%1: version %2 (%3): damaged: %4: a run stops at it")
                  .arg(name)
                  .arg(survey.version)
                  .arg(target(upgrade), check.detail)
            : DatabaseCheck::tr("%1: version %2 (%3): its quick_check cannot run (%4): a run "
                                "stops at it")
                  .arg(name)
                  .arg(survey.version)
                  .arg(target(upgrade), check.detail);
    }
    if (UpdateRunner::isNewer(upgrade, survey.readable, survey.version)) {
        *status = DatabaseCheck::Unreadable;
        *newer = true;
        return DatabaseCheck::tr("%1: version %2 (%3): newer than this program; a run refuses "
                                 "it and changes no database")
            .arg(name)
            .arg(survey.version)
            .arg(target(upgrade));
    }
    // Example: version 3 with targetVersion 5 is pending, while version 5 with target 5 is up to
    // date; with a target of 0 the line says nothing to do instead.
    if (survey.version < upgrade.targetVersion) {
        *status = DatabaseCheck::UpgradePending;
        return DatabaseCheck::tr("%1: version %2 (%3): a run backs it up and upgrades it")
            .arg(name)
            .arg(survey.version)
            .arg(target(upgrade));
    }
    *status = DatabaseCheck::NothingToDo;
    if (upgrade.targetVersion == 0) {
        return DatabaseCheck::tr("%1: version %2 (%3): nothing to do")
            .arg(name)
            .arg(survey.version)
            .arg(target(upgrade));
    }
    return DatabaseCheck::tr("%1: version %2 (%3): up to date")
        .arg(name)
        .arg(survey.version)
        .arg(target(upgrade));
}

} // namespace

int DatabaseCheck::run()
{
    QString text;
    // Unreadable (1) replaces any status, but UpgradePending (2) replaces only NothingToDo, so one
    // unreadable database outweighs any pending upgrades even though its number is lower.
    Status worst = NothingToDo;
    bool unreadable = false;
    bool damaged = false;
    QList<DiskSpace::Need> needs;
    for (const Upgrade &upgrade : Upgrade::all()) {
        Status status = NothingToDo;
        bool newer = false;
        bool isDamaged = false;
        const DatabaseSurvey survey = DatabaseSurvey::of(upgrade.name(), true);
        text += line(upgrade, survey, &status, &newer, &isDamaged);
        needs.append(UpdateRunner::spaceNeed(upgrade, survey));
        if (status == UpgradePending)
            text += tr("; it needs up to %1 of free disk space")
                        .arg(DiskSpace::sizeText(needs.last().total()));
        text += QLatin1Char('\n');
        damaged = damaged || isDamaged;
        // Counts only plain read failures, so that the outcome can tell them apart from damage and
        // a newer version, which share the Unreadable status.
        unreadable = unreadable || (status == Unreadable && !newer && !isDamaged);
        // A database that cannot be read, or is newer than this program,
        // outweighs a pending upgrade.
        if (status == Unreadable || (status == UpgradePending && worst == NothingToDo))
            worst = status;
    }
    // A run that would not start for want of space is no pending upgrade.
    DiskSpace::Shortfall shortfall;
    bool tooLittleSpace = false;
    // Space is checked only when a run would upgrade; a shortfall turns the exit status into 1,
    // and tooLittleSpace gives it its own outcome text.
    if (worst == UpgradePending && !DiskSpace::check(needs, &shortfall)) {
        text += tr("%1: a run refuses to start").arg(UpdateRunner::shortfallText(shortfall))
            + QLatin1Char('\n');
        worst = Unreadable;
        tooLittleSpace = true;
    }
    // The branches follow precedence: a shortfall first, then the status, then, within Unreadable,
    // a read failure before damage before a newer version.
    const QString outcome = tooLittleSpace ? tr("not enough disk space for the upgrade")
        : worst == NothingToDo             ? tr("nothing to upgrade")
        : worst == UpgradePending          ? tr("an upgrade is pending")
        : unreadable                       ? tr("a database cannot be read")
        : damaged                          ? tr("a database is damaged")
                                           : tr("a database is newer than this program "
                                                                         "(install the release that wrote it)");
    text += tr("Outcome: %1 in %2 (exit status %3)")
                .arg(outcome, QDir::currentPath())
                .arg(int(worst))
        + QLatin1Char('\n');
    std::fputs(text.toLocal8Bit().constData(), stdout);
    // A failed flush or a write error on the standard output turns any status into 1, so a report
    // that was not written out never reads as a clean result.
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? int(worst) : int(Unreadable);
}
