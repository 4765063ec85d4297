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
#include <cstdlib>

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
    QStringList names = QDir(QFile::decodeName(folder))
                            .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    for (const QString &name : std::as_const(names)) {
        const QByteArray link = folder + '/' + QFile::encodeName(name);
        const QByteArray node = linkTarget(link);
        if (!node.isEmpty() && !links.contains(node))
            links.insert(node, QFile::decodeName(link));
    }
    return links;
}

QByteArray canonicalPath(const QByteArray &path)
{
    QByteArray canonical;
    if (char *resolved = ::realpath(path.constData(), nullptr)) {
        canonical = resolved;
        std::free(resolved);
    }
    return canonical;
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
bool isUsbDevice(const QByteArray &folder)
{
    return ::access((folder + "/idVendor").constData(), F_OK) == 0
        || ::access((folder + "/bDeviceClass").constData(), F_OK) == 0;
}

// Fills in the USB device a port belongs to: the first USB device above the
// port's device, within sysfs. Ports of other buses find none.
void readUsbDevice(const QByteArray &portDevice, const QByteArray &sysfs, SerialPortInfoPrivate *d)
{
    QByteArray folder = portDevice;
    while (folder.startsWith(sysfs + '/')) {
        if (isUsbDevice(folder)) {
            const QByteArray vendorFile = folder + "/idVendor";
            d->hasVendorId = parseHexId(readAttribute(vendorFile), &d->vendorId);
            d->hasProductId = parseHexId(readAttribute(folder + "/idProduct"), &d->productId);
            d->serialNumber = utf8Text(readAttribute(folder + "/serial"));
            d->manufacturer = utf8Text(readAttribute(folder + "/manufacturer"));
            d->product = utf8Text(readAttribute(folder + "/product"));
            return;
        }
        folder.truncate(folder.lastIndexOf('/'));
    }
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
    const QByteArray sysfs = canonicalPath(sys);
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
        const QByteArray device
            = canonicalPath(sys + "/class/tty/" + QFile::encodeName(name) + "/device");
        if (!device.isEmpty() && !sysfs.isEmpty()) {
            const QByteArray driver = linkTarget(device + "/driver");
            d->driver = QFile::decodeName(driver.mid(driver.lastIndexOf('/') + 1));
            readUsbDevice(device, sysfs, d);
        }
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
