// Hostile input for the shipped labcurves: FIFOs, device nodes, sockets and
// links where the database or the output belongs, a full file system, damaged
// databases and hot journals, stored texts with control characters. Whatever
// the case, the program must answer at once with one line and exit status 1,
// and leave every file it was not asked to write as it was.
//
// Everything happens in the test's own temporary folder: device nodes are
// made there with mknod, and the full file system is a small tmpfs mounted
// there, both only when running as root (as CI does); elsewhere those cases
// are skipped and say why.

#include "curvedatabase.h"
#include "labcurvesprocess.h"
#include "scratchmount.h"
#include "testworkdir.h"

#include <QtCore/qcryptographichash.h>
#include <QtCore/qdeadlinetimer.h>
#include <QtCore/qdir.h>
#include <QtCore/qfile.h>
#include <QtCore/qmap.h>
#include <QtCore/qprocess.h>
#include <QtCore/qrandom.h>
#include <QtCore/qxmlstream.h>
#include <QtGui/qimage.h>
#include <QtSql/qsqldatabase.h>
#include <QtSql/qsqlerror.h>
#include <QtSql/qsqlquery.h>
#include <QtTest/qtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Ten seconds is plenty for refusing a file; a run that blocks on a FIFO
// would otherwise wait for ever.
constexpr int RefusalTimeoutMs = 10000;

QByteArray systemError()
{
    return QByteArray(std::strerror(errno));
}

bool makeFifo(const QString &name)
{
    return ::mkfifo(QFile::encodeName(name).constData(), 0644) == 0;
}

// A character device of the memory driver: minor 3 is a null device, 7 a
// full one. Writing to either harms nothing, should the program get that far.
bool makeDevice(const QString &name, unsigned minor)
{
    return ::mknod(QFile::encodeName(name).constData(), S_IFCHR | 0644, makedev(1, minor)) == 0;
}

bool makeSocket(const QString &name)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(name);
    std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd); // the socket file stays
    return bound;
}

bool makeLink(const QString &target, const QString &name)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(name).constData())
        == 0;
}

// What a name is, and for a regular file its contents and for a link its
// target: a folder compared before and after a run shows anything changed.
QString describe(const QString &name)
{
    struct stat status;
    if (::lstat(QFile::encodeName(name).constData(), &status) != 0)
        return QStringLiteral("missing");
    if (S_ISLNK(status.st_mode))
        return QStringLiteral("link to ") + QFile::symLinkTarget(name);
    if (S_ISFIFO(status.st_mode))
        return QStringLiteral("fifo");
    if (S_ISCHR(status.st_mode))
        return QStringLiteral("character device %1,%2")
            .arg(major(status.st_rdev))
            .arg(minor(status.st_rdev));
    if (S_ISSOCK(status.st_mode))
        return QStringLiteral("socket");
    if (S_ISDIR(status.st_mode))
        return QStringLiteral("directory");
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unreadable file");
    return QStringLiteral("file ")
        + QString::fromLatin1(
            QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
}

QMap<QString, QString> snapshot(const QString &folder = QStringLiteral("."))
{
    QMap<QString, QString> entries;
    const QStringList names = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names)
        entries.insert(name, describe(QDir(folder).filePath(name)));
    return entries;
}

QByteArray contents(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &name, const QByteArray &data)
{
    QFile file(name);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
    QCOMPARE(file.write(data), data.size());
}

// Fills the file system of `folder` with one file, then gives back `free`
// bytes of it (whole pages), so that a write of more than that fails part-way.
bool fillUp(const QString &folder, qint64 free)
{
    const QByteArray name = QFile::encodeName(folder + QStringLiteral("/filler"));
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const QByteArray block(4096, 'f');
    qint64 size = 0;
    for (;;) {
        const ssize_t written = ::write(fd, block.constData(), size_t(block.size()));
        if (written <= 0)
            break;
        size += written;
    }
    const bool ok = errno == ENOSPC && ::ftruncate(fd, std::max<qint64>(0, size - free)) == 0;
    ::close(fd);
    return ok;
}

