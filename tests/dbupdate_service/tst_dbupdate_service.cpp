#include "dbupdatetest.h"
#include "testworkdir.h"

#include <QtCore/qdiriterator.h>
#include <QtCore/qlockfile.h>
#include <QtCore/qregularexpression.h>
#include <QtCore/qscopeguard.h>
#include <QtTest/qtest.h>

#include <sys/stat.h>

using namespace DbUpdateTest;

namespace {

const QString program = QStringLiteral(DBUPDATE_PROGRAM);
const QStringList databases = {"profile.db", "data.db", "qc.db", "syslog.db"};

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
    return setUpLegacy() && run(program, {}).exitCode == 0;
}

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
    QByteArray bytes;
    qint64 modified = 0;
    qint64 changed = 0;
    mode_t mode = 0;
    bool operator==(const FileState &other) const
    {
        return bytes == other.bytes && modified == other.modified && changed == other.changed
            && mode == other.mode;
    }
};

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
        if (::stat(QFile::encodeName(path).constData(), &info) == 0) {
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
    return QDir(QStringLiteral("backup"))
        .entryList({prefix + QLatin1String("*.db")}, QDir::Files, QDir::Name);
}

QStringList outputLines(const QString &out)
{
    QStringList lines = out.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Lines compared with patterns in which "TIME" stands for a backup's time
// stamp and "DIR" for the working directory.
bool matches(const QStringList &lines, const QStringList &patterns, QString *why)
{
    if (lines.size() != patterns.size()) {
        *why = QStringLiteral("%1 lines instead of %2:\n%3")
                   .arg(lines.size())
                   .arg(patterns.size())
                   .arg(lines.join(QLatin1Char('\n')));
        return false;
    }
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString pattern = QRegularExpression::escape(patterns.at(i));
        pattern.replace(QStringLiteral("TIME"), QStringLiteral("[0-9]{8}-[0-9]{6}(-[0-9]+)?"));
        pattern.replace(QStringLiteral("WHEN"),
            QStringLiteral("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}"));
        pattern.replace(QStringLiteral("DIR"), QRegularExpression::escape(QDir::currentPath()));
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
    explicit Holder(const QString &db)
    {
        QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        holder.setDatabaseName(db);
        m_held = holder.open()
            && QSqlQuery(holder).exec(QStringLiteral("begin exclusive transaction"));
    }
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
        ok = writer.open() && query.exec(QStringLiteral("pragma cache_size = 2"))
            && query.exec(QStringLiteral("begin transaction"))
            && query.exec(QStringLiteral("update patient set name = name || ' (changed)'"))
            && query.exec(QStringLiteral("delete from curve"))
            && query.exec(QStringLiteral("delete from results"));
        for (const char *name : {"data.db", "data.db-journal"})
            ok = ok
                && QFile::copy(
                    QLatin1String(name), folder + QLatin1Char('/') + QLatin1String(name));
        query.exec(QStringLiteral("rollback transaction"));
        query.finish();
        writer.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("writer"));
    return ok;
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
    QTest::addColumn<bool>("upgraded"); // the others at their current versions
    QTest::addColumn<QString>("db");
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("known");

    QTest::newRow("profile.db 5") << true << "profile.db" << 5 << 4;
    QTest::newRow("data.db 7") << true << "data.db" << 7 << 3;
    QTest::newRow("syslog.db 2") << true << "syslog.db" << 2 << 1;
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
    QVERIFY(QDir(QStringLiteral("backup")).removeRecursively());
    QVERIFY(setVersion(db, version));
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
    QVERIFY(state() == before);

    const Run result = run(program, {QStringLiteral("update.log")});
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.exitCode, 1);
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
    QCOMPARE(DbUpdateTest::version(db), version);
}

