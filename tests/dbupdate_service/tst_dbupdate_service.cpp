/*
 * Tests dbupdate's service commands (--check, --verify, --list-backups, --restore, --compact) and
 * a plain run's refusals when a database is newer than the program or the disk is too small.
 * Fixture sets are loaded into the current directory, which each TestWorkDir provides. Read-only
 * commands are checked against state(), a snapshot of every entry's bytes, mode and nanosecond
 * times. Holder keeps another program's exclusive transaction open on a database. SmallFileSystem
 * mounts a size-limited tmpfs, which needs root. matches() compares output lines with patterns in
 * which TIME, WHEN and DIR stand for timestamps and the working path.
 */
#include "dbupdatetest.h"
#include "testworkdir.h"

#include <QtCore/qdiriterator.h>
#include <QtCore/qlockfile.h>
#include <QtCore/qregularexpression.h>
#include <QtCore/qscopeguard.h>
#include <QtTest/qtest.h>

#include <memory>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace DbUpdateTest;

namespace {

// Path of the program under test, set at build time and checked by initTestCase.
const QString program = QStringLiteral(DBUPDATE_PROGRAM);
const QStringList databases = {"profile.db", "data.db", "qc.db", "syslog.db"};

// Loads the version-0 fixtures under the bare database names, so they land in the current
// directory. It stops at the first fixture that fails and reports which one.
bool setUpLegacy()
{
    const QStringList fixtures = {"profile_v0", "data_v0", "qc_v0", "syslog_v0"};
    for (int i = 0; i < databases.size(); ++i) {
        QString error;
        if (!loadSql(QStringLiteral(LEGACY_FIXTURES_DIR "/%1.sql").arg(fixtures.at(i)),
                databases.at(i), &error)) {
            qWarning("%s: %s", qPrintable(fixtures.at(i)), qPrintable(error));
            return false;
        }
    }
    return true;
}

// The legacy set after one run: current databases and a backup of each one
// that was upgraded.
bool setUpUpgraded()
{
    // The && means the program runs only when every fixture loaded. With no arguments it is a
    // plain upgrade run, which leaves backups of the databases it upgraded.
    return setUpLegacy() && run(program, {}).exitCode == 0;
}

// Leaves exactly one row in the version table, creating the table if the database has none;
// setVersion("data.db", 7), for example, leaves the single value 7.
bool setVersion(const QString &db, int version)
{
    return withDatabase(db, [version](QSqlDatabase connection) {
        QSqlQuery query(connection);
        return query.exec(QStringLiteral("create table if not exists version(version integer)"))
            && query.exec(QStringLiteral("delete from version"))
            && query.exec(QStringLiteral("insert into version values(%1)").arg(version));
    });
}

// Every file below the working directory with its bytes and its times of
// change, so that a read-only command can be seen to leave all of it alone.
struct FileState
{
    // Contents of regular files; empty for folders and other entries.
    QByteArray bytes;
    // st_mtim and st_ctim are stored as nanoseconds, so even a rewrite of identical bytes, or a
    // chmod, changes the state.
    qint64 modified = 0;
    qint64 changed = 0;
    mode_t mode = 0;
    // All four fields must be equal. A file that changed only in mode or ctime therefore counts as
    // changed, not just one with different bytes.
    bool operator==(const FileState &other) const
    {
        return bytes == other.bytes && modified == other.modified && changed == other.changed
            && mode == other.mode;
    }
};

// Also lists folders, hidden entries and system entries such as FIFOs, keyed by path relative to
// the current directory. A folder's times change whenever an entry is added to or removed from it,
// so a stray lock or journal shows up both as a new key and in its parent.
QMap<QString, FileState> state()
{
    QMap<QString, FileState> result;
    QDirIterator it(QStringLiteral("."),
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = QDir::current().relativeFilePath(it.next());
        struct stat info;
        FileState file;
        // When stat fails, times and mode stay 0. Such an entry still appears under its name and
        // compares equal only to another failed stat.
        if (::stat(QFile::encodeName(path).constData(), &info) == 0) {
            // For example, 2 s and 5 ns become 2000000005.
            file.modified = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
            file.changed = qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
            file.mode = info.st_mode;
        }
        if (QFileInfo(path).isFile())
            file.bytes = readFile(path);
        result.insert(path, file);
    }
    return result;
}

// The backups whose names start with `prefix` ("data-v", "data-v3-").
QStringList backups(const QString &prefix)
{
    // Returns bare file names sorted by name, so callers prepend "backup/". An empty prefix
    // matches every "*.db" file, and a missing backup folder gives an empty list.
    return QDir(QStringLiteral("backup"))
        .entryList({prefix + QLatin1String("*.db")}, QDir::Files, QDir::Name);
}

QStringList outputLines(const QString &out)
{
    // Output ending in a newline splits into a final empty element, which is dropped; "a\nb\n"
    // gives ["a", "b"], and an empty string gives an empty list.
    QStringList lines = out.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Lines compared with patterns in which "TIME" stands for a backup's time
// stamp and "DIR" for the working directory.
bool matches(const QStringList &lines, const QStringList &patterns, QString *why)
{
    // A count mismatch fails before any pattern is tried, and why gets the whole output to show
    // what was printed instead.
    if (lines.size() != patterns.size()) {
        *why = QStringLiteral("%1 lines instead of %2:\n%3")
                   .arg(lines.size())
                   .arg(patterns.size())
                   .arg(lines.join(QLatin1Char('\n')));
        return false;
    }
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Each pattern is escaped as literal text first. The placeholder words survive escaping
        // because they contain only letters, and the replacements then put real regular
        // expressions in their place.
        QString pattern = QRegularExpression::escape(patterns.at(i));
        // A backup stamp is 8 digits, a dash and 6 digits, optionally followed by a dash and a
        // counter.
        pattern.replace(QStringLiteral("TIME"), QStringLiteral("[0-9]{8}-[0-9]{6}(-[0-9]+)?"));
        pattern.replace(QStringLiteral("WHEN"),
            QStringLiteral("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}"));
        // The working path is escaped too, so dots or other special characters in it match only
        // themselves.
        pattern.replace(QStringLiteral("DIR"), QRegularExpression::escape(QDir::currentPath()));
        // Anchoring with ^ and $ makes each pattern match the whole line, not just part of it.
        if (!QRegularExpression(QLatin1Char('^') + pattern + QLatin1Char('$'))
                 .match(lines.at(i))
                 .hasMatch()) {
            *why = QStringLiteral("line %1 is\n  %2\ninstead of\n  %3")
                       .arg(i + 1)
                       .arg(lines.at(i), patterns.at(i));
            return false;
        }
    }
    return true;
}

// Another program in the middle of a write to `db`, for as long as it lives.
class Holder
{
public:
    // held() is true only if the database opened and the exclusive transaction began. With that
    // transaction open, other connections can neither read nor write the file.
    explicit Holder(const QString &db)
    {
        QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        holder.setDatabaseName(db);
        m_held = holder.open()
            && QSqlQuery(holder).exec(QStringLiteral("begin exclusive transaction"));
    }
    // Rolls back and closes inside an inner block so that no QSqlDatabase copy is alive when
    // removeDatabase runs. Because the connection name is fixed, only one Holder should exist at a
    // time.
    ~Holder()
    {
        {
            QSqlDatabase holder = QSqlDatabase::database(m_name, false);
            QSqlQuery(holder).exec(QStringLiteral("rollback transaction"));
            holder.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    bool held() const { return m_held; }

private:
    const QString m_name = QStringLiteral("holder");
    bool m_held = false;
};

// Copies data.db and its journal into `folder` in the middle of a write whose
// changed pages already reached the file: what a crash at that moment leaves.
bool interruptWrite(const QString &folder)
{
    bool ok = false;
    {
        QSqlDatabase writer = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "writer");
        writer.setDatabaseName(QStringLiteral("data.db"));
        QSqlQuery query(writer);
        // A two-page cache makes SQLite write changed pages into data.db before commit, while the
        // rollback journal keeps the old pages, so the file on disk is partly rewritten.
        ok = writer.open() && query.exec(QStringLiteral("pragma cache_size = 2"))
            && query.exec(QStringLiteral("begin transaction"))
            && query.exec(QStringLiteral("update patient set name = name || ' (changed)'"))
            && query.exec(QStringLiteral("delete from curve"))
            && query.exec(QStringLiteral("delete from results"));
        // Both files are copied while the transaction is still open. Once one step fails, ok stays
        // false and no further copy is tried.
        for (const char *name : {"data.db", "data.db-journal"})
            ok = ok
                && QFile::copy(
                    QLatin1String(name), folder + QLatin1Char('/') + QLatin1String(name));
        // The rollback puts the live data.db back as it was; only the copies in folder keep the
        // half-done write.
        query.exec(QStringLiteral("rollback transaction"));
        query.finish();
        writer.close();
    }
    // Called after the block, once writer and query are destroyed, so the connection is no longer
    // in use.
    QSqlDatabase::removeDatabase(QStringLiteral("writer"));
    return ok;
}

// A small tmpfs mounted on `folder` for as long as the object lives: a file
// system that is really full. Mounting needs root (as CI and developers run);
// the mount goes with the object, also when a check fails on the way.
class SmallFileSystem
{
public:
    // The mount point is created if missing. The option string for "4m", for example, is
    // "size=4m,mode=0755". mounted() reports whether mount returned 0.
    SmallFileSystem(const QString &folder, const QByteArray &size)
        : m_folder(QFile::encodeName(QDir(folder).absolutePath()))
    {
        QDir().mkpath(folder);
        m_mounted = ::mount("tmpfs", m_folder.constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                        QByteArray("size=" + size + ",mode=0755").constData())
            == 0;
    }
    ~SmallFileSystem()
    {
        // MNT_DETACH detaches the mount even if a file on it is still open.
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }

private:
    QByteArray m_folder;
    bool m_mounted = false;
};

// `pages` pages of `db` left free: a table that filled them, dropped.
bool addFreePages(const QString &db, int pages)
{
    // Inserts pages rows, each one 3900-byte random blob, so with 4096-byte pages each row fills
    // about one page. Dropping the table then puts those pages on the free list without shrinking
    // the file.
    return withDatabase(db, [pages](QSqlDatabase connection) {
        QSqlQuery query(connection);
        return query.exec(QStringLiteral("create table filler(b blob)"))
            && query.exec(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 "
                                         "from n where i < %1) insert into filler select "
                                         "randomblob(3900) from n")
                              .arg(pages))
            && query.exec(QStringLiteral("drop table filler"));
    });
}

qint64 pragma(const QString &db, const QString &name)
{
    return withDatabase(db, [&name](QSqlDatabase connection) {
        QSqlQuery query(connection);
        return query.exec(QStringLiteral("PRAGMA ") + name) && query.next()
            ? query.value(0).toLongLong()
            : qint64(-1);
    });
}

// Raw bytes of the four databases, for checks that must see every byte unchanged while ignoring
// times.
QMap<QString, QByteArray> databaseBytes()
{
    QMap<QString, QByteArray> result;
    for (const QString &db : databases)
        result.insert(db, readFile(db));
    return result;
}

} // namespace