qint64 freeBytes(const QString &folder)
{
    struct statvfs status;
    if (::statvfs(QFile::encodeName(folder).constData(), &status) != 0)
        return -1;
    return qint64(status.f_bavail) * qint64(status.f_frsize);
}

// Whether process `pid` is asleep in a timed wait, as SQLite's busy handler
// is between two tries of a lock; the kernel tells which system call a
// process is blocked in.
bool isInTimedSleep(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/syscall").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return false; // gone already
    const QByteArray call = file.readAll().split(' ').constFirst().trimmed();
    return call == QByteArray::number(SYS_nanosleep)
        || call == QByteArray::number(SYS_clock_nanosleep);
}

QList<double> ramp(int count)
{
    QList<double> values;
    values.reserve(count);
    for (int k = 0; k < count; ++k)
        values << 1000.0 + k * 0.123456789;
    return values;
}

} // namespace

class tst_LabCurvesHostile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void specialFiles_data();
    void specialFiles();
    void writeThroughLink_data();
    void writeThroughLink();
    void standardOutputByName();
    void fullFileSystem_data();
    void fullFileSystem();
    void standardOutputOnFullDevice();
    void hotJournal();
    void waitsForWriter();
    void damagedDatabase_data();
    void damagedDatabase();
    void storedTextWithControlCharacters();

private:
    std::unique_ptr<TestWorkDir> m_dir;
    std::unique_ptr<ScratchMount> m_mount; // goes before the folder it is in
};

void tst_LabCurvesHostile::init()
{
    m_dir = std::make_unique<TestWorkDir>();
    CurveDatabase db(QStringLiteral("data.db"));
    QVERIFY(db.createSchema());
    QVERIFY(db.addPatient(1, QStringLiteral("7"), QStringLiteral("2024-03-01")));
    // 1: three points; 2: 5,000 points (a CSV of about 110 KB, written in
    // several blocks); 3: 1,500 points (about 33 KB, one block).
    QVERIFY(db.addCurve(1, 1, QStringLiteral("PT"), 1, curveBlob(0, {{0.0, 0.5, ramp(3)}})));
    QVERIFY(db.addCurve(2, 1, QStringLiteral("APTT"), 1,
        curveBlob(0, {{0.0, 0.05, ramp(1000)}, {60.0, 0.1, ramp(4000)}})));
    QVERIFY(db.addCurve(3, 1, QStringLiteral("FIB"), 1, curveBlob(0, {{0.0, 0.1, ramp(1500)}})));
}

void tst_LabCurvesHostile::cleanup()
{
    m_mount.reset();
    m_dir.reset();
}

