// A console program built against the installed LabCore package: it lists
// the serial ports with what the system knows of each, and, given an
// identity (a serial number, vendor:product or a /dev/serial/by-id link),
// opens the port that answers to it, whatever it is called today.
//
//   serialports
//   serialports A10K5X2B
#include <serial.h>
#include <serialportinfo.h>

#include <QtCore/qcoreapplication.h>
#include <QtCore/qstringlist.h>
#include <QtCore/qtextstream.h>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);

    const QList<SerialPortInfo> ports = SerialPortInfo::availablePorts();
    for (const SerialPortInfo &port : ports) {
        out << port.portName();
        if (port.isPseudoTerminal())
            out << "  (pseudo-terminal)";
        if (!port.driver().isEmpty())
            out << "  driver " << port.driver();
        if (port.hasVendorIdentifier() && port.hasProductIdentifier()) {
            out << "  " << QString::number(port.vendorIdentifier(), 16).rightJustified(4, u'0')
                << ':' << QString::number(port.productIdentifier(), 16).rightJustified(4, u'0');
        }
        if (!port.serialNumber().isEmpty())
            out << "  serial " << port.serialNumber();
        if (!port.manufacturer().isEmpty() || !port.product().isEmpty())
            out << "  " << port.manufacturer() << ' ' << port.product();
        out << '\n';
        if (!port.byIdLink().isEmpty())
            out << "    " << port.byIdLink() << '\n';
    }

    const QStringList arguments = app.arguments();
    if (arguments.size() < 2)
        return 0;

    // What an application keeps in its settings is the identity, not the
    // name: the name follows the order in which adapters were plugged in.
    const QString name = SerialPortInfo::findPort(arguments.at(1));
    if (name.isEmpty()) {
        out << "no single port answers to " << arguments.at(1) << '\n';
        return 1;
    }
    Serial serial;
    serial.setFileName(name);
    if (!serial.open()) {
        out << "cannot open " << name << ": " << serial.errorString() << '\n';
        return 1;
    }
    out << arguments.at(1) << " is " << name << " today; opened\n";
    return serial.setSettings(9600, 8, Serial::NoParity, Serial::OneStop) ? 0 : 1;
}
