#ifndef UPDATERUNNER_H
#define UPDATERUNNER_H

#include <QtCore/qobject.h>

struct DatabaseSurvey;
struct Upgrade;

// Runs the four upgrades in their order (profile.db, data.db, qc.db,
// syslog.db) under the run's lock. Each database is upgraded all or nothing:
// taken for this program alone, backed up when its version is behind,
// upgraded in one transaction and committed. The first upgrade that fails
// ends the run.
class UpdateRunner : public QObject
{
    Q_OBJECT
public:
    explicit UpdateRunner(QObject *parent = nullptr);
    ~UpdateRunner() override;

    // The program's exit status: 0 when every upgrade succeeded, otherwise 1.
    int run();

private:
    Q_DISABLE_COPY(UpdateRunner)
    bool upgrade(
        qsizetype index, const DatabaseSurvey &before, int *versionBefore, int *versionAfter);
};

#endif // UPDATERUNNER_H