class tst_DbUpdateService : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void newerDatabaseIsRefused_data();
    void newerDatabaseIsRefused();
    void verify_data();
    void verify();
    void listBackups_data();
    void listBackups();
    void restore();
    void restoreAfterAnInterruptedWrite();
    void restoreRefused_data();
    void restoreRefused();
    void notEnoughSpace_data();
    void notEnoughSpace();
    void compact();
    void compactRefused_data();
    void compactRefused();
    void summaryPointsToCompact();
};

void tst_DbUpdateService::initTestCase()
{
    QVERIFY2(QFileInfo(program).isExecutable(), qPrintable(program));
}

// A database that a newer release upgraded is never taken back to this
// program's version: the run stops before it changes any database, also those
// before it in the order, and --check names it.
void tst_DbUpdateService::newerDatabaseIsRefused_data()
{
    // upgraded picks setUpUpgraded over setUpLegacy; known is the version the program itself
    // supports for that database.
    QTest::addColumn<bool>("upgraded"); // the others at their current versions
    QTest::addColumn<QString>("db");
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("known");

    QTest::newRow("profile.db 5") << true << "profile.db" << 5 << 4;
    QTest::newRow("data.db 7") << true << "data.db" << 7 << 3;
    QTest::newRow("syslog.db 2") << true << "syslog.db" << 2 << 1;
    // Here profile.db is still at version 0 and comes first in the order, yet it must not be
    // upgraded either.
    QTest::newRow("data.db 7, profile.db behind") << false << "data.db" << 7 << 3;
}

