/*
 * Tests the Serial device against a pseudo-terminal pair: init() makes a fresh PtyPair for each
 * test, the device opens the pair's terminal side by its path, and the test plays the instrument
 * on the controller side. initTestCase() points the library's lock folder, through its test hooks,
 * at a private temporary folder. cleanup() resets the setAttributes hook, destroys the pair and
 * fails any test that left entries in that folder. Calls that may block run in BoundedCall with
 * shared pointers, so a hang fails the test rather than stalling the run. Where a test needs to
 * know that the device is waiting, a WaitProbe reports the event (POLLIN or POLLOUT) and,
 * optionally, the wait time.
 */
#include "boundedcall.h"
#include "ptypair.h"
#include "serial.h"
#include "serialtesthooks_p.h"
#include "testworkdir.h"
#include "waitprobe.h"

#include <QtCore/qdir.h>
#include <QtCore/qelapsedtimer.h>
#include <QtCore/qfile.h>
#include <QtCore/qprocess.h>
#include <QtCore/qset.h>
#include <QtCore/qtemporarydir.h>
#include <QtCore/qthread.h>
#include <QtTest/qtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>

#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>

namespace {

// The value handle() gives for a closed device: -1 as a pointer.
void *const invalidHandle = reinterpret_cast<void *>(intptr_t(-1));

int descriptorOf(const Serial &serial)
{
    // handle() carries the file descriptor as a pointer-sized integer. Narrowing it back to int
    // lets fcntl, tcgetattr and ioctl work on the device's own descriptor.
    return int(reinterpret_cast<intptr_t>(serial.handle()));
}

// Whether the terminal refuses further opens (TIOCEXCL).
int exclusiveMode(int fd)
{
    // -1 when the ioctl fails, otherwise the 0 or 1 that TIOCGEXCL reports. The flag belongs to
    // the terminal, so any descriptor of it shows the same value.
    int exclusive = -1;
    return ::ioctl(fd, TIOCGEXCL, &exclusive) == 0 ? exclusive : -1;
}

QByteArray lockText(qint64 pid)
{
    // The lock text the tests expect: the pid right-justified in ten columns, then a newline. For
    // example, pid 4321 gives six spaces, "4321" and "\n", 11 bytes in all.
    return QByteArray::number(pid).rightJustified(10, ' ') + '\n';
}

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    // Empty both for a missing file and for an empty one, so tests that need the file gone check
    // QFile::exists instead.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    // False if the file cannot be opened or takes fewer bytes than given. QFile creates a missing
    // file in WriteOnly mode.
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

// Fills the line until the driver takes no more, not even a byte; the
// driver moves data on behind the scenes, so fill until a pause frees no
// room. Returns the count written. The descriptor's mode is left as it was.
qint64 fillLine(int fd)
{
    // The flags are saved so the caller's blocking mode comes back unchanged at the end.
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    const QByteArray block(4096, 'f');
    qint64 filled = 0;
    // round starts at -1 so the body runs at least once. The increment expression sleeps 100 ms
    // after each round, giving the driver time to move data on, and the loop stops after a round
    // that wrote nothing. So filled is the total the controller side must later read back to empty
    // the line.
    for (qint64 round = -1; round != 0; QThread::msleep(100)) {
        round = 0;
        // Whole blocks first, then single bytes, so the last gap smaller than a block is filled
        // too. Each inner loop stops when write() returns 0 or -1 (EAGAIN on a full line).
        for (qsizetype chunk : {block.size(), qsizetype(1)}) {
            ssize_t count;
            while ((count = ::write(fd, block.constData(), chunk)) > 0)
                round += count;
        }
        filled += round;
    }
    ::fcntl(fd, F_SETFL, flags);
    return filled;
}

// Drivers as a test needs them, in place of tcsetattr(): one that runs
// 230400 baud as 38400 without saying so, one that refuses 230400.
int substitutingDriver(int fd, int actions, const termios *tio)
{
    // Works on a copy so the caller's termios stays as given. tcsetattr still succeeds, but the
    // terminal runs at 38400 when 230400 was asked for.
    termios applied = *tio;
    if (cfgetospeed(tio) == B230400) {
        cfsetispeed(&applied, B38400);
        cfsetospeed(&applied, B38400);
    }
    return ::tcsetattr(fd, actions, &applied);
}

int refusingDriver(int fd, int actions, const termios *tio)
{
    if (cfgetospeed(tio) == B230400) {
        // Fails as a driver rejecting the rate would: -1 with errno EINVAL, which the test then
        // expects in errorString().
        errno = EINVAL;
        return -1;
    }
    return ::tcsetattr(fd, actions, tio);
}

using DriverHook = int (*)(int, int, const termios *);

// Received bytes waiting in the driver, asked without going through the
// device, which another thread may be using.
int pendingInput(int fd)
{
    int count = -1;
    // -1 if FIONREAD fails, so a comparison with an expected count fails rather than passing by
    // accident.
    return ::ioctl(fd, FIONREAD, &count) == 0 ? count : -1;
}

} // namespace

Q_DECLARE_METATYPE(DriverHook)

class tst_Serial : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void isItsOwnRecursiveLock();
    void startsClosed();
    void enumDevicesListsEachPortOnce();

    void opensByName_data();
    void opensByName();
    void openFailureLeavesDeviceClosed_data();
    void openFailureLeavesDeviceClosed();
    void secondOpenWarnsAndKeepsPort();
    void portIsExclusive();
    void lockFileNamesOwnerWhileOpen();
    void portInUseIsRefused_data();
    void portInUseIsRefused();
    void byIdLinkSharesTheLock();
    void abandonedLockIsTakenOver_data();
    void abandonedLockIsTakenOver();
    void staticPortIsReleasedAtExit_data();
    void staticPortIsReleasedAtExit();
    void portDoesNotBecomeControllingTerminal();
    void closeAndDestroyReleasePort();

    void setSettingsNeedsOpenDevice();
    void lineSettingsReachTheTerminal_data();
    void lineSettingsReachTheTerminal();
    void badLineSettingsFail_data();
    void badLineSettingsFail();
    void rateRefusedByDriverKeepsOldSettings_data();
    void rateRefusedByDriverKeepsOldSettings();

    void transfersEveryByteBothWays();
    void readFollowsTimeoutRule_data();
    void readFollowsTimeoutRule();
    void gapShorterThanIntervalKeepsReading();
    void gapCountsFromLastByte();
    void writeTimesOutOnFullLine();
    void readStaysBoundedWhileWriterWaits();
    void lostLineEndsReadWithError_data();
    void lostLineEndsReadWithError();
    void timeoutsNeedOpenPort();
    void negativeTimeoutSetsNoLimit_data();
    void negativeTimeoutSetsNoLimit();
    void timeoutsEndWithClose();

    void bytesAvailableCountsDriverAndBuffer_data();
    void bytesAvailableCountsDriverAndBuffer();
    void clearInputBufferDropsPendingInput();

