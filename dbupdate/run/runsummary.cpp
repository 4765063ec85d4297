/*
 * Builds the text printed at the end of a run. It gives one line per database from its
 * DatabaseOutcome, matched by index to Upgrade::all(). Then come the outcome with the exit status,
 * and where the log went. databaseLine takes the first state that fits, tested in this order: not
 * reached, not kept, created, version changed, then unchanged. It then appends the backup, the
 * count of failed statements, and a note on free space.
 */
#include "runsummary.h"

#include "upgrade.h"

namespace {

QString databaseLine(const Upgrade &upgrade, const DatabaseOutcome &outcome)
{
    const QString name = upgrade.name();
    QString state;
    // The newer test requires a readable file and a target above 0, the same conditions as
    // UpdateRunner::isNewer.
    if (!outcome.reached) {
        state = !outcome.existed ? RunSummary::tr("missing, not created")
            : outcome.readable && upgrade.targetVersion > 0
                && outcome.versionBefore > upgrade.targetVersion
            ? RunSummary::tr("version %1, newer than this program's version %2, not upgraded")
                  .arg(outcome.versionBefore)
                  .arg(upgrade.targetVersion)
            : outcome.readable
            ? RunSummary::tr("version %1, not upgraded").arg(outcome.versionBefore)
            : RunSummary::tr("not upgraded");
    } else if (!outcome.kept) {
        // The transaction was undone here, so versionBefore still describes the file.
        state = outcome.existed
            ? RunSummary::tr("version %1, not upgraded (its upgrade was undone)")
                  .arg(outcome.versionBefore)
            : RunSummary::tr("missing, not created (its creation was undone)");
    } else if (!outcome.existed) {
        state = upgrade.targetVersion > 0
            ? RunSummary::tr("missing, created at version %1").arg(outcome.versionAfter)
            : RunSummary::tr("missing, created empty");
    } else if (outcome.versionAfter != outcome.versionBefore) {
        state = RunSummary::tr("version %1 -> %2")
                    .arg(outcome.versionBefore)
                    .arg(outcome.versionAfter);
        // Example: going from 2 to 4 with a target of 6 adds " (below version 6)".
        if (outcome.versionAfter < upgrade.targetVersion)
            state += RunSummary::tr(" (below version %1)").arg(upgrade.targetVersion);
    } else if (upgrade.targetVersion == 0) {
        state = RunSummary::tr("version %1, nothing to upgrade").arg(outcome.versionAfter);
    } else if (outcome.versionAfter >= upgrade.targetVersion) {
        state = RunSummary::tr("version %1, up to date").arg(outcome.versionAfter);
    } else {
        state = RunSummary::tr("version %1, not upgraded to version %2")
                    .arg(outcome.versionAfter)
                    .arg(upgrade.targetVersion);
    }
    if (!outcome.backup.isEmpty())
        state += RunSummary::tr(", backup %1").arg(outcome.backup);
    // The count is shown for every reached database, including when it is 0.
    if (outcome.reached)
        state += RunSummary::tr(", failed statements: %1").arg(outcome.failedStatements);
    // Free pages are kept for new rows and cost nothing but disk space; when
    // they are most of the file, its owner may want that space back.
    if (outcome.kept && outcome.pages > 0 && outcome.freePages * 2 > outcome.pages)
        state
            += RunSummary::tr(", %1% of the file is free space (dbupdate --compact gives it back)")
                   .arg(outcome.freePages * 100 / outcome.pages);
    // Example of the free-space note above: 300 free pages out of 500 gives 600 > 500, so "60%" is
    // shown.
    return name + QLatin1String(": ") + state;
}

} // namespace

QString RunSummary::text(int exitStatus, const QString &log) const
{
    QString result;
    const QList<Upgrade> &upgrades = Upgrade::all();
    // allCurrent needs exit status 0, one outcome per upgrade, and every database kept at or above
    // its target. Otherwise the screen shows outcome, the log's last line.
    bool allCurrent = exitStatus == 0 && databases.size() == upgrades.size();
    // The loop stops at the shorter list, so an extra outcome or upgrade gets no line.
    for (qsizetype i = 0; i < databases.size() && i < upgrades.size(); ++i) {
        const DatabaseOutcome &database = databases.at(i);
        result += databaseLine(upgrades.at(i), database) + QLatin1Char('\n');
        allCurrent
            = allCurrent && database.kept && database.versionAfter >= upgrades.at(i).targetVersion;
    }
    // The log's last line lists the versions again; the screen has them above.
    const QString ending
        = allCurrent ? tr("dbupdate finished, every database is at its current version") : outcome;
    result += tr("Outcome: %1 (exit status %2)").arg(ending).arg(exitStatus) + QLatin1Char('\n');
    // An empty log means no log file was named.
    result += (log.isEmpty() ? tr("Log: none, the messages went to the standard error stream")
                             : tr("Log: %1").arg(log))
        + QLatin1Char('\n');
    return result;
}