void tst_DbUpdateService::newerDatabaseIsRefused()
{
    QFETCH(bool, upgraded);
    QFETCH(QString, db);
    QFETCH(int, version);
    QFETCH(int, known);
    TestWorkDir dir;
    QVERIFY(upgraded ? setUpUpgraded() : setUpLegacy());
    // Removing the backups first makes any backup written by the refused run show up as a new key.
    QVERIFY(QDir(QStringLiteral("backup")).removeRecursively());
    QVERIFY(setVersion(db, version));
    // Taken after the version is set, so the snapshot already holds the newer database.
    const QMap<QString, FileState> before = state();

    const Run check = run(program, {QStringLiteral("--check")});
    QCOMPARE(check.exitCode, 1);
    const QString checkLine
        = QStringLiteral("%1: version %2 (current version %3): newer than this program; a run "
                         "refuses it and changes no database")
              .arg(db)
              .arg(version)
              .arg(known);
    QVERIFY2(outputLines(check.out).contains(checkLine), qPrintable(check.out));
    QVERIFY2(outputLines(check.out).last().startsWith(
                 QLatin1String("Outcome: a database is newer than this program (install the "
                               "release that wrote it) in ")),
        qPrintable(check.out));
    // --check must leave every byte, mode and time as it was.
    QVERIFY(state() == before);

    const Run result = run(program, {QStringLiteral("update.log")});
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.exitCode, 1);
    // The filter keeps only lines containing "Warning:", and the comparison requires exactly one.
    const QStringList warnings
        = readLines(QStringLiteral("update.log")).filter(QStringLiteral("Warning:"));
    const QString reason = QStringLiteral(
        "dbupdate stopped: %1 is at version %2, newer than version %3 that this program knows; "
        "no database was changed (install the release that wrote it); not upgraded: "
        "profile.db, data.db, qc.db, syslog.db")
                               .arg(db)
                               .arg(version)
                               .arg(known);
    QCOMPARE(warnings, QStringList {QLatin1String("Warning: ") + reason});
    QVERIFY2(result.out.contains(
                 QStringLiteral("%1: version %2, newer than this program's version %3, not "
                                "upgraded\n")
                     .arg(db)
                     .arg(version)
                     .arg(known)),
        qPrintable(result.out));
    QVERIFY2(result.out.contains(QStringLiteral("Outcome: %1 (exit status 1)\n").arg(reason)),
        qPrintable(result.out));
    // Not one byte of any database changed, and no backup was written.
    QMap<QString, FileState> after = state();
    after.remove(QStringLiteral("update.log"));
    QCOMPARE(after.keys(), before.keys());
    for (const QString &name : databases)
        QVERIFY2(after.value(name).bytes == before.value(name).bytes, qPrintable(name));
    // The newer version is still recorded in the database.
    QCOMPARE(DbUpdateTest::version(db), version);
}

// --verify: one line per database and the outcome; it changes nothing, not
// even the times of the files, and creates no lock, log or journal.
void tst_DbUpdateService::verify_data()
{
    QTest::addColumn<QString>("set");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("expected");

    // Lines shared by several rows; each row lists one line per database in run order, then the
    // outcome line, with DIR as the working path.
    const QString profile = QStringLiteral(
        "profile.db: version 4 (this program's version 4), integrity ok, foreign keys ok: sound");
    const QString data = QStringLiteral(
        "data.db: version 3 (this program's version 3), integrity ok, foreign keys ok: sound");
    const QString qc = QStringLiteral(
        "qc.db: version 0 (no version of its own), integrity ok, foreign keys ok: sound");
    const QString syslog = QStringLiteral(
        "syslog.db: version 1 (this program's version 1), integrity ok, foreign keys ok: sound");
    QTest::newRow("sound") << "upgraded" << 0
                           << QStringList {profile, data, qc, syslog,
                                  "Outcome: every database is sound in DIR (exit status 0)"};
    QTest::newRow("never upgraded")
        << "legacy" << 1
        << QStringList {"profile.db: version 0 (this program's version 4), integrity ok, foreign "
                        "keys ok: not upgraded (a run upgrades it)",
               "data.db: version 0 (this program's version 3), integrity ok, foreign keys ok: "
               "not upgraded (a run upgrades it)",
               qc,
               "syslog.db: version 0 (this program's version 1), integrity ok, foreign keys "
               "ok: not upgraded (a run upgrades it)",
               "Outcome: not every database is sound and current in DIR: profile.db, data.db, "
               "syslog.db (exit status 1)"};
    // The expected text for data.db is only the fixed start of its line; verify() adds a marker
    // and compares the rest separately.
    QTest::newRow("index out of step with its table")
        << "index" << 1
        << QStringList {profile,
               "data.db: version 3 (this program's version 3), integrity check: 1", qc, syslog,
               "Outcome: not every database is sound and current in DIR: data.db (exit status 1)"};
    // The two broken rows come from the lot table that verify() adds to qc.db.
    QTest::newRow("rows refer to missing rows")
        << "foreign key" << 1
        << QStringList {profile, data,
               "qc.db: version 0 (no version of its own), integrity ok, foreign key check: 2 "
               "rows refer to missing rows (first: table, row, parent table, key: lot 1 "
               "control 0): damaged",
               syslog,
               "Outcome: not every database is sound and current in DIR: qc.db (exit status 1)"};
    QTest::newRow("newer")
        << "newer" << 1
        << QStringList {profile,
               "data.db: version 7 (this program's version 3), integrity "
               "ok, foreign keys ok: newer than this program",
               qc, syslog,
               "Outcome: not every database is sound and current in DIR: data.db (exit status 1)"};
    // qc.db is deleted and data.db is held by a Holder while --verify runs.
    QTest::newRow("missing, held")
        << "missing, held" << 1
        << QStringList {profile,
               "data.db: in use by another program (database is locked Unable to execute "
               "statement)",
               "qc.db: missing (a run creates it)", syslog,
               "Outcome: not every database is sound and current in DIR: data.db, qc.db (exit "
               "status 1)"};
}

