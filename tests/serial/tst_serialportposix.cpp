/*
 * Tests the POSIX serial helpers: building termios line settings, mapping port names to device
 * paths, listing ports from a sysfs-like tty class folder, naming UUCP-style lock files and
 * choosing the lock directory. Most cases build their own fixtures in a temporary directory, such
 * as fake class entries, symbolic links and uevent records. For the device-number lookup, the
 * fixture is reached by pointing testHooks().sysRoot at it. The line-format tests start every case
 * from the same prefilled terminal, so they can check both the bits the builder must change and
 * the bits it must leave alone.
 */
#include "seriallockfile_posix.h"
#include "serialport_posix.h"
#include "serialtesthooks_p.h"

#include <QtCore/qdir.h>
#include <QtCore/qfile.h>
#include <QtCore/qscopeguard.h>
#include <QtCore/qtemporarydir.h>
#include <QtTest/qtest.h>

#include <cstring>

#include <sys/sysmacros.h>

using namespace SerialPortPosix;

class tst_SerialPortPosix : public QObject
{
    Q_OBJECT

private slots:
    void buildsLineFormat_data();
    void buildsLineFormat();
    void buildsEveryStandardRate_data();
    void buildsEveryStandardRate();

    void devicePathOfName_data();
    void devicePathOfName();
    void enumeratesPortsWithDrivers();
    void enumeratesNothingWithoutTtyClass();

    void lockFileNameOfDevice_data();
    void lockFileNameOfDevice();
    void lockFileNameOfDeviceNumber_data();
    void lockFileNameOfDeviceNumber();
    void lockDirectoryIsFirstFolder();

private:
    // Settings left behind by some other program: a canonical terminal with
    // flow control, translations and odd character settings.
    static termios usedTerminal();
};

termios tst_SerialPortPosix::usedTerminal()
{
    termios t;
    // Zeroing first makes the padding and every unset field known, so the rejection check can
    // compare the whole struct byte for byte.
    std::memset(&t, 0, sizeof t);
    // Each flag here is one the builder must either clear (CRTSCTS, PARENB and the like) or keep
    // (HUPCL), so one starting state tests both directions.
    t.c_cflag = CS8 | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | HUPCL;
    t.c_iflag = IXON | IXOFF | INPCK | IGNPAR | PARMRK | IGNBRK | BRKINT | ICRNL | ISTRIP;
    t.c_oflag = OPOST | ONLCR;
    t.c_lflag = ICANON | ECHO | ECHOE | ISIG | IEXTEN;
    t.c_cc[VSTART] = 0x01;
    t.c_cc[VSTOP] = 0x02;
    t.c_cc[VEOF] = 0x03;
    t.c_cc[VMIN] = 5;
    t.c_cc[VTIME] = 3;
    // B1200 differs from the 9600 that accepted rows ask for, so a builder that skipped setting
    // the speed fails the speed comparisons.
    cfsetispeed(&t, B1200);
    cfsetospeed(&t, B1200);
    return t;
}

void tst_SerialPortPosix::buildsLineFormat_data()
{
    QTest::addColumn<int>("baudRate");
    QTest::addColumn<int>("dataBits");
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("stopBits");
    QTest::addColumn<bool>("accepted");

    // Indexed by the parity code, so codes 0 to 4 mean none, odd, even, mark and space.
    static const char *const parities[] = {"none", "odd", "even", "mark", "space"};
    for (int dataBits = 5; dataBits <= 8; ++dataBits) {
        for (int parity = 0; parity <= 4; ++parity) {
            // Stop bits are coded 0 for one and 2 for two; 1 (one and a half) is a rejected row.
            // The loops give 4 sizes × 5 parities × 2 = 40 accepted rows.
            for (int stopBits : {0, 2}) {
                QTest::addRow("%d bits, %s parity, %s stop", dataBits, parities[parity],
                    stopBits ? "two" : "one")
                    << 9600 << dataBits << parity << stopBits << true;
            }
        }
    }

    // Bad input must leave the settings untouched.
    QTest::newRow("rate between standard rates") << 14400 << 8 << 0 << 0 << false;
    // 0 must be refused, not turned into B0, which termios treats as a request to hang up the
    // line.
    QTest::newRow("rate zero: not a hang-up") << 0 << 8 << 0 << 0 << false;
    QTest::newRow("negative rate") << -9600 << 8 << 0 << 0 << false;
    QTest::newRow("four data bits") << 9600 << 4 << 0 << 0 << false;
    QTest::newRow("nine data bits") << 9600 << 9 << 0 << 0 << false;
    QTest::newRow("negative parity") << 9600 << 8 << -1 << 0 << false;
    QTest::newRow("parity past space") << 9600 << 8 << 5 << 0 << false;
    QTest::newRow("one and a half stop bits") << 9600 << 8 << 0 << 1 << false;
    QTest::newRow("three stop bits") << 9600 << 8 << 0 << 3 << false;
}

