/*
 * Tests SerialPortInfo, which describes serial ports, lists them and finds one by its serial
 * number, its vendor and product ids or a path, against a fake system built by FakeSerialSystem.
 * buildMachine fills the fake with a USB root hub, two USB adapters, two on-board UARTs and
 * several pseudo-terminals. Each test except the last builds its own fake, reads ports through
 * SerialPortInfo::availablePorts or findPort, and compares the result with what the fake was
 * given. readsTheRealSystem checks only that whatever the machine really has is self-consistent.
 */
#include "fakeserialsystem.h"
#include "serial.h"
#include "serialportinfo.h"

#include <QtCore/qhash.h>
#include <QtCore/qregularexpression.h>
#include <QtCore/qvariant.h>
#include <QtTest/qtest.h>

#include <sys/stat.h>

namespace {

// Device folders relative to the fake USB tree; the two adapters hang off ports 1-2 and 1-3 of the
// same hub.
const QString ftdiDevice = QStringLiteral("pci0000:00/0000:00:14.0/usb1/1-2");
const QString acmDevice = QStringLiteral("pci0000:00/0000:00:14.0/usb1/1-3");
// Link names as they appear under serial/by-id and serial/by-path; the tests join them to the fake
// folder with linkPath.
const QString ftdiById = QStringLiteral("usb-FTDI_FT232R_USB_UART_A10K5X2B-if00-port0");
const QString ftdiByPath = QStringLiteral("pci-0000:00:14.0-usb-0:2:1.0-port0");
const QString acmById = QStringLiteral("usb-LabCore_Analyser_55736313-if00");

// Attribute files carry a trailing newline, so the code under test must trim it; e.g. the serial
// "A10K5X2B\n" must read back as "A10K5X2B". The same set is reused for a twin adapter so two
// ports share one identity.
FakeSerialSystem::Attributes ftdiAttributes(const QByteArray &serial = "A10K5X2B\n")
{
    return {{QStringLiteral("idVendor"), "0403\n"}, {QStringLiteral("idProduct"), "6001\n"},
        {QStringLiteral("bDeviceClass"), "00\n"}, {QStringLiteral("serial"), serial},
        {QStringLiteral("manufacturer"), "FTDI\n"},
        {QStringLiteral("product"), "FT232R USB UART\n"}};
}

// The machine of the tests: the USB root hub, an FTDI adapter (ttyUSB0) with
// two by-path links as newer udev makes them (usb- and usbv2-), an
// analyser that speaks CDC ACM (ttyACM0) and whose maker writes its name
// in Chinese, two on-board UARTs of which one has no hardware, and three
// pseudo-terminals beside the multiplexer ptmx.
bool buildMachine(FakeSerialSystem &fake)
{
    // The && chain stops at the first failing step, so a false result means some step failed and
    // none after it ran. Each USB device is added before its port, and each port before the links
    // that point at it.
    return fake.isValid()
        && fake.addUsbDevice(QStringLiteral("pci0000:00/0000:00:14.0/usb1"),
            {{QStringLiteral("idVendor"), "1d6b\n"}, {QStringLiteral("idProduct"), "0002\n"},
                {QStringLiteral("bDeviceClass"), "09\n"},
                {QStringLiteral("product"), "xHCI Host Controller\n"}})
        && fake.addUsbDevice(ftdiDevice, ftdiAttributes())
        && fake.addUsbSerialPort(ftdiDevice, QStringLiteral("ttyUSB0"), QStringLiteral("ftdi_sio"))
        && fake.addLink(QStringLiteral("by-id"), ftdiById, QStringLiteral("ttyUSB0"))
        && fake.addLink(QStringLiteral("by-path"), ftdiByPath, QStringLiteral("ttyUSB0"))
        && fake.addLink(QStringLiteral("by-path"),
            QStringLiteral("pci-0000:00:14.0-usbv2-0:2:1.0-port0"), QStringLiteral("ttyUSB0"))
        && fake.addUsbDevice(acmDevice,
            {{QStringLiteral("idVendor"), "2341\n"}, {QStringLiteral("idProduct"), "003d\n"},
                {QStringLiteral("bDeviceClass"), "02\n"}, {QStringLiteral("serial"), "55736313\n"},
                {QStringLiteral("manufacturer"), "深圳检验仪器\n"},
                {QStringLiteral("product"), "Coagulation Analyser\n"}})
        && fake.addAcmPort(acmDevice, 0, QStringLiteral("ttyACM0"))
        && fake.addLink(QStringLiteral("by-id"), acmById, QStringLiteral("ttyACM0"))
        && fake.addOnBoardPort(QStringLiteral("ttyS0"), QStringLiteral("pnp0/00:05"), "4\n")
        && fake.addOnBoardPort(QStringLiteral("ttyS1"), QStringLiteral("pnp0/00:06"), "0\n")
        && fake.addPseudoTerminal(QStringLiteral("pts/10"))
        && fake.addPseudoTerminal(QStringLiteral("pts/2"))
        && fake.addPseudoTerminal(QStringLiteral("pts/0"))
        && fake.addPseudoTerminal(QStringLiteral("pts/ptmx"));
}

// Linear search over a fresh port list; the first port with that name wins. An unknown name yields
// a default value, which callers detect with isNull.
SerialPortInfo portNamed(const QString &name)
{
    const QList<SerialPortInfo> ports = SerialPortInfo::availablePorts();
    for (const SerialPortInfo &port : ports) {
        if (port.portName() == name)
            return port;
    }
    return SerialPortInfo();
}

// -1 stands for "no id".
int vendorOf(const SerialPortInfo &port)
{
    // Folds the has/value pair into one int so a data column can check both at once; e.g. ttyS0
    // has no vendor id and gives -1, while ttyUSB0 gives 0x0403.
    return port.hasVendorIdentifier() ? port.vendorIdentifier() : -1;
}

// Same folding for the product id.
int productOf(const SerialPortInfo &port)
{
    return port.hasProductIdentifier() ? port.productIdentifier() : -1;
}

} // namespace

