#ifndef FAKESERIALSYSTEM_H
#define FAKESERIALSYSTEM_H

#include "serialtesthooks_p.h"

#include <QtCore/qbytearray.h>
#include <QtCore/qdir.h>
#include <QtCore/qfile.h>
#include <QtCore/qfileinfo.h>
#include <QtCore/qlist.h>
#include <QtCore/qpair.h>
#include <QtCore/qstring.h>
#include <QtCore/qtemporarydir.h>

#include <unistd.h>

// The parts of /sys and /dev that describe serial ports, laid out as Linux
// lays them out, in a temporary folder that the library reads in their
// place while the object lives: class entries and device links are
// relative symbolic links into a device tree, USB adapters carry their
// attributes on the USB device above the port, udev's links live under
// dev/serial.
class FakeSerialSystem
{
public:
    using Attributes = QList<QPair<QString, QByteArray>>;

    FakeSerialSystem()
    {
        const QDir root(m_root.path());
        m_valid = m_root.isValid() && root.mkpath(QStringLiteral("sys/class/tty"))
            && root.mkpath(QStringLiteral("dev/pts"));
        m_sys = QFile::encodeName(root.filePath(QStringLiteral("sys")));
        m_dev = QFile::encodeName(root.filePath(QStringLiteral("dev")));
        SerialPortPosix::testHooks().sysRoot = m_sys.constData();
        SerialPortPosix::testHooks().devRoot = m_dev.constData();
    }
    ~FakeSerialSystem()
    {
        SerialPortPosix::testHooks().sysRoot = nullptr;
        SerialPortPosix::testHooks().devRoot = nullptr;
    }
    FakeSerialSystem(const FakeSerialSystem &) = delete;
    FakeSerialSystem &operator=(const FakeSerialSystem &) = delete;

    bool isValid() const { return m_valid; }
    QString sysPath() const { return QFile::decodeName(m_sys); }
    QString devPath() const { return QFile::decodeName(m_dev); }
    // A path below sys/devices, below dev.
    QString devicePath(const QString &device) const
    {
        return sysPath() + QLatin1String("/devices/") + device;
    }
    QString nodePath(const QString &name) const { return devPath() + QLatin1Char('/') + name; }

    // A USB device (e.g. pci0000:00/0000:00:14.0/usb1/1-2) with its
    // attribute files.
    bool addUsbDevice(const QString &device, const Attributes &attributes)
    {
        bool ok = QDir().mkpath(devicePath(device));
        for (const auto &attribute : attributes)
            ok = ok
                && writeFile(
                    devicePath(device) + QLatin1Char('/') + attribute.first, attribute.second);
        return ok;
    }

    // A port of a USB-serial converter (ttyUSB): a port device below the
    // device's first interface, bound to the converter's driver.
    bool addUsbSerialPort(const QString &usbDevice, const QString &tty, const QString &driver)
    {
        const QString port
            = usbDevice + QLatin1Char('/') + interfaceName(usbDevice, 0) + QLatin1Char('/') + tty;
        return addTty(tty, port, QLatin1String("usb-serial/drivers/") + driver);
    }

    // A CDC ACM port (ttyACM): the tty hangs directly below the interface
    // that the driver binds.
    bool addAcmPort(const QString &usbDevice, int interface, const QString &tty)
    {
        const QString port = usbDevice + QLatin1Char('/') + interfaceName(usbDevice, interface);
        return addTty(tty, port, QStringLiteral("usb/drivers/cdc_acm"));
    }

    // A UART of the machine itself; type 0 marks a line without hardware.
    bool addOnBoardPort(const QString &tty, const QString &device, const QByteArray &type)
    {
        return addTty(tty, device, QStringLiteral("pnp/drivers/serial"))
            && writeFile(
                devicePath(device) + QLatin1String("/tty/") + tty + QLatin1String("/type"), type);
    }

    bool addPseudoTerminal(const QString &name) { return writeFile(nodePath(name), QByteArray()); }

    // A udev link (folder "by-id" or "by-path") to a node below dev; any
    // link of that name is replaced.
    bool addLink(const QString &folder, const QString &name, const QString &node)
    {
        const QString dir = devPath() + QLatin1String("/serial/") + folder;
        const QString link = dir + QLatin1Char('/') + name;
        QFile::remove(link);
        return QDir().mkpath(dir) && relativeLink(nodePath(node), link);
    }
    QString linkPath(const QString &folder, const QString &name) const
    {
        return devPath() + QLatin1String("/serial/") + folder + QLatin1Char('/') + name;
    }

    // The port is gone, as when its adapter is unplugged.
    bool removeTty(const QString &tty)
    {
        const QString entry = sysPath() + QLatin1String("/class/tty/") + tty;
        const QString device = QFileInfo(entry + QLatin1String("/device")).canonicalFilePath();
        return QFile::remove(entry) && !device.isEmpty() && QDir(device).removeRecursively();
    }

    static bool writeFile(const QString &path, const QByteArray &contents)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            && file.write(contents) == contents.size();
    }

private:
    static QString interfaceName(const QString &usbDevice, int interface)
    {
        return usbDevice.mid(usbDevice.lastIndexOf(QLatin1Char('/')) + 1) + QLatin1String(":1.")
            + QString::number(interface);
    }

    // The class entry, the tty's folder below its device, the device link
    // and the driver link.
    bool addTty(const QString &tty, const QString &device, const QString &driver)
    {
        const QString deviceDir = devicePath(device);
        const QString ttyDir = deviceDir + QLatin1String("/tty/") + tty;
        const QString driverDir = sysPath() + QLatin1String("/bus/") + driver;
        return QDir().mkpath(ttyDir) && QDir().mkpath(driverDir)
            && relativeLink(deviceDir, ttyDir + QLatin1String("/device"))
            && (QFileInfo::exists(deviceDir + QLatin1String("/driver"))
                || relativeLink(driverDir, deviceDir + QLatin1String("/driver")))
            && relativeLink(ttyDir, sysPath() + QLatin1String("/class/tty/") + tty);
    }

    static bool relativeLink(const QString &target, const QString &link)
    {
        const QString relative = QFileInfo(link).dir().relativeFilePath(target);
        return ::symlink(
                   QFile::encodeName(relative).constData(), QFile::encodeName(link).constData())
            == 0;
    }

    QTemporaryDir m_root;
    QByteArray m_sys;
    QByteArray m_dev;
    bool m_valid = false;
};

#endif // FAKESERIALSYSTEM_H
