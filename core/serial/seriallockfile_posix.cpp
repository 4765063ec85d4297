#include "seriallockfile_posix.h"

#include "serialsysfs_posix.h"
#include "serialtesthooks_p.h"

#include <QtCore/qcoreapplication.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SerialPortPosix {

namespace {

// A program that writes its lock file in place leaves it empty for a
// moment; a file without a process id is only taken for abandoned once it
// has been left like that for longer than any writer needs.
constexpr time_t halfWrittenGraceSeconds = 10;

// Another program may take over or remove the lock file while we look at
// it; after this many rounds the port counts as in use.
constexpr int maxAttempts = 5;

QByteArray lockText(pid_t pid)
{
    char text[32];
    const int length = std::snprintf(text, sizeof text, "%10d\n", int(pid));
    return QByteArray(text, length);
}

int openRetrying(const char *path, int flags, mode_t mode = 0)
{
    int fd;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool writeAll(int fd, const QByteArray &data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t count = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (count > 0)
            done += count;
        else if (count < 0 && errno != EINTR)
            return false;
    }
    return true;
}

// The process id a lock file holds: decimal digits, blanks around them
// allowed; 0 for anything else.
pid_t pidOf(QByteArray text)
{
    text = text.trimmed();
    if (text.isEmpty() || text.size() > 10)
        return 0;
    for (const char c : std::as_const(text)) {
        if (c < '0' || c > '9')
            return 0;
    }
    const qlonglong pid = text.toLongLong();
    return pid > 0 && pid <= INT_MAX ? pid_t(pid) : 0;
}

bool isRunning(pid_t pid)
{
    // EPERM: the process exists but belongs to another user.
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

struct Holder
{
    enum State { None, Alive, Abandoned } state = None;
    pid_t pid = 0; // 0 when the file names no process
    dev_t device = 0;
    ino_t inode = 0;
};

// Who holds an existing lock file. Only a regular file naming a running
// process other than this one holds the port: this process already holds
// the port's advisory lock, so a file with its own id was left by an
// earlier process that had the same id. Symbolic links are never followed.
Holder holderOf(const QByteArray &path)
{
    Holder holder;
    struct stat info = {};
    if (::lstat(path.constData(), &info) != 0) {
        // Gone since link() failed: try again. Unreadable: assume held.
        holder.state = errno == ENOENT ? Holder::None : Holder::Alive;
        return holder;
    }
    holder.device = info.st_dev;
    holder.inode = info.st_ino;
    if (!S_ISREG(info.st_mode)) {
        holder.state = Holder::Abandoned;
        return holder;
    }
    const int fd = openRetrying(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        holder.state = errno == ENOENT ? Holder::None : Holder::Alive;
        return holder;
    }
    char text[64];
    ssize_t length;
    do {
        length = ::read(fd, text, sizeof text);
    } while (length < 0 && errno == EINTR);
    struct stat opened = {};
    const bool same
        = ::fstat(fd, &opened) == 0 && opened.st_dev == info.st_dev && opened.st_ino == info.st_ino;
    ::close(fd);
    if (!same) {
        holder.state = Holder::None; // replaced meanwhile: look again
        return holder;
    }

    holder.pid = length > 0 ? pidOf(QByteArray(text, int(length))) : 0;
    if (holder.pid == 0) {
        const time_t age = std::time(nullptr) - info.st_mtime;
        holder.state
            = std::labs(long(age)) < halfWrittenGraceSeconds ? Holder::Alive : Holder::Abandoned;
    } else {
        holder.state
            = holder.pid != ::getpid() && isRunning(holder.pid) ? Holder::Alive : Holder::Abandoned;
    }
    return holder;
}

// Removes an abandoned lock file, unless another program has put a new
// one in its place since it was looked at.
bool removeAbandoned(const QByteArray &path, const Holder &holder, int *error)
{
    struct stat info = {};
    if (::lstat(path.constData(), &info) != 0)
        return true; // already gone
    if (info.st_dev != holder.device || info.st_ino != holder.inode)
        return true; // a new file: the next round looks at it
    if (::unlink(path.constData()) != 0 && errno != ENOENT) {
        *error = errno;
        return false;
    }
    return true;
}

QString inUseText(const QByteArray &path, pid_t pid)
{
    const QString file = QString::fromLocal8Bit(path);
    if (pid > 0) {
        return QCoreApplication::translate(
            "Serial", "The port is in use by process %1 (lock file %2)")
            .arg(pid)
            .arg(file);
    }
    return QCoreApplication::translate("Serial", "The port is in use (lock file %1)").arg(file);
}

QString cannotCreateText(const QByteArray &path, int error)
{
    return QCoreApplication::translate("Serial", "Cannot create the lock file %1: %2")
        .arg(QString::fromLocal8Bit(path), qt_error_string(error));
}

QString cannotRemoveText(const QByteArray &path, int error)
{
    return QCoreApplication::translate("Serial", "Cannot remove the abandoned lock file %1: %2")
        .arg(QString::fromLocal8Bit(path), qt_error_string(error));
}

// The file with this process's id, written completely under a name of its
// own, so that the lock file appears with its contents in one step.
int writeTemporary(const QByteArray &path)
{
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = openRetrying(path.constData(), flags, 0644);
    if (fd < 0 && errno == EEXIST) {
        // Left behind by an earlier process with this id.
        ::unlink(path.constData());
        fd = openRetrying(path.constData(), flags, 0644);
    }
    if (fd < 0)
        return errno;
    // Readable by every user whatever the umask, so that every program
    // can tell who holds the port.
    int error = ::fchmod(fd, 0644) == 0 && writeAll(fd, lockText(::getpid())) ? 0 : errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    return error;
}

} // namespace

QByteArray lockDirectory(const QList<QByteArray> &candidates)
{
    for (const QByteArray &candidate : candidates) {
        struct stat info = {};
        if (::stat(candidate.constData(), &info) == 0 && S_ISDIR(info.st_mode))
            return candidate;
    }
    return QByteArray();
}

QByteArray lockFileName(const QByteArray &devicePath, dev_t device)
{
    const QByteArray kernelName = device != 0 ? kernelDeviceName(device) : QByteArray();
    if (!kernelName.isEmpty())
        return "LCK.." + QByteArray(kernelName).replace('/', '_');

    QByteArray path = devicePath;
    if (char *resolved = ::realpath(devicePath.constData(), nullptr)) {
        path = resolved;
        std::free(resolved);
    }
    static const char devFolder[] = "/dev/";
    QByteArray name;
    if (path.startsWith(devFolder))
        name = path.mid(sizeof devFolder - 1).replace('/', '_');
    else
        name = path.mid(path.lastIndexOf('/') + 1);
    return "LCK.." + name;
}

QByteArray lockFileName(const QByteArray &devicePath)
{
    struct stat info = {};
    const bool isDevice = ::stat(devicePath.constData(), &info) == 0 && S_ISCHR(info.st_mode);
    return lockFileName(devicePath, isDevice ? info.st_rdev : dev_t(0));
}

bool lockPort(
    const QByteArray &devicePath, dev_t device, QByteArray *lockFile, QString *errorString)
{
    lockFile->clear();
    const char *const override = testHooks().lockDirectory;
    const QByteArray folder = lockDirectory(override
            ? QList<QByteArray> {override}
            : QList<QByteArray> {QByteArrayLiteral("/run/lock"), QByteArrayLiteral("/var/lock")});
    // A system without a lock folder has no lock-file convention to honour.
    if (folder.isEmpty())
        return true;

    const QByteArray name = lockFileName(devicePath, device);
    const QByteArray path = folder + '/' + name;
    const QByteArray temporary
        = folder + "/LTMP." + QByteArray::number(qint64(::getpid())) + '.' + name.mid(5);
    if (const int error = writeTemporary(temporary)) {
        ::unlink(temporary.constData());
        *errorString = cannotCreateText(path, error);
        return false;
    }

    // link() fails when the name exists, whatever it is, and follows no
    // link: it creates the lock file only if nobody holds it.
    bool locked = false;
    for (int attempt = 0; attempt < maxAttempts; ++attempt) {
        if (::link(temporary.constData(), path.constData()) == 0) {
            locked = true;
            break;
        }
        if (errno != EEXIST) {
            *errorString = cannotCreateText(path, errno);
            break;
        }
        const Holder holder = holderOf(path);
        if (holder.state == Holder::Alive) {
            *errorString = inUseText(path, holder.pid);
            break;
        }
        int error = 0;
        if (holder.state == Holder::Abandoned && !removeAbandoned(path, holder, &error)) {
            *errorString = cannotRemoveText(path, error);
            break;
        }
        if (attempt + 1 == maxAttempts)
            *errorString = inUseText(path, 0);
    }
    ::unlink(temporary.constData());
    if (locked)
        *lockFile = path;
    return locked;
}

void unlockPort(const QByteArray &lockFile)
{
    if (lockFile.isEmpty())
        return;
    const int fd = openRetrying(lockFile.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    char text[64];
    ssize_t length;
    do {
        length = ::read(fd, text, sizeof text);
    } while (length < 0 && errno == EINTR);
    ::close(fd);
    // A lock file that names another process is that process's to remove.
    if (length > 0 && pidOf(QByteArray(text, int(length))) == ::getpid())
        ::unlink(lockFile.constData());
}

} // namespace SerialPortPosix
