#ifndef RUNREPORT_H
#define RUNREPORT_H

#include <QtCore/qcoreapplication.h>
#include <QtCore/qlist.h>

struct DatabaseSurvey;
struct Upgrade;

// The lines a run adds to the log beside the error lines of its statements:
// at the start what each database will go through (and what an interrupted
// run left), on the way the backups, at the end the outcome or why the run
// stopped.
class RunReport
{
    // The run's messages share the translation context of the runner.
    Q_DECLARE_TR_FUNCTIONS(UpdateRunner)
public:
    static void started();
    static void lockTakenOver(qint64 pid);
    static void unfinishedBackupRemoved(const QString &path);
    static void unfinishedRestoreRemoved(const QString &path);
    static void plan(const Upgrade &upgrade, const DatabaseSurvey &before);
    static void backedUp(const Upgrade &upgrade, int version, const QString &path);
    // The run ends before the upgrade at `firstSkipped` (an index into
    // Upgrade::all()); it and the ones after it are not upgraded.
    // stopped() and finished() return the line they logged.
    static QString stopped(qsizetype firstSkipped, const QString &reason);
    static QString finished(const QList<int> &before, const QList<int> &after);
};

#endif // RUNREPORT_H