// Each _data slot supplies rows to the slot of the same name without the suffix.
class tst_SerialPortInfo : public QObject
{
    Q_OBJECT

private slots:
    void describesEachKindOfPort_data();
    void describesEachKindOfPort();
    void listsPortsInDeviceOrderThenTerminals();
    void findsPortByIdentity_data();
    void findsPortByIdentity();
    void findsAdapterAfterRenumbering();
    void ambiguousIdentityFindsNothing_data();
    void ambiguousIdentityFindsNothing();
    void malformedAttributeGivesEmptyField_data();
    void malformedAttributeGivesEmptyField();
    void readsTheRealSystem();
};

void tst_SerialPortInfo::describesEachKindOfPort_data()
{
    // An empty string in a link column means the port has no such link; -1 in an id column means
    // no id.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("byId");
    QTest::addColumn<QString>("byPath");
    QTest::addColumn<QString>("driver");
    QTest::addColumn<int>("vendor");
    QTest::addColumn<int>("product");
    QTest::addColumn<QString>("serialNumber");
    QTest::addColumn<QString>("manufacturer");
    QTest::addColumn<QString>("productText");
    QTest::addColumn<bool>("pseudoTerminal");

    QTest::newRow("USB-serial converter")
        << QStringLiteral("ttyUSB0") << ftdiById << ftdiByPath << QStringLiteral("ftdi_sio")
        << 0x0403 << 0x6001 << QStringLiteral("A10K5X2B") << QStringLiteral("FTDI")
        << QStringLiteral("FT232R USB UART") << false;
    // The ACM row has no by-path link, because buildMachine adds only a by-id link for ttyACM0.
    QTest::newRow("CDC ACM device")
        << QStringLiteral("ttyACM0") << acmById << QString() << QStringLiteral("cdc_acm") << 0x2341
        << 0x003d << QStringLiteral("55736313") << QStringLiteral("深圳检验仪器")
        << QStringLiteral("Coagulation Analyser") << false;
    // The on-board port reports a driver but no USB fields. ttyS1 is not tested here, because it
    // is left out of the port list.
    QTest::newRow("on-board port")
        << QStringLiteral("ttyS0") << QString() << QString() << QStringLiteral("serial") << -1 << -1
        << QString() << QString() << QString() << false;
    // Row for a pseudo-terminal: no driver, no ids and no links, only the flag.
    QTest::newRow("pseudo-terminal")
        << QStringLiteral("pts/2") << QString() << QString() << QString() << -1 << -1 << QString()
        << QString() << QString() << true;
}

