// Hostile files for the shipped dbupdate. Whatever stands where a database,
// a file SQLite keeps beside one, the lock, the log or a backup belongs, the
// program answers at once: it refuses what is no regular file with one line
// naming it and what it is, and changes no database. A damaged database is
// never written to. A log that cannot be used or written is said to be so,
// and the messages still reach the standard error stream.
//
// Everything happens in the test's own temporary folder: device nodes are
// made there with mknod and the full file system is a small tmpfs mounted
// there, both only when running as root (as CI does); elsewhere those cases
// are skipped and say why.

#include "dbupdatetest.h"
#include "scratchmount.h"
#include "testworkdir.h"

#include <QtCore/qcryptographichash.h>
#include <QtCore/qprocess.h>
#include <QtCore/qrandom.h>
#include <QtCore/qregularexpression.h>
#include <QtTest/qtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

using namespace DbUpdateTest;

namespace {

const QString program = QStringLiteral(DBUPDATE_PROGRAM);
const QStringList databases = {"profile.db", "data.db", "qc.db", "syslog.db"};
// A backup of data.db at version 0, under a name of the test's choosing.
const QString backupName = QStringLiteral("backup/data-v0-20260101-120000.db");

// Refusing a file takes no time; a run that waits on a FIFO would wait for
// ever.
constexpr int timeoutMs = 20000;

struct Outcome
{
    bool blocked = false;
    int exitCode = -1;
    QString out;
    QString err;
};

Outcome dbupdate(const QStringList &arguments)
{
    Outcome outcome;
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        outcome.blocked = true;
        return outcome;
    }
    outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    outcome.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    outcome.err = QString::fromLocal8Bit(process.readAllStandardError());
    return outcome;
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Makes `kind` under `name`: fifo, null (a character device of the memory
// driver, harmless should it ever be written), socket, directory, dangling
// (a link to nothing), linkfifo (a link to a FIFO beside it). Empty when it
// was made, otherwise why not; `skip` tells that the machine cannot make it.
QString plant(const QString &kind, const QString &name, bool *skip)
{
    *skip = false;
    const QByteArray path = QFile::encodeName(name);
    if (kind == QLatin1String("fifo"))
        return ::mkfifo(path.constData(), 0644) == 0 ? QString() : systemError();
    if (kind == QLatin1String("null")) {
        if (::mknod(path.constData(), S_IFCHR | 0644, makedev(1, 3)) == 0)
            return QString();
        *skip = errno == EPERM;
        return QStringLiteral("mknod: ") + systemError();
    }
    if (kind == QLatin1String("socket")) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
        const bool bound
            = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        if (fd >= 0)
            ::close(fd); // the socket file stays
        return bound ? QString() : systemError();
    }
    if (kind == QLatin1String("directory"))
        return QDir().mkdir(name) ? QString() : QStringLiteral("mkdir failed");
    if (kind == QLatin1String("dangling"))
        return ::symlink("nowhere", path.constData()) == 0 ? QString() : systemError();
    if (kind == QLatin1String("linkfifo")) {
        const QByteArray fifo = path + ".fifo";
        return ::mkfifo(fifo.constData(), 0644) == 0
                && ::symlink(QFileInfo(name + QLatin1String(".fifo")).fileName().toLocal8Bit(),
                       path.constData())
                    == 0
            ? QString()
            : systemError();
    }
    return QStringLiteral("unknown kind ") + kind;
}

// What a name is and, for a regular file, a digest of its bytes: a folder
// compared before and after a run shows whatever changed, without opening
// anything that could block.
QString describe(const QString &name)
{
    struct stat status;
    if (::lstat(QFile::encodeName(name).constData(), &status) != 0)
        return QStringLiteral("missing");
    if (S_ISLNK(status.st_mode))
        return QStringLiteral("link to ") + QFile::symLinkTarget(name);
    if (S_ISREG(status.st_mode)) {
        return QStringLiteral("file ")
            + QString::fromLatin1(
                QCryptographicHash::hash(readFile(name), QCryptographicHash::Sha256).toHex());
    }
    return QStringLiteral("mode %1").arg(status.st_mode & S_IFMT, 0, 8);
}

QMap<QString, QString> snapshot(const QString &folder)
{
    QMap<QString, QString> entries;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(
             QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name))
        entries.insert(name, describe(dir.filePath(name)));
    return entries;
}