// --verify: one line per database and the outcome; it changes nothing, not
// even the times of the files, and creates no lock, log or journal.
void tst_DbUpdateService::verify_data()
{
    QTest::addColumn<QString>("set");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("expected");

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
    QTest::newRow("index out of step with its table")
        << "index" << 1
        << QStringList {profile,
               "data.db: version 3 (this program's version 3), integrity check: 1", qc, syslog,
               "Outcome: not every database is sound and current in DIR: data.db (exit status 1)"};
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
    QVERIFY(set == QLatin1String("legacy") ? setUpLegacy() : setUpUpgraded());
    if (set == QLatin1String("index")) {
        // The index's definition changed behind SQLite's back: its entries
        // no longer match the rows.
        QVERIFY(withDatabase(QStringLiteral("data.db"), [](QSqlDatabase db) {
            QSqlQuery query(db);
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
        std::unique_ptr<Holder> holder;
        if (set == QLatin1String("missing, held")) {
            holder = std::make_unique<Holder>(QStringLiteral("data.db"));
            QVERIFY(holder->held());
        }
        result = run(program, {QStringLiteral("--verify")});
    }
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.exitCode, exitCode);
    QCOMPARE(result.err, QString());
    QStringList lines = outputLines(result.out);
    if (set == QLatin1String("index") && lines.size() > 1) {
        QVERIFY2(lines.at(1).endsWith(QLatin1String(": damaged")), qPrintable(lines.at(1)));
        QVERIFY2(lines.at(1).contains(QLatin1String("missing from index patient_index")),
            qPrintable(lines.at(1)));
        expected[1].chop(1);
        lines[1] = lines.at(1).left(expected.at(1).size());
    }
    QString why;
    QVERIFY2(matches(lines, expected, &why), qPrintable(why));
    QVERIFY(state() == before);
}

// --list-backups: a line for every file in backup/, checked as a run checks
// the backup it writes; it reads only.
void tst_DbUpdateService::listBackups_data()
{
    QTest::addColumn<QString>("plant");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("expected");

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
        QVERIFY(QDir(QStringLiteral("backup")).removeRecursively());
    } else if (plant == QLatin1String("faults")) {
        QVERIFY(
            writeFile(QStringLiteral("backup/data-v0-20261211-124016.db"), QByteArray(4096, 'x')));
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
    QVERIFY(state() == before);
}

// A backup put back: the database it replaces is kept first, the restored
// file keeps the mode of the one it replaces, nothing else changes, and a
// plain run afterwards upgrades the restored database again.
void tst_DbUpdateService::restore()
{
    TestWorkDir dir;
    QVERIFY(setUpUpgraded());
    QVERIFY(::chmod("data.db", 0640) == 0);
    const QString backup = QStringLiteral("backup/") + backups(QStringLiteral("data-v")).first();
    const QByteArray backupBytes = readFile(backup);
    const QStringList current = dump(QStringLiteral("data.db"));
    const QMap<QString, FileState> before = state();

    const Run result = run(program, {QStringLiteral("--restore"), backup});
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.err, QString());
    QString why;
    QVERIFY2(matches(outputLines(result.out),
                 {"data.db: version 3 kept as backup/data-v3-TIME.db",
                     QStringLiteral("data.db: replaced by %1 (version 0)").arg(backup),
                     "Outcome: data.db restored to version 0 in DIR (exit status 0)",
                     "The next plain run of dbupdate upgrades data.db to version 3 again."},
                 &why),
        qPrintable(why));
    QCOMPARE(readFile(QStringLiteral("data.db")), backupBytes);
    QCOMPARE(readFile(backup), backupBytes);
    QCOMPARE(state().value(QStringLiteral("data.db")).mode & 07777, mode_t(0640));
    const QStringList kept = backups(QStringLiteral("data-v3-"));
    QCOMPARE(kept.size(), 1);
    QCOMPARE(dump(QStringLiteral("backup/") + kept.first()), current);
    QCOMPARE(integrityCheck(QStringLiteral("backup/") + kept.first()), QStringLiteral("ok"));
    // Nothing else changed, nothing was left behind.
    QMap<QString, FileState> after = state();
    after.remove(QStringLiteral("data.db"));
    after.remove(QStringLiteral("backup/") + kept.first());
    QMap<QString, FileState> expected = before;
    expected.remove(QStringLiteral("data.db"));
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
    for (const char *file : {"data.db", "data.db-journal"}) {
        const QString name = QLatin1String(file);
        QVERIFY(QFile::remove(name) || name.endsWith(QLatin1String("journal")));
        QVERIFY(QFile::rename(QStringLiteral("crash/") + name, name));
    }
    QVERIFY(QFileInfo::exists(QStringLiteral("data.db-journal")));
    QVERIFY2(readFile(QStringLiteral("data.db")) != pristineBytes,
        "no page of the interrupted write reached the file");

    const Run result = run(program, {QStringLiteral("--restore"), backup});
    QCOMPARE(result.exitCode, 0);
    QVERIFY(!QFileInfo::exists(QStringLiteral("data.db-journal")));
    QCOMPARE(dump(QStringLiteral("data.db")), dump(backup));
    QCOMPARE(integrityCheck(QStringLiteral("data.db")), QStringLiteral("ok"));
    const QStringList kept = backups(QStringLiteral("data-v3-"));
    QCOMPARE(kept.size(), 1);
    QCOMPARE(dump(QStringLiteral("backup/") + kept.first()), pristine);
}

// Each refusal: one line that says why, exit status 1, every file as it was.
void tst_DbUpdateService::restoreRefused_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("expected");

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
        backup = QStringLiteral("backup/data-v0-20200101-000000.db");
    } else if (fault == QLatin1String("name")) {
        backup = QStringLiteral("data.db");
    } else if (fault == QLatin1String("version")) {
        QVERIFY(QFile::copy(backup, QStringLiteral("backup/data-v2-20200101-000000.db")));
        backup = QStringLiteral("backup/data-v2-20200101-000000.db");
    }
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
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith(expected), qPrintable(lines.first()));
    QVERIFY2(lines.first().endsWith(QLatin1String(" (exit status 1)")), qPrintable(lines.first()));
    QVERIFY(state() == before);
}

QTEST_GUILESS_MAIN(tst_DbUpdateService)
#include "tst_dbupdate_service.moc"