void tst_SerialPortPosix::buildsLineFormat()
{
    QFETCH(int, baudRate);
    QFETCH(int, dataBits);
    QFETCH(int, parity);
    QFETCH(int, stopBits);
    QFETCH(bool, accepted);

    const termios before = usedTerminal();
    termios t = before;
    QString error;
    const bool built = buildLineSettings(&t, baudRate, dataBits, parity, stopBits, &error);
    if (!accepted) {
        QVERIFY(!built);
        QVERIFY(!error.isEmpty());
        // A refused request must leave every byte as it was, not just the fields the builder would
        // set.
        QVERIFY(std::memcmp(&t, &before, sizeof t) == 0);
        return;
    }
    QVERIFY2(built, qPrintable(error));

    // The frame.
    static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    // The data bits pick the size flag by offset, e.g. 7 bits gives index 2, which is CS7.
    QCOMPARE(t.c_cflag & CSIZE, sizes[dataBits - 5]);
    QCOMPARE(bool(t.c_cflag & PARENB), parity != 0);
    if (parity != 0) {
        // Mark (3) and space (4) use sticky parity; with CMSPAR set, PARODD then chooses mark over
        // space. For example, space sets CMSPAR and clears PARODD.
        QCOMPARE(bool(t.c_cflag & CMSPAR), parity == 3 || parity == 4);
        QCOMPARE(bool(t.c_cflag & PARODD), parity == 1 || parity == 3);
    } else {
        // The CMSPAR left over from usedTerminal must be cleared too, not only PARENB.
        QVERIFY(!(t.c_cflag & CMSPAR));
    }
    QCOMPARE(bool(t.c_cflag & CSTOPB), stopBits == 2);
    QCOMPARE(cfgetospeed(&t), speed_t(B9600));
    QCOMPARE(cfgetispeed(&t), speed_t(B9600));

    // Raw binary transfers, no output flow control, receiver on.
    QVERIFY(!(t.c_cflag & CRTSCTS));
    QVERIFY(t.c_cflag & CREAD);
    QVERIFY(t.c_cflag & CLOCAL);
    QVERIFY(!(t.c_iflag & (IXON | ICRNL | ISTRIP | BRKINT)));
    QVERIFY(!(t.c_oflag & OPOST));
    QVERIFY(!(t.c_lflag & (ICANON | ECHO | ECHOE | ISIG | IEXTEN)));
    // VMIN 1 with VTIME 0 makes a read wait for at least one byte with no inter-byte timer,
    // replacing the 5 and 3 left in usedTerminal.
    QCOMPARE(t.c_cc[VMIN], cc_t(1));
    QCOMPARE(t.c_cc[VTIME], cc_t(0));

    // Everything else as it was.
    QVERIFY(t.c_cflag & HUPCL);
    const tcflag_t keptInput = IXOFF | INPCK | IGNPAR | PARMRK | IGNBRK;
    QCOMPARE(t.c_iflag & keptInput, before.c_iflag & keptInput);
    QCOMPARE(t.c_oflag & ONLCR, before.c_oflag & ONLCR);
    QCOMPARE(t.c_cc[VSTART], before.c_cc[VSTART]);
    QCOMPARE(t.c_cc[VSTOP], before.c_cc[VSTOP]);
    QCOMPARE(t.c_cc[VEOF], before.c_cc[VEOF]);
}

void tst_SerialPortPosix::buildsEveryStandardRate_data()
{
    QTest::addColumn<int>("baudRate");
    QTest::addColumn<speed_t>("speed");

    // The ends of the table and the rates instruments use.
    const std::pair<int, speed_t> rates[] = {
        {50, B50},
        {1200, B1200},
        {9600, B9600},
        {19200, B19200},
        {115200, B115200},
        {2000000, B2000000},
    };
    // Each row is named after its numeric rate, so a failure shows which rate was refused.
    for (const auto &rate : rates)
        QTest::addRow("%d", rate.first) << rate.first << rate.second;
}

void tst_SerialPortPosix::buildsEveryStandardRate()
{
    QFETCH(int, baudRate);
    QFETCH(speed_t, speed);

    termios t = usedTerminal();
    QString error;
    QVERIFY2(buildLineSettings(&t, baudRate, 8, 0, 0, &error), qPrintable(error));
    QCOMPARE(cfgetospeed(&t), speed);
    QCOMPARE(cfgetispeed(&t), speed);
}

