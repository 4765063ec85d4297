#ifndef RUNLOCK_H
#define RUNLOCK_H

#include <QtCore/qcoreapplication.h>
#include <QtCore/qlockfile.h>

// dbupdate.lock in the working directory: one run at a time. A second run
// waits a little for the first, then gives up. A lock left by a run that was
// killed is taken over, and the run learns about it.
class RunLock
{
    // The run's messages share the translation context of the runner.
    Q_DECLARE_TR_FUNCTIONS(UpdateRunner)
public:
    RunLock();

    bool acquire();
    // Why acquire() failed, as one line for the log.
    QString failure() const;
    // The same without its frame: who holds the lock, and the lock file.
    QString reason() const;
    // Whether acquire() took over a lock that a run which had ended without
    // releasing it left behind, and which process that was (0: unknown).
    bool tookOverAbandonedLock() const { return m_tookOver; }
    qint64 abandonedBy() const { return m_abandonedBy; }

private:
    bool removeNamelessLockFile() const;
    QString creationFailure() const;

    QLockFile m_lockFile;
    // Set when acquire() failed for another reason than a lock held by
    // another run: the thing in the lock file's place, or why the lock file
    // cannot be created.
    QString m_refusal;
    bool m_tookOver = false;
    qint64 m_abandonedBy = 0;
};

#endif // RUNLOCK_H