// The databases and backups, which no refused run may change.
QMap<QString, QString> databaseState()
{
    QMap<QString, QString> state = snapshot(QStringLiteral("."));
    state.remove(QStringLiteral("update.log"));
    const QMap<QString, QString> backups = snapshot(QStringLiteral("backup"));
    for (auto it = backups.cbegin(); it != backups.cend(); ++it)
        state.insert(QStringLiteral("backup/") + it.key(), it.value());
    return state;
}

// The page numbers of the leaves of `table`, as SQLite's dbstat lists them.
QList<int> leafPages(const QString &db, const QString &table)
{
    return withDatabase(db, [&table](QSqlDatabase connection) {
        QList<int> pages;
        QSqlQuery query(connection);
        query.prepare(QStringLiteral(
            "select pageno from dbstat where name = ? and pagetype = 'leaf' order by pageno"));
        query.addBindValue(table);
        if (query.exec()) {
            while (query.next())
                pages.append(query.value(0).toInt());
        }
        return pages;
    });
}

int pageSize(const QString &db)
{
    return withDatabase(db, [](QSqlDatabase connection) {
        QSqlQuery query(connection);
        return query.exec(QStringLiteral("PRAGMA page_size")) && query.next()
            ? query.value(0).toInt()
            : 0;
    });
}

// Garbage from a fixed seed over the first leaf page of `table`.
QString damage(const QString &db, const QString &table, quint32 seed)
{
    const QList<int> pages = leafPages(db, table);
    const int size = pageSize(db);
    if (pages.isEmpty() || size <= 0)
        return QStringLiteral("no leaf page of %1 in %2").arg(table, db);
    QRandomGenerator random(seed);
    QByteArray garbage(size, '\0');
    for (char &byte : garbage)
        byte = char(random.bounded(256));
    QFile file(db);
    if (!file.open(QIODevice::ReadWrite) || !file.seek(qint64(pages.first() - 1) * size)
        || file.write(garbage) != size)
        return file.errorString();
    return QString();
}

// Fills the file system of `folder` to the last byte.
bool fillUp(const QString &folder)
{
    const QByteArray name = QFile::encodeName(folder + QStringLiteral("/filler"));
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const QByteArray block(4096, 'f');
    while (::write(fd, block.constData(), size_t(block.size())) > 0) { }
    const bool full = errno == ENOSPC;
    // The last partial page as well.
    while (::write(fd, "f", 1) > 0) { }
    ::close(fd);
    return full;
}

} // namespace

class tst_DbUpdateHostile : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void specialFiles_data();
    void specialFiles();
    void logCannotBeUsed_data();
    void logCannotBeUsed();
    void logOnFullFileSystem();
    void damagedDatabase_data();
    void damagedDatabase();
    void oneMessageOneLogLine();
    void translationThatIsNoTranslation_data();
    void translationThatIsNoTranslation();

private:
    QTemporaryDir m_reference; // the legacy set after one run
    std::unique_ptr<TestWorkDir> m_dir;
    std::unique_ptr<ScratchMount> m_mount; // goes before the folder it is in
};

void tst_DbUpdateHostile::initTestCase()
{
    QVERIFY(m_reference.isValid());
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_reference.path()));
    const QStringList fixtures = {"profile_v0", "data_v0", "qc_v0", "syslog_v0"};
    for (qsizetype i = 0; i < databases.size(); ++i) {
        QString error;
        QVERIFY2(loadSql(QStringLiteral(LEGACY_FIXTURES_DIR "/%1.sql").arg(fixtures.at(i)),
                     databases.at(i), &error),
            qPrintable(error));
    }
    QVERIFY(QFile::copy(QStringLiteral("data.db"), QStringLiteral("data_v0.db")));
    const Outcome upgraded = dbupdate({});
    QCOMPARE(upgraded.exitCode, 0);
    QVERIFY(QDir::setCurrent(previous));
}

