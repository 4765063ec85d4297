#include "serialportinfo.h"

#include "serialport_posix.h"
#include "serialportinfo_p.h"
#include "serialsysfs_posix.h"

#include <QtCore/qdir.h>
#include <QtCore/qfile.h>
#include <QtCore/qhash.h>
#include <QtCore/qstringconverter.h>

#include <algorithm>
#include <climits>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

// Linux: the ports come from sysfs, their stable names from the links
// udev keeps under /dev/serial, the pseudo-terminals from /dev/pts.

namespace {

using namespace SerialPortPosix;

// The first link (in name order) in a folder of links for each node they
// point at.
QHash<QByteArray, QString> linksByNode(const QByteArray &folder)
{
    QHash<QByteArray, QString> links;
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return links;
    QList<QByteArray> names;
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN)
            names.append(QByteArray(entry->d_name));
    }
    std::sort(names.begin(), names.end());
    for (const QByteArray &name : std::as_const(names)) {
        const QByteArray node = linkTarget(::dirfd(dir), folder, name.constData());
        if (!node.isEmpty() && !links.contains(node))
            links.insert(node, QFile::decodeName(folder + '/' + name));
    }
    ::closedir(dir);
    return links;
}

// The folder of a port's device. sysfs links are relative and lead down
// from the sysfs root through real folders only, so they are followed
// textually, one readlink() each, rather than with realpath(), which asks
// about every part of the path.
QByteArray portDevice(const QByteArray &classEntry)
{
    QByteArray tty = linkTarget(classEntry);
    if (tty.isEmpty())
        tty = classEntry; // a folder of its own on older kernels
    return linkTarget(tty + "/device");
}

// USB devices give their strings as UTF-8; text that is not is damage.
QString utf8Text(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    return decoder.hasError() ? QString() : text;
}

// A USB device, as opposed to one of its interfaces, has a vendor id and a
// device class. Either will do, so that a device missing one attribute is
// not mistaken for a part of the hub it hangs on.
bool isUsbDevice(int folder)
{
    return ::faccessat(folder, "idVendor", F_OK, 0) == 0
        || ::faccessat(folder, "bDeviceClass", F_OK, 0) == 0;
}

// The name of the driver bound to the device open as folder.
QString driverOf(int folder)
{
    char target[PATH_MAX];
    const ssize_t length = ::readlinkat(folder, "driver", target, sizeof target);
    if (length <= 0 || length == ssize_t(sizeof target))
        return QString();
    const QByteArray path(target, int(length));
    return QFile::decodeName(path.mid(path.lastIndexOf('/') + 1));
}

// Fills in the driver of a port's device and the USB device the port
// belongs to: the first USB device above it, within sysfs. Ports of other
// buses find none. Each folder is opened once, from the one below it, and
// its files are reached from there: a walk down the whole path for each
// file would cost more than everything else.
void readDevice(const QByteArray &portDevice, const QByteArray &sysfs, SerialPortInfoPrivate *d)
{
    QByteArray folder = portDevice;
    int fd = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
        d->driver = driverOf(fd);
    while (fd >= 0 && folder.startsWith(sysfs + '/')) {
        if (isUsbDevice(fd)) {
            d->hasVendorId = parseHexId(readAttribute(fd, "idVendor"), &d->vendorId);
            d->hasProductId = parseHexId(readAttribute(fd, "idProduct"), &d->productId);
            d->serialNumber = utf8Text(readAttribute(fd, "serial"));
            d->manufacturer = utf8Text(readAttribute(fd, "manufacturer"));
            d->product = utf8Text(readAttribute(fd, "product"));
            break;
        }
        const int parent = ::openat(fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = parent;
        folder.truncate(folder.lastIndexOf('/'));
    }
    if (fd >= 0)
        ::close(fd);
}

bool isNumber(const QString &name)
{
    return !name.isEmpty() && std::all_of(name.cbegin(), name.cend(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
}

} // namespace

QList<SerialPortInfo> SerialPortInfo::availablePorts()
{
    const QByteArray sys = sysRoot();
    const QByteArray dev = devRoot();
    const QHash<QByteArray, QString> byId = linksByNode(dev + "/serial/by-id");
    const QHash<QByteArray, QString> byPath = linksByNode(dev + "/serial/by-path");

    QList<SerialPortInfo> ports;
    const QStringList names = enumeratePorts(QFile::decodeName(sys + "/class/tty"));
    for (const QString &name : names) {
        auto *d = new SerialPortInfoPrivate;
        const QByteArray node = dev + '/' + QFile::encodeName(name);
        d->portName = name;
        d->systemLocation = QFile::decodeName(node);
        d->byIdLink = byId.value(node);
        d->byPathLink = byPath.value(node);
        const QByteArray device = portDevice(sys + "/class/tty/" + QFile::encodeName(name));
        if (!device.isEmpty())
            readDevice(device, sys, d);
        ports.append(SerialPortInfoPrivate::toInfo(d));
    }

    // Pseudo-terminals have no entry in sysfs: the devpts folder lists them.
    QStringList terminals = QDir(QFile::decodeName(dev + "/pts"))
                                .entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    terminals.erase(std::remove_if(terminals.begin(), terminals.end(),
                        [](const QString &name) { return !isNumber(name) || name.size() > 9; }),
        terminals.end());
    std::sort(terminals.begin(), terminals.end(),
        [](const QString &a, const QString &b) { return a.toInt() < b.toInt(); });
    for (const QString &number : std::as_const(terminals)) {
        auto *d = new SerialPortInfoPrivate;
        d->portName = QLatin1String("pts/") + number;
        d->systemLocation = QFile::decodeName(dev) + QLatin1String("/pts/") + number;
        d->pseudoTerminal = true;
        ports.append(SerialPortInfoPrivate::toInfo(d));
    }
    return ports;
}