void tst_SerialPortInfo::describesEachKindOfPort()
{
    QFETCH(QString, name);
    QFETCH(QString, byId);
    QFETCH(QString, byPath);
    QFETCH(QString, driver);
    QFETCH(int, vendor);
    QFETCH(int, product);
    QFETCH(QString, serialNumber);
    QFETCH(QString, manufacturer);
    QFETCH(QString, productText);
    QFETCH(bool, pseudoTerminal);

    FakeSerialSystem fake;
    // Stops this row at once if the fake could not be built, rather than comparing against a
    // half-built machine.
    QVERIFY(buildMachine(fake));

    const SerialPortInfo port = portNamed(name);
    QVERIFY2(!port.isNull(), qPrintable(name));
    QCOMPARE(port.portName(), name);
    // The expected location comes from the fake, so it points into the fake device folder rather
    // than /dev.
    QCOMPARE(port.systemLocation(), fake.nodePath(name));
    // The expected path is built only when the row names a link; otherwise the port must report an
    // empty string.
    QCOMPARE(port.byIdLink(), byId.isEmpty() ? QString() : fake.linkPath("by-id", byId));
    QCOMPARE(port.byPathLink(), byPath.isEmpty() ? QString() : fake.linkPath("by-path", byPath));
    QCOMPARE(port.driver(), driver);
    QCOMPARE(vendorOf(port), vendor);
    // With no id the raw accessor must give 0: qMax(-1, 0) is 0, while 0x0403 passes through
    // unchanged.
    QCOMPARE(port.vendorIdentifier(), quint16(qMax(vendor, 0)));
    QCOMPARE(productOf(port), product);
    QCOMPARE(port.productIdentifier(), quint16(qMax(product, 0)));
    QCOMPARE(port.serialNumber(), serialNumber);
    QCOMPARE(port.manufacturer(), manufacturer);
    QCOMPARE(port.product(), productText);
    QCOMPARE(port.isPseudoTerminal(), pseudoTerminal);

    // A copy keeps what the value said, a default value says nothing.
    SerialPortInfo copy;
    QVERIFY(copy.isNull());
    QVERIFY(copy.portName().isEmpty());
    // Assignment must carry every field, including the links.
    copy = port;
    QCOMPARE(copy.serialNumber(), serialNumber);
    QCOMPARE(copy.byIdLink(), port.byIdLink());
    // A value moved from is null, not broken.
    const SerialPortInfo moved = std::move(copy);
    QCOMPARE(moved.portName(), name);
    QVERIFY(copy.isNull()); // NOLINT(bugprone-use-after-move)
    QVERIFY(copy.portName().isEmpty()); // NOLINT(bugprone-use-after-move)
}

void tst_SerialPortInfo::listsPortsInDeviceOrderThenTerminals()
{
    FakeSerialSystem fake;
    QVERIFY(buildMachine(fake));

    // The device list itself is unchanged: names of bound ports with
    // hardware, numbers in order of value.
    const QStringList devices = Serial::EnumDevices();
    // The expected device names are in name order. ttyS1 is left out, and pseudo-terminals are not
    // part of this list.
    QCOMPARE(devices,
        QStringList(
            {QStringLiteral("ttyACM0"), QStringLiteral("ttyS0"), QStringLiteral("ttyUSB0")}));

    QStringList names;
    const QList<SerialPortInfo> ports = SerialPortInfo::availablePorts();
    for (const SerialPortInfo &port : ports)
        names.append(port.portName());
    // availablePorts must begin with exactly the device list and then add the terminals in numeric
    // order. buildMachine added them as 10, 2, 0, and a plain string sort would give pts/0,
    // pts/10, pts/2. ptmx must not appear at all.
    QCOMPARE(names,
        devices
            + QStringList(
                {QStringLiteral("pts/0"), QStringLiteral("pts/2"), QStringLiteral("pts/10")}));
}