// Each case starts from current databases and one backup of data.db.
void tst_DbUpdateHostile::init()
{
    m_dir = std::make_unique<TestWorkDir>();
    for (const QString &db : databases)
        QVERIFY(QFile::copy(QDir(m_reference.path()).filePath(db), db));
    QVERIFY(QDir().mkdir(QStringLiteral("backup")));
    QVERIFY(
        QFile::copy(QDir(m_reference.path()).filePath(QStringLiteral("data_v0.db")), backupName));
}

void tst_DbUpdateHostile::cleanup()
{
    m_mount.reset();
    m_dir.reset();
}

void tst_DbUpdateHostile::specialFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("arguments");
    // The end of a line on the standard output; DIR stands for the folder.
    QTest::addColumn<QString>("line");

    const QStringList run = {"update.log"};
    const QStringList check = {"--check"};
    const QStringList verify = {"--verify"};
    const QStringList restore = {"--restore", backupName};

    // A database, and the files SQLite opens beside it.
    QTest::newRow("data.db a FIFO, run")
        << "fifo"
        << "data.db" << run
        << "Outcome: dbupdate stopped: data.db is a FIFO (named pipe), not a regular file; no "
           "database was changed; not upgraded: profile.db, data.db, qc.db, syslog.db (exit "
           "status 1)";
    QTest::newRow("data.db a FIFO, --check")
        << "fifo"
        << "data.db" << check
        << "data.db: not opened: data.db is a FIFO (named pipe), not a regular file: a run "
           "refuses it and changes no database";
    QTest::newRow("data.db a FIFO, --verify")
        << "fifo"
        << "data.db" << verify
        << "data.db: not opened: data.db is a FIFO (named pipe), not a regular file";
    QTest::newRow("data.db a device, run")
        << "null"
        << "data.db" << run
        << "Outcome: dbupdate stopped: data.db is a character device, not a regular file; no "
           "database was changed; not upgraded: profile.db, data.db, qc.db, syslog.db (exit "
           "status 1)";
    QTest::newRow("data.db a socket, --check")
        << "socket"
        << "data.db" << check
        << "data.db: not opened: data.db is a socket, not a regular file: a run refuses it and "
           "changes no database";
    QTest::newRow("data.db a link to a FIFO, run")
        << "linkfifo"
        << "data.db" << run
        << "Outcome: dbupdate stopped: data.db is a symbolic link to a FIFO (named pipe), not a "
           "regular file; no database was changed; not upgraded: profile.db, data.db, qc.db, "
           "syslog.db (exit status 1)";
    QTest::newRow("data.db a link to nothing, run")
        << "dangling"
        << "data.db" << run
        << "Outcome: dbupdate stopped: data.db is a symbolic link to nothing, not a regular "
           "file; no database was changed; not upgraded: profile.db, data.db, qc.db, syslog.db "
           "(exit status 1)";
    QTest::newRow("data.db-journal a FIFO, run")
        << "fifo"
        << "data.db-journal" << run
        << "Outcome: dbupdate stopped: data.db-journal is a FIFO (named pipe), not a regular "
           "file; no database was changed; not upgraded: profile.db, data.db, qc.db, syslog.db "
           "(exit status 1)";
    QTest::newRow("data.db-journal a FIFO, --check")
        << "fifo"
        << "data.db-journal" << check
        << "data.db: not opened: data.db-journal is a FIFO (named pipe), not a regular file: a "
           "run refuses it and changes no database";
    QTest::newRow("data.db-journal a FIFO, --verify")
        << "fifo"
        << "data.db-journal" << verify
        << "data.db: not opened: data.db-journal is a FIFO (named pipe), not a regular file";
    QTest::newRow("qc.db missing, qc.db-journal a FIFO, run")
        << "fifo"
        << "qc.db-journal" << run
        << "Outcome: dbupdate stopped: qc.db-journal is a FIFO (named pipe), not a regular "
           "file; no database was changed; not upgraded: profile.db, data.db, qc.db, syslog.db "
           "(exit status 1)";
    QTest::newRow("data.db-journal a directory, run")
        << "directory"
        << "data.db-journal" << run
        << "Outcome: dbupdate stopped: data.db-journal is a directory, not a regular file; no "
           "database was changed; not upgraded: profile.db, data.db, qc.db, syslog.db (exit "
           "status 1)";
    QTest::newRow("syslog.db-wal a device, run")
        << "null"
        << "syslog.db-wal" << run
        << "Outcome: dbupdate stopped: syslog.db-wal is a character device, not a regular file; "
           "no database was changed; not upgraded: profile.db, data.db, qc.db, syslog.db (exit "
           "status 1)";
    QTest::newRow("profile.db-shm a socket, --check")
        << "socket"
        << "profile.db-shm" << check
        << "profile.db: not opened: profile.db-shm is a socket, not a regular file: a run "
           "refuses it and changes no database";
    QTest::newRow("data.db-journal a FIFO, --restore")
        << "fifo"
        << "data.db-journal" << restore
        << "Outcome: nothing restored: data.db-journal is a FIFO (named pipe), not a regular "
           "file (exit status 1)";
    QTest::newRow("data.db a device, --restore")
        << "null"
        << "data.db" << restore
        << "Outcome: nothing restored: data.db is a character device, not a database file (exit "
           "status 1)";

    // The lock.
    QTest::newRow("dbupdate.lock a FIFO, run")
        << "fifo"
        << "dbupdate.lock" << run
        << "Outcome: dbupdate did not start: the lock file is a FIFO (named pipe), which no "
           "dbupdate makes (remove it) (lock file DIR/dbupdate.lock); no database was opened "
           "(exit status 1)";
    QTest::newRow("dbupdate.lock a directory, run")
        << "directory"
        << "dbupdate.lock" << run
        << "Outcome: dbupdate did not start: the lock file is a directory, which no dbupdate "
           "makes (remove it) (lock file DIR/dbupdate.lock); no database was opened (exit "
           "status 1)";
    QTest::newRow("dbupdate.lock a link to nothing, run")
        << "dangling"
        << "dbupdate.lock" << run
        << "Outcome: dbupdate did not start: the lock file is a symbolic link to nothing, which "
           "no dbupdate makes (remove it) (lock file DIR/dbupdate.lock); no database was opened "
           "(exit status 1)";
    QTest::newRow("dbupdate.lock a FIFO, --restore")
        << "fifo"
        << "dbupdate.lock" << restore
        << "Outcome: nothing restored: the lock file is a FIFO (named pipe), which no dbupdate "
           "makes (remove it) (lock file DIR/dbupdate.lock) (exit status 1)";

    // The backups.
    QTest::newRow("a backup a FIFO, --list-backups")
        << "fifo"
        << "backup/data-v2-20260101-120000.db" << QStringList {"--list-backups"}
        << "backup/data-v2-20260101-120000.db: a FIFO (named pipe), not a regular file";
    QTest::newRow("a backup's journal a FIFO, --list-backups")
        << "fifo" << backupName + QLatin1String("-journal") << QStringList {"--list-backups"}
        << " bytes: it does not open (" + backupName
            + "-journal is a FIFO (named pipe), not a regular file)";
    QTest::newRow("a backup's journal a FIFO, --restore")
        << "fifo" << backupName + QLatin1String("-journal") << restore
        << "Outcome: nothing restored: " + backupName + " does not check out: it does not open ("
            + backupName + "-journal is a FIFO (named pipe), not a regular file) (exit status 1)";
    QTest::newRow("the backup a FIFO, --restore")
        << "fifo"
        << "backup/data-v2-20260101-120000.db"
        << QStringList {"--restore", "backup/data-v2-20260101-120000.db"}
        << "Outcome: nothing restored: backup/data-v2-20260101-120000.db is a FIFO (named pipe), "
           "not a backup file (exit status 1)";
}