void tst_DbUpdateService::verify()
{
    QFETCH(QString, set);
    QFETCH(int, exitCode);
    QFETCH(QStringList, expected);
    TestWorkDir dir;
    // Only the legacy row starts from version 0; every other row starts from the upgraded set and
    // then damages one thing.
    QVERIFY(set == QLatin1String("legacy") ? setUpLegacy() : setUpUpgraded());
    if (set == QLatin1String("index")) {
        // The index's definition changed behind SQLite's back: its entries
        // no longer match the rows.
        QVERIFY(withDatabase(QStringLiteral("data.db"), [](QSqlDatabase db) {
            QSqlQuery query(db);
            // writable_schema allows a direct edit of sqlite_master, so the stored index
            // definition no longer matches the entries the index holds, and the integrity check
            // then reports them.
            return query.exec(QStringLiteral("PRAGMA writable_schema=ON"))
                && query.exec(
                    QStringLiteral("update sqlite_master set sql = 'CREATE INDEX patient_index on "
                                   "patient(name, sampleNo)' where name = 'patient_index'"));
        }));
        // The number of problems depends on the rows; only the start is fixed.
        expected[1] = expected.at(1) + QStringLiteral("*");
    } else if (set == QLatin1String("foreign key")) {
        QVERIFY(withDatabase(QStringLiteral("qc.db"), [](QSqlDatabase db) {
            QSqlQuery query(db);
            // Rows 1 and 2 of lot point at controls 41 and 42, which do not exist, giving the two
            // foreign-key violations in the expected line.
            return query.exec(QStringLiteral("create table control(id integer primary key)"))
                && query.exec(QStringLiteral(
                    "create table lot(id integer primary key, control references control(id))"))
                && query.exec(QStringLiteral("insert into lot values(1, 41), (2, 42)"));
        }));
    } else if (set == QLatin1String("newer")) {
        QVERIFY(setVersion(QStringLiteral("data.db"), 7));
    } else if (set == QLatin1String("missing, held")) {
        QVERIFY(QFile::remove(QStringLiteral("qc.db")));
    }
    const QMap<QString, FileState> before = state();
    Run result;
    {
        // The holder lives in its own block so the transaction ends right after the run, before
        // state() is compared.
        std::unique_ptr<Holder> holder;
        if (set == QLatin1String("missing, held")) {
            holder = std::make_unique<Holder>(QStringLiteral("data.db"));
            QVERIFY(holder->held());
        }
        result = run(program, {QStringLiteral("--verify")});
    }
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.exitCode, exitCode);
    // Every report goes to stdout; stderr must stay empty.
    QCOMPARE(result.err, QString());
    QStringList lines = outputLines(result.out);
    // For the index row, the damaged-line ending and the index name are checked first. The marker
    // is then chopped and the actual line cut to the expected length, so matches() compares only
    // the fixed start.
    if (set == QLatin1String("index") && lines.size() > 1) {
        QVERIFY2(lines.at(1).endsWith(QLatin1String(": damaged")), qPrintable(lines.at(1)));
        QVERIFY2(lines.at(1).contains(QLatin1String("missing from index patient_index")),
            qPrintable(lines.at(1)));
        expected[1].chop(1);
        lines[1] = lines.at(1).left(expected.at(1).size());
    }
    QString why;
    QVERIFY2(matches(lines, expected, &why), qPrintable(why));
    // A full state match, times included, shows that --verify created no lock, log or journal.
    QVERIFY(state() == before);
}

// --list-backups: a line for every file in backup/, checked as a run checks
// the backup it writes; it reads only.
void tst_DbUpdateService::listBackups_data()
{
    QTest::addColumn<QString>("plant");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("expected");

    // Sizes are the byte sizes of the version-0 fixtures as backed up; TIME and WHEN cover the
    // stamp in the name and the time the program prints.
    const QString data = QStringLiteral(
        "backup/data-v0-TIME.db: data.db, version 0, taken WHEN, 286720 bytes: ok");
    const QString profile = QStringLiteral(
        "backup/profile-v0-TIME.db: profile.db, version 0, taken WHEN, 69632 bytes: ok");
    const QString syslog = QStringLiteral(
        "backup/syslog-v0-TIME.db: syslog.db, version 0, taken WHEN, 12288 bytes: ok");
    QTest::newRow("every backup ok")
        << QString() << 0
        << QStringList {data, profile, syslog,
               "Outcome: every file in DIR/backup checks out (3 files) (exit status 0)"};
    QTest::newRow("no backups") << "none" << 0
                                << QStringList {
                                       "Outcome: no backups in DIR/backup (exit status 0)"};
    // Lines come in file-name order. The outcome counts six files in backup/, three of which fail:
    // the fake backup, the misnamed copy and notes.txt.
    QTest::newRow("damaged, other version, foreign file")
        << "faults" << 1
        << QStringList {"backup/data-v0-20261211-124016.db: data.db, version unknown, taken "
                        "2026-12-11 12:40:16, 4096 bytes: its quick_check cannot run (file is "
                        "not a database Unable to execute statement)",
               data,
               "backup/data-v2-20261211-124016.db: data.db, version 0, taken 2026-12-11 "
               "12:40:16, 286720 bytes: it records version 0, its name says version 2",
               "backup/notes.txt: 6 bytes: no backup of one of the four databases (a backup "
               "is named <database>-v<version>-<yyyyMMdd-HHmmss>.db)",
               profile, syslog,
               "Outcome: 3 of 6 files in DIR/backup do not check out (exit status 1)"};
}

