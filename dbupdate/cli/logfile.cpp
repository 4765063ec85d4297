/*
 * Appends the run's messages to a log file through a raw descriptor that only ever writes at the
 * end. open() checks what the name is both before and after opening it. write() and close() turn
 * any system failure into a stored error and a closed descriptor, so isOpen() becomes false and
 * the caller falls back to the standard error stream. notice() and summary() word that error, and
 * m_writeFailed tells a failed open from a failed write.
 */
#include "logfile.h"

#include "filekind.h"

#include <QtCore/qdir.h>
#include <QtCore/qfile.h>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

LogFile::~LogFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// Stores the reason and returns false, so each failing path ends in a single return.
bool LogFile::fail(const QString &error)
{
    m_error = error;
    return false;
}

// The log quotes statements and the rows that failed, so a new log file is
// readable by its owner only, never by more than the databases it comes from.
bool LogFile::open(const QString &name)
{
    m_name = name;
    // Looked at first, so that neither a device nor a FIFO is ever opened.
    const FileKind kind = FileKind::of(name);
    // A link is refused even when it leads to a regular file. A missing name passes, because
    // O_CREAT creates it.
    if (kind.viaLink || (kind.exists() && !kind.isRegular()))
        return fail(tr("it is %1, not a regular file").arg(kind.description()));
    const QByteArray path = QFile::encodeName(name);
    // O_NOFOLLOW refuses a link put in place after the check, and O_NONBLOCK keeps a FIFO from
    // blocking the open. O_APPEND adds to the end and never truncates. The mode 0600 applies only
    // when the file is created.
    const int fd = ::open(path.constData(),
        O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0)
        return fail(qt_error_string(errno));
    // Something else may have taken the name in between.
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return fail(tr("it is no regular file"));
    }
    m_fd = fd;
    return true;
}

bool LogFile::write(const QByteArray &line)
{
    const char *data = line.constData();
    qsizetype left = line.size();
    while (left > 0 && m_fd >= 0) {
        const ssize_t written = ::write(m_fd, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        // A write of zero bytes counts as EIO, so the loop cannot spin. The descriptor is then
        // closed, and every later write returns false at once.
        if (written <= 0) {
            m_writeFailed = true;
            fail(written < 0 ? qt_error_string(errno) : qt_error_string(EIO));
            ::close(m_fd);
            m_fd = -1;
            return false;
        }
        data += written;
        left -= written;
    }
    return m_fd >= 0;
}

bool LogFile::close()
{
    // The log was already closed: the result is true only if nothing failed, so a log given up
    // after a write still reports false.
    if (m_fd < 0)
        return m_error.isEmpty();
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) {
        m_writeFailed = true;
        return fail(qt_error_string(errno));
    }
    return true;
}

QString LogFile::notice() const
{
    if (m_error.isEmpty())
        return QString();
    const QString path = QDir::current().absoluteFilePath(m_name);
    return m_writeFailed
        ? tr("dbupdate: the log file %1 cannot be written (%2); the messages from here on go to "
             "the standard error stream")
              .arg(path, m_error)
        : tr("dbupdate: the log file %1 cannot be used (%2); the messages go to the standard "
             "error stream")
              .arg(path, m_error);
}

QString LogFile::summary() const
{
    const QString path = QDir::current().absoluteFilePath(m_name);
    if (m_error.isEmpty())
        return path;
    return m_writeFailed
        ? tr("%1, incomplete: it cannot be written (%2); the later messages went to the standard "
             "error stream")
              .arg(path, m_error)
        : tr("none, %1 cannot be used (%2); the messages went to the standard error stream")
              .arg(path, m_error);
}
