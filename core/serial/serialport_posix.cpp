#include "serialport_posix.h"

#include "seriallockfile_posix.h"
#include "serialsysfs_posix.h"
#include "serialtesthooks_p.h"

#include <QtCore/qcoreapplication.h>
#include <QtCore/qdir.h>
#include <QtCore/qfile.h>
#include <QtCore/qhash.h>
#include <QtCore/qmutex.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <limits>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SerialPortPosix {

// The texts of this layer reach users as the errorString() of Serial and are
// translated in its context, spelt out at each text so that lupdate finds them.

namespace {

using Clock = std::chrono::steady_clock;

void setSystemError(QString *errorString, int error)
{
    if (errorString)
        *errorString = qt_error_string(error);
}

// Windows keeps the time-outs in the driver for each open handle; termios
// has no equivalent, so they are kept here for each open descriptor, with
// the lock file the port was taken with.
struct OpenPort
{
    bool hasTimeouts = false;
    Timeouts timeouts;
    QByteArray lockFile;
};

struct PortTable
{
    QMutex mutex;
    QHash<int, OpenPort> byDescriptor;
};

// Never destroyed: a Serial held in a static object is closed during
// static destruction, in whatever order the program's statics go, and its
// port must still be found and released then.
PortTable &portTable()
{
    static PortTable *const table = new PortTable;
    return *table;
}

bool timeoutsOf(int fd, Timeouts *timeouts)
{
    PortTable &table = portTable();
    QMutexLocker locker(&table.mutex);
    const auto it = table.byDescriptor.constFind(fd);
    if (it == table.byDescriptor.cend() || !it->hasTimeouts)
        return false;
    *timeouts = it->timeouts;
    return true;
}

int setAttributes(int fd, const termios &tio)
{
    if (const auto hook = testHooks().setAttributes)
        return hook(fd, TCSANOW, &tio);
    return ::tcsetattr(fd, TCSANOW, &tio);
}

bool speedOf(int baudRate, speed_t *speed)
{
    static const std::pair<int, speed_t> speeds[] = {
        {50, B50},
        {75, B75},
        {110, B110},
        {134, B134},
        {150, B150},
        {200, B200},
        {300, B300},
        {600, B600},
        {1200, B1200},
        {1800, B1800},
        {2400, B2400},
        {4800, B4800},
        {9600, B9600},
        {19200, B19200},
        {38400, B38400},
        {57600, B57600},
        {115200, B115200},
        {230400, B230400},
#ifdef B460800
        {460800, B460800},
        {500000, B500000},
        {576000, B576000},
        {921600, B921600},
        {1000000, B1000000},
        {1152000, B1152000},
        {1500000, B1500000},
        {2000000, B2000000},
#endif
    };
    for (const auto &entry : speeds) {
        if (entry.first == baudRate) {
            *speed = entry.second;
            return true;
        }
    }
    return false;
}

// A port name split into its text and its trailing number, so that ttyS10
// sorts after ttyS2.
std::pair<QString, qint64> sortKey(const QString &name)
{
    qsizetype digits = name.size();
    while (digits > 0 && name.at(digits - 1).isDigit())
        --digits;
    const qint64 number = digits < name.size() ? name.mid(digits).toLongLong() : -1;
    return {name.left(digits), number};
}

// UART drivers register all the lines they could drive; those without
// hardware report the port type 0 (unknown).
bool isPlaceholderUart(const QByteArray &entry)
{
    return readAttribute(entry + "/type") == "0";
}

int millisecondsUntil(Clock::time_point time)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(time - Clock::now()).count();
    return int(std::clamp<qint64>(left, 0, std::numeric_limits<int>::max()));
}

enum class Wait { Ready, TimedOut, Failed };

