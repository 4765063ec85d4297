#ifndef RUNSUMMARY_H
#define RUNSUMMARY_H

#include <QtCore/qcoreapplication.h>
#include <QtCore/qlist.h>
#include <QtCore/qstring.h>

// What a run did to each database, for the screen: the log holds the details.
struct DatabaseOutcome
{
    bool existed = false;
    // The version before the run is known: the file was read as a database.
    bool readable = false;
    // The run took the database for its upgrade.
    bool reached = false;
    // The upgrade was committed; otherwise the database is as before.
    bool kept = false;
    int versionBefore = 0;
    int versionAfter = 0;
    QString backup; // relative to the working directory; empty: none kept
    int failedStatements = 0;
    // The file's pages and how many of them are free, after the run.
    qint64 pages = 0;
    qint64 freePages = 0;
};

class RunSummary
{
    Q_DECLARE_TR_FUNCTIONS(RunSummary)
public:
    // One per upgrade, in the order of Upgrade::all().
    QList<DatabaseOutcome> databases;
    // The log's last line: how the run ended.
    QString outcome;

    // The summary for the standard output: one line per database, the
    // outcome with the exit status, and what became of the log (`log`, the
    // log file's path or what went wrong with it; empty: none was named,
    // the messages went to the standard error stream).
    QString text(int exitStatus, const QString &log) const;
};

#endif // RUNSUMMARY_H