void tst_LabCurvesHostile::specialFiles_data()
{
    QTest::addColumn<QString>("setup"); // what to make: kind, then name
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    // The database, and the files SQLite reads beside it.
    QTest::newRow("database is a FIFO")
        << "fifo pipe.db" << QStringList {"--db", "pipe.db", "list"}
        << "labcurves: pipe.db: a FIFO (named pipe), not a database file";
    QTest::newRow("database is a device")
        << "null dev.db" << QStringList {"--db", "dev.db", "export", "1"}
        << "labcurves: dev.db: a character device, not a database file";
    QTest::newRow("database is a socket")
        << "socket sock.db" << QStringList {"--db", "sock.db", "plot", "1", "-o", "x.png"}
        << "labcurves: sock.db: a socket, not a database file";
    QTest::newRow("database is a link to a FIFO")
        << "fifo pipe" << QStringList {"--db", "link.db", "list"}
        << "labcurves: link.db: a symbolic link to a FIFO (named pipe), not a database file";
    QTest::newRow("journal is a FIFO")
        << "fifo data.db-journal" << QStringList {"list"}
        << "labcurves: data.db-journal: a FIFO (named pipe), not a file SQLite can read beside "
           "data.db";
    QTest::newRow("WAL file is a device")
        << "null data.db-wal" << QStringList {"export", "1"}
        << "labcurves: data.db-wal: a character device, not a file SQLite can read beside data.db";

    // The output.
    QTest::newRow("export to a FIFO")
        << "fifo out.csv" << QStringList {"export", "1", "-o", "out.csv"}
        << "labcurves: cannot write out.csv: a FIFO (named pipe), not a regular file";
    QTest::newRow("plot to a FIFO")
        << "fifo out.png" << QStringList {"plot", "1", "-o", "out.png"}
        << "labcurves: cannot write out.png: a FIFO (named pipe), not a regular file";
    QTest::newRow("export to a device")
        << "null out.csv" << QStringList {"export", "1", "-o", "out.csv"}
        << "labcurves: cannot write out.csv: a character device, not a regular file";
    QTest::newRow("plot to a link to a device")
        << "null null" << QStringList {"plot", "1", "-o", "link.svg"}
        << "labcurves: cannot write link.svg: a symbolic link to a character device, not a "
           "regular file";
    QTest::newRow("export to a socket")
        << "socket out.csv" << QStringList {"export", "1", "-o", "out.csv"}
        << "labcurves: cannot write out.csv: a socket, not a regular file";
    QTest::newRow("export to a directory")
        << "directory out.csv" << QStringList {"export", "1", "-o", "out.csv"}
        << "labcurves: cannot write out.csv: a directory, not a regular file";
    QTest::newRow("export to a link to nothing")
        << "dangling link.csv" << QStringList {"export", "1", "-o", "link.csv"}
        << "labcurves: cannot write link.csv: a symbolic link to a missing file";
    QTest::newRow("export over the database")
        << "" << QStringList {"export", "1", "-o", "data.db"}
        << "labcurves: cannot write data.db: it is the database being read";
    QTest::newRow("plot over the database through a link")
        << "database link.png" << QStringList {"plot", "1", "-o", "link.png"}
        << "labcurves: cannot write link.png: it is the database being read";
}

void tst_LabCurvesHostile::specialFiles()
{
    QFETCH(QString, setup);
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);

    const QString kind = setup.section(QLatin1Char(' '), 0, 0);
    const QString name = setup.section(QLatin1Char(' '), 1);
    if (kind == QLatin1String("fifo")) {
        QVERIFY2(makeFifo(name), systemError());
    } else if (kind == QLatin1String("null")) {
        if (!makeDevice(name, 3))
            QSKIP(qPrintable(QStringLiteral("mknod needs root (%1)")
                                 .arg(QString::fromLocal8Bit(systemError()))));
    } else if (kind == QLatin1String("socket")) {
        QVERIFY2(makeSocket(name), systemError());
    } else if (kind == QLatin1String("directory")) {
        QVERIFY(QDir().mkdir(name));
    } else if (kind == QLatin1String("dangling")) {
        QVERIFY2(makeLink(QStringLiteral("nowhere.csv"), name), systemError());
    } else if (kind == QLatin1String("database")) {
        QVERIFY2(makeLink(QStringLiteral("data.db"), name), systemError());
    }
    // The links of the table's rows that name a link.
    if (arguments.contains(QLatin1String("link.db")))
        QVERIFY2(makeLink(name, QStringLiteral("link.db")), systemError());
    if (arguments.contains(QLatin1String("link.svg")))
        QVERIFY2(makeLink(name, QStringLiteral("link.svg")), systemError());

    const QMap<QString, QString> before = snapshot();
    const Run run = labcurves(arguments, {}, RefusalTimeoutMs);
    QVERIFY2(run.exitCode != -1, "labcurves did not finish: it blocked on the file");
    QCOMPARE(QString::fromUtf8(run.err), message + QLatin1Char('\n'));
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, QByteArray());
    QCOMPARE(snapshot(), before);
}

void tst_LabCurvesHostile::writeThroughLink_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("start"); // how the new contents begin

    QTest::newRow("export") << QStringList {"export", "1", "-o", "link.csv"}
                            << QByteArray("x,y\n0,1000\n");
    QTest::newRow("plot") << QStringList {"plot", "1", "-o", "link.png"}
                          << QByteArray("\x89PNG\r\n\x1a\n");
}