// Waits until fd is ready for events, or until the given time (the
// largest time point: no limit). A line that failed without being ready
// counts as an error. *revents tells a caller whether the line hung up.
Wait waitFor(int fd, short events, Clock::time_point until, short *revents, QString *errorString)
{
    for (;;) {
        int timeout = -1;
        if (until != Clock::time_point::max()) {
            timeout = millisecondsUntil(until);
            if (timeout == 0)
                return Wait::TimedOut;
        }
        if (const auto hook = testHooks().beforeWait)
            hook(fd, events, timeout);
        pollfd entry = {fd, events, 0};
        const int ready = ::poll(&entry, 1, timeout);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0) {
            setSystemError(errorString, errno);
            return Wait::Failed;
        }
        if (ready == 0)
            continue; // the deadline is checked at the top
        *revents = entry.revents;
        if (entry.revents & events)
            return Wait::Ready;
        setSystemError(errorString, entry.revents & POLLNVAL ? EBADF : EIO);
        return Wait::Failed;
    }
}

// The end of a transfer of `size` bytes that may take `total` ms beyond
// 1 ms a byte; a negative total, like no time-outs at all, sets no end.
Clock::time_point deadlineOf(bool timed, qint64 size, int total)
{
    if (!timed || total < 0)
        return Clock::time_point::max();
    return Clock::now() + std::chrono::milliseconds(size + total);
}

// True when a non-blocking read() or write() that moved nothing should
// wait for the line; false with *errorString set when it failed.
bool mayWait(ssize_t count, QString *errorString)
{
    // A terminal with VMIN 0 answers 0 rather than EAGAIN when nothing waits.
    if (count == 0 || errno == EAGAIN || errno == EWOULDBLOCK)
        return true;
    setSystemError(errorString, errno);
    return false;
}

qint64 clampedCount(qint64 maxSize)
{
    // The system is handed a 32-bit count, as on every platform the device
    // was written for; larger requests are served in part.
    return std::clamp<qint64>(maxSize, 0, std::numeric_limits<qint32>::max());
}

} // namespace

QStringList enumeratePorts(const QString &ttyClassDir)
{
    const QDir dir(ttyClassDir);
    QStringList ports;
    const QStringList entries = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    for (const QString &name : entries) {
        const QByteArray entry = QFile::encodeName(dir.filePath(name));
        if (::access((entry + "/device/driver").constData(), F_OK) == 0
            && !isPlaceholderUart(entry))
            ports.append(name);
    }
    ports.removeDuplicates();
    std::sort(ports.begin(), ports.end(), [](const QString &a, const QString &b) {
        const auto keyA = sortKey(a), keyB = sortKey(b);
        return keyA != keyB ? keyA < keyB : a < b;
    });
    return ports;
}

QByteArray devicePath(const QString &name)
{
    if (name.startsWith(QLatin1Char('/')))
        return QFile::encodeName(name);
    return QFile::encodeName(QLatin1String("/dev/") + name);
}