void tst_DbUpdateHostile::specialFiles()
{
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(QStringList, arguments);
    QFETCH(QString, line);

    if (QFileInfo::exists(name))
        QVERIFY(QFile::remove(name));
    // A database that is missing is created beside what lies under its
    // journal's name.
    if (name == QLatin1String("qc.db-journal"))
        QVERIFY(QFile::remove(QStringLiteral("qc.db")));
    bool skip = false;
    const QString error = plant(kind, name, &skip);
    if (skip)
        QSKIP(qPrintable(error));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QMap<QString, QString> before = databaseState();

    const Outcome outcome = dbupdate(arguments);
    QVERIFY2(!outcome.blocked, "blocked: dbupdate did not answer");
    QCOMPARE(outcome.exitCode, 1);
    const QString expected = QString(line).replace(QLatin1String("DIR"), QDir::currentPath());
    const QStringList lines = outcome.out.split(QLatin1Char('\n'));
    QVERIFY2(std::any_of(lines.cbegin(), lines.cend(),
                 [&expected](const QString &each) { return each.endsWith(expected); }),
        qPrintable(outcome.out + outcome.err));
    QCOMPARE(databaseState(), before);
}

// The log is not used where it cannot be opened as a regular file of its
// own: the run goes on, says why on the standard error stream and in its
// summary, and its messages go to the standard error stream.
void tst_DbUpdateHostile::logCannotBeUsed_data()
{
    QTest::addColumn<QString>("kind"); // what stands at the log's name; "" nothing
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");

    QTest::newRow("a FIFO") << "fifo"
                            << "update.log"
                            << "it is a FIFO (named pipe), not a regular file";
    QTest::newRow("a device") << "null"
                              << "update.log"
                              << "it is a character device, not a regular file";
    QTest::newRow("a socket") << "socket"
                              << "update.log"
                              << "it is a socket, not a regular file";
    QTest::newRow("a link to a FIFO") << "linkfifo"
                                      << "update.log"
                                      << "it is a symbolic link to a FIFO (named pipe), not a "
                                         "regular file";
    QTest::newRow("a link to nothing") << "dangling"
                                       << "update.log"
                                       << "it is a symbolic link to nothing, not a regular file";
    QTest::newRow("a link to a file") << "linkfile"
                                      << "update.log"
                                      << "it is a symbolic link to a regular file, not a regular "
                                         "file";
    QTest::newRow("a name too long") << "" << QString(300, QLatin1Char('x')) + ".log"
                                     << "File name too long";
}