// A link to a regular file is kept, and the file it leads to is replaced.
void tst_LabCurvesHostile::writeThroughLink()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, start);

    const QString link = arguments.last();
    QVERIFY(QDir().mkdir(QStringLiteral("results")));
    writeFile(QStringLiteral("results/target"), "the previous contents");
    QVERIFY2(makeLink(QStringLiteral("results/target"), link), systemError());

    const Run run = labcurves(arguments);
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(
        QFile::symLinkTarget(link), QDir::current().filePath(QStringLiteral("results/target")));
    QVERIFY(contents(QStringLiteral("results/target")).startsWith(start));
    // No temporary file left beside the link or the target.
    QCOMPARE(QDir(QStringLiteral("results")).entryList(QDir::Files | QDir::Hidden),
        QStringList {QStringLiteral("target")});
}

// "-o -" is standard output, for both commands; no file named "-" appears.
void tst_LabCurvesHostile::standardOutputByName()
{
    const Run implicit = labcurves({QStringLiteral("export"), QStringLiteral("2")});
    const Run dash = labcurves(
        {QStringLiteral("export"), QStringLiteral("2"), QStringLiteral("-o"), QStringLiteral("-")});
    QCOMPARE(dash.err, QByteArray());
    QCOMPARE(dash.exitCode, 0);
    QVERIFY(dash.out.startsWith("x,y\n"));
    QCOMPARE(dash.out, implicit.out);

    const Run plotted = labcurves(
        {QStringLiteral("plot"), QStringLiteral("2"), QStringLiteral("-o"), QStringLiteral("-")});
    QCOMPARE(plotted.err, QByteArray());
    QCOMPARE(plotted.exitCode, 0);
    QImage image;
    QVERIFY(image.loadFromData(plotted.out, "PNG"));
    QCOMPARE(image.size(), QSize(1200, 800));
    const Run toFile = labcurves({QStringLiteral("plot"), QStringLiteral("2"), QStringLiteral("-o"),
        QStringLiteral("same.png")});
    QCOMPARE(toFile.exitCode, 0);
    QCOMPARE(contents(QStringLiteral("same.png")), plotted.out);
    QVERIFY(!QFile::exists(QStringLiteral("-")));
}

void tst_LabCurvesHostile::fullFileSystem_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("standardOutput"); // a file for standard output, if any
    QTest::addColumn<int>("freeKB");
    QTest::addColumn<QString>("message"); // empty: the run succeeds

    const QString noSpace = QStringLiteral(": No space left on device");
    QTest::newRow("export that fits")
        << QStringList {"export", "1", "-o", "full/out.csv"} << QString() << 8 << QString();
    QTest::newRow("export, one block that does not fit") << QStringList {"export", "3", "-o",
        "full/out.csv"} << QString() << 8 << "labcurves: cannot write full/out.csv" + noSpace;
    QTest::newRow("export, several blocks") << QStringList {"export", "2", "-o",
        "full/out.csv"} << QString() << 8 << "labcurves: cannot write full/out.csv" + noSpace;
    QTest::newRow("export, nothing free") << QStringList {"export", "1", "-o",
        "full/out.csv"} << QString() << 0 << "labcurves: cannot write full/out.csv" + noSpace;
    QTest::newRow("plot PNG") << QStringList {"plot", "2", "-o", "full/out.png"} << QString() << 8
                              << "labcurves: cannot write full/out.png" + noSpace;
    QTest::newRow("plot SVG") << QStringList {"plot", "2", "-o", "full/out.svg"} << QString() << 8
                              << "labcurves: cannot write full/out.svg" + noSpace;
    QTest::newRow("export to standard output")
        << QStringList {"export", "2"} << "full/stdout" << 8
        << "labcurves: cannot write the curve to standard output" + noSpace;
    QTest::newRow("plot to standard output")
        << QStringList {"plot", "2", "-o", "-"} << "full/stdout" << 8
        << "labcurves: cannot write the plot to standard output" + noSpace;
    QTest::newRow("list to standard output")
        << QStringList {"list"} << "full/stdout" << 0
        << "labcurves: cannot write the list to standard output" + noSpace;
}