void tst_SerialPortPosix::devicePathOfName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("path");

    QTest::newRow("plain name") << QStringLiteral("ttyS0") << QByteArray("/dev/ttyS0");
    QTest::newRow("name with folder") << QStringLiteral("pts/3") << QByteArray("/dev/pts/3");
    // An absolute name is used as given, even outside /dev; only relative names get /dev/ in
    // front.
    QTest::newRow("absolute path") << QStringLiteral("/dev/pts/3") << QByteArray("/dev/pts/3");
    // Names outside ASCII come back as their encoded bytes, unchanged.
    QTest::newRow("path outside /dev")
        << QStringLiteral("/tmp/端口") << QByteArray("/tmp/\xe7\xab\xaf\xe5\x8f\xa3");
}

void tst_SerialPortPosix::devicePathOfName()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, path);
    QCOMPARE(devicePath(name), path);
}

void tst_SerialPortPosix::enumeratesPortsWithDrivers()
{
    // A small copy of sysfs: class entries are links to device folders, a
    // bound device has a driver link, UART lines carry their port type.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QDir dir(root.path());
    QVERIFY(dir.mkpath(QStringLiteral("class/tty")));
    QVERIFY(dir.mkpath(QStringLiteral("drivers/serial")));

    struct Entry
    {
        const char *name;
        bool device;
        bool driver;
        const char *type;
    };
    // Expected outcome per entry: the ttyS entries with type "4" and ttyUSB0 are listed; ttyS1
    // (type "0"), ttyACM0 (no driver link) and tty0 and console (no device folder) are not.
    // ttyUSB0 has no type file and is still listed.
    const Entry entries[] = {
        {"ttyS0", true, true, "4\n"},
        {"ttyS1", true, true, "0\n"},
        {"ttyS10", true, true, "4\n"},
        {"ttyS2", true, true, "4\n"},
        {"ttyUSB0", true, true, nullptr},
        {"ttyACM0", true, false, nullptr},
        {"tty0", false, false, nullptr},
        {"console", false, false, nullptr},
    };
    for (const Entry &entry : entries) {
        const QString device = dir.filePath(QLatin1String("devices/") + entry.name);
        // Only entries marked as devices get a device subfolder; the others are bare folders, like
        // virtual terminals.
        QVERIFY(dir.mkpath(device + (entry.device ? "/device" : "")));
        if (entry.driver) {
            QVERIFY(QFile::link(dir.filePath(QStringLiteral("drivers/serial")),
                device + QLatin1String("/device/driver")));
        }
        if (entry.type) {
            QFile type(device + QLatin1String("/type"));
            QVERIFY(type.open(QIODevice::WriteOnly));
            type.write(entry.type);
        }
        // Each class entry is a link to its device folder, so enumeration must follow the link to
        // find device/driver and type.
        QVERIFY(QFile::link(device, dir.filePath(QLatin1String("class/tty/") + entry.name)));
    }
    // A plain file in the class folder that is not a link to a device folder must be skipped
    // without failing the listing.
    QFile stray(dir.filePath(QStringLiteral("class/tty/notes")));
    QVERIFY(stray.open(QIODevice::WriteOnly));

    // The order is numeric within a prefix: ttyS2 comes before ttyS10, where a plain string sort
    // would put ttyS10 first.
    const QStringList expected = {QStringLiteral("ttyS0"), QStringLiteral("ttyS2"),
        QStringLiteral("ttyS10"), QStringLiteral("ttyUSB0")};
    QCOMPARE(enumeratePorts(dir.filePath(QStringLiteral("class/tty"))), expected);
}

void tst_SerialPortPosix::enumeratesNothingWithoutTtyClass()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    // An existing folder without a tty class and a path that doesn't exist both give an empty list
    // rather than an error.
    QCOMPARE(enumeratePorts(root.path()), QStringList());
    QCOMPARE(enumeratePorts(root.filePath(QStringLiteral("missing"))), QStringList());
}

void tst_SerialPortPosix::lockFileNameOfDevice_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("name");

    // The lock name is "LCK.." plus the path below /dev, with each '/' turned into '_'. Outside
    // /dev only the last component is used.
    QTest::newRow("port under /dev")
        << QByteArray("/dev/ttyLabCore0") << QByteArray("LCK..ttyLabCore0");
    QTest::newRow("port in a folder of /dev")
        << QByteArray("/dev/labcore/port1") << QByteArray("LCK..labcore_port1");
    QTest::newRow("port outside /dev")
        << QByteArray("/tmp/labcore/port2") << QByteArray("LCK..port2");
    // Every name of a port gives the lock file of the device itself.
    QTest::newRow("symbolic link to a device") << QByteArray("link") << QByteArray("LCK..null");
}