void tst_DbUpdateService::listBackups()
{
    QFETCH(QString, plant);
    QFETCH(int, exitCode);
    QFETCH(QStringList, expected);
    TestWorkDir dir;
    QVERIFY(setUpUpgraded());
    if (plant == QLatin1String("none")) {
        // Without a backup folder, the program prints only the outcome line.
        QVERIFY(QDir(QStringLiteral("backup")).removeRecursively());
    } else if (plant == QLatin1String("faults")) {
        // A 4096-byte file of 'x' characters has a backup's name but is not a database, so its
        // quick_check cannot run.
        QVERIFY(
            writeFile(QStringLiteral("backup/data-v0-20261211-124016.db"), QByteArray(4096, 'x')));
        // A real version-0 backup copied under a version-2 name, so the version it records
        // disagrees with the one in its name.
        QVERIFY(QFile::copy(QStringLiteral("backup/") + backups(QStringLiteral("data-v")).last(),
            QStringLiteral("backup/data-v2-20261211-124016.db")));
        QVERIFY(writeFile(QStringLiteral("backup/notes.txt"), "notes\n"));
    }
    const QMap<QString, FileState> before = state();
    const Run result = run(program, {QStringLiteral("--list-backups")});
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.exitCode, exitCode);
    QCOMPARE(result.err, QString());
    QString why;
    QVERIFY2(matches(outputLines(result.out), expected, &why), qPrintable(why));
    // Listing must leave the tree exactly as it was, times included.
    QVERIFY(state() == before);
}

// A backup put back: the database it replaces is kept first, the restored
// file keeps the mode of the one it replaces, nothing else changes, and a
// plain run afterwards upgrades the restored database again.
void tst_DbUpdateService::restore()
{
    TestWorkDir dir;
    QVERIFY(setUpUpgraded());
    // A mode other than the default lets the test see that the restored file takes over the
    // replaced file's mode.
    QVERIFY(::chmod("data.db", 0640) == 0);
    // The first data-v backup here is the version-0 one written by setUpUpgraded.
    const QString backup = QStringLiteral("backup/") + backups(QStringLiteral("data-v")).first();
    const QByteArray backupBytes = readFile(backup);
    const QStringList current = dump(QStringLiteral("data.db"));
    const QMap<QString, FileState> before = state();

    const Run result = run(program, {QStringLiteral("--restore"), backup});
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.err, QString());
    QString why;
    // The first line is the backup of the current version-3 database, taken before the replacement
    // and reported before it.
    QVERIFY2(matches(outputLines(result.out),
                 {"data.db: version 3 kept as backup/data-v3-TIME.db",
                     QStringLiteral("data.db: replaced by %1 (version 0)").arg(backup),
                     "Outcome: data.db restored to version 0 in DIR (exit status 0)",
                     "The next plain run of dbupdate upgrades data.db to version 3 again."},
                 &why),
        qPrintable(why));
    QCOMPARE(readFile(QStringLiteral("data.db")), backupBytes);
    QCOMPARE(readFile(backup), backupBytes);
    // The mask 07777 keeps the permission and special bits and drops the file-type bits of
    // st_mode.
    QCOMPARE(state().value(QStringLiteral("data.db")).mode & 07777, mode_t(0640));
    const QStringList kept = backups(QStringLiteral("data-v3-"));
    QCOMPARE(kept.size(), 1);
    // The kept backup must hold the rows of the version-3 database it replaced, and pass its own
    // integrity check.
    QCOMPARE(dump(QStringLiteral("backup/") + kept.first()), current);
    QCOMPARE(integrityCheck(QStringLiteral("backup/") + kept.first()), QStringLiteral("ok"));
    // Nothing else changed, nothing was left behind.
    QMap<QString, FileState> after = state();
    after.remove(QStringLiteral("data.db"));
    after.remove(QStringLiteral("backup/") + kept.first());
    QMap<QString, FileState> expected = before;
    expected.remove(QStringLiteral("data.db"));
    // The backup folder entry is dropped from both maps because adding the kept file changes its
    // times; every other entry must be identical.
    expected.remove(QStringLiteral("backup"));
    after.remove(QStringLiteral("backup"));
    QCOMPARE(after.keys(), expected.keys());
    QVERIFY(after == expected);

    // The restore can itself be undone, with the backup it kept.
    const Run undo
        = run(program, {QStringLiteral("--restore"), QStringLiteral("backup/") + kept.first()});
    QCOMPARE(undo.exitCode, 0);
    QCOMPARE(dump(QStringLiteral("data.db")), current);
}