// Whatever fails to fit is reported with the system's reason, and the file it
// was meant to replace keeps its contents.
void tst_LabCurvesHostile::fullFileSystem()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, standardOutput);
    QFETCH(int, freeKB);
    QFETCH(QString, message);

    m_mount = std::make_unique<ScratchMount>(QStringLiteral("full"), "256k");
    if (!m_mount->isMounted())
        QSKIP(qPrintable(m_mount->error()));
    const QString output = standardOutput.isEmpty() ? arguments.last() : QString();
    if (!output.isEmpty())
        writeFile(output, "the previous contents");
    QVERIFY(fillUp(QStringLiteral("full"), freeKB * 1024));
    QCOMPARE(freeBytes(QStringLiteral("full")), freeKB * 1024);
    const QMap<QString, QString> before = snapshot(QStringLiteral("full"));

    const Run run = labcurves(arguments, standardOutput);
    if (message.isEmpty()) {
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(run.exitCode, 0);
        QVERIFY(contents(output).startsWith("x,y\n0,1000\n"));
        return;
    }
    QCOMPARE(QString::fromUtf8(run.err), message + QLatin1Char('\n'));
    QCOMPARE(run.exitCode, 1);
    if (!output.isEmpty()) {
        // Nothing replaced, no temporary file left.
        QCOMPARE(snapshot(QStringLiteral("full")), before);
        QCOMPARE(contents(output), QByteArray("the previous contents"));
    }
}

// Standard output on a device that is always full (a node made here).
void tst_LabCurvesHostile::standardOutputOnFullDevice()
{
    if (!makeDevice(QStringLiteral("full-device"), 7))
        QSKIP(qPrintable(
            QStringLiteral("mknod needs root (%1)").arg(QString::fromLocal8Bit(systemError()))));
    const Run exported
        = labcurves({QStringLiteral("export"), QStringLiteral("2")}, QStringLiteral("full-device"));
    QCOMPARE(exported.exitCode, 1);
    QCOMPARE(exported.err,
        QByteArray("labcurves: cannot write the curve to standard output: No space left on "
                   "device\n"));
    const Run listed = labcurves({QStringLiteral("list")}, QStringLiteral("full-device"));
    QCOMPARE(listed.exitCode, 1);
    QCOMPARE(listed.err,
        QByteArray("labcurves: cannot write the list to standard output: No space left on "
                   "device\n"));
    const Run help = labcurves({QStringLiteral("--help")}, QStringLiteral("full-device"));
    QCOMPARE(help.exitCode, 1);
    QCOMPARE(help.err,
        QByteArray("labcurves: cannot write the help to standard output: No space left on "
                   "device\n"));
    QCOMPARE(describe(QStringLiteral("full-device")), QStringLiteral("character device 1,7"));
}