void tst_SerialPortInfo::findsPortByIdentity_data()
{
    // An empty expected port means findPort must return an empty string.
    QTest::addColumn<QString>("identity");
    QTest::addColumn<QString>("port");

    // $DEV stands for the fake device folder.
    QTest::newRow("serial number") << QStringLiteral("A10K5X2B") << QStringLiteral("ttyUSB0");
    // Blanks and the newline around a serial number are trimmed before matching.
    QTest::newRow("serial number with blanks")
        << QStringLiteral("  55736313\n") << QStringLiteral("ttyACM0");
    QTest::newRow("vendor and product") << QStringLiteral("0403:6001") << QStringLiteral("ttyUSB0");
    // Hex ids match regardless of letter case: 003D finds the device whose file says 003d.
    QTest::newRow("vendor and product, upper case")
        << QStringLiteral("2341:003D") << QStringLiteral("ttyACM0");
    QTest::newRow("by-id link") << QStringLiteral("$DEV/serial/by-id/") + ftdiById
                                << QStringLiteral("ttyUSB0");
    QTest::newRow("by-path link") << QStringLiteral("$DEV/serial/by-path/") + ftdiByPath
                                  << QStringLiteral("ttyUSB0");
    // The analyser link lies outside the device folder and points at the by-id link, so the lookup
    // must follow a chain of links to reach ttyUSB0.
    QTest::newRow("link to a by-id link")
        << QStringLiteral("$DEV/../analyser") << QStringLiteral("ttyUSB0");
    QTest::newRow("device node") << QStringLiteral("$DEV/ttyS0") << QStringLiteral("ttyS0");
    // A path with ".." and a trailing slash must still resolve to the node.
    QTest::newRow("path not cleaned")
        << QStringLiteral("$DEV/serial/../ttyS0/") << QStringLiteral("ttyS0");
    QTest::newRow("pseudo-terminal node")
        << QStringLiteral("$DEV/pts/2") << QStringLiteral("pts/2");

    // Serial numbers match whole and with exact case, as the next two rows also require.
    QTest::newRow("unknown serial number") << QStringLiteral("B20K7Y3C") << QString();
    QTest::newRow("part of a serial number") << QStringLiteral("A10K") << QString();
    QTest::newRow("serial number in other case") << QStringLiteral("a10k5x2b") << QString();
    QTest::newRow("ids of no adapter") << QStringLiteral("ffff:0001") << QString();
    // Both ids must match one port; a right vendor alone is not enough.
    QTest::newRow("vendor of an adapter, product of none")
        << QStringLiteral("0403:6015") << QString();
    // The root hub has ids but no tty, so it gives no port.
    QTest::newRow("ids of the root hub, which is no port")
        << QStringLiteral("1d6b:0002") << QString();
    // Each id must have four hex digits; "403" does not count as 0403.
    QTest::newRow("ids short of a digit") << QStringLiteral("403:6001") << QString();
    // This link dangles: it points to ttyUSB7, which was never created.
    QTest::newRow("link of an adapter unplugged")
        << QStringLiteral("$DEV/serial/by-id/usb-gone") << QString();
    QTest::newRow("missing node") << QStringLiteral("$DEV/ttyUSB9") << QString();
    // loop1 and loop2 point at each other, so the lookup must stop and return nothing.
    QTest::newRow("links in a loop") << QStringLiteral("$DEV/../loop1") << QString();
    // Input of only blanks trims to nothing and matches no port.
    QTest::newRow("nothing") << QStringLiteral(" ") << QString();
}

void tst_SerialPortInfo::findsPortByIdentity()
{
    QFETCH(QString, identity);
    QFETCH(QString, port);

    FakeSerialSystem fake;
    QVERIFY(buildMachine(fake));
    // Adds the dangling link used by the unplugged-adapter row.
    QVERIFY(fake.addLink(
        QStringLiteral("by-id"), QStringLiteral("usb-gone"), QStringLiteral("ttyUSB7")));
    // Links of the user's own, outside the device folder.
    const QString root = QFileInfo(fake.devPath()).path();
    // QFile::link takes the target first, then the new link's name.
    QVERIFY(QFile::link(
        fake.linkPath(QStringLiteral("by-id"), ftdiById), root + QLatin1String("/analyser")));
    // Each link points at the other, forming the loop.
    QVERIFY(QFile::link(root + QLatin1String("/loop2"), root + QLatin1String("/loop1")));
    QVERIFY(QFile::link(root + QLatin1String("/loop1"), root + QLatin1String("/loop2")));
    // $DEV is replaced only after the fake exists, because only then is its folder path known.
    identity.replace(QLatin1String("$DEV"), fake.devPath());

    // findPort returns a port name, not a SerialPortInfo.
    QCOMPARE(SerialPortInfo::findPort(identity), port);
}