// A journal of the replaced file is never played onto the restored one:
// SQLite rolls back the interrupted write when the restore takes the file,
// and what it kept is the database as it was before that write.
void tst_DbUpdateService::restoreAfterAnInterruptedWrite()
{
    TestWorkDir dir;
    QVERIFY(setUpUpgraded());
    const QStringList pristine = dump(QStringLiteral("data.db"));
    const QByteArray pristineBytes = readFile(QStringLiteral("data.db"));
    const QString backup = QStringLiteral("backup/") + backups(QStringLiteral("data-v")).first();
    QVERIFY(QDir().mkdir(QStringLiteral("crash")));
    QVERIFY(interruptWrite(QStringLiteral("crash")));
    // The crashed copies replace the live files. Removing data.db-journal may fail when no journal
    // exists, which the || allows.
    for (const char *file : {"data.db", "data.db-journal"}) {
        const QString name = QLatin1String(file);
        QVERIFY(QFile::remove(name) || name.endsWith(QLatin1String("journal")));
        QVERIFY(QFile::rename(QStringLiteral("crash/") + name, name));
    }
    QVERIFY(QFileInfo::exists(QStringLiteral("data.db-journal")));
    // The check fails if the small cache did not push any changed page into the file, since then
    // the test would not exercise the rollback.
    QVERIFY2(readFile(QStringLiteral("data.db")) != pristineBytes,
        "no page of the interrupted write reached the file");

    const Run result = run(program, {QStringLiteral("--restore"), backup});
    QCOMPARE(result.exitCode, 0);
    // The journal is gone after the restore, and data.db equals the backup.
    QVERIFY(!QFileInfo::exists(QStringLiteral("data.db-journal")));
    QCOMPARE(dump(QStringLiteral("data.db")), dump(backup));
    QCOMPARE(integrityCheck(QStringLiteral("data.db")), QStringLiteral("ok"));
    const QStringList kept = backups(QStringLiteral("data-v3-"));
    QCOMPARE(kept.size(), 1);
    // The backup kept of the replaced file holds the database as it was before the interrupted
    // write, not the half-done state.
    QCOMPARE(dump(QStringLiteral("backup/") + kept.first()), pristine);
}

// Each refusal: one line that says why, exit status 1, every file as it was.
void tst_DbUpdateService::restoreRefused_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("expected");

    // Each row names a fault set up in restoreRefused and the start of the one line the program
    // must print.
    QTest::newRow("missing file")
        << "missing"
        << "Outcome: nothing restored: backup/data-v0-20200101-000000.db does not exist";
    QTest::newRow("no backup name")
        << "name"
        << "Outcome: nothing restored: data.db is no backup of profile.db, data.db, "
           "qc.db or syslog.db (a backup is named "
           "<database>-v<version>-<yyyyMMdd-HHmmss>.db)";
    QTest::newRow("does not check out")
        << "version"
        << "Outcome: nothing restored: backup/data-v2-20200101-000000.db does not "
           "check out: it records version 0, its name says version 2";
    // Only the start is fixed, because the process id in the message varies.
    QTest::newRow("another dbupdate runs")
        << "lock"
        << "Outcome: nothing restored: another dbupdate (process ";
    QTest::newRow("database held")
        << "held"
        << "Outcome: nothing restored: data.db is in use by another program (database "
           "is locked Unable to fetch row)";
}

void tst_DbUpdateService::restoreRefused()
{
    QFETCH(QString, fault);
    QFETCH(QString, expected);
    TestWorkDir dir;
    QVERIFY(setUpUpgraded());
    QString backup = QStringLiteral("backup/") + backups(QStringLiteral("data-v")).first();
    if (fault == QLatin1String("missing")) {
        // A backup-style name that does not exist in the folder.
        backup = QStringLiteral("backup/data-v0-20200101-000000.db");
    } else if (fault == QLatin1String("name")) {
        // data.db exists but has no backup's name.
        backup = QStringLiteral("data.db");
    } else if (fault == QLatin1String("version")) {
        // The real version-0 backup copied under a version-2 name.
        QVERIFY(QFile::copy(backup, QStringLiteral("backup/data-v2-20200101-000000.db")));
        backup = QStringLiteral("backup/data-v2-20200101-000000.db");
    }
    // Every row constructs the lock object, but only the lock row takes it; the lock file then
    // exists before the snapshot and is part of before.
    QLockFile lock(QStringLiteral("dbupdate.lock"));
    if (fault == QLatin1String("lock"))
        QVERIFY(lock.tryLock());
    const QMap<QString, FileState> before = state();
    Run result;
    {
        std::unique_ptr<Holder> holder;
        if (fault == QLatin1String("held")) {
            holder = std::make_unique<Holder>(QStringLiteral("data.db"));
            QVERIFY(holder->held());
        }
        result = run(program, {QStringLiteral("--restore"), backup});
    }
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.err, QString());
    const QStringList lines = outputLines(result.out);
    // The refusal is exactly one line, ends with the exit status, and leaves the whole tree
    // unchanged.
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith(expected), qPrintable(lines.first()));
    QVERIFY2(lines.first().endsWith(QLatin1String(" (exit status 1)")), qPrintable(lines.first()));
    QVERIFY(state() == before);
}

// A run that the disk cannot hold does not start: nothing is changed, one
// line names the database, the space it needs and the space that is free,
// and --check says the same. The working folder and backup/ are counted on
// their own file systems.
void tst_DbUpdateService::notEnoughSpace_data()
{
    // An empty size means no mount, so that folder stays on the test's own file system.
    QTest::addColumn<QByteArray>("workingSize"); // empty: the test's own folder
    QTest::addColumn<QByteArray>("backupSize"); // empty: inside the working folder
    QTest::addColumn<QString>("refused"); // empty: the run goes ahead
    // folder is the path, relative to the test folder, that the refusal must name.
    QTest::addColumn<QString>("folder");

    // The legacy set needs a few megabytes by the estimate, the most of it
    // the fixed margins per database: profile.db fits in 4 MB, data.db
    // after it does not.
    QTest::newRow("working folder full") << QByteArray("4m") << QByteArray() << "data.db"
                                         << "work";
    QTest::newRow("working folder large enough")
        << QByteArray("32m") << QByteArray() << QString() << QString();
    QTest::newRow("backup/ full, working folder free")
        << QByteArray() << QByteArray("8k") << "profile.db"
        << "work/backup";
    QTest::newRow("backup/ large enough")
        << QByteArray() << QByteArray("4m") << QString() << QString();
}