int openPort(const QString &name, QIODevice::OpenMode mode, QString *errorString)
{
    int access;
    if ((mode & QIODevice::ReadWrite) == QIODevice::ReadWrite)
        access = O_RDWR;
    else if (mode & QIODevice::ReadOnly)
        access = O_RDONLY;
    else if (mode & QIODevice::WriteOnly)
        access = O_WRONLY;
    else {
        if (errorString)
            *errorString = QCoreApplication::translate(
                "Serial", "The port must be opened for reading, writing or both");
        return -1;
    }

    // Non-blocking, so that the open does not wait for the carrier; never
    // the controlling terminal; not inherited by child programs.
    const QByteArray path = devicePath(name);
    int fd;
    do {
        fd = ::open(path.constData(), access | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        setSystemError(errorString, errno);
        return -1;
    }

    auto fail = [fd, errorString](int error) {
        ::close(fd);
        setSystemError(errorString, error);
        return -1;
    };
    if (!::isatty(fd))
        return fail(ENOTTY);
    // The lock file is named after the device the descriptor holds, not
    // after the name it was reached by.
    struct stat info = {};
    if (::fstat(fd, &info) != 0)
        return fail(errno);
    // Exclusive use: the advisory lock keeps out every program that takes
    // it, the lock file every program that honours the lock-file
    // convention, TIOCEXCL every later opener not running as root. The
    // lock file comes before TIOCEXCL, so that a port found in use is left
    // exactly as its owner set it.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return fail(errno == EWOULDBLOCK ? EBUSY : errno);
    QByteArray lockFile;
    if (!lockPort(path, S_ISCHR(info.st_mode) ? info.st_rdev : dev_t(0), &lockFile, errorString)) {
        ::close(fd);
        return -1;
    }
    if (::ioctl(fd, TIOCEXCL) != 0) {
        fail(errno); // the port first, then its lock file, as close does
        unlockPort(lockFile);
        return -1;
    }

    // The descriptor stays non-blocking for as long as it is open: a
    // transfer never sleeps in read() or write() but waits in poll(), so
    // that its time-outs hold whatever other threads do with the port.
    PortTable &table = portTable();
    QMutexLocker locker(&table.mutex);
    table.byDescriptor.insert(fd, OpenPort {false, Timeouts(), lockFile});
    return fd;
}

void closePort(int fd)
{
    if (fd < 0)
        return;
    OpenPort port;
    {
        PortTable &table = portTable();
        QMutexLocker locker(&table.mutex);
        port = table.byDescriptor.take(fd);
    }
    ::ioctl(fd, TIOCNXCL);
    ::close(fd); // also drops the advisory lock; never retried, the descriptor is gone
    // Only once the port is free, so that no one who sees the lock file
    // gone finds the port still busy.
    unlockPort(port.lockFile);
}

bool buildLineSettings(
    termios *tio, int baudRate, int dataBits, int parity, int stopBits, QString *errorString)
{
    auto fail = [errorString](const QString &text) {
        if (errorString)
            *errorString = text;
        return false;
    };
    speed_t speed;
    if (!speedOf(baudRate, &speed))
        return fail(
            QCoreApplication::translate("Serial", "Unsupported baud rate: %1").arg(baudRate));
    static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    if (dataBits < 5 || dataBits > 8)
        return fail(QCoreApplication::translate("Serial", "Unsupported number of data bits: %1")
                        .arg(dataBits));
    if (parity < 0 || parity > 4)
        return fail(QCoreApplication::translate("Serial", "Unsupported parity: %1").arg(parity));
    if (stopBits == 1)
        return fail(QCoreApplication::translate(
            "Serial", "One and a half stop bits are not supported on this system"));
    if (stopBits != 0 && stopBits != 2)
        return fail(
            QCoreApplication::translate("Serial", "Unsupported stop bits: %1").arg(stopBits));

    termios t = *tio;
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);

    // CRTSCTS is the only hardware flow control termios knows; it covers CTS
    // on output and RTS on input together, so both go.
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    // Receiver on, modem lines ignored: transfers never wait for the carrier.
    t.c_cflag |= sizes[dataBits - 5] | CREAD | CLOCAL;
    switch (parity) {
    case 1: // odd
        t.c_cflag |= PARENB | PARODD;
        break;
    case 2: // even
        t.c_cflag |= PARENB;
        break;
    case 3: // mark: with CMSPAR, PARODD makes the bit always 1
        t.c_cflag |= PARENB | CMSPAR | PARODD;
        break;
    case 4: // space
        t.c_cflag |= PARENB | CMSPAR;
        break;
    default:
        break;
    }
    if (stopBits == 2)
        t.c_cflag |= CSTOPB;

    // Binary transfers: bytes pass unchanged both ways, no line editing, no
    // echo, no signals, and a break does not flush the queues. XON/XOFF on
    // output goes; input flow control and the handling of parity errors
    // (INPCK, IGNPAR, PARMRK) stay as they were.
    t.c_iflag &= ~(BRKINT | ISTRIP | INLCR | IGNCR | ICRNL | IUCLC | IXON);
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ICANON | ECHO | ECHOE | ECHOK | ECHONL | ISIG | IEXTEN);
    // A read returns as soon as a byte is there; the time-outs do the rest.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;

    *tio = t;
    return true;
}