void tst_SerialPortInfo::findsAdapterAfterRenumbering()
{
    FakeSerialSystem fake;
    QVERIFY(buildMachine(fake));
    // Establishes the serial lookup before the renumbering, so the change below is what the test
    // observes.
    QCOMPARE(SerialPortInfo::findPort(QStringLiteral("A10K5X2B")), QStringLiteral("ttyUSB0"));

    // Replugged after another adapter took ttyUSB0: udev moves the link.
    const QString other = QStringLiteral("pci0000:00/0000:00:14.0/usb1/1-4");
    // The adapter loses ttyUSB0, a new adapter with no serial attribute takes that name, and the
    // old adapter comes back as ttyUSB1 with its by-id link re-pointed.
    QVERIFY(fake.removeTty(QStringLiteral("ttyUSB0")));
    QVERIFY(fake.addUsbDevice(other,
        {{QStringLiteral("idVendor"), "067b\n"}, {QStringLiteral("idProduct"), "2303\n"},
            {QStringLiteral("bDeviceClass"), "00\n"}}));
    QVERIFY(fake.addUsbSerialPort(other, QStringLiteral("ttyUSB0"), QStringLiteral("pl2303")));
    QVERIFY(
        fake.addUsbSerialPort(ftdiDevice, QStringLiteral("ttyUSB1"), QStringLiteral("ftdi_sio")));
    QVERIFY(fake.addLink(QStringLiteral("by-id"), ftdiById, QStringLiteral("ttyUSB1")));

    const QString byId = fake.linkPath(QStringLiteral("by-id"), ftdiById);
    // All three identities must follow the adapter to its new name rather than stay with the old
    // name.
    for (const QString &identity : {QStringLiteral("A10K5X2B"), QStringLiteral("0403:6001"), byId})
        QCOMPARE(SerialPortInfo::findPort(identity), QStringLiteral("ttyUSB1"));
    // The newcomer's own ids find it under the old name.
    QCOMPARE(SerialPortInfo::findPort(QStringLiteral("067b:2303")), QStringLiteral("ttyUSB0"));

    // The description of ttyUSB1 must come from the old adapter's attributes and its moved link.
    const SerialPortInfo moved = portNamed(QStringLiteral("ttyUSB1"));
    QCOMPARE(moved.serialNumber(), QStringLiteral("A10K5X2B"));
    QCOMPARE(moved.byIdLink(), byId);
    const SerialPortInfo newcomer = portNamed(QStringLiteral("ttyUSB0"));
    QCOMPARE(newcomer.driver(), QStringLiteral("pl2303"));
    QCOMPARE(newcomer.vendorIdentifier(), quint16(0x067b));
    // The newcomer has no serial attribute and no by-id link, so both fields are empty.
    QVERIFY(newcomer.serialNumber().isEmpty());
    QVERIFY(newcomer.byIdLink().isEmpty());
}

void tst_SerialPortInfo::ambiguousIdentityFindsNothing_data()
{
    QTest::addColumn<QString>("identity");

    // Two adapters of one model, from a maker that gives every adapter the
    // same serial number.
    QTest::newRow("same model") << QStringLiteral("0403:6001");
    QTest::newRow("same serial number") << QStringLiteral("A10K5X2B");
}

void tst_SerialPortInfo::ambiguousIdentityFindsNothing()
{
    QFETCH(QString, identity);

    FakeSerialSystem fake;
    QVERIFY(buildMachine(fake));
    const QString twin = QStringLiteral("pci0000:00/0000:00:14.0/usb1/1-5");
    // The twin uses the default serial of ftdiAttributes, identical to the first adapter's.
    QVERIFY(fake.addUsbDevice(twin, ftdiAttributes()));
    QVERIFY(fake.addUsbSerialPort(twin, QStringLiteral("ttyUSB1"), QStringLiteral("ftdi_sio")));

    // The exact warning is expected, with the matching ports listed in name order; QTest fails the
    // test if a message declared this way does not arrive.
    QTest::ignoreMessage(QtWarningMsg,
        qPrintable(QStringLiteral("SerialPortInfo::findPort: %1 matches ttyUSB0, ttyUSB1; "
                                  "none is chosen")
                       .arg(identity)));
    // With two matches findPort returns an empty string instead of picking one.
    QCOMPARE(SerialPortInfo::findPort(identity), QString());

    // The links still tell the two apart.
    QCOMPARE(SerialPortInfo::findPort(fake.linkPath(QStringLiteral("by-id"), ftdiById)),
        QStringLiteral("ttyUSB0"));
}