void tst_DbUpdateHostile::logCannotBeUsed()
{
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(QString, reason);
    if (kind == QLatin1String("linkfile")) {
        QVERIFY(writeFile(QStringLiteral("notes.txt"), "the lab's notes\n"));
        QVERIFY(QFile::link(QStringLiteral("notes.txt"), name));
    } else if (!kind.isEmpty()) {
        bool skip = false;
        const QString error = plant(kind, name, &skip);
        if (skip)
            QSKIP(qPrintable(error));
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    // The run upgrades the databases; all else stays.
    const auto others = [] {
        QMap<QString, QString> entries = snapshot(QStringLiteral("."));
        for (const QString &db : databases)
            entries.remove(db);
        return entries;
    };
    const QMap<QString, QString> before = others();

    const Outcome outcome = dbupdate({name});
    QVERIFY2(!outcome.blocked, "blocked: dbupdate did not answer");
    QCOMPARE(outcome.exitCode, 0);
    const QString path = QDir::current().absoluteFilePath(name);
    QVERIFY2(outcome.out.endsWith(QStringLiteral("Log: none, %1 cannot be used (%2); the messages "
                                                 "went to the standard error stream\n")
                                      .arg(path, reason)),
        qPrintable(outcome.out));
    const QStringList errors = outcome.err.split(QLatin1Char('\n'));
    QVERIFY2(errors.contains(QStringLiteral("dbupdate: the log file %1 cannot be used (%2); the "
                                            "messages go to the standard error stream")
                                 .arg(path, reason)),
        qPrintable(outcome.err));
    QVERIFY2(outcome.err.contains(QLatin1String("dbupdate finished")), qPrintable(outcome.err));
    // Whatever stood there stands there still; nothing was made through a
    // link, and the notes a link led to are as they were.
    QCOMPARE(others(), before);
}

// The log fills a file system: the run goes on, and the messages from the
// first failed write on reach the standard error stream.
void tst_DbUpdateHostile::logOnFullFileSystem()
{
    for (const QString &db : databases)
        QVERIFY(QFile::remove(db));
    const QStringList fixtures = {"profile_v0", "data_v0", "qc_v0", "syslog_v0"};
    for (qsizetype i = 0; i < databases.size(); ++i) {
        QString error;
        QVERIFY2(loadSql(QStringLiteral(LEGACY_FIXTURES_DIR "/%1.sql").arg(fixtures.at(i)),
                     databases.at(i), &error),
            qPrintable(error));
    }
    m_mount = std::make_unique<ScratchMount>(QStringLiteral("full"), "64k");
    if (!m_mount->isMounted())
        QSKIP(qPrintable(m_mount->error()));
    QVERIFY(fillUp(QStringLiteral("full")));

    const Outcome outcome = dbupdate({QStringLiteral("full/update.log")});
    QVERIFY2(!outcome.blocked, "blocked: dbupdate did not answer");
    QCOMPARE(outcome.exitCode, 0);
    const QString path = QDir::current().absoluteFilePath(QStringLiteral("full/update.log"));
    const QString reason = QString::fromLocal8Bit(std::strerror(ENOSPC));
    QVERIFY2(outcome.out.endsWith(
                 QStringLiteral("Log: %1, incomplete: it cannot be written (%2); the later "
                                "messages went to the standard error stream\n")
                     .arg(path, reason)),
        qPrintable(outcome.out));
    const QStringList errors = outcome.err.split(QLatin1Char('\n'));
    QVERIFY2(errors.contains(QStringLiteral("dbupdate: the log file %1 cannot be written (%2); the "
                                            "messages from here on go to the standard error "
                                            "stream")
                                 .arg(path, reason)),
        qPrintable(outcome.err));
    QVERIFY2(errors.contains(QStringLiteral("dbupdate started in ") + QDir::currentPath()),
        qPrintable(outcome.err));
    QVERIFY2(outcome.err.contains(QLatin1String("dbupdate finished: profile.db version 0 -> 4")),
        qPrintable(outcome.err));
    QCOMPARE(version(QStringLiteral("data.db")), 3);
}

// Garbage from a fixed seed over a leaf page of a table. A damaged database
// is never written to: --check and --verify say it is damaged, a run stops
// before it with one line, and the database keeps its bytes. A damaged old
// database is refused by the check of its backup, in one log line too.
void tst_DbUpdateHostile::damagedDatabase_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("old"); // the database is at version 0
    QTest::addColumn<QString>("runLine"); // the start of the run's last log line
    QTest::addColumn<QString>("checkLine"); // the start of --check's line; "" not checked

    QTest::newRow("data.db up to date, a leaf of curve")
        << "data.db"
        << "curve" << false << "Warning: dbupdate stopped: data.db is damaged: "
        << "data.db: version 3 (current version 3): damaged: ";
    QTest::newRow("profile.db up to date, a leaf of profile")
        << "profile.db"
        << "profile" << false << "Warning: dbupdate stopped: profile.db is damaged: "
        << "profile.db: version 4 (current version 4): damaged: ";
    QTest::newRow("data.db at version 0, a leaf of curve")
        << "data.db"
        << "curve" << true
        << "Warning: dbupdate stopped: data.db cannot be backed up (the copy is damaged: "
        << "data.db: version 0 (current version 3): damaged: ";
}