bool setLineSettings(
    int fd, int baudRate, int dataBits, int parity, int stopBits, QString *errorString)
{
    termios current = {};
    if (::tcgetattr(fd, &current) != 0) {
        setSystemError(errorString, errno);
        return false;
    }
    termios wanted = current;
    if (!buildLineSettings(&wanted, baudRate, dataBits, parity, stopBits, errorString))
        return false;
    if (setAttributes(fd, wanted) != 0) {
        setSystemError(errorString, errno);
        return false;
    }
    // tcsetattr() succeeds when any part was taken; a UART that cannot run
    // at the rate quietly picks another. Talking at the wrong speed garbles
    // every byte, so that is a failure, with the old settings put back.
    termios applied = {};
    if (::tcgetattr(fd, &applied) == 0
        && (cfgetospeed(&applied) != cfgetospeed(&wanted)
            || cfgetispeed(&applied) != cfgetispeed(&wanted))) {
        setAttributes(fd, current);
        if (errorString)
            *errorString = QCoreApplication::translate("Serial", "The port cannot run at %1 baud")
                               .arg(baudRate);
        return false;
    }
    return true;
}

bool setTimeouts(int fd, const Timeouts &timeouts, QString *errorString)
{
    PortTable &table = portTable();
    QMutexLocker locker(&table.mutex);
    const auto it = table.byDescriptor.find(fd);
    if (it == table.byDescriptor.end()) {
        setSystemError(errorString, EBADF);
        return false;
    }
    it->hasTimeouts = true;
    it->timeouts = timeouts;
    return true;
}

void purgeInput(int fd)
{
    ::tcflush(fd, TCIFLUSH);
}

// Unlike Windows, termios keeps no sticky error state that a status query
// would have to clear.
qint64 pendingInput(int fd)
{
    int count = 0;
    if (::ioctl(fd, FIONREAD, &count) != 0)
        return 0;
    return count;
}

// With time-outs, a read of n bytes ends when n bytes have arrived, when
// the gap after the last byte exceeds the interval (if one is set), or
// n + readTotal ms after it began, whichever comes first. Without them it
// ends with the first bytes that arrive.
qint64 readPort(int fd, char *data, qint64 maxSize, QString *errorString)
{
    const qint64 size = clampedCount(maxSize);
    if (size == 0)
        return 0;
    Timeouts timeouts;
    const bool timed = timeoutsOf(fd, &timeouts);
    const Clock::time_point deadline = deadlineOf(timed, size, timeouts.readTotal);
    const auto gap = std::chrono::milliseconds(timed ? std::max(timeouts.readInterval, 0) : 0);
    Clock::time_point lastByte;
    short revents = 0;
    qint64 done = 0;
    while (done < size) {
        const ssize_t count = ::read(fd, data + done, size_t(size - done));
        if (count > 0) {
            done += count;
            lastByte = Clock::now();
            if (!timed)
                break;
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (!mayWait(count, errorString))
            break;
        // A terminal that hung up reads as end of file for ever: a lost line,
        // not a quiet one.
        if (count == 0 && (revents & POLLHUP)) {
            setSystemError(errorString, EIO);
            break;
        }
        Clock::time_point until = deadline;
        if (done > 0 && gap.count() > 0)
            until = std::min(until, lastByte + gap);
        if (waitFor(fd, POLLIN, until, &revents, errorString) != Wait::Ready)
            break;
    }
    return done;
}

// A write of n bytes ends when all are handed to the driver, or with
// time-outs n + writeTotal ms after it began.
qint64 writePort(int fd, const char *data, qint64 maxSize, QString *errorString)
{
    const qint64 size = clampedCount(maxSize);
    if (size == 0)
        return 0;
    Timeouts timeouts;
    const bool timed = timeoutsOf(fd, &timeouts);
    const Clock::time_point deadline = deadlineOf(timed, size, timeouts.writeTotal);
    qint64 done = 0;
    while (done < size) {
        const ssize_t count = ::write(fd, data + done, size_t(size - done));
        if (count > 0) {
            done += count;
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (!mayWait(count, errorString))
            break;
        short revents = 0;
        if (waitFor(fd, POLLOUT, deadline, &revents, errorString) != Wait::Ready)
            break;
    }
    return done;
}

TestHooks &testHooks()
{
    static TestHooks hooks;
    return hooks;
}

} // namespace SerialPortPosix
