// Lists the serial ports of a machine with 64 USB adapters, every port with
// its links, driver and USB details, and times it against the plain list
// of names on the same tree. Prints median and best of alternating runs.
#include "fakeserialsystem.h"
#include "serial.h"
#include "serialportinfo.h"

#include <QtCore/qcoreapplication.h>
#include <QtCore/qelapsedtimer.h>
#include <QtCore/qtextstream.h>

#include <algorithm>
#include <ctime>
#include <vector>

namespace {

// The check in main expects exactly this many ports, and the last serial number LC100063 is 100000
// + 63.
constexpr int portCount = 64;
// Odd, so median() picks a single middle value: index 50 of 101.
constexpr int rounds = 101;

// Stops at the first step that fails, leaving the fake tree partly built, and reports only true or
// false.
bool buildTree(FakeSerialSystem &fake)
{
    // The root hub gets device class 09, the USB hub class. All 64 adapters below are placed under
    // this path.
    const QString hub = QStringLiteral("pci0000:00/0000:00:14.0/usb1");
    if (!fake.isValid()
        || !fake.addUsbDevice(hub,
            {{QStringLiteral("idVendor"), "1d6b\n"}, {QStringLiteral("idProduct"), "0002\n"},
                {QStringLiteral("bDeviceClass"), "09\n"}}))
        return false;
    for (int i = 0; i < portCount; ++i) {
        // Four hubs of sixteen ports each, as a rack of adapters would be.
        const QString device
            = QStringLiteral("%1/1-%2/1-%2.%3").arg(hub).arg(i / 16 + 1).arg(i % 16 + 1);
        // For example, i = 17 gives ttyUSB17 under device path …/usb1/1-2/1-2.2. Its by-path link
        // is pci-0000:00:14.0-usb-0:2.2:1.0-port0.
        const QString tty = QStringLiteral("ttyUSB%1").arg(i);
        // The newline matches sysfs attribute files. It is trimmed again for the by-id link name,
        // e.g. usb-FTDI_FT232R_USB_UART_LC100000-if00-port0.
        const QByteArray serial = "LC" + QByteArray::number(100000 + i) + '\n';
        if (!fake.addUsbDevice(device,
                {{QStringLiteral("idVendor"), "0403\n"}, {QStringLiteral("idProduct"), "6001\n"},
                    {QStringLiteral("bDeviceClass"), "00\n"}, {QStringLiteral("serial"), serial},
                    {QStringLiteral("manufacturer"), "FTDI\n"},
                    {QStringLiteral("product"), "FT232R USB UART\n"}})
            || !fake.addUsbSerialPort(device, tty, QStringLiteral("ftdi_sio"))
            || !fake.addLink(QStringLiteral("by-id"),
                QStringLiteral("usb-FTDI_FT232R_USB_UART_%1-if00-port0")
                    .arg(QString::fromLatin1(serial.trimmed())),
                tty)
            || !fake.addLink(QStringLiteral("by-path"),
                QStringLiteral("pci-0000:00:14.0-usb-0:%1.%2:1.0-port0")
                    .arg(i / 16 + 1)
                    .arg(i % 16 + 1),
                tty))
            return false;
    }
    return true;
}

// Takes the vector by value so the caller's order is kept. On an even size it returns the upper of
// the two middle values.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Processor time of the calling thread only, in milliseconds, so time spent waiting for a
// processor is not counted.
double threadCpuMs()
{
    timespec now = {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

double best(const std::vector<double> &values)
{
    return *std::min_element(values.begin(), values.end());
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    FakeSerialSystem fake;
    if (!buildTree(fake)) {
        out << "cannot build the sysfs tree\n";
        return 1;
    }
    // Checked once before timing, so the rounds below time a listing known to describe every built
    // port with both links.
    const QList<SerialPortInfo> check = SerialPortInfo::availablePorts();
    if (check.size() != portCount || check.last().serialNumber() != QLatin1String("LC100063")
        || check.last().byIdLink().isEmpty() || check.last().byPathLink().isEmpty()) {
        out << "the ports are not described as built\n";
        return 1;
    }

    // Wall time, and the thread's processor time, which leaves out the
    // waits for a processor that other builds on a shared machine cause.
    std::vector<double> described, named, describedCpu, namedCpu;
    qsizetype sink = 0;
    // The two listings take turns within each round, so both see the same machine load over the
    // run.
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        double cpu = threadCpuMs();
        timer.start();
        // The sizes are summed and printed, so neither call's result goes unused. If both listings
        // return all 64 ports, the sum ends at 64 × 2 × 101 = 12928.
        sink += SerialPortInfo::availablePorts().size();
        described.push_back(timer.nsecsElapsed() / 1e6);
        describedCpu.push_back(threadCpuMs() - cpu);
        cpu = threadCpuMs();
        timer.restart();
        sink += Serial::EnumDevices().size();
        named.push_back(timer.nsecsElapsed() / 1e6);
        namedCpu.push_back(threadCpuMs() - cpu);
    }

    out << "ports: " << portCount << ", rounds: " << rounds << " (" << sink << " listed)\n";
    out << "availablePorts(), full descriptions: wall median " << median(described) << " ms, best "
        << best(described) << " ms; processor median " << median(describedCpu) << " ms\n";
    out << "EnumDevices(), names only:           wall median " << median(named) << " ms, best "
        << best(named) << " ms; processor median " << median(namedCpu) << " ms\n";
    // Processor medians only, so waiting on a busy machine does not move the ratio.
    out << "ratio of processor medians: " << median(describedCpu) / median(namedCpu) << '\n';
    return 0;
}