void tst_SerialPortPosix::lockFileNameOfDevice()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, name);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The "link" row is replaced by a real link in a temporary folder that points to /dev/null.
    // The expected "LCK..null" proves the link is resolved, since its own name "instrument" does
    // not appear.
    if (path == "link") {
        path = QFile::encodeName(dir.filePath(QStringLiteral("instrument")));
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), QFile::decodeName(path)));
    }
    QCOMPARE(lockFileName(path), name);
}

void tst_SerialPortPosix::lockFileNameOfDeviceNumber_data()
{
    QTest::addColumn<QByteArray>("uevent");
    QTest::addColumn<uint>("major");
    QTest::addColumn<uint>("minor");
    QTest::addColumn<QByteArray>("name");

    // The device is reached through a node outside /dev (a second node made
    // with mknod): the kernel's name of the device number decides.
    const QByteArray usb = "MAJOR=188\nMINOR=0\nDEVNAME=ttyUSB0\n";
    QTest::newRow("named by the kernel") << usb << 188u << 0u << QByteArray("LCK..ttyUSB0");
    QTest::newRow("kernel name in a folder") << QByteArray("MAJOR=188\nMINOR=0\nDEVNAME=usb/tts0\n")
                                             << 188u << 0u << QByteArray("LCK..usb_tts0");
    // With no uevent record, major 136 is named pts_ plus the minor; minor 300 checks that the
    // minor is not cut to one byte.
    QTest::newRow("pseudo-terminal, not in sysfs")
        << QByteArray() << 136u << 7u << QByteArray("LCK..pts_7");
    QTest::newRow("pseudo-terminal past 255")
        << QByteArray() << 136u << 300u << QByteArray("LCK..pts_300");

    // Without a usable kernel name, the node's own name.
    QTest::newRow("unknown device") << QByteArray() << 188u << 1u << QByteArray("LCK..instrument");
    QTest::newRow("no name in the record")
        << QByteArray("MAJOR=188\nMINOR=0\n") << 188u << 0u << QByteArray("LCK..instrument");
    // A DEVNAME that climbs out of the device folder, is absolute or is empty is ignored, and the
    // node's name is used instead.
    QTest::newRow("name leaving the device folder")
        << QByteArray("DEVNAME=../etc/passwd\n") << 188u << 0u << QByteArray("LCK..instrument");
    QTest::newRow("absolute name")
        << QByteArray("DEVNAME=/etc/passwd\n") << 188u << 0u << QByteArray("LCK..instrument");
    QTest::newRow("empty name") << QByteArray("DEVNAME=\n") << 188u << 0u
                                << QByteArray("LCK..instrument");
}

void tst_SerialPortPosix::lockFileNameOfDeviceNumber()
{
    QFETCH(QByteArray, uevent);
    QFETCH(uint, major);
    QFETCH(uint, minor);
    QFETCH(QByteArray, name);

    QTemporaryDir sys;
    QVERIFY(sys.isValid());
    const QByteArray sysPath = QFile::encodeName(sys.path());
    // The hook keeps only a pointer into sysPath. That buffer must outlive the hook, so the guard
    // is declared after it and resets the hook first, including on an early QVERIFY return.
    testHooks().sysRoot = sysPath.constData();
    const auto reset = qScopeGuard([] { testHooks().sysRoot = nullptr; });
    if (!uevent.isEmpty()) {
        // The record sits at <root>/dev/char/<major>:<minor>/uevent, e.g. dev/char/188:0/uevent.
        const QString folder = QStringLiteral("dev/char/%1:%2").arg(major).arg(minor);
        QVERIFY(QDir(sys.path()).mkpath(folder));
        QFile file(sys.filePath(folder + QLatin1String("/uevent")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(uevent), uevent.size());
    }
    // The path lies outside /dev, so the name must come from the device number and the record, not
    // from the path.
    QCOMPARE(lockFileName("/tmp/labcore/instrument", ::makedev(major, minor)), name);
}

void tst_SerialPortPosix::lockDirectoryIsFirstFolder()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QByteArray base = QFile::encodeName(root.path());
    QVERIFY(QDir(root.path()).mkdir(QStringLiteral("first")));
    QVERIFY(QDir(root.path()).mkdir(QStringLiteral("second")));
    QFile file(root.filePath(QStringLiteral("file")));
    QVERIFY(file.open(QIODevice::WriteOnly));

    // The missing path and the regular file are skipped; "first" wins even though "second" also
    // exists.
    QCOMPARE(lockDirectory({base + "/missing", base + "/file", base + "/first", base + "/second"}),
        base + "/first");
    // When no candidate is an existing folder, the result is an empty QByteArray.
    QCOMPARE(lockDirectory({base + "/missing", base + "/file"}), QByteArray());
}

// Runs the tests with a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(tst_SerialPortPosix)
#include "tst_serialportposix.moc"