// Each row damages one attribute file of the ttyUSB0 adapter and states whether the value must
// still be accepted.
void tst_SerialPortInfo::malformedAttributeGivesEmptyField_data()
{
    QTest::addColumn<QString>("attribute");
    // shape is "missing", "text", "folder" or "fifo"; contents is used only for "text".
    QTest::addColumn<QString>("shape");
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<bool>("kept");

    const QString text = QStringLiteral("text");
    // addRow formats the row name, giving one "missing" row for each of the five attributes.
    for (const char *name : {"idVendor", "idProduct", "serial", "manufacturer", "product"})
        QTest::addRow("%s missing", name)
            << QString::fromLatin1(name) << "missing" << QByteArray() << false;
    // Ids are accepted only as bare hex of at most four digits: no letters beyond f, no 0x prefix,
    // no sign, no blank and not empty. A single digit such as "1" is still valid.
    QTest::newRow("vendor id not hexadecimal")
        << "idVendor" << text << QByteArray("04g3\n") << false;
    QTest::newRow("vendor id with prefix") << "idVendor" << text << QByteArray("0x0403\n") << false;
    QTest::newRow("vendor id negative") << "idVendor" << text << QByteArray("-403\n") << false;
    QTest::newRow("vendor id empty") << "idVendor" << text << QByteArray("\n") << false;
    QTest::newRow("product id of five digits")
        << "idProduct" << text << QByteArray("16001\n") << false;
    QTest::newRow("product id with a blank")
        << "idProduct" << text << QByteArray("60 01\n") << false;
    QTest::newRow("product id of one digit") << "idProduct" << text << QByteArray("1\n") << true;

    // Text fields are capped by length: 512 bytes are kept and 513 are rejected.
    QTest::newRow("serial number of 600 bytes")
        << "serial" << text << QByteArray(600, 'A') << false;
    QTest::newRow("manufacturer longer than a page")
        << "manufacturer" << text << QByteArray(5000, 'M') << false;
    QTest::newRow("product of 512 bytes") << "product" << text << QByteArray(512, 'p') << true;
    QTest::newRow("product of 513 bytes") << "product" << text << QByteArray(513, 'p') << false;
    // Text with a control character or a zero byte is rejected. The explicit length of 10 keeps
    // the zero byte and the bytes after it in the array.
    QTest::newRow("serial number with a control character")
        << "serial" << text << QByteArray("A10\x01K5X2B\n") << false;
    QTest::newRow("serial number with a zero byte")
        << "serial" << text << QByteArray("A10\0K5X2B\n", 10) << false;
    // Bytes that are not valid UTF-8 make the whole field empty.
    QTest::newRow("manufacturer not UTF-8") << "manufacturer" << text
                                            << QByteArray("\xff\xfe"
                                                          "FTDI\n")
                                            << false;
    // An attribute that is a folder or a FIFO instead of a file must give an empty field.
    QTest::newRow("serial number is a folder") << "serial"
                                               << "folder" << QByteArray() << false;
    QTest::newRow("manufacturer is a FIFO") << "manufacturer"
                                            << "fifo" << QByteArray() << false;
}