private:
    // Where the device puts the lock file of the pair's terminal.
    QString lockFilePath() const;
    // Includes hidden and system entries, so a stray dot file or a leftover temporary file is
    // counted too.
    QStringList lockFolderEntries() const;

    // The device opened on the pair, in raw binary mode.
    bool openRaw(
        Serial &serial, QIODevice::OpenMode mode = QIODevice::ReadWrite | QIODevice::Unbuffered);

    // Recreated in init() so that attributes, exclusive mode and packet mode do not carry over
    // from one test to the next.
    std::unique_ptr<PtyPair> m_pty;
    // Lock files go here rather than to the system's folder, which the
    // tests need not have.
    QTemporaryDir m_lockFolder;
    // Keeps the encoded bytes alive for the lockDirectory hook, which holds only a pointer into
    // them.
    QByteArray m_lockFolderPath;
};

void tst_Serial::initTestCase()
{
    QVERIFY2(m_lockFolder.isValid(), qPrintable(m_lockFolder.errorString()));
    m_lockFolderPath = QFile::encodeName(m_lockFolder.path());
    // Set once for all tests. The pointer stays valid because m_lockFolderPath lives as long as
    // the test object.
    SerialPortPosix::testHooks().lockDirectory = m_lockFolderPath.constData();
}

void tst_Serial::init()
{
    m_pty = std::make_unique<PtyPair>();
    // Fails every test when the system has no pseudo-terminals to hand out.
    QVERIFY2(m_pty->isValid(), "no pseudo-terminal available");
}

void tst_Serial::cleanup()
{
    SerialPortPosix::testHooks().setAttributes = nullptr;
    m_pty.reset();
    // Every device of the test is gone: so must its lock files be, with
    // the temporary files they were made from. What is left is cleared
    // first, so that it fails this test only.
    const QStringList left = lockFolderEntries();
    // Cleared before the comparison because a failing QCOMPARE returns at once; the next test then
    // starts with an empty folder.
    for (const QString &name : left)
        QFile::remove(m_lockFolder.filePath(name));
    QCOMPARE(left, QStringList());
}

QString tst_Serial::lockFilePath() const
{
    // /dev/pts/3 is locked as LCK..pts_3.
    const QString name
        = m_pty->path().mid(int(qstrlen("/dev/"))).replace(QLatin1Char('/'), QLatin1Char('_'));
    return m_lockFolder.filePath(QLatin1String("LCK..") + name);
}

QStringList tst_Serial::lockFolderEntries() const
{
    return QDir(m_lockFolder.path())
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden);
}

bool tst_Serial::openRaw(Serial &serial, QIODevice::OpenMode mode)
{
    serial.setFileName(m_pty->path());
    // False if either the open or the 9600 8N1 settings fail, so callers can simply QVERIFY it.
    return serial.open(mode) && serial.setSettings(9600, 8, Serial::NoParity, Serial::OneStop);
}

void tst_Serial::isItsOwnRecursiveLock()
{
    Serial serial;
    QObject *object = &serial;
    QCOMPARE(serial.metaObject()->className(), "Serial");
    QVERIFY(serial.isSequential());

    // The device answers a cast to "QMutex" with its QRecursiveMutex base. The test checks that
    // this is the very object a static upcast gives, and that "QRecursiveMutex" and qobject_cast
    // agree.
    auto *lock = static_cast<QRecursiveMutex *>(object->qt_metacast("QMutex"));
    QCOMPARE(lock, static_cast<QRecursiveMutex *>(&serial));
    QCOMPARE(object->qt_metacast("QRecursiveMutex"), static_cast<void *>(lock));
    QCOMPARE(qobject_cast<QRecursiveMutex *>(object), lock);
    // The QIODevice base must still resolve, so the extra cast names do not shadow it.
    QCOMPARE(
        object->qt_metacast("QIODevice"), static_cast<void *>(static_cast<QIODevice *>(&serial)));
    QVERIFY(object->inherits("QMutex"));

    // Recursive: the owner may lock again, another thread may not.
    lock->lock();
    // The owner locking a second time must succeed, which leaves a count of two; hence the two
    // unlock() calls at the end.
    QVERIFY(lock->tryLock());
    bool otherGotIt = true;
    // A real second thread, since tryLock from the owning thread would succeed. If the thread does
    // get the lock, it releases it so the mutex is not left held by a finished thread.
    std::thread other([&] {
        otherGotIt = lock->tryLock();
        if (otherGotIt)
            lock->unlock();
    });
    other.join();
    QVERIFY(!otherGotIt);
    lock->unlock();
    lock->unlock();
}

void tst_Serial::startsClosed()
{
    Serial serial;
    QVERIFY(!serial.isOpen());
    QVERIFY(serial.fileName().isEmpty());
    QCOMPARE(serial.handle(), invalidHandle);
    // A closed device reports nothing waiting, rather than an error value.
    QCOMPARE(serial.bytesAvailable(), 0);

    // Closing a closed device changes nothing.
    serial.close();
    QVERIFY(!serial.isOpen());
    QCOMPARE(serial.handle(), invalidHandle);
}

void tst_Serial::enumDevicesListsEachPortOnce()
{
    const QStringList ports = Serial::EnumDevices();
    // A set of the same names must be as large as the list, so no port appears twice. On a machine
    // without serial ports the list may be empty and the loop checks nothing.
    QCOMPARE(QSet<QString>(ports.cbegin(), ports.cend()).size(), ports.size());
    for (const QString &port : ports) {
        QVERIFY(!port.isEmpty());
        QVERIFY(QFile::exists(QLatin1String("/sys/class/tty/") + port));
    }
}

void tst_Serial::opensByName_data()
{
    QTest::addColumn<bool>("plainName");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("access");

    const int readWrite = QIODevice::ReadWrite | QIODevice::Unbuffered;
    // The access column is the O_ACCMODE value the open descriptor must show for that open mode.
    QTest::newRow("path, read-write") << false << readWrite << O_RDWR;
    QTest::newRow("plain name, read-write") << true << readWrite << O_RDWR;
    QTest::newRow("path, read-only") << false << int(QIODevice::ReadOnly) << O_RDONLY;
    QTest::newRow("path, write-only") << false << int(QIODevice::WriteOnly) << O_WRONLY;
}

void tst_Serial::opensByName()
{
    QFETCH(bool, plainName);
    QFETCH(int, mode);
    QFETCH(int, access);

    // A name without a leading slash lives under /dev/.
    const QString name = plainName ? m_pty->path().mid(int(qstrlen("/dev/"))) : m_pty->path();
    Serial serial;
    serial.setFileName(name);
    QVERIFY2(serial.open(QIODevice::OpenMode(mode)), qPrintable(serial.errorString()));
    QVERIFY(serial.isOpen());
    // The mode is reported exactly as asked, Unbuffered flag included.
    QCOMPARE(serial.openMode(), QIODevice::OpenMode(mode));
    QCOMPARE(serial.fileName(), name);
    QVERIFY(serial.handle() != invalidHandle);

    const int fd = descriptorOf(serial);
    const int flags = ::fcntl(fd, F_GETFL);
    QCOMPARE(flags & O_ACCMODE, access);
    QVERIFY2(flags & O_NONBLOCK, "the descriptor stays non-blocking while open");
    // Close-on-exec keeps the port from being inherited by child processes, such as the one
    // staticPortIsReleasedAtExit starts.
    QVERIFY(::fcntl(fd, F_GETFD) & FD_CLOEXEC);

    // Renaming an open device leaves the port alone.
    serial.setFileName(QStringLiteral("ttyOther"));
    QCOMPARE(descriptorOf(serial), fd);
    QVERIFY(serial.isOpen());
}