void tst_DbUpdateService::notEnoughSpace()
{
    QFETCH(QByteArray, workingSize);
    QFETCH(QByteArray, backupSize);
    QFETCH(QString, refused);
    QFETCH(QString, folder);
    // Mounting needs root, so other users skip the test.
    if (::geteuid() != 0)
        QSKIP("mounting a small file system needs root");
    TestWorkDir dir;
    const QString work = dir.filePath(QStringLiteral("work"));
    std::unique_ptr<SmallFileSystem> workingFs;
    std::unique_ptr<SmallFileSystem> backupFs;
    QVERIFY(QDir().mkpath(work));
    // The working mount comes before the backup mount, so the backup tmpfs sits on top of it.
    // Mounting in the other order would hide the backup mount.
    if (!workingSize.isEmpty()) {
        workingFs = std::make_unique<SmallFileSystem>(work, workingSize);
        QVERIFY(workingFs->mounted());
    }
    if (!backupSize.isEmpty()) {
        backupFs = std::make_unique<SmallFileSystem>(work + QStringLiteral("/backup"), backupSize);
        QVERIFY(backupFs->mounted());
    }
    QVERIFY(QDir::setCurrent(work));
    // Declared after the mounts, so it is destroyed first: the current directory leaves the mounts
    // before the backup mount and then the working mount are undone.
    const auto back = qScopeGuard([&dir] { QDir::setCurrent(dir.path()); });
    // The fixtures are loaded into the possibly small folder, so they take up its space as well.
    QVERIFY(setUpLegacy());
    const QMap<QString, QByteArray> before = databaseBytes();

    const Run check = run(program, {QStringLiteral("--check")});
    const Run result = run(program, {});
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    if (refused.isEmpty()) {
        QCOMPARE(check.exitCode, 2);
        QCOMPARE(result.exitCode, 0);
        // A run that fits upgrades profile.db, data.db and syslog.db, leaving three backups; qc.db
        // needs none.
        QCOMPARE(backups(QString()).size(), 3);
        return;
    }
    // Sizes appear with one decimal, such as "3.2 MB". The folder is the absolute path of folder
    // below the test folder, escaped so it matches literally.
    const QString line = QStringLiteral("not enough disk space for %1: it needs [0-9]+\\.[0-9] MB "
                                        "free in %2, [0-9]+\\.[0-9] MB are free")
                             .arg(QRegularExpression::escape(refused),
                                 QRegularExpression::escape(QDir(dir.filePath(folder)).path()));
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(
        result.out.contains(QRegularExpression(QStringLiteral("Outcome: dbupdate stopped: ") + line
            + QStringLiteral("; no database was changed; not upgraded: profile.db, "
                             "data.db, qc.db, syslog.db \\(exit status 1\\)\n"))),
        qPrintable(result.out));
    QVERIFY(databaseBytes() == before);
    // The refused run wrote no backup, not even for profile.db.
    QCOMPARE(backups(QString()), QStringList());

    QCOMPARE(check.exitCode, 1);
    const QStringList lines = outputLines(check.out);
    // --check prints six lines: the refusal is the fifth and the outcome is the last.
    QVERIFY2(lines.size() == 6, qPrintable(check.out));
    QVERIFY2(lines.at(0).contains(QRegularExpression(
                 QStringLiteral("^profile.db: .*; it needs up to [0-9]+\\.[0-9] MB of free disk "
                                "space$"))),
        qPrintable(lines.at(0)));
    QVERIFY2(
        QRegularExpression(QLatin1Char('^') + line + QStringLiteral(": a run refuses to start$"))
            .match(lines.at(4))
            .hasMatch(),
        qPrintable(lines.at(4)));
    QCOMPARE(lines.at(5),
        QStringLiteral("Outcome: not enough disk space for the upgrade in %1 (exit status 1)")
            .arg(QDir::currentPath()));
}

// --compact gives back the space of a database whose pages are largely free,
// keeps every row, and leaves a database with few free pages alone.
void tst_DbUpdateService::compact()
{
    TestWorkDir dir;
    QVERIFY(setUpUpgraded());
    // 1000 dropped pages leave most of data.db free, while the other databases keep few free
    // pages.
    QVERIFY(addFreePages(QStringLiteral("data.db"), 1000));
    const qint64 sizeBefore = QFileInfo(QStringLiteral("data.db")).size();
    const QStringList rows = dump(QStringLiteral("data.db"));
    const QMap<QString, QByteArray> before = databaseBytes();

    const Run result = run(program, {QStringLiteral("--compact")});
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.err, QString());
    QCOMPARE(result.exitCode, 0);
    const QStringList lines = outputLines(result.out);
    // Four lines, one per database in run order, followed by the outcome line.
    QCOMPARE(lines.size(), 5);
    QVERIFY2(QRegularExpression(QStringLiteral("^profile.db: [0-9.]+ MB, [0-9]+% free space, left "
                                               "as it is$"))
                 .match(lines.at(0))
                 .hasMatch(),
        qPrintable(lines.at(0)));
    // Sizes use 1e6 bytes per MB with one decimal; 4,300,800 bytes, for example, print as "4.3".
    QVERIFY2(lines.at(1).startsWith(
                 QStringLiteral("data.db: %1 MB -> ").arg(double(sizeBefore) / 1e6, 0, 'f', 1))
            && lines.at(1).endsWith(QLatin1String(" MB, compacted")),
        qPrintable(lines.at(1)));
    QCOMPARE(lines.at(4), QStringLiteral("Outcome: every database is compact (exit status 0)"));
    // The file shrinks to under a quarter of its size, with no free page left and every row kept.
    QVERIFY(QFileInfo(QStringLiteral("data.db")).size() < sizeBefore / 4);
    QCOMPARE(pragma(QStringLiteral("data.db"), QStringLiteral("freelist_count")), 0);
    QCOMPARE(dump(QStringLiteral("data.db")), rows);
    // The databases that are left alone keep their bytes exactly.
    for (const QString db : {"profile.db", "qc.db", "syslog.db"})
        QVERIFY2(readFile(db) == before.value(db), qPrintable(db));
    QVERIFY(!QFileInfo::exists(QStringLiteral("dbupdate.lock")));

    // Once compact, it is left alone too.
    const QByteArray compacted = readFile(QStringLiteral("data.db"));
    const Run again = run(program, {QStringLiteral("--compact")});
    QCOMPARE(again.exitCode, 0);
    QVERIFY2(outputLines(again.out).at(1).endsWith(QLatin1String(", left as it is")),
        qPrintable(again.out));
    // A second --compact leaves the compacted data.db untouched, byte for byte.
    QVERIFY(readFile(QStringLiteral("data.db")) == compacted);
}