void tst_SerialPortInfo::malformedAttributeGivesEmptyField()
{
    QFETCH(QString, attribute);
    QFETCH(QString, shape);
    QFETCH(QByteArray, contents);
    QFETCH(bool, kept);

    FakeSerialSystem fake;
    QVERIFY(buildMachine(fake));
    // The old file is removed first in every row, so a "missing" row needs nothing more.
    const QString path = fake.devicePath(ftdiDevice) + QLatin1Char('/') + attribute;
    QVERIFY(QFile::remove(path));
    if (shape == QLatin1String("text"))
        QVERIFY(FakeSerialSystem::writeFile(path, contents));
    else if (shape == QLatin1String("folder"))
        QVERIFY(QDir().mkdir(path));
    else if (shape == QLatin1String("fifo")) // opening it for reading must not wait
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);

    // The damaged field is empty (an id: none), unless it is still valid;
    // every other field is as before.
    const bool isId = attribute.startsWith(QLatin1String("id"));
    // Baseline values as buildMachine wrote them; only the damaged entry is changed below.
    QHash<QString, QVariant> expected
        = {{QStringLiteral("idVendor"), 0x0403}, {QStringLiteral("idProduct"), 0x6001},
            {QStringLiteral("serial"), QStringLiteral("A10K5X2B")},
            {QStringLiteral("manufacturer"), QStringLiteral("FTDI")},
            {QStringLiteral("product"), QStringLiteral("FT232R USB UART")}};
    // A kept value is derived the way the test expects it to be read; e.g. "1\n" trims to "1" and
    // parses in base 16 to 1, and 512 bytes of 'p' give a 512-character string.
    if (!kept)
        expected[attribute] = isId ? QVariant(-1) : QVariant(QString());
    else if (isId)
        expected[attribute] = contents.trimmed().toInt(nullptr, 16);
    else
        expected[attribute] = QString::fromUtf8(contents.trimmed());

    const SerialPortInfo port = portNamed(QStringLiteral("ttyUSB0"));
    QVERIFY(!port.isNull());
    // Values are keyed like the expected table; ids go through vendorOf and productOf, so a
    // rejected id compares as -1.
    const QHash<QString, QVariant> actual = {{QStringLiteral("idVendor"), vendorOf(port)},
        {QStringLiteral("idProduct"), productOf(port)},
        {QStringLiteral("serial"), port.serialNumber()},
        {QStringLiteral("manufacturer"), port.manufacturer()},
        {QStringLiteral("product"), port.product()}};
    // Every field is compared, so damage to one attribute must leave the other four intact.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(actual.value(it.key()), it.value());
    // The rest of the port is described as before.
    QCOMPARE(port.driver(), QStringLiteral("ftdi_sio"));
    // Driver and link do not come from the damaged attribute and must be unaffected.
    QCOMPARE(port.byIdLink(), fake.linkPath(QStringLiteral("by-id"), ftdiById));
}

void tst_SerialPortInfo::readsTheRealSystem()
{
    // Whatever this machine has: each port listed is there, and its names
    // agree with each other. Nothing is opened.
    const QStringList devices = Serial::EnumDevices();
    // The port list starts with the device list, so it is never shorter.
    const QList<SerialPortInfo> ports = SerialPortInfo::availablePorts();
    QVERIFY(ports.size() >= devices.size());
    for (qsizetype i = 0; i < ports.size(); ++i) {
        const SerialPortInfo &port = ports.at(i);
        const QString name = port.portName();
        QVERIFY(!name.isEmpty());
        // On the real system every location is the name under /dev.
        QCOMPARE(port.systemLocation(), QLatin1String("/dev/") + name);
        // The first entries must repeat the device list in order, each a non-terminal with a sysfs
        // entry, a node and a driver.
        if (i < devices.size()) {
            QCOMPARE(name, devices.at(i));
            QVERIFY2(!port.isPseudoTerminal(), qPrintable(name));
            QVERIFY2(QFileInfo::exists(QLatin1String("/sys/class/tty/") + name), qPrintable(name));
            QVERIFY2(QFileInfo::exists(port.systemLocation()), qPrintable(name));
            QVERIFY2(!port.driver().isEmpty(), qPrintable(name));
        } else {
            // Terminals come and go with the programs that use them.
            QVERIFY2(port.isPseudoTerminal(), qPrintable(name));
            // Every entry after the devices must be a numbered pts terminal.
            QVERIFY2(QRegularExpression(QStringLiteral("^pts/[0-9]+$")).match(name).hasMatch(),
                qPrintable(name));
        }
        // Links, when present, must lie in the standard udev folders.
        if (!port.byIdLink().isEmpty())
            QVERIFY(port.byIdLink().startsWith(QLatin1String("/dev/serial/by-id/")));
        if (!port.byPathLink().isEmpty())
            QVERIFY(port.byPathLink().startsWith(QLatin1String("/dev/serial/by-path/")));
    }
}

// Runs the tests with a QCoreApplication and no GUI; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(tst_SerialPortInfo)
#include "tst_serialportinfo.moc"