void tst_DbUpdateHostile::damagedDatabase()
{
    QFETCH(QString, database);
    QFETCH(QString, table);
    QFETCH(bool, old);
    QFETCH(QString, runLine);
    QFETCH(QString, checkLine);
    if (old) {
        QVERIFY(QFile::remove(database));
        QVERIFY(
            QFile::copy(QDir(m_reference.path()).filePath(QStringLiteral("data_v0.db")), database));
    }
    const QString error = damage(database, table, 24);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The databases before the damaged one are upgraded as usual.
    const auto untouched = [&database] {
        QMap<QString, QString> state = databaseState();
        for (const QString &db : databases.mid(0, databases.indexOf(database)))
            state.remove(db);
        return state;
    };
    const QByteArray bytes = readFile(database);
    const QMap<QString, QString> before = untouched();

    const Outcome check = dbupdate({QStringLiteral("--check")});
    QVERIFY2(!check.blocked, "blocked: dbupdate did not answer");
    QCOMPARE(check.exitCode, 1);
    QVERIFY2(check.out.split(QLatin1Char('\n'))
                 .filter(QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(checkLine)
                     + ".+: a run stops at it$"))
                 .size()
            == 1,
        qPrintable(check.out));

    const Outcome verify = dbupdate({QStringLiteral("--verify")});
    QCOMPARE(verify.exitCode, 1);
    QVERIFY2(verify.out.contains(QRegularExpression(
                 QLatin1Char('^') + QRegularExpression::escape(database) + ": .*: damaged",
                 QRegularExpression::MultilineOption)),
        qPrintable(verify.out));

    const Outcome run = dbupdate({QStringLiteral("update.log")});
    QVERIFY2(!run.blocked, "blocked: dbupdate did not answer");
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(readFile(database), bytes);
    QCOMPARE(untouched(), before);
    const QStringList lines = readLines(QStringLiteral("update.log"));
    QVERIFY(!lines.isEmpty());
    QVERIFY2(lines.last().startsWith(runLine), qPrintable(lines.last()));
    // One message, one line: SQLite's findings span several lines of their
    // own.
    const QRegularExpression typed(QStringLiteral("^(Debug|Warning|Critical|Fatal): "));
    for (const QString &line : lines)
        QVERIFY2(typed.match(line).hasMatch(), qPrintable(line));
    QVERIFY2(lines.last().contains(QLatin1String("*** in database main ***; ")),
        qPrintable(lines.last()));
    QVERIFY2(run.out.contains(QLatin1String("Outcome: ") + runLine.mid(9)), qPrintable(run.out));
}

