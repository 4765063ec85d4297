#include "serialsysfs_posix.h"

#include "serialtesthooks_p.h"

#include <QtCore/qlist.h>

#include <cerrno>
#include <climits>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace SerialPortPosix {

namespace {

// The device number of the first Unix98 pseudo-terminal (/dev/pts/N has
// minor N). These nodes have no entry in sysfs.
constexpr unsigned int ptySlaveMajor = 136;

// At most maxLength bytes of a regular file; false when it is missing, is
// something else (a FIFO would block, a folder has no text) or is longer.
bool readSmallFile(int folder, const char *path, int maxLength, QByteArray *contents)
{
    int fd;
    do {
        fd = ::openat(folder, path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    struct stat info = {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (ok) {
        // sysfs gives every attribute the size of a page, whatever it
        // holds: only the read tells the length. One byte more than
        // allowed shows an attribute that is too long.
        char buffer[4096 + 1];
        const int wanted = qMin(maxLength + 1, int(sizeof buffer));
        int length = 0;
        while (length < wanted) {
            const int asked = wanted - length;
            const ssize_t count = ::read(fd, buffer + length, size_t(asked));
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0) {
                ok = count == 0;
                break;
            }
            length += int(count);
            // A regular file reads short only at its end: no second call
            // just to be told so.
            if (count < asked)
                break;
        }
        ok = ok && length <= maxLength;
        if (ok)
            *contents = QByteArray(buffer, length);
    }
    ::close(fd);
    return ok;
}

bool isPrintable(const QByteArray &text)
{
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f)
            return false;
    }
    return true;
}

// A device name the kernel could have given: a relative path inside the
// device folder without "." or ".." parts.
bool isPlainDeviceName(const QByteArray &name)
{
    if (name.isEmpty() || name.startsWith('/') || name.endsWith('/') || !isPrintable(name))
        return false;
    const QList<QByteArray> parts = name.split('/');
    for (const QByteArray &part : parts) {
        if (part.isEmpty() || part == "." || part == "..")
            return false;
    }
    return true;
}

} // namespace

QByteArray sysRoot()
{
    const char *const root = testHooks().sysRoot;
    return root ? QByteArray(root) : QByteArrayLiteral("/sys");
}

QByteArray devRoot()
{
    const char *const root = testHooks().devRoot;
    return root ? QByteArray(root) : QByteArrayLiteral("/dev");
}

QByteArray readAttribute(int folder, const char *name)
{
    QByteArray text;
    if (!readSmallFile(folder, name, maxAttributeLength, &text))
        return QByteArray();
    text = text.trimmed();
    return isPrintable(text) ? text : QByteArray();
}

QByteArray readAttribute(const QByteArray &path)
{
    return readAttribute(AT_FDCWD, path.constData());
}

bool parseHexId(const QByteArray &text, quint16 *id)
{
    if (text.isEmpty() || text.size() > 4)
        return false;
    quint16 value = 0;
    for (const char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        value = quint16(value * 16 + digit);
    }
    *id = value;
    return true;
}

QByteArray cleanPath(const QByteArray &path)
{
    QList<QByteArray> parts;
    const QList<QByteArray> given = path.split('/');
    for (const QByteArray &part : given) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts.append(part);
    }
    return '/' + parts.join('/');
}

QByteArray linkTarget(int folder, const QByteArray &folderPath, const char *name)
{
    char buffer[PATH_MAX];
    const ssize_t length = ::readlinkat(folder, name, buffer, sizeof buffer);
    if (length <= 0 || length == ssize_t(sizeof buffer))
        return QByteArray();
    const QByteArray target(buffer, int(length));
    return cleanPath(target.startsWith('/') ? target : folderPath + '/' + target);
}

QByteArray linkTarget(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folder = slash > 0 ? path.left(slash) : QByteArray(slash == 0 ? "/" : ".");
    QByteArray absoluteFolder = folder;
    if (!folder.startsWith('/')) {
        char here[PATH_MAX];
        if (!::getcwd(here, sizeof here))
            return QByteArray();
        absoluteFolder = QByteArray(here) + '/' + folder;
    }
    return linkTarget(AT_FDCWD, absoluteFolder, path.constData());
}

QByteArray kernelDeviceName(dev_t device)
{
    const QByteArray uevent = sysRoot() + "/dev/char/" + QByteArray::number(::major(device)) + ':'
        + QByteArray::number(::minor(device)) + "/uevent";
    QByteArray text;
    if (readSmallFile(AT_FDCWD, uevent.constData(), 4096, &text)) {
        const QList<QByteArray> lines = text.split('\n');
        for (const QByteArray &line : lines) {
            if (line.startsWith("DEVNAME=")) {
                const QByteArray name = line.mid(8);
                return isPlainDeviceName(name) ? name : QByteArray();
            }
        }
    }
    if (::major(device) == ptySlaveMajor)
        return "pts/" + QByteArray::number(::minor(device));
    return QByteArray();
}

} // namespace SerialPortPosix