// A journal left by a writer that stopped half-way (copied while the writer
// held it, its pages already spilled into the file) cannot be rolled back by
// a read-only connection; SQLite's own words for it are "attempt to write a
// readonly database".
void tst_LabCurvesHostile::hotJournal()
{
    {
        TestDatabase db(QStringLiteral("data.db"));
        QVERIFY(db.exec(QStringLiteral("pragma cache_size = 10")));
        QVERIFY(db.exec(QStringLiteral("begin")));
        QVERIFY(db.exec(QStringLiteral("create table filler(x)")));
        for (int i = 0; i < 40; ++i)
            QVERIFY(db.exec(QStringLiteral("insert into filler values(zeroblob(8000))")));
        QVERIFY(db.exec(QStringLiteral("update curve set item = item || ''")));
        QVERIFY(QFile::copy(QStringLiteral("data.db"), QStringLiteral("hot.db")));
        QVERIFY(QFile::copy(QStringLiteral("data.db-journal"), QStringLiteral("hot.db-journal")));
        QVERIFY(db.exec(QStringLiteral("rollback")));
    }
    // A journal whose header is written (its magic number first) is hot.
    QVERIFY(contents(QStringLiteral("hot.db-journal")).startsWith("\xd9\xd5\x05\xf9"));

    const QMap<QString, QString> before = snapshot();
    for (const QStringList &arguments :
        {QStringList {"--db", "hot.db", "list"}, QStringList {"--db", "hot.db", "export", "1"},
            QStringList {"--db", "hot.db", "plot", "1", "-o", "hot.png"}}) {
        const Run run = labcurves(arguments, {}, RefusalTimeoutMs);
        QCOMPARE(run.err,
            QByteArray("labcurves: hot.db: a change to this database was not finished "
                       "(hot.db-journal is left over); run dbupdate or start the workstation "
                       "application once to repair it, then try again\n"));
        QCOMPARE(run.exitCode, 1);
    }
    QCOMPARE(snapshot(), before);
}

// A writer's lock makes a reader wait for it, as the workstation's other
// programs do, rather than fail at once: the test holds an exclusive lock
// while labcurves starts, and lets it go only once labcurves is seen asleep
// between two tries of the lock.
void tst_LabCurvesHostile::waitsForWriter()
{
    if (!QFile::exists(QStringLiteral("/proc/self/syscall")))
        QSKIP("the kernel does not tell which system call a process is in");
    const QStringList arguments {"--db", "data.db", "list"};
    const Run unlocked = labcurves(arguments, {}, RefusalTimeoutMs);
    QCOMPARE(unlocked.exitCode, 0);

    TestDatabase writer(QStringLiteral("data.db"));
    QVERIFY(writer.exec(QStringLiteral("begin exclusive")));
    QProcess process;
    startLabcurves(&process, arguments);
    QVERIFY(process.waitForStarted());
    bool waited = false;
    const QDeadlineTimer deadline(RefusalTimeoutMs);
    while (!waited && !process.waitForFinished(1) && !deadline.hasExpired())
        waited = isInTimedSleep(process.processId());
    QVERIFY(writer.exec(QStringLiteral("rollback")));
    if (!process.waitForFinished(RefusalTimeoutMs))
        process.kill();
    QVERIFY2(waited,
        qPrintable(QLatin1String("labcurves did not wait for the lock: ")
            + QString::fromUtf8(process.readAllStandardError())));
    QCOMPARE(process.readAllStandardError(), QByteArray());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(process.readAllStandardOutput(), unlocked.out);
}

void tst_LabCurvesHostile::damagedDatabase_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    const QString malformed
        = QStringLiteral("labcurves: data.db: the database is damaged (database disk image is "
                         "malformed)");
    QTest::newRow("leaf page of the curve table, list")
        << "curve leaf" << 24u << QStringList {"list"} << malformed;
    QTest::newRow("leaf page of the curve table, export")
        << "curve leaf" << 24u << QStringList {"export", "1"} << malformed;
    QTest::newRow("leaf page of the curve table, other seed")
        << "curve leaf" << 2024u << QStringList {"plot", "1", "-o", "x.png"} << malformed;
    QTest::newRow("cut after three pages") << "cut" << 0u << QStringList {"list"} << malformed;
    QTest::newRow("header") << "header" << 7u << QStringList {"export", "1"}
                            << "labcurves: data.db: not a SQLite database (file is not a "
                               "database)";
}

