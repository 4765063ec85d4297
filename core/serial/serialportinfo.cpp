/*
 * Implements the SerialPortInfo accessors and findPort(), which turns a lasting identity into the
 * port's current name. Each accessor reads the shared record and falls back to the type's default
 * when the value holds none. findPort() picks one match rule from the form of the identity: a
 * path, a vvvv:pppp pair, or a serial number. It then tests that rule against every port from
 * availablePorts() and answers only when exactly one port matches.
 */
#include "serialportinfo.h"

#include "serialportinfo_p.h"
#include "serialsysfs_posix.h"

#include <QtCore/qfile.h>
#include <QtCore/qloggingcategory.h>
#include <QtCore/qstringlist.h>

#include <functional>

namespace {

Q_LOGGING_CATEGORY(lcSerialPorts, "labcore.serial.ports")

// Links followed from a path given as identity before giving up on a loop,
// as the system itself does (SYMLOOP_MAX is 8 in POSIX's minimum).
constexpr int maxLinkHops = 8;

// vvvv:pppp, exactly four hexadecimal digits on each side.
bool parseIds(const QString &identity, quint16 *vendor, quint16 *product)
{
    // The size is checked first, so at(4) stays in range. For "0403:6001" the shape passes and
    // each side holds exactly four characters.
    if (identity.size() != 9 || identity.at(4) != QLatin1Char(':'))
        return false;
    // parseHexId() turns down any byte that is not a hexadecimal digit, so a non-hex character on
    // either side rejects the whole identity.
    const QByteArray text = identity.toLatin1();
    return SerialPortPosix::parseHexId(text.left(4), vendor)
        && SerialPortPosix::parseHexId(text.mid(5), product);
}

} // namespace

QT_DEFINE_QSDP_SPECIALIZATION_DTOR(SerialPortInfoPrivate)

SerialPortInfo::SerialPortInfo() = default;

SerialPortInfo::SerialPortInfo(SerialPortInfoPrivate *dd) : d(dd) { }

SerialPortInfo::SerialPortInfo(const SerialPortInfo &other) = default;

SerialPortInfo::~SerialPortInfo() = default;

SerialPortInfo &SerialPortInfo::operator=(const SerialPortInfo &other) = default;

bool SerialPortInfo::isNull() const
{
    // A default-constructed value and a value moved from both have no record.
    return !d;
}

QString SerialPortInfo::portName() const
{
    // With no record every accessor gives the type's default value: empty text, false, or 0.
    return d ? d->portName : QString();
}

QString SerialPortInfo::systemLocation() const
{
    return d ? d->systemLocation : QString();
}

QString SerialPortInfo::byIdLink() const
{
    return d ? d->byIdLink : QString();
}

QString SerialPortInfo::byPathLink() const
{
    return d ? d->byPathLink : QString();
}

QString SerialPortInfo::driver() const
{
    return d ? d->driver : QString();
}

bool SerialPortInfo::isPseudoTerminal() const
{
    return d ? d->pseudoTerminal : bool();
}

bool SerialPortInfo::hasVendorIdentifier() const
{
    return d ? d->hasVendorId : bool();
}

quint16 SerialPortInfo::vendorIdentifier() const
{
    return d ? d->vendorId : quint16();
}

bool SerialPortInfo::hasProductIdentifier() const
{
    return d ? d->hasProductId : bool();
}

quint16 SerialPortInfo::productIdentifier() const
{
    return d ? d->productId : quint16();
}

QString SerialPortInfo::serialNumber() const
{
    return d ? d->serialNumber : QString();
}

QString SerialPortInfo::manufacturer() const
{
    return d ? d->manufacturer : QString();
}

QString SerialPortInfo::product() const
{
    return d ? d->product : QString();
}

QString SerialPortInfo::findPort(const QString &identity)
{
    const QString wanted = identity.trimmed();
    // An empty identity returns before any port is listed.
    if (wanted.isEmpty())
        return QString();

    std::function<bool(const SerialPortInfo &)> matches;
    quint16 vendor = 0, product = 0;
    if (wanted.startsWith(QLatin1Char('/'))) {
        // A link leads to the node it points at now (through a few links
        // of the user's own, if need be); a node stands for itself.
        QByteArray path = SerialPortPosix::cleanPath(QFile::encodeName(wanted));
        // Each hop replaces the path with its link target. For example, a by-id link becomes
        // /dev/ttyUSB0 on the first hop, and the second hop finds no link and stops. A loop of
        // links ends after eight hops at whatever path it has reached.
        for (int hop = 0; hop < maxLinkHops; ++hop) {
            const QByteArray target = SerialPortPosix::linkTarget(path);
            if (target.isEmpty())
                break;
            path = target;
        }
        const QString node = QFile::decodeName(path);
        matches = [node](const SerialPortInfo &port) {
            // systemLocation() is the device root followed by portName(), so the followed path
            // must end at the node itself.
            return port.systemLocation() == node;
        };
    } else if (parseIds(wanted, &vendor, &product)) {
        matches = [vendor, product](const SerialPortInfo &port) {
            // The has-flags are required because a port without ids reports 0. Without them,
            // "0000:0000" would match every port of another bus.
            return port.hasVendorIdentifier() && port.vendorIdentifier() == vendor
                && port.hasProductIdentifier() && port.productIdentifier() == product;
        };
    } else {
        matches = [wanted](const SerialPortInfo &port) {
            // A port without a serial number never matches, since wanted is never empty here.
            return port.serialNumber() == wanted;
        };
    }

    QStringList found;
    const QList<SerialPortInfo> ports = availablePorts();
    for (const SerialPortInfo &port : ports) {
        if (matches(port))
            found.append(port.portName());
    }
    if (found.size() > 1) {
        qCWarning(lcSerialPorts, "SerialPortInfo::findPort: %s matches %s; none is chosen",
            qPrintable(wanted), qPrintable(found.join(QLatin1String(", "))));
        return QString();
    }
    // value(0) returns empty text when no port matched.
    return found.value(0);
}
