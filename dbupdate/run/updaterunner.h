#ifndef UPDATERUNNER_H
#define UPDATERUNNER_H

#include "diskspace.h"
#include "runsummary.h"

#include <QtCore/qobject.h>
#include <QtCore/qstringlist.h>

class RunObserver;
struct DatabaseSurvey;
struct Upgrade;

// Runs the four upgrades in their order (profile.db, data.db, qc.db,
// syslog.db) under the run's lock. Each database is upgraded all or nothing:
// taken for this program alone, backed up when its version is behind,
// upgraded in one transaction and committed. The first upgrade that fails
// ends the run. Whoever shows the run's progress watches it through the
// observer given to the constructor.
class UpdateRunner : public QObject
{
    Q_OBJECT
public:
    // `observer` (null: none) is told of each step and its progress; it must
    // outlive the runner.
    explicit UpdateRunner(RunObserver *observer = nullptr, QObject *parent = nullptr);
    ~UpdateRunner() override;

    // The program's exit status: 0 when every upgrade succeeded, otherwise 1.
    int run();
    // What the last run() did, for the screen.
    const RunSummary &summary() const { return m_summary; }
    // Has `query` answer the disk-space check in place of the file system
    // (null: the file system answers). For tests.
    void setFreeSpaceQuery(DiskSpace::FreeSpaceQuery query) { m_freeSpaceQuery = query; }

    // Whether a database records a version above the one its upgrade writes:
    // a newer release wrote it, and this program leaves it alone.
    static bool isNewer(const Upgrade &upgrade, bool readable, int version);
    // The disk space a run needs for a database as surveyed; none when the
    // run leaves it as it is.
    [[nodiscard]] static DiskSpace::Need spaceNeed(
        const Upgrade &upgrade, const DatabaseSurvey &survey);
    // The line that refuses a run for want of space.
    [[nodiscard]] static QString shortfallText(const DiskSpace::Shortfall &shortfall);

private:
    Q_DISABLE_COPY(UpdateRunner)
    bool upgrade(qsizetype index, const DatabaseSurvey &before, DatabaseOutcome *outcome);
    static QString newerText(const Upgrade &upgrade, int version);
    static QString newerReason(const QStringList &newer);

    RunObserver *const m_observer;
    DiskSpace::FreeSpaceQuery m_freeSpaceQuery = nullptr;
    RunSummary m_summary;
};

#endif // UPDATERUNNER_H