// A statement written over several lines that fails is one line of the log,
// its lines joined with "; ": every line of the log starts with its type.
void tst_DbUpdateHostile::oneMessageOneLogLine()
{
    QVERIFY(QFile::remove(QStringLiteral("data.db")));
    QVERIFY(QFile::copy(QDir(m_reference.path()).filePath(QStringLiteral("data_v0.db")),
        QStringLiteral("data.db")));
    // The upgrade's own "create table detail(...)" then fails.
    QVERIFY(withDatabase(QStringLiteral("data.db"), [](QSqlDatabase db) {
        return QSqlQuery(db).exec(QStringLiteral("create table detail(x)"));
    }));
    const Outcome outcome = dbupdate({QStringLiteral("update.log")});
    QVERIFY2(!outcome.blocked, "blocked: dbupdate did not answer");
    const QStringList lines = readLines(QStringLiteral("update.log"));
    const QRegularExpression typed(QStringLiteral("^(Debug|Warning|Critical|Fatal): "));
    for (const QString &line : lines)
        QVERIFY2(typed.match(line).hasMatch(), qPrintable(line));
    const QStringList create = lines.filter(QStringLiteral("[ create table detail("));
    QCOMPARE(create.size(), 1);
    QVERIFY2(create.first().contains(QLatin1String("create table detail(; id integer primary key,; "
                                                   "patientId integer references patient,")),
        qPrintable(create.first()));
}

// A file under a translation's name that is no translation is named as what
// it is, never opened when it is no regular file, and never "not found".
void tst_DbUpdateHostile::translationThatIsNoTranslation_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("a text file")
        << "text"
        << "translation notes: ./notes.qm is no translation file; its texts stay "
           "untranslated";
    QTest::newRow("a FIFO") << "fifo"
                            << "translation notes: ./notes.qm is a FIFO (named pipe), not a "
                               "translation file; its texts stay untranslated";
}

void tst_DbUpdateHostile::translationThatIsNoTranslation()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    if (kind == QLatin1String("text")) {
        QVERIFY(writeFile(QStringLiteral("notes.qm"), "not a translation\n"));
    } else {
        bool skip = false;
        const QString error = plant(kind, QStringLiteral("notes.qm"), &skip);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    const Outcome outcome = dbupdate({QStringLiteral("--check"), QStringLiteral("notes")});
    QVERIFY2(!outcome.blocked, "blocked: dbupdate did not answer");
    QCOMPARE(outcome.exitCode, 0);
    QVERIFY2(outcome.err.split(QLatin1Char('\n')).contains(message), qPrintable(outcome.err));
}

QTEST_GUILESS_MAIN(tst_DbUpdateHostile)
#include "tst_dbupdate_hostile.moc"
