#include "runlock.h"

#include <QtCore/qdatetime.h>
#include <QtCore/qdir.h>
#include <QtCore/qelapsedtimer.h>
#include <QtCore/qfileinfo.h>
#include <QtCore/qthread.h>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace {

const char lockFileName[] = "dbupdate.lock";
// How long a second program waits for the first one to finish.
constexpr int lockWaitMs = 3000;

} // namespace

RunLock::RunLock() : m_lockFile(QString::fromLatin1(lockFileName))
{
    // Only a lock whose process has ended is stale: an upgrade of a large
    // data.db may well run for minutes.
    m_lockFile.setStaleLockTime(0);
}

bool RunLock::acquire()
{
    // A lock file that is there before the first attempt and gone by then
    // (QLockFile removes the lock of a process that no longer exists) was
    // left by a run that did not finish.
    const bool existed = QFileInfo::exists(m_lockFile.fileName());
    QString host;
    QString application;
    qint64 owner = 0;
    if (existed && !m_lockFile.getLockInfo(&owner, &host, &application))
        owner = 0;
    bool firstAttempt = true;
    QElapsedTimer waited;
    waited.start();
    forever
    {
        if (m_lockFile.tryLock(0)) {
            if (existed && firstAttempt) {
                m_tookOver = true;
                m_abandonedBy = owner;
            }
            return true;
        }
        if (m_lockFile.error() != QLockFile::LockFailedError || waited.elapsed() >= lockWaitMs)
            return false;
        if (removeNamelessLockFile())
            continue;
        firstAttempt = false;
        QThread::msleep(50);
    }
}

QString RunLock::failure() const
{
    return tr("dbupdate did not start: %1; no database was opened").arg(reason());
}

QString RunLock::reason() const
{
    const QString path = QDir::current().absoluteFilePath(m_lockFile.fileName());
    QString reason;
    qint64 pid = 0;
    QString host;
    QString application;
    if (m_lockFile.error() == QLockFile::LockFailedError) {
        reason = m_lockFile.getLockInfo(&pid, &host, &application)
            ? tr("another dbupdate (process %1 on %2) is working in this folder").arg(pid).arg(host)
            : tr("another dbupdate is working in this folder");
    } else if (!QFileInfo(QFileInfo(path).absolutePath()).isWritable()) {
        reason = tr("the lock file cannot be created (the folder cannot be written)");
    } else {
        reason = tr("the lock file cannot be created");
    }
    return tr("%1 (lock file %2)").arg(reason, path);
}

// A run killed between creating the lock file and writing its process id
// into it leaves a file that names nobody, which QLockFile would never take
// for stale. Such a file is abandoned when no process holds a lock on it (the
// owner takes one right after creating it) and it is not brand new; then it
// is removed so that the next attempt can lock.
bool RunLock::removeNamelessLockFile() const
{
    qint64 pid = 0;
    QString host;
    QString application;
    if (m_lockFile.getLockInfo(&pid, &host, &application))
        return false;
    const QFileInfo info(m_lockFile.fileName());
    if (!info.exists() || info.lastModified().msecsTo(QDateTime::currentDateTime()) < 1000)
        return false;
#ifdef Q_OS_UNIX
    const QByteArray path = QFile::encodeName(info.filePath());
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool abandoned = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    const bool removed = abandoned && ::unlink(path.constData()) == 0;
    ::close(fd);
    return removed;
#else
    return false;
#endif
}
