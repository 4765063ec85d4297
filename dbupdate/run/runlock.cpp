#include "runlock.h"

#include "filekind.h"

#include <QtCore/qdatetime.h>
#include <QtCore/qdir.h>
#include <QtCore/qelapsedtimer.h>
#include <QtCore/qfileinfo.h>
#include <QtCore/qthread.h>

#ifdef Q_OS_UNIX
#include <cerrno>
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
    // QLockFile reads a lock file it did not make: one that is no regular
    // file (a FIFO would keep that read waiting for ever) is no lock of a
    // dbupdate, and neither is a link, which a dbupdate never makes.
    const FileKind kind = FileKind::of(m_lockFile.fileName());
    if (kind.viaLink || (kind.exists() && !kind.isRegular())) {
        m_refusal = tr("the lock file is %1, which no dbupdate makes (remove it)")
                        .arg(kind.description());
        return false;
    }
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
        if (m_lockFile.error() != QLockFile::LockFailedError) {
            m_refusal = creationFailure();
            return false;
        }
        if (waited.elapsed() >= lockWaitMs)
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
    QString reason = m_refusal;
    qint64 pid = 0;
    QString host;
    QString application;
    if (reason.isEmpty()) {
        reason = m_lockFile.getLockInfo(&pid, &host, &application)
            ? tr("another dbupdate (process %1 on %2) is working in this folder").arg(pid).arg(host)
            : tr("another dbupdate is working in this folder");
    }
    return tr("%1 (lock file %2)").arg(reason, path);
}

// QLockFile does not tell why it could not create its file: a file created
// here the same way does. It is removed at once.
QString RunLock::creationFailure() const
{
    const QString path = QDir::current().absoluteFilePath(m_lockFile.fileName());
    const QByteArray name = QFile::encodeName(path);
    QString system;
    const int fd
        = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        system = qt_error_string(errno);
    } else {
        const char probe = '\n';
        const bool written = ::write(fd, &probe, 1) == 1 && ::fsync(fd) == 0;
        system = written ? tr("unknown reason") : qt_error_string(errno);
        ::close(fd);
        ::unlink(name.constData());
    }
    if (!QFileInfo(QFileInfo(path).absolutePath()).isWritable())
        return tr("the lock file cannot be created (the folder cannot be written: %1)").arg(system);
    return tr("the lock file cannot be created: %1").arg(system);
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
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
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