// --compact refused: nothing is compacted, not even the databases that could
// be, and the line says why.
void tst_DbUpdateService::compactRefused_data()
{
    QTest::addColumn<QString>("fault");
    // expected is only the start of the first output line.
    QTest::addColumn<QString>("expected"); // the start of the first line

    QTest::newRow("another dbupdate runs")
        << "lock"
        << "Outcome: nothing compacted: another dbupdate (process ";
    QTest::newRow("database held") << "held"
                                   << "data.db: in use by another program (database is locked";
    QTest::newRow("FIFO beside data.db")
        << "fifo"
        << "data.db-journal is a FIFO (named pipe), not a regular file";
    QTest::newRow("not enough space") << "space"
                                      << "not enough disk space for data.db: it needs ";
}

void tst_DbUpdateService::compactRefused()
{
    QFETCH(QString, fault);
    QFETCH(QString, expected);
    TestWorkDir dir;
    std::unique_ptr<SmallFileSystem> small;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The space row moves into a 12 MB tmpfs. TMPDIR points SQLite's temporary files there too, so
    // the VACUUM copy counts against the same space.
    if (fault == QLatin1String("space")) {
        if (::geteuid() != 0)
            QSKIP("mounting a small file system needs root");
        // The folder holds data.db (about 3 MB) and, as SQLite's temporary
        // folder, the copy VACUUM builds: with the journal, twice the size.
        small = std::make_unique<SmallFileSystem>(dir.filePath(QStringLiteral("work")), "12m");
        QVERIFY(small->mounted());
        QVERIFY(QDir::setCurrent(dir.filePath(QStringLiteral("work"))));
        environment.insert(QStringLiteral("TMPDIR"), QDir::currentPath());
    }
    const auto back = qScopeGuard([&dir] { QDir::setCurrent(dir.path()); });
    QVERIFY(setUpUpgraded());
    // Both profile.db and data.db get free pages, so each could be compacted, yet a refusal must
    // leave both untouched.
    QVERIFY(addFreePages(QStringLiteral("profile.db"), 100));
    QVERIFY(addFreePages(QStringLiteral("data.db"), 600));
    QLockFile lock(QStringLiteral("dbupdate.lock"));
    if (fault == QLatin1String("lock"))
        QVERIFY(lock.tryLock());
    // SQLite would wait for ever on it.
    if (fault == QLatin1String("fifo"))
        QCOMPARE(::mkfifo("data.db-journal", 0600), 0);
    const QMap<QString, QByteArray> before = databaseBytes();
    Run result;
    {
        std::unique_ptr<Holder> holder;
        if (fault == QLatin1String("held")) {
            holder = std::make_unique<Holder>(QStringLiteral("data.db"));
            QVERIFY(holder->held());
        }
        // The working directory and environment are passed explicitly so the space row's TMPDIR
        // and folder reach the child.
        result = run(program, {QStringLiteral("--compact")}, QDir::currentPath(), environment);
    }
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.exitCode, 1);
    const QStringList lines = outputLines(result.out);
    // The first line gives the reason and the last line reports that nothing was compacted, with
    // exit status 1.
    QVERIFY2(!lines.isEmpty() && lines.first().startsWith(expected), qPrintable(result.out));
    QVERIFY2(lines.last().contains(QLatin1String("nothing compacted"))
            && lines.last().endsWith(QLatin1String(" (exit status 1)")),
        qPrintable(result.out));
    // Every database keeps its bytes, including those that could have been compacted.
    QVERIFY(databaseBytes() == before);
}

// A run tells when most of a database is free space and how to get it back,
// and gives nothing back unasked.
void tst_DbUpdateService::summaryPointsToCompact()
{
    TestWorkDir dir;
    QVERIFY(setUpLegacy());
    // Free pages are added before the upgrade, so the hint must appear on data.db's line after a
    // full upgrade from version 0.
    QVERIFY(addFreePages(QStringLiteral("data.db"), 1000));
    const Run result = run(program, {});
    QCOMPARE(result.exitCode, 0);
    const QStringList lines = outputLines(result.out);
    const QString hint = QStringLiteral("% of the file is free space (dbupdate --compact gives it "
                                        "back)");
    QCOMPARE(lines.filter(hint).size(), 1);
    // data.db's summary is the second line of the output: its upgrade and backup first, then the
    // hint at the end.
    QVERIFY2(lines.at(1).startsWith(QLatin1String("data.db: version 0 -> 3, backup "))
            && lines.at(1).endsWith(hint),
        qPrintable(lines.at(1)));
    const qint64 size = QFileInfo(QStringLiteral("data.db")).size();
    // More than 500 of the 1000 free pages remain after the run, so the run gave no space back on
    // its own.
    QVERIFY(pragma(QStringLiteral("data.db"), QStringLiteral("freelist_count")) > 500);
    const Run again = run(program, {});
    QCOMPARE(again.exitCode, 0);
    QCOMPARE(outputLines(again.out).filter(hint).size(), 1);
    // A second run repeats the hint and still leaves the file size unchanged.
    QCOMPARE(QFileInfo(QStringLiteral("data.db")).size(), size);
}

QTEST_GUILESS_MAIN(tst_DbUpdateService)
#include "tst_dbupdate_service.moc"