// Damaged files made from the test's database with fixed seeds: a message of
// one line, no output file, and the file left as it is.
void tst_LabCurvesHostile::damagedDatabase()
{
    QFETCH(QString, damage);
    QFETCH(quint32, seed);
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);

    qint64 offset = 0;
    qint64 length = 100;
    {
        TestDatabase db(QStringLiteral("data.db"));
        const QVariantList page = db.column(QStringLiteral("pragma page_size"));
        QCOMPARE(page.size(), 1);
        const qint64 pageSize = page.first().toLongLong();
        if (damage == QLatin1String("curve leaf")) {
            const QVariantList leaves = db.column(QStringLiteral(
                "select pageno from dbstat where name = 'curve' and pagetype = 'leaf'"));
            QVERIFY2(!leaves.isEmpty(), "no leaf page of the curve table (is dbstat there?)");
            offset = (leaves.first().toLongLong() - 1) * pageSize;
            length = pageSize;
        } else if (damage == QLatin1String("cut")) {
            offset = 3 * pageSize;
        }
    }
    QFile file(QStringLiteral("data.db"));
    QVERIFY(file.open(QIODevice::ReadWrite));
    if (damage == QLatin1String("cut")) {
        QVERIFY(file.resize(offset));
    } else {
        QRandomGenerator random(seed);
        QByteArray garbage(length, Qt::Uninitialized);
        random.fillRange(reinterpret_cast<quint32 *>(garbage.data()), garbage.size() / 4);
        QVERIFY(file.seek(offset));
        QCOMPARE(file.write(garbage), length);
    }
    file.close();

    const QMap<QString, QString> before = snapshot();
    const Run run = labcurves(arguments, {}, RefusalTimeoutMs);
    QCOMPARE(QString::fromUtf8(run.err), message + QLatin1Char('\n'));
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(snapshot(), before);
}

// A newline in a stored text must not split a record of the list into two
// that read as two curves, nor an escape sequence reach the terminal; the
// plot's title is escaped the same way (SVG allows no control characters).
void tst_LabCurvesHostile::storedTextWithControlCharacters()
{
    {
        CurveDatabase db(QStringLiteral("data.db"));
        QVERIFY(db.addPatient(2, QStringLiteral("12\n99"), QStringLiteral("2024-03-02")));
        QVERIFY(db.addCurve(10, 2,
            QStringLiteral("PT\n9 1 1 2024-01-01 PT 1 1 1\x1b[31m\t\\") + QChar(0x2028), 1,
            curveBlob(0, {{0.0, 0.5, ramp(3)}})));
        QVERIFY(
            db.addCurve(11, 2, QStringLiteral("凝血酶"), 1, curveBlob(0, {{0.0, 0.5, ramp(3)}})));
    }
    const Run listed = labcurves(
        {QStringLiteral("list"), QStringLiteral("--date"), QStringLiteral("2024-03-02")});
    QCOMPARE(listed.err, QByteArray());
    QCOMPARE(listed.exitCode, 0);
    const QList<QByteArray> lines = listed.out.split('\n');
    QCOMPARE(lines.size(), 4); // header, two curves, the empty rest after the last newline
    QVERIFY2(lines.at(1).startsWith("10 "), lines.at(1).constData());
    QVERIFY2(lines.at(1).contains(" 12\\n99 "), lines.at(1).constData());
    QVERIFY2(lines.at(1).contains(" PT\\n9 1 1 2024-01-01 PT 1 1 1\\x1b[31m\\t\\\\\\u2028 "),
        lines.at(1).constData());
    QVERIFY2(lines.at(2).contains(" 凝血酶 "), lines.at(2).constData());

    const Run plotted = labcurves({QStringLiteral("plot"), QStringLiteral("10"),
        QStringLiteral("-o"), QStringLiteral("title.svg")});
    QCOMPARE(plotted.err, QByteArray());
    QCOMPARE(plotted.exitCode, 0);
    QXmlStreamReader svg(contents(QStringLiteral("title.svg")));
    while (!svg.atEnd())
        svg.readNext();
    QVERIFY2(!svg.hasError(), qPrintable(svg.errorString()));

    // Names from the command line, too, stay on their line in a message.
    const Run missing
        = labcurves({QStringLiteral("--db"), QStringLiteral("a\nb.db"), QStringLiteral("list")});
    QCOMPARE(missing.err, QByteArray("labcurves: a\\nb.db: no such file\n"));
}

QTEST_GUILESS_MAIN(tst_LabCurvesHostile)
#include "tst_labcurves_hostile.moc"