void tst_Serial::openFailureLeavesDeviceClosed_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("error");

    const int readWrite = QIODevice::ReadWrite | QIODevice::Unbuffered;
    // An empty error column, used by the last row, asks only that errorString() differ from a
    // fresh device's.
    QTest::newRow("missing path") << QStringLiteral("/dev/pts/labcore-missing") << readWrite
                                  << qt_error_string(ENOENT);
    QTest::newRow("missing plain name")
        << QStringLiteral("ttyLabCoreMissing") << readWrite << qt_error_string(ENOENT);
    QTest::newRow("not a terminal")
        << QStringLiteral("plain.txt") << readWrite << qt_error_string(ENOTTY);
    // "pty" stands for the pair's path. m_pty is only created in init(), which QTest runs after
    // the data function, so the path is filled in by the test itself.
    QTest::newRow("neither read nor write")
        << QStringLiteral("pty") << int(QIODevice::NotOpen) << QString();
}

void tst_Serial::openFailureLeavesDeviceClosed()
{
    QFETCH(QString, name);
    QFETCH(int, mode);
    QFETCH(QString, error);

    TestWorkDir workDir;
    if (name == QLatin1String("plain.txt")) {
        // The plain file lives in the test's work folder, so opening it reaches a real file that
        // is not a terminal, which must give ENOTTY.
        name = workDir.filePath(name);
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (name == QLatin1String("pty")) {
        name = m_pty->path();
    }

    Serial serial;
    serial.setFileName(name);
    QVERIFY(!serial.open(QIODevice::OpenMode(mode)));
    QVERIFY(!serial.isOpen());
    QCOMPARE(serial.handle(), invalidHandle);
    QCOMPARE(serial.fileName(), name);
    // A fresh device's errorString() is the baseline a failed open must move away from.
    if (error.isEmpty())
        QVERIFY(serial.errorString() != Serial().errorString());
    else
        QCOMPARE(serial.errorString(), error);

    // Nothing was left holding the port.
    Serial other;
    // A second device opening the pair shows that the failed open left no lock file, exclusive
    // mode or descriptor behind.
    other.setFileName(m_pty->path());
    QVERIFY2(other.open(), qPrintable(other.errorString()));
}

void tst_Serial::secondOpenWarnsAndKeepsPort()
{
    Serial serial;
    QVERIFY(openRaw(serial));
    void *const handle = serial.handle();

    // ignoreMessage needs the exact text, so the message must name the device by the path it was
    // opened with.
    const QByteArray warning
        = "Serial::open: Serial (" + m_pty->path().toUtf8() + ") is already open";
    QTest::ignoreMessage(QtWarningMsg, warning.constData());
    QVERIFY(!serial.open(QIODevice::ReadOnly));
    QCOMPARE(serial.handle(), handle);
    // The first open's mode survives the refused second open.
    QCOMPARE(serial.openMode(), QIODevice::ReadWrite | QIODevice::Unbuffered);

    // Time-outs make sure a broken port fails the test rather than hanging it.
    QVERIFY(serial.setTimeouts(0, 2000, 2000));
    QCOMPARE(serial.write("ping"), 4);
    QCOMPARE(m_pty->receive(4), QByteArray("ping"));
}

void tst_Serial::portIsExclusive()
{
    Serial first;
    QVERIFY(openRaw(first));

    Serial second;
    second.setFileName(m_pty->path());
    QVERIFY(!second.open());
    // The refusal reads as EBUSY, and the second device stays closed with no descriptor.
    QCOMPARE(second.errorString(), qt_error_string(EBUSY));
    QVERIFY(!second.isOpen());
    QCOMPARE(second.handle(), invalidHandle);

    // The first opener is undisturbed.
    QVERIFY(first.setTimeouts(0, 2000, 2000));
    QVERIFY(m_pty->send("x"));
    char byte = 0;
    QCOMPARE(first.read(&byte, 1), 1);
    QCOMPARE(byte, 'x');

    first.close();
    // The same object that was refused can open once the first device lets go.
    QVERIFY2(second.open(), qPrintable(second.errorString()));
}

void tst_Serial::lockFileNamesOwnerWhileOpen()
{
    // Checked on the pair's own descriptor, which shares the terminal with the device.
    QCOMPARE(exclusiveMode(m_pty->terminal()), 0);
    {
        // Readable by everyone, whatever the program's umask.
        const mode_t umask = ::umask(077);
        Serial serial;
        const bool opened = openRaw(serial);
        ::umask(umask);
        QVERIFY2(opened, qPrintable(serial.errorString()));

        // Exactly one entry: the temporary file the lock was made from is already gone.
        QCOMPARE(lockFolderEntries(), QStringList(QFileInfo(lockFilePath()).fileName()));
        QCOMPARE(contentsOf(lockFilePath()), lockText(QCoreApplication::applicationPid()));
        struct stat info = {};
        // lstat, so that a symbolic link cannot pass as a regular file.
        QCOMPARE(::lstat(QFile::encodeName(lockFilePath()).constData(), &info), 0);
        QVERIFY(S_ISREG(info.st_mode));
        QCOMPARE(info.st_mode & 0777, mode_t(0644));
        QCOMPARE(exclusiveMode(m_pty->terminal()), 1);

        serial.close();
        QVERIFY(!QFile::exists(lockFilePath()));
        QCOMPARE(exclusiveMode(m_pty->terminal()), 0);

        // The same object can open again after close().
        QVERIFY(openRaw(serial));
        QVERIFY(QFile::exists(lockFilePath()));
    }
    // The destructor releases the port as close() does.
    QVERIFY(!QFile::exists(lockFilePath()));
    QCOMPARE(exclusiveMode(m_pty->terminal()), 0);
}

void tst_Serial::portInUseIsRefused_data()
{
    QTest::addColumn<QString>("holder");

    // A lock file naming a running process (this test's parent), one that
    // another program has just created and not yet written, and another
    // program's advisory lock on the device.
    QTest::newRow("lock file of a running process") << QStringLiteral("process");
    QTest::newRow("lock file being written") << QStringLiteral("writing");
    QTest::newRow("advisory lock") << QStringLiteral("flock");
}

void tst_Serial::portInUseIsRefused()
{
    QFETCH(QString, holder);

    // The test's parent stays alive while the test runs, so its pid names a running process.
    const qint64 owner = ::getppid();
    QByteArray lockContents;
    int lockedFd = -1;
    // The "writing" row leaves lockContents empty, giving a lock file with no pid in it yet.
    if (holder == QLatin1String("process"))
        lockContents = lockText(owner);
    if (holder != QLatin1String("flock")) {
        QVERIFY(writeFile(lockFilePath(), lockContents));
    } else {
        // O_NOCTTY keeps this process from taking the terminal as its controlling terminal. The
        // exclusive flock is taken without blocking and must succeed at once.
        lockedFd
            = ::open(QFile::encodeName(m_pty->path()).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        QVERIFY(lockedFd >= 0);
        QCOMPARE(::flock(lockedFd, LOCK_EX | LOCK_NB), 0);
    }

    Serial serial;
    serial.setFileName(m_pty->path());
    QVERIFY(!serial.open());
    QVERIFY(!serial.isOpen());
    QCOMPARE(serial.handle(), invalidHandle);
    if (holder == QLatin1String("flock")) {
        QCOMPARE(serial.errorString(), qt_error_string(EBUSY));
        // No lock file is left behind after a refusal caused by the advisory lock.
        QVERIFY(!QFile::exists(lockFilePath()));
        ::close(lockedFd);
    } else {
        // The message names the lock file, and the owner's pid when the file holds one.
        QVERIFY2(serial.errorString().contains(lockFilePath()), qPrintable(serial.errorString()));
        if (holder == QLatin1String("process")) {
            QVERIFY2(serial.errorString().contains(QString::number(owner)),
                qPrintable(serial.errorString()));
        }
        // The owner's lock file stays as it was.
        QCOMPARE(contentsOf(lockFilePath()), lockContents);
        // Removing the file stands for its owner finishing with the port.
        QVERIFY(QFile::remove(lockFilePath()));
    }
    // The owner's terminal is left as the owner set it.
    QCOMPARE(exclusiveMode(m_pty->terminal()), 0);

    // Once the owner is done, the port can be had.
    QVERIFY2(serial.open(), qPrintable(serial.errorString()));
}

void tst_Serial::byIdLinkSharesTheLock()
{
    // The link udev makes under /dev/serial/by-id for an adapter. (A second
    // device node of the same terminal cannot stand in for a second name:
    // the pseudo-terminal driver refuses opens through nodes outside devpts.)
    TestWorkDir workDir;
    QVERIFY(workDir.isValid());
    QVERIFY(QDir(workDir.path()).mkpath(QStringLiteral("serial/by-id")));
    const QString name
        = workDir.filePath(QStringLiteral("serial/by-id/usb-LabCore_Adapter_A1-if00-port0"));
    // A symbolic link to the pair's terminal, under a name unlike the terminal's.
    QVERIFY(QFile::link(m_pty->path(), name));

    // Another program holds the lock file of the device's own name.
    const qint64 owner = ::getppid();
    // The lock file is named after the terminal's own path, not after the link.
    QVERIFY(writeFile(lockFilePath(), lockText(owner)));
    Serial serial;
    serial.setFileName(name);
    QVERIFY(!serial.open());
    QVERIFY2(serial.errorString().contains(lockFilePath()), qPrintable(serial.errorString()));
    QCOMPARE(contentsOf(lockFilePath()), lockText(owner));
    QVERIFY(QFile::remove(lockFilePath()));

    // Opened under the other name, the port takes that same lock file.
    QVERIFY2(serial.open(), qPrintable(serial.errorString()));
    QCOMPARE(lockFolderEntries(), QStringList(QFileInfo(lockFilePath()).fileName()));
    QCOMPARE(contentsOf(lockFilePath()), lockText(QCoreApplication::applicationPid()));
    Serial byOwnName;
    byOwnName.setFileName(m_pty->path());
    // While the link holds the lock, the terminal's own name is refused as well.
    QVERIFY(!byOwnName.open());
    serial.close();
    QVERIFY(!QFile::exists(lockFilePath()));
}

void tst_Serial::abandonedLockIsTakenOver_data()
{
    QTest::addColumn<QString>("kind");

    QTest::newRow("process gone") << QStringLiteral("gone");
    QTest::newRow("this process id, left by an earlier process") << QStringLiteral("own");
    QTest::newRow("no process id, left for long") << QStringLiteral("garbage");
    // Each row leaves a lock file that no live opener holds: a dead pid, this process's pid with
    // no device of ours open, non-pid text an hour old, and a symbolic link.
    QTest::newRow("symbolic link") << QStringLiteral("link");
}

void tst_Serial::abandonedLockIsTakenOver()
{
    QFETCH(QString, kind);

    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    // A file outside the lock folder. The "link" row points the lock file at it, and the test
    // checks that it survives both open and close.
    const QString victim = elsewhere.filePath(QStringLiteral("victim"));
    QVERIFY(writeFile(victim, "keep me\n"));

    if (kind == QLatin1String("gone")) {
        // The child exits at once and is reaped by waitpid, so its pid names no running process
        // when it is written to the lock file.
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0)
            ::_exit(0);
        QCOMPARE(::waitpid(child, nullptr, 0), child);
        QVERIFY(writeFile(lockFilePath(), lockText(child)));
    } else if (kind == QLatin1String("own")) {
        QVERIFY(writeFile(lockFilePath(), lockText(QCoreApplication::applicationPid())));
    } else if (kind == QLatin1String("garbage")) {
        QVERIFY(writeFile(lockFilePath(), "garbage"));
        // Opened read-write because setFileTime needs an open file. Setting the time an hour back
        // makes the garbage lock old.
        QFile file(lockFilePath());
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(
            QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    } else {
        // Whoever put it there must not get this program to write or
        // remove another file.
        QVERIFY(QFile::link(victim, lockFilePath()));
    }

    Serial serial;
    QVERIFY2(openRaw(serial), qPrintable(serial.errorString()));
    // The link is replaced by a regular lock file rather than written through.
    QCOMPARE(QFileInfo(lockFilePath()).isSymLink(), false);
    QCOMPARE(contentsOf(lockFilePath()), lockText(QCoreApplication::applicationPid()));
    QCOMPARE(contentsOf(victim), QByteArray("keep me\n"));

    serial.close();
    QVERIFY(!QFile::exists(lockFilePath()));
    QCOMPARE(contentsOf(victim), QByteArray("keep me\n"));
}

void tst_Serial::staticPortIsReleasedAtExit_data()
{
    QTest::addColumn<QString>("holder");

    // Both outlive the library's own statics.
    QTest::newRow("global object") << QStringLiteral("global");
    QTest::newRow("function-local static") << QStringLiteral("local-static");
}

void tst_Serial::staticPortIsReleasedAtExit()
{
    QFETCH(QString, holder);

    QProcess program;
    // SERIALHOLDER_PATH comes from the build. The arguments follow the holder's usage: mode,
    // device, lock folder.
    program.start(QStringLiteral(SERIALHOLDER_PATH), {holder, m_pty->path(), m_lockFolder.path()});
    QVERIFY2(program.waitForStarted(30000), qPrintable(program.errorString()));
    QByteArray output;
    // Reads until a whole line has come, or until nothing arrives for 30 s. The holder prints
    // "open" only after opening and setting up the port; otherwise its error output is shown.
    while (!output.contains('\n') && program.waitForReadyRead(30000))
        output += program.readAllStandardOutput();
    QVERIFY2(output == "open\n", program.readAllStandardError().constData());

    // Another process cannot have the port while the program holds it.
    QCOMPARE(contentsOf(lockFilePath()), lockText(program.processId()));
    QCOMPARE(exclusiveMode(m_pty->terminal()), 1);
    Serial other;
    other.setFileName(m_pty->path());
    QVERIFY(!other.open());

    // The program returns from main() with the port open.
    program.closeWriteChannel();
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    // Empty error output: no warning is printed while the static objects are torn down.
    QCOMPARE(program.readAllStandardError(), QByteArray());
    QVERIFY(!QFile::exists(lockFilePath()));
    QCOMPARE(exclusiveMode(m_pty->terminal()), 0);
    // The device refused earlier now opens, so nothing of the holder's lingers.
    QVERIFY2(other.open(), qPrintable(other.errorString()));
}

void tst_Serial::portDoesNotBecomeControllingTerminal()
{
    // A session leader without a terminal acquires the first terminal it
    // opens, unless the open says otherwise.
    const QByteArray path = m_pty->path().toLocal8Bit();
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // setsid() makes the child a session leader with no controlling terminal. Exit codes 2 and
        // 3 tell setup failures apart from 1, the case where the terminal was taken.
        if (::setsid() < 0)
            ::_exit(2);
        Serial serial;
        serial.setFileName(QString::fromLocal8Bit(path));
        if (!serial.open())
            ::_exit(3);
        ::_exit(::tcgetsid(descriptorOf(serial)) == -1 ? 0 : 1);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);

    // The child ended without closing, as a program that crashed: the next
    // opener takes over the lock file it left.
    Serial serial;
    QVERIFY2(openRaw(serial), qPrintable(serial.errorString()));
}

void tst_Serial::closeAndDestroyReleasePort()
{
    auto serial = std::make_unique<Serial>();
    QVERIFY(openRaw(*serial));
    // Kept so that the closed descriptor can be checked after close().
    const int fd = descriptorOf(*serial);

    serial->close();
    QVERIFY(!serial->isOpen());
    QCOMPARE(serial->handle(), invalidHandle);
    // F_GETFD fails on the old descriptor, so close() really closed it.
    QCOMPARE(::fcntl(fd, F_GETFD), -1);
    // A second close() on a closed device is harmless.
    serial->close();
    QVERIFY(!serial->isOpen());

    // Destroying an open device closes it and frees the port.
    QVERIFY(openRaw(*serial));
    serial.reset();
    Serial next;
    next.setFileName(m_pty->path());
    QVERIFY2(next.open(), qPrintable(next.errorString()));
}

void tst_Serial::setSettingsNeedsOpenDevice()
{
    Serial serial;
    serial.setFileName(m_pty->path());
    // The baseline error: a setSettings call on a closed device only warns and leaves
    // errorString() as it was.
    const QString error = serial.errorString();
    QTest::ignoreMessage(QtWarningMsg, "Serial::setSettings: File is not open");
    QVERIFY(!serial.setSettings(9600, 8, Serial::NoParity, Serial::OneStop));
    QCOMPARE(serial.errorString(), error);
}

void tst_Serial::lineSettingsReachTheTerminal_data()
{
    QTest::addColumn<int>("baudRate");
    // The termios speed constant that tcgetattr must then report for the rate.
    QTest::addColumn<speed_t>("speed");
    QTest::addColumn<Serial::StopBits>("stopBits");

    QTest::newRow("300, one stop bit") << 300 << speed_t(B300) << Serial::OneStop;
    QTest::newRow("9600, two stop bits") << 9600 << speed_t(B9600) << Serial::TwoStop;
    QTest::newRow("115200, one stop bit") << 115200 << speed_t(B115200) << Serial::OneStop;
    QTest::newRow("230400, two stop bits") << 230400 << speed_t(B230400) << Serial::TwoStop;
}

void tst_Serial::lineSettingsReachTheTerminal()
{
    QFETCH(int, baudRate);
    QFETCH(speed_t, speed);
    QFETCH(Serial::StopBits, stopBits);

    // Settings the device must leave alone: input flow control, parity
    // checking and the flow-control characters.
    termios before = {};
    QCOMPARE(::tcgetattr(m_pty->terminal(), &before), 0);
    // Set on the pair's own descriptor before the device opens. IXON, ICRNL, OPOST, ICANON, ECHO
    // and ISIG are bits the device must clear; IXOFF, INPCK, VSTART and VSTOP it must keep.
    before.c_iflag |= IXOFF | INPCK | IXON | ICRNL;
    before.c_oflag |= OPOST;
    before.c_lflag |= ICANON | ECHO | ISIG;
    before.c_cc[VSTART] = 0x01;
    before.c_cc[VSTOP] = 0x02;
    QCOMPARE(::tcsetattr(m_pty->terminal(), TCSANOW, &before), 0);

    Serial serial;
    serial.setFileName(m_pty->path());
    QVERIFY(serial.open());
    QVERIFY2(serial.setSettings(baudRate, 8, Serial::EvenParity, stopBits),
        qPrintable(serial.errorString()));

    termios after = {};
    QCOMPARE(::tcgetattr(descriptorOf(serial), &after), 0);
    // Input and output speeds must both match, not just one of them.
    QCOMPARE(cfgetospeed(&after), speed);
    QCOMPARE(cfgetispeed(&after), speed);
    QCOMPARE(bool(after.c_cflag & CSTOPB), stopBits == Serial::TwoStop);
    QVERIFY(after.c_cflag & CREAD);
    QVERIFY(!(after.c_cflag & CRTSCTS));
    QVERIFY(!(after.c_iflag & (IXON | ICRNL | ISTRIP)));
    QVERIFY(!(after.c_oflag & OPOST));
    QVERIFY(!(after.c_lflag & (ICANON | ECHO | ISIG)));
    // VMIN 1 and VTIME 0: the terminal's own timer is off.
    QCOMPARE(after.c_cc[VMIN], cc_t(1));
    QCOMPARE(after.c_cc[VTIME], cc_t(0));
    QVERIFY(after.c_iflag & IXOFF);
    QVERIFY(after.c_iflag & INPCK);
    QCOMPARE(after.c_cc[VSTART], cc_t(0x01));
    QCOMPARE(after.c_cc[VSTOP], cc_t(0x02));
}

void tst_Serial::badLineSettingsFail_data()
{
    QTest::addColumn<int>("baudRate");
    QTest::addColumn<int>("dataBits");
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("stopBits");
    QTest::addColumn<QString>("errorMentions");

    // Parity and stop bits travel as ints so that out-of-range enum values can be tried.
    // errorMentions is matched case-insensitively against the message.
    QTest::newRow("unsupported rate") << 12345 << 8 << 0 << 0 << QStringLiteral("12345");
    QTest::newRow("rate zero") << 0 << 8 << 0 << 0 << QStringLiteral("baud");
    QTest::newRow("four data bits") << 9600 << 4 << 0 << 0 << QStringLiteral("data bits");
    QTest::newRow("nine data bits") << 9600 << 9 << 0 << 0 << QStringLiteral("data bits");
    QTest::newRow("unknown parity") << 9600 << 8 << 5 << 0 << QStringLiteral("parity");
    QTest::newRow("one and a half stop bits")
        << 9600 << 8 << 0 << int(Serial::OneAndHalfStop) << QStringLiteral("half");
    QTest::newRow("unknown stop bits") << 9600 << 8 << 0 << 3 << QStringLiteral("stop bits");
}

void tst_Serial::badLineSettingsFail()
{
    QFETCH(int, baudRate);
    QFETCH(int, dataBits);
    QFETCH(int, parity);
    QFETCH(int, stopBits);
    QFETCH(QString, errorMentions);

    Serial serial;
    serial.setFileName(m_pty->path());
    QVERIFY(serial.open());
    // Known-good settings go in first, so the test can show that a failed call leaves them
    // untouched.
    QVERIFY(serial.setSettings(19200, 8, Serial::NoParity, Serial::TwoStop));
    termios before = {};
    QCOMPARE(::tcgetattr(descriptorOf(serial), &before), 0);

    QVERIFY(!serial.setSettings(
        baudRate, dataBits, Serial::Parity(parity), Serial::StopBits(stopBits)));
    QVERIFY2(serial.errorString().contains(errorMentions, Qt::CaseInsensitive),
        qPrintable(serial.errorString()));
    // A refused setting does not close the port.
    QVERIFY(serial.isOpen());

    termios after = {};
    QCOMPARE(::tcgetattr(descriptorOf(serial), &after), 0);
    QCOMPARE(cfgetospeed(&after), cfgetospeed(&before));
    QCOMPARE(after.c_cflag, before.c_cflag);
}

void tst_Serial::rateRefusedByDriverKeepsOldSettings_data()
{
    QTest::addColumn<DriverHook>("driver");
    QTest::addColumn<QString>("error");

    // A pseudo-terminal takes every rate; these stand in for a UART that
    // quietly runs at another rate and for one that refuses outright.
    QTest::newRow("driver runs another rate")
        << DriverHook(&substitutingDriver) << QStringLiteral("230400");
    QTest::newRow("driver refuses the rate")
        << DriverHook(&refusingDriver) << qt_error_string(EINVAL);
}

void tst_Serial::rateRefusedByDriverKeepsOldSettings()
{
    QFETCH(DriverHook, driver);
    QFETCH(QString, error);

    Serial serial;
    QVERIFY(openRaw(serial));
    const int fd = descriptorOf(serial);
    termios before = {};
    QCOMPARE(::tcgetattr(fd, &before), 0);

    // cleanup() resets this hook even when the test fails partway.
    SerialPortPosix::testHooks().setAttributes = driver;
    QVERIFY(!serial.setSettings(230400, 8, Serial::NoParity, Serial::TwoStop));
    QVERIFY2(serial.errorString().contains(error), qPrintable(serial.errorString()));
    QVERIFY(serial.isOpen());

    termios after = {};
    QCOMPARE(::tcgetattr(fd, &after), 0);
    // Every termios field, the control characters included, must be as it was before the failed
    // call.
    QCOMPARE(cfgetospeed(&after), cfgetospeed(&before));
    QCOMPARE(cfgetispeed(&after), cfgetispeed(&before));
    QCOMPARE(after.c_cflag, before.c_cflag);
    QCOMPARE(after.c_iflag, before.c_iflag);
    QCOMPARE(after.c_oflag, before.c_oflag);
    QCOMPARE(after.c_lflag, before.c_lflag);
    QVERIFY(std::memcmp(after.c_cc, before.c_cc, sizeof after.c_cc) == 0);

    // A rate the driver runs is still taken.
    QVERIFY2(serial.setSettings(19200, 8, Serial::NoParity, Serial::TwoStop),
        qPrintable(serial.errorString()));
}

void tst_Serial::transfersEveryByteBothWays()
{
    Serial serial;
    QVERIFY(openRaw(serial));
    QVERIFY(serial.setTimeouts(0, 5000, 5000));

    QByteArray all(256, Qt::Uninitialized);
    // Every byte value, NUL, CR and the flow-control characters included, must pass both ways
    // unchanged in raw mode.
    for (int i = 0; i < all.size(); ++i)
        all[i] = char(i);

    QVERIFY(m_pty->send(all));
    QCOMPARE(serial.read(all.size()), all);

    QCOMPARE(serial.write(all), qint64(all.size()));
    QCOMPARE(m_pty->receive(all.size()), all);
}

void tst_Serial::readFollowsTimeoutRule_data()
{
    QTest::addColumn<QByteArray>("pending");
    QTest::addColumn<int>("readInterval");
    QTest::addColumn<int>("readTotal");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("atLeastMs");
    QTest::addColumn<int>("belowMs");

    // Lower bounds are what the rule promises; upper bounds only show that
    // the read ended long before a wrong rule would have ended it.
    QTest::newRow("quiet line: n + total") << QByteArray() << 0 << 300 << 100 << 400 << 4000;
    // Worked bounds: 100 bytes with a 300 ms total give 100 + 300 = 400 ms at least, and 300 bytes
    // with no total give 300. With the interval off, 200 bytes asked for and 2 waiting give 200 +
    // 300 = 500. A 100 ms interval ends the "abc" read after 100 ms. Where enough bytes are
    // waiting, the read returns at once.
    QTest::newRow("no time-outs: n ms") << QByteArray() << 0 << 0 << 300 << 300 << 3000;
    QTest::newRow("interval off: partial data waits it out")
        << QByteArray("ab") << 0 << 300 << 200 << 500 << 5000;
    QTest::newRow("negative interval: off as well")
        << QByteArray("ab") << -1 << 300 << 200 << 500 << 5000;
    QTest::newRow("gap ends the read") << QByteArray("abc") << 100 << 8000 << 1000 << 100 << 5000;
    QTest::newRow("n bytes end the read") << QByteArray("hello") << 0 << 8000 << 5 << 0 << 5000;
    QTest::newRow("more waiting than asked for")
        << QByteArray("hello world") << 0 << 8000 << 5 << 0 << 5000;
}

void tst_Serial::readFollowsTimeoutRule()
{
    QFETCH(QByteArray, pending);
    QFETCH(int, readInterval);
    QFETCH(int, readTotal);
    QFETCH(int, size);
    QFETCH(int, atLeastMs);
    QFETCH(int, belowMs);

    Serial serial;
    QVERIFY(openRaw(serial));
    // Write time-out 0: only the read rule is under test.
    QVERIFY(serial.setTimeouts(readInterval, readTotal, 0));
    QVERIFY(m_pty->send(pending));
    // Waits until the sent bytes have crossed the pair, so the read starts with all of them
    // waiting.
    QTRY_COMPARE(serial.bytesAvailable(), qint64(pending.size()));
    // Running out of time is not an error: errorString() must not change.
    const QString error = serial.errorString();

    QElapsedTimer timer;
    timer.start();
    const QByteArray data = serial.read(size);
    const qint64 elapsed = timer.elapsed();

    QCOMPARE(data, pending.left(size));
    QVERIFY2(elapsed >= atLeastMs, qPrintable(QString::number(elapsed)));
    QVERIFY2(elapsed < belowMs, qPrintable(QString::number(elapsed)));
    QCOMPARE(serial.errorString(), error);
    // Bytes not asked for stay waiting for the next read.
    QCOMPARE(serial.bytesAvailable(), qint64(pending.size() - data.size()));
}

void tst_Serial::gapShorterThanIntervalKeepsReading()
{
    Serial serial;
    QVERIFY(openRaw(serial));
    // The 3000 ms interval is far longer than the 100 ms pause before "cd", so the read must carry
    // on.
    QVERIFY(serial.setTimeouts(3000, 10000, 0));

    QVERIFY(m_pty->send("ab"));
    QTRY_COMPARE(serial.bytesAvailable(), 2);
    // The second pair of bytes is sent while the read is already waiting; join() comes only after
    // read() has returned.
    std::thread instrument([this] {
        QThread::msleep(100);
        m_pty->send("cd");
    });
    const QByteArray data = serial.read(4);
    instrument.join();
    QCOMPARE(data, QByteArray("abcd"));
}

void tst_Serial::gapCountsFromLastByte()
{
    // Shared, so the reader's lambda keeps the device alive even if its thread is left behind.
    auto serial = std::make_shared<Serial>();
    QVERIFY(openRaw(*serial));
    const int fd = descriptorOf(*serial);
    QVERIFY(serial->setTimeouts(200, 20000, 0));

    WaitProbe probe(WaitProbe::HoldReads);
    auto data = std::make_shared<QByteArray>();
    // read(4) runs on the bounded call's thread; the test steps it on through the probe.
    BoundedCall reader([serial, data] { *data = serial->read(4); });

    // The read waits for its first bytes for longer than the interval.
    QVERIFY(probe.nextWait(POLLIN));
    // 400 ms is longer than the 200 ms interval, so a gap counted from the start of the read would
    // end it after "ab".
    QThread::msleep(400);
    QVERIFY(m_pty->send("ab"));
    // FIONREAD goes to the descriptor, not the device, which the reader thread is using.
    QTRY_COMPARE(pendingInput(fd), 2);
    // The bytes are in the driver before the read goes on, so it finds them at once.
    probe.release();

    // Those bytes have only just come: the read waits for more.
    QVERIFY2(probe.nextWait(POLLIN), "the gap limit must run from the last byte");
    QVERIFY(m_pty->send("cd"));
    QTRY_COMPARE(pendingInput(fd), 2);
    probe.release();
    // finished() waits up to 10 s; a read that overran would fail here.
    QVERIFY(reader.finished());
    QCOMPARE(*data, QByteArray("abcd"));
}

void tst_Serial::writeTimesOutOnFullLine()
{
    Serial serial;
    QVERIFY(openRaw(serial));

    const int fd = descriptorOf(serial);
    const qint64 filled = fillLine(fd);
    QVERIFY(filled > 0);

    // Only a 300 ms write total; the read settings do not matter here.
    QVERIFY(serial.setTimeouts(0, 0, 300));
    const QString error = serial.errorString();
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(serial.write("abc"), 0);
    const qint64 elapsed = timer.elapsed();
    // 303 ms: the 300 ms total plus 1 ms for each of the 3 bytes, as the read rule counts n ms for
    // n bytes.
    QVERIFY2(elapsed >= 303, qPrintable(QString::number(elapsed)));
    QVERIFY2(elapsed < 4000, qPrintable(QString::number(elapsed)));
    QCOMPARE(serial.errorString(), error);
    QVERIFY2(::fcntl(fd, F_GETFL) & O_NONBLOCK, "the descriptor stays non-blocking");

    // Once the instrument reads, the line takes data again.
    QCOMPARE(m_pty->drain(), filled);
    QVERIFY(serial.setTimeouts(0, 0, 5000));
    QCOMPARE(serial.write("abc"), 3);
    QCOMPARE(m_pty->receive(3), QByteArray("abc"));
}

void tst_Serial::readStaysBoundedWhileWriterWaits()
{
    // Two threads share the device without taking its lock: a writer
    // waiting for room on a full line, and a reader that has part of its
    // data. The writer finishes while the reader waits; the reader must
    // still end by its own time-outs once more data has come.
    auto serial = std::make_shared<Serial>();
    QVERIFY(openRaw(*serial));
    const int fd = descriptorOf(*serial);
    const qint64 filled = fillLine(fd);
    QVERIFY(filled > 0);
    // A 100 ms gap limit with 20 s totals: only the gap rule can end the read within finished()'s
    // 10 s.
    QVERIFY(serial->setTimeouts(100, 20000, 20000));
    // No HoldReads here, so the probe only reports waits and does not hold them.
    WaitProbe probe;

    auto written = std::make_shared<qint64>(-1);
    BoundedCall writer([serial, written] { *written = serial->write("xyz"); });
    // The writer is now waiting for room.
    QVERIFY(probe.nextWait(POLLOUT));

    QVERIFY(m_pty->send("ab"));
    QTRY_COMPARE(pendingInput(fd), 2);
    auto data = std::make_shared<QByteArray>();
    BoundedCall reader([serial, data] { *data = serial->read(10); });
    // The reader has "ab" and is waiting for more.
    QVERIFY(probe.nextWait(POLLIN));

    // Emptying the line, the fill plus "xyz", lets the writer finish.
    QCOMPARE(m_pty->receive(filled + 3).size(), filled + 3);
    QVERIFY(writer.finished());
    QCOMPARE(*written, 3);

    // After "c", 100 ms of quiet must end the read with "abc".
    QVERIFY(m_pty->send("c"));
    const bool bounded = reader.finished();
    if (!bounded) {
        // 2 + 1 + 7 bytes make the 10 the read asked for, so its thread returns even if the gap
        // rule failed.
        m_pty->send("1234567"); // lets the stuck read end
        reader.finished();
    }
    QVERIFY2(bounded, "the read overran its time-outs");
    QCOMPARE(*data, QByteArray("abc"));
}

void tst_Serial::lostLineEndsReadWithError_data()
{
    QTest::addColumn<bool>("timed");
    QTest::newRow("with time-outs") << true;
    QTest::newRow("without time-outs") << false;
}

void tst_Serial::lostLineEndsReadWithError()
{
    QFETCH(bool, timed);

    auto serial = std::make_shared<Serial>();
    QVERIFY(openRaw(*serial));
    if (timed)
        QVERIFY(serial->setTimeouts(0, 20000, 20000));
    // With the controller closed, the line is gone: reads on the terminal side fail with EIO
    // instead of waiting.
    m_pty->closeController();

    // Well before the time-outs: a lost line is not a quiet one.
    auto count = std::make_shared<qint64>(-1);
    BoundedCall reader([serial, count] {
        char buffer[16];
        *count = serial->read(buffer, sizeof buffer);
    });
    QVERIFY2(reader.finished(10000), "a read on a lost line must end at once");
    QCOMPARE(*count, 0);
    QCOMPARE(serial->errorString(), qt_error_string(EIO));
    // A lost line ends the transfer with an error but leaves the device open.
    QVERIFY(serial->isOpen());

    QCOMPARE(serial->write("abc"), 0);
    QCOMPARE(serial->errorString(), qt_error_string(EIO));
}

void tst_Serial::timeoutsNeedOpenPort()
{
    Serial serial;
    QVERIFY(!serial.setTimeouts(0, 100, 100));
    QCOMPARE(serial.errorString(), qt_error_string(EBADF));

    char buffer[4];
    // readData and writeData are called directly, past QIODevice's open check, and must return 0
    // on a closed device. clearInputBuffer() must do nothing harmful.
    QCOMPARE(serial.readData(buffer, sizeof buffer), 0);
    QCOMPARE(serial.writeData("abcd", 4), 0);
    serial.clearInputBuffer();
}

void tst_Serial::negativeTimeoutSetsNoLimit_data()
{
    QTest::addColumn<int>("readInterval");
    QTest::addColumn<int>("total");

    QTest::newRow("all -1") << -1 << -1;
    QTest::newRow("no gap limit, totals -1") << 0 << -1;
    // INT_MIN must also mean no limit, even though negating it would overflow.
    QTest::newRow("most negative") << INT_MIN << INT_MIN;
}

void tst_Serial::negativeTimeoutSetsNoLimit()
{
    QFETCH(int, readInterval);
    QFETCH(int, total);

    auto serial = std::make_shared<Serial>();
    QVERIFY(openRaw(*serial));
    const int fd = descriptorOf(*serial);
    QVERIFY(serial->setTimeouts(readInterval, total, total));
    WaitProbe probe;

    // A read with part of its data waits for the rest, without limit.
    QVERIFY(m_pty->send("ab"));
    QTRY_COMPARE(pendingInput(fd), 2);
    auto data = std::make_shared<QByteArray>();
    BoundedCall reader([serial, data] { *data = serial->read(4); });
    int waitMs = 0;
    QVERIFY(probe.nextWait(POLLIN, &waitMs));
    // -1 is what poll() takes for no limit.
    QCOMPARE(waitMs, -1);
    QVERIFY(m_pty->send("cd"));
    QVERIFY(reader.finished());
    QCOMPARE(*data, QByteArray("abcd"));

    // So does a write on a full line.
    const qint64 filled = fillLine(fd);
    auto written = std::make_shared<qint64>(-1);
    BoundedCall writer([serial, written] { *written = serial->write("xyz"); });
    QVERIFY(probe.nextWait(POLLOUT, &waitMs));
    QCOMPARE(waitMs, -1);
    QCOMPARE(m_pty->receive(filled + 3).size(), filled + 3);
    QVERIFY(writer.finished());
    QCOMPARE(*written, 3);
}

void tst_Serial::timeoutsEndWithClose()
{
    auto serial = std::make_shared<Serial>();
    QVERIFY(openRaw(*serial));
    QVERIFY(serial->setTimeouts(0, 100, 100));
    serial->close();

    // Opened again, the port has no time-outs: a read waits for its first
    // bytes, however long that takes, and returns them.
    QVERIFY(openRaw(*serial));
    WaitProbe probe;
    auto data = std::make_shared<QByteArray>();
    BoundedCall reader([serial, data] { *data = serial->read(4); });
    int waitMs = 0;
    // A wait of -1 shows that no limit is left over from the earlier 100 ms settings.
    QVERIFY(probe.nextWait(POLLIN, &waitMs));
    QCOMPARE(waitMs, -1);
    QVERIFY(m_pty->send("x"));
    QVERIFY(reader.finished());
    QCOMPARE(*data, QByteArray("x"));
}

void tst_Serial::bytesAvailableCountsDriverAndBuffer_data()
{
    QTest::addColumn<bool>("buffered");
    QTest::newRow("unbuffered") << false;
    QTest::newRow("buffered") << true;
}

void tst_Serial::bytesAvailableCountsDriverAndBuffer()
{
    QFETCH(bool, buffered);

    Serial serial;
    // Rows without Unbuffered let QIODevice read ahead into its own buffer.
    QVERIFY(openRaw(
        serial, buffered ? QIODevice::ReadWrite : QIODevice::ReadWrite | QIODevice::Unbuffered));
    QCOMPARE(serial.bytesAvailable(), 0);
    // A 200 ms interval with no totals, so each read ends soon after the data stops.
    QVERIFY(serial.setTimeouts(200, 0, 0));

    QVERIFY(m_pty->send("12345"));
    QTRY_COMPARE(serial.bytesAvailable(), 5);
    // A buffered device reads ahead: what it did not hand out stays in its
    // buffer and still counts.
    QCOMPARE(serial.read(2), QByteArray("12"));
    QCOMPARE(serial.bytesAvailable(), 3);

    QVERIFY(m_pty->send("678"));
    QTRY_COMPARE(serial.bytesAvailable(), 6);
    // Six bytes: the three still held plus the three new ones.
    QCOMPARE(serial.read(6), QByteArray("345678"));
    QCOMPARE(serial.bytesAvailable(), 0);
}

void tst_Serial::clearInputBufferDropsPendingInput()
{
    Serial serial;
    QVERIFY(openRaw(serial));
    // A 100 ms read total, so the empty read after the flush returns soon.
    QVERIFY(serial.setTimeouts(0, 100, 0));

    QVERIFY(m_pty->send("stale"));
    QTRY_COMPARE(serial.bytesAvailable(), 5);
    // Packet mode turns the next flush into a status byte on the controller side.
    QVERIFY(m_pty->watchFlushes());
    serial.clearInputBuffer();
    // Input only: output on its way to the instrument must not be dropped.
    QCOMPARE(m_pty->flushesSeen(), TIOCPKT_FLUSHREAD);
    QCOMPARE(serial.bytesAvailable(), 0);
    // Nothing is left to read: the read gives nothing once its 100 ms are up.
    QCOMPARE(serial.read(5), QByteArray());

    QVERIFY(serial.setTimeouts(0, 5000, 0));
    QVERIFY(m_pty->send("fresh"));
    // The port still reads after the flush, so clearing did not break the line.
    QCOMPARE(serial.read(5), QByteArray("fresh"));
}

QTEST_GUILESS_MAIN(tst_Serial)
#include "tst_serial.moc"
