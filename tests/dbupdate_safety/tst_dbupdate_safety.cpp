/*
 * Exercises the dbupdate program's protections around a run: the lock that keeps two runs apart,
 * the backup taken before each upgrade, refusal when a backup cannot be written or would miss
 * write-ahead-log changes, a second reading of a version once the file is held, and cleanup after
 * an interrupted restore. Each test builds the four databases from fixtures in a fresh
 * TestWorkDir, then starts the program as a child process with that folder as its working
 * directory. It then compares file contents, table dumps, log lines and killer reports with a
 * snapshot taken before the run. Where timing matters, the CrashHarness environment stops the
 * child at a counted step so the test can inspect the folder, and SIGCONT lets it go on. Relative
 * names such as "dbupdate.lock" resolve against the current directory, which these checks expect
 * to be the work folder.
 */
#include "dbupdatekiller.h"
#include "dbupdatetest.h"
#include "testworkdir.h"

#include <QtCore/qdiriterator.h>
#include <QtCore/qelapsedtimer.h>
#include <QtCore/qlockfile.h>
#include <QtCore/qregularexpression.h>
#include <QtCore/qscopeguard.h>
#include <QtSql/qsqldatabase.h>
#include <QtSql/qsqlquery.h>
#include <QtTest/qtest.h>

#include <signal.h>
#include <sys/file.h>

using namespace DbUpdateTest;

namespace {

// Path of the program under test, set at build time; initTestCase fails the whole case if it is
// not executable.
const QString program = QStringLiteral(DBUPDATE_PROGRAM);
// Index i here pairs with index i of the fixture list in setUpWorkstation, so the two lists must
// keep the same order and length.
const QStringList databases = {"profile.db", "data.db", "qc.db", "syslog.db"};

// The four databases of a workstation as the fixtures give them.
bool setUpWorkstation(const QString &dir, int profileVersion, int dataVersion)
{
    // qc and syslog always start at version 0; only profile and data vary. For example, (1, 2)
    // loads profile_v1 into profile.db and data_v2 into data.db.
    const QStringList fixtures = {QStringLiteral("profile_v%1").arg(profileVersion),
        QStringLiteral("data_v%1").arg(dataVersion), QStringLiteral("qc_v0"),
        QStringLiteral("syslog_v0")};
    for (int i = 0; i < databases.size(); ++i) {
        const QString sql = QStringLiteral(LEGACY_FIXTURES_DIR "/%1.sql").arg(fixtures.at(i));
        QString error;
        // The loop stops at the first fixture that fails to load, so databases loaded earlier stay
        // on disk; callers wrap the call in QVERIFY and abandon the test.
        if (!loadSql(sql, QDir(dir).filePath(databases.at(i)), &error)) {
            qWarning("%s: %s", qPrintable(sql), qPrintable(error));
            return false;
        }
    }
    return true;
}

// Maps each of the four database names to dump() of that file, so a backup can later be compared
// row for row with what the database held before a run.
QMap<QString, QStringList> dumps(const QString &dir)
{
    QMap<QString, QStringList> result;
    for (const QString &db : databases)
        result.insert(db, dump(QDir(dir).filePath(db)));
    return result;
}

// Lists regular files, including hidden ones and those in subfolders, keyed by their path relative
// to dir. Folders themselves are not entries, so a newly created empty folder leaves the map
// unchanged. Two maps compare equal only when they name the same files with the same bytes.
QMap<QString, QByteArray> contents(const QString &dir)
{
    QMap<QString, QByteArray> result;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        result.insert(QDir(dir).relativeFilePath(file), readFile(file));
    }
    return result;
}

// The backups written for `db` (for example "data.db") in `dir`.
QStringList backupsOf(const QString &dir, const QString &db)
{
    // completeBaseName turns "data.db" into "data", giving the pattern "data-v*.db". A missing
    // backup folder yields an empty list, and QDir::Name keeps the result in name order. The
    // returned paths are full paths under dir.
    const QString base = QFileInfo(db).completeBaseName();
    QDir backups(QDir(dir).filePath(QStringLiteral("backup")));
    QStringList files;
    for (const QString &name :
        backups.entryList({base + QLatin1String("-v*.db")}, QDir::Files, QDir::Name))
        files.append(backups.filePath(name));
    return files;
}

// Used with QStringList::filter to keep only the log lines that begin with "Warning: ", so other
// debug lines cannot change the count.
QRegularExpression typedWarning()
{
    return QRegularExpression(QStringLiteral("^Warning: "));
}

} // namespace

// QTest runs each private slot as one test; a slot ending in _data supplies the rows for the slot
// of the same name.
class tst_DbUpdateSafety : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void twoProgramsAtOnce();
    void lockHeldElsewhere();
    void namelessLockFile_data();
    void namelessLockFile();
    void backupCannotBeWritten_data();
    void backupCannotBeWritten();
    void backupsAndLogLines();
    void upToDateRunWritesNoBackup();
    void changesOnlyInWriteAheadLog();
    void versionReadAgainOnceHeld();
    void killedRestoreIsClearedByTheNextRun();
};

void tst_DbUpdateSafety::initTestCase()
{
    QVERIFY2(QFileInfo(program).isExecutable(), qPrintable(program));
}

// Two programs started at once in one folder: the one that locks first
// stops (SIGSTOP from the preloaded killer library) just before its first
// statement, holding its lock for as long as the test wants; the other gives
// up after its wait, having changed nothing.
void tst_DbUpdateSafety::twoProgramsAtOnce()
{
    // Each test gets its own folder, so lock files, logs and backups from one test never reach
    // another.
    TestWorkDir dir;
    QVERIFY(setUpWorkstation(dir.path(), 0, 0));
    // The snapshot is taken before either process exists, so anything either one writes shows up
    // in the comparison below.
    const QMap<QString, QByteArray> before = contents(dir.path());

    QProcess first;
    QProcess second;
    // Separate reports are needed because both processes get the same killer settings, and the
    // test must later tell which one reached a step.
    const QString reports[] = {dir.filePath(QStringLiteral("first.report")),
        dir.filePath(QStringLiteral("second.report"))};
    int i = 0;
    // Both processes stop before step 1. Only a process that got past the lock can reach a step,
    // so exactly one should stop and the other should exit.
    for (QProcess *process : {&first, &second}) {
        process->setProcessEnvironment(CrashHarness::killerEnvironment(
            reports[i++], QStringLiteral("step"), 1, CrashHarness::Action::Stop));
        process->setWorkingDirectory(dir.path());
    }
    first.start(program, {QStringLiteral("first.log")});
    second.start(program, {QStringLiteral("second.log")});
    QVERIFY(first.waitForStarted());
    QVERIFY(second.waitForStarted());

    // The winner never ends by itself, so the first to end is the loser.
    QElapsedTimer timer;
    timer.start();
    QProcess *loser = nullptr;
    // The two processes are polled in turn with 25 ms waits for at most 120 s. If both stayed
    // alive, loser stays null and the check below fails.
    while (!loser && timer.elapsed() < 120000) {
        if (first.waitForFinished(25))
            loser = &first;
        else if (second.waitForFinished(25))
            loser = &second;
    }
    QVERIFY2(loser, "neither program ended: both got past the lock");
    QProcess *winner = loser == &first ? &second : &first;
    const QString winnerReport = reports[winner == &first ? 0 : 1];
    // If any check before the explicit resume fails and returns, this guard still sends SIGCONT
    // and waits, so no stopped child outlives the test.
    auto resumeWinner = qScopeGuard([winner] {
        ::kill(pid_t(winner->processId()), SIGCONT);
        winner->waitForFinished(120000);
    });
    QCOMPARE(loser->exitStatus(), QProcess::NormalExit);
    // Exit code 1 is the refusal code that lockHeldElsewhere also expects.
    QCOMPARE(loser->exitCode(), 1);
    QVERIFY(winner->state() != QProcess::NotRunning);
    const QString loserLog
        = loser == &first ? QStringLiteral("first.log") : QStringLiteral("second.log");
    // The log holds exactly the one refusal line: the loser writes nothing else before it gives
    // up.
    const QStringList lines = readLines(loserLog);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith(
                 QLatin1String("Warning: dbupdate did not start: another dbupdate (process ")),
        qPrintable(lines.first()));
    QVERIFY(lines.first().endsWith(QLatin1String("dbupdate.lock); no database was opened")));
    // It ran not one statement.
    QCOMPARE(CrashHarness::readKillerReport(reports[loser == &first ? 0 : 1])
                 .counts.value(QStringLiteral("step"), -1),
        0);

    // The winner stops before its first statement: every file is as it was,
    // apart from the two logs, the lock and the killer's reports.
    QTRY_VERIFY_WITH_TIMEOUT(CrashHarness::isStopped(winner->processId()), 120000);
    // left(21) is exactly the length of "stopped before step 1", so any detail the report adds
    // after that prefix does not matter.
    QCOMPARE(CrashHarness::readKillerReport(winnerReport).point.left(21),
        QStringLiteral("stopped before step 1"));
    QMap<QString, QByteArray> now = contents(dir.path());
    // These five files are the only ones the two processes and the killer may add; the winner,
    // stopped before its first statement, must not have touched any database.
    for (const char *name :
        {"first.log", "second.log", "dbupdate.lock", "first.report", "second.report"})
        now.remove(QString::fromLatin1(name));
    // Comparing the key lists first makes a missing or extra file show up as a readable list
    // before the byte-by-byte comparison.
    QCOMPARE(now.keys(), before.keys());
    QVERIFY(now == before);

    // Dismissing the guard hands the resume to the checked steps below, so a failing kill or a
    // nonzero exit code is reported rather than ignored.
    resumeWinner.dismiss();
    QCOMPARE(::kill(pid_t(winner->processId()), SIGCONT), 0);
    QVERIFY(winner->waitForFinished(120000));
    QCOMPARE(winner->exitStatus(), QProcess::NormalExit);
    QCOMPARE(winner->exitCode(), 0);
    // Versions 4 and 3 are the targets that the log of backupsAndLogLines announces for profile.db
    // and data.db.
    QCOMPARE(version(QStringLiteral("profile.db")), 4);
    QCOMPARE(version(QStringLiteral("data.db")), 3);
    // After a normal finish the winner removes its lock file.
    QVERIFY(!QFileInfo::exists(QStringLiteral("dbupdate.lock")));
}

void tst_DbUpdateSafety::lockHeldElsewhere()
{
    TestWorkDir dir;
    // The lock is taken in the current directory, which must be the same folder the program runs
    // in for the refusal to happen.
    QLockFile lock(QStringLiteral("dbupdate.lock"));
    QVERIFY(lock.tryLock());
    // No log file is named here, so the refusal is looked for in stderr instead.
    const Run result = run(program, {}, dir.path());
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.err.contains(QLatin1String("dbupdate did not start: another dbupdate")),
        qPrintable(result.err));
    // Not one database was opened, so none was created.
    QCOMPARE(QDir().entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
        QStringList {"dbupdate.lock"});
}

void tst_DbUpdateSafety::namelessLockFile_data()
{
    QTest::addColumn<bool>("held");
    QTest::newRow("left by a killed run") << false;
    QTest::newRow("being created by a live run") << true;
}

// A run killed between creating the lock file and writing its process id
// leaves an empty file. Nobody holds a lock on it, so the next run takes it
// over; while a live run holds it, it still keeps others out.
void tst_DbUpdateSafety::namelessLockFile()
{
    QFETCH(bool, held);
    TestWorkDir dir;
    QVERIFY(setUpWorkstation(dir.path(), 0, 0));
    // Opening with WriteOnly creates an empty file, matching what a run killed before writing its
    // process id leaves.
    QFile lockFile(QStringLiteral("dbupdate.lock"));
    QVERIFY(lockFile.open(QIODevice::WriteOnly));
    // In the held row, flock takes an exclusive, non-blocking lock on the descriptor that stays
    // open until lockFile is destroyed at the end of the test. In the other row, closing the file
    // leaves it present but unlocked.
    if (held)
        QCOMPARE(::flock(lockFile.handle(), LOCK_EX | LOCK_NB), 0);
    else
        lockFile.close();

    const Run result = run(program, {}, dir.path());
    // Expected results: when held, exit 1 and profile.db stays at version 0; when not held, the
    // run takes the file over, exits 0 and upgrades profile.db to version 4.
    QCOMPARE(result.exitCode, held ? 1 : 0);
    QCOMPARE(version(QStringLiteral("profile.db")), held ? 0 : 4);
}

void tst_DbUpdateSafety::backupCannotBeWritten_data()
{
    QTest::addColumn<bool>("readOnlyFolder");
    QTest::newRow("read-only folder") << true;
    QTest::newRow("a file in the folder's place") << false;
}

void tst_DbUpdateSafety::backupCannotBeWritten()
{
    QFETCH(bool, readOnlyFolder);
    TestWorkDir dir;
    QVERIFY(setUpWorkstation(dir.path(), 0, 0));
    // ReadOnly is created only in the first row. Resetting it right after the run restores the
    // folder before any check can return early.
    std::unique_ptr<ReadOnly> readOnly;
    if (readOnlyFolder) {
        QVERIFY(QDir().mkdir(QStringLiteral("backup")));
        readOnly = std::make_unique<ReadOnly>(QStringLiteral("backup"));
        // When permissions cannot be taken away here, the test skips instead of failing on a
        // folder the program could still write to.
        if (!readOnly->effective())
            QSKIP("cannot make a folder read-only here");
    } else {
        // A regular file named backup stands where the program would create its backup folder.
        QVERIFY(writeFile(QStringLiteral("backup"), "not a folder\n"));
    }
    // Because contents() lists only files, the empty read-only folder is not part of the snapshot,
    // while the plain file in the second row is.
    QMap<QString, QByteArray> before = contents(dir.path());

    const Run result = run(program, {QStringLiteral("update.log")}, dir.path());
    readOnly.reset();
    QCOMPARE(result.exitCode, 1);
    const QStringList warnings = readLines(QStringLiteral("update.log")).filter(typedWarning());
    // The single warning names profile.db, the first database in the order. It lists all four as
    // not upgraded, because the run stops before upgrading any of them.
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings.first().startsWith(
                 QLatin1String("Warning: dbupdate stopped: profile.db cannot be backed up (")),
        qPrintable(warnings.first()));
    QVERIFY(warnings.first().endsWith(
        QLatin1String("); not upgraded: profile.db, data.db, qc.db, syslog.db")));

    QMap<QString, QByteArray> after = contents(dir.path());
    after.remove(QStringLiteral("update.log"));
    QCOMPARE(after.keys(), before.keys());
    QVERIFY(after == before);
}

void tst_DbUpdateSafety::backupsAndLogLines()
{
    TestWorkDir dir;
    // Starting points profile 1 and data 2 give every case at once: two partial upgrades, qc.db
    // with nothing to do, and syslog.db from 0 to 1.
    QVERIFY(setUpWorkstation(dir.path(), 1, 2));
    // Dumped before the run so each backup's content can be compared with the database as it was.
    const QMap<QString, QStringList> before = dumps(dir.path());
    QCOMPARE(run(program, {QStringLiteral("update.log")}, dir.path()).exitCode, 0);

    const QStringList lines = readLines(QStringLiteral("update.log"));
    // The first five lines are fixed: the start line, then one line per database in run order.
    QCOMPARE(lines.mid(0, 5),
        (QStringList {QStringLiteral("Debug: dbupdate started in ") + dir.path(),
            "Debug: profile.db: version 1, will be upgraded to version 4",
            "Debug: data.db: version 2, will be upgraded to version 3",
            "Debug: qc.db: version 0, nothing to upgrade",
            "Debug: syslog.db: version 0, will be upgraded to version 1"}));
    QCOMPARE(lines.last(),
        QStringLiteral("Debug: dbupdate finished: profile.db version 1 -> 4, data.db version "
                       "2 -> 3, qc.db version 0, syslog.db version 0 -> 1"));

    // One backup for each database that was upgraded, named after it and its
    // old version, announced in the log and holding the old content.
    const QList<QPair<QString, int>> upgraded
        = {{"profile.db", 1}, {"data.db", 2}, {"syslog.db", 0}};
    for (const auto &[db, oldVersion] : upgraded) {
        const QStringList backups = backupsOf(dir.path(), db);
        QCOMPARE(backups.size(), 1);
        const QString name = QFileInfo(backups.first()).fileName();
        // The name must be the base name, "-v" and the old version, then an 8-digit and a 6-digit
        // group; data.db at version 2, for example, must match data-v2-<8 digits>-<6 digits>.db.
        QVERIFY2(name.contains(QRegularExpression(QStringLiteral("^%1-v%2-\\d{8}-\\d{6}\\.db$")
                                                      .arg(QFileInfo(db).completeBaseName())
                                                      .arg(oldVersion))),
            qPrintable(name));
        // The log gives the path relative to the working folder, "backup/" plus the file name.
        QVERIFY(lines.contains(QStringLiteral("Debug: %1: version %2 backed up to backup/%3")
                                   .arg(db)
                                   .arg(oldVersion)
                                   .arg(name)));
        QCOMPARE(dump(backups.first()), before.value(db));
    }
    // qc.db had nothing to upgrade, so no backup of it may exist.
    QCOMPARE(backupsOf(dir.path(), QStringLiteral("qc.db")), QStringList());
}

void tst_DbUpdateSafety::upToDateRunWritesNoBackup()
{
    TestWorkDir dir;
    // The first run upgrades profile.db from 3 and syslog.db from 0, which writes backups.
    // Removing the folder afterwards leaves the second run, with everything current, no reason to
    // create it.
    QVERIFY(setUpWorkstation(dir.path(), 3, 2));
    QCOMPARE(run(program, {}, dir.path()).exitCode, 0);
    QVERIFY(QDir(QStringLiteral("backup")).removeRecursively());
    QCOMPARE(run(program, {}, dir.path()).exitCode, 0);
    QVERIFY(!QFileInfo::exists(QStringLiteral("backup")));
}

// A database in WAL mode keeps its latest changes in its -wal file while
// another program has it open. A copy of the file alone would lack them, so
// the database is neither backed up nor upgraded until that program has
// closed it; then the backup holds everything.
void tst_DbUpdateSafety::changesOnlyInWriteAheadLog()
{
    TestWorkDir dir;
    QVERIFY(setUpWorkstation(dir.path(), 3, 2));
    const QString connection = QStringLiteral("other program");
    // If a check in the block below fails and returns, this guard still removes the connection;
    // the explicit removal after the block then takes its place.
    auto removeConnection = qScopeGuard([&] { QSqlDatabase::removeDatabase(connection); });
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        other.setDatabaseName(dir.filePath(QStringLiteral("data.db")));
        QVERIFY(other.open());
        QSqlQuery query(other);
        // After the switch to WAL, the insert below is stored in data.db-wal and stays there while
        // this connection keeps the database open.
        QVERIFY(query.exec(QStringLiteral("PRAGMA journal_mode=wal")));
        QVERIFY(
            query.exec(QStringLiteral("insert into patient(id, sampleNo, date, name) "
                                      "values(424242, '77', '2012-01-01', 'only in the log')")));
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("data.db-wal"))).size() > 0);

        // The run stops at data.db with exit code 1.
        QCOMPARE(run(program, {QStringLiteral("update.log")}, dir.path()).exitCode, 1);
        const QStringList warnings = readLines(QStringLiteral("update.log")).filter(typedWarning());
        // profile.db, earlier in the order, is not in the not-upgraded list, while data.db and
        // everything after it is.
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings.first().startsWith(QLatin1String(
                     "Warning: dbupdate stopped: data.db cannot be backed up (its latest changes "
                     "are still in its write-ahead log data.db-wal, which another program holds "
                     "open); not upgraded: data.db, qc.db, syslog.db")),
            qPrintable(warnings.first()));
        QCOMPARE(backupsOf(dir.path(), QStringLiteral("data.db")), QStringList());
        // Read through the other connection: data.db must still be at version 2 and the logged row
        // still visible, so the refused run changed neither.
        QVERIFY(query.exec(QStringLiteral("select (select max(version) from version), "
                                          "(select name from patient where id = 424242)")));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toInt(), 2);
        QCOMPARE(query.value(1).toString(), QStringLiteral("only in the log"));
    }
    // The inner block has already destroyed the QSqlDatabase and QSqlQuery handles, so the
    // connection can be removed now and the second run finds data.db closed.
    removeConnection.dismiss();
    QSqlDatabase::removeDatabase(connection);

    QCOMPARE(run(program, {QStringLiteral("update.log")}, dir.path()).exitCode, 0);
    const QStringList backups = backupsOf(dir.path(), QStringLiteral("data.db"));
    QCOMPARE(backups.size(), 1);
    // The backup from the second run must contain the row that was first written only to the
    // write-ahead log.
    QVERIFY(
        dump(backups.first()).join(QLatin1Char('\n')).contains(QLatin1String("only in the log")));
}

// An upgrade reads its database's version when it opens it, and again once
// it holds the file. Here another program holds data.db until the upgrade
// waits for the file: the first reading is refused, and only the second one,
// taken under the upgrade's own lock, gives the true version 2. Taken for
// version 0, data.db would get every block again.
void tst_DbUpdateSafety::versionReadAgainOnceHeld()
{
    TestWorkDir dir;
    QVERIFY(setUpWorkstation(dir.path(), 3, 2));
    // The reference folder gets copies of the same databases and is upgraded with nothing in the
    // way, giving the result the disturbed run must reach.
    const QString reference = dir.filePath(QStringLiteral("reference"));
    QVERIFY(QDir().mkdir(reference));
    for (const QString &db : databases)
        QVERIFY(QFile::copy(dir.filePath(db), QDir(reference).filePath(db)));
    QCOMPARE(run(program, {QStringLiteral("update.log")}, reference).exitCode, 0);

    const QString connection = QStringLiteral("other program");
    auto removeConnection = qScopeGuard([&] { QSqlDatabase::removeDatabase(connection); });
    QProcess process;
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        other.setDatabaseName(dir.filePath(QStringLiteral("data.db")));
        QVERIFY(other.open());
        QSqlQuery hold(other);
        // The exclusive transaction keeps the program from reading data.db at all until the
        // rollback below.
        QVERIFY(hold.exec(QStringLiteral("begin exclusive transaction")));

        // Paused just before data.db's upgrade takes the file, after the
        // reading that the other program refused.
        const QString report = dir.filePath(QStringLiteral("killer.report"));
        // The program stops before the second execution of that exact statement; the report
        // checked below confirms where it stopped.
        process.setProcessEnvironment(CrashHarness::killerEnvironmentAtStatement(
            report, QStringLiteral("begin exclusive transaction"), 2, CrashHarness::Action::Stop));
        process.setWorkingDirectory(dir.path());
        process.start(program, {QStringLiteral("update.log")});
        QVERIFY(process.waitForStarted());
        // The test waits until the child is actually stopped before releasing data.db, so the
        // release happens between the refused reading and the reading under the lock.
        QTRY_VERIFY_WITH_TIMEOUT(CrashHarness::isStopped(process.processId()), 120000);
        QCOMPARE(CrashHarness::readKillerReport(report).point,
            QStringLiteral("stopped before step 2: begin exclusive transaction"));
        // Rolling back frees data.db while the program is stopped, so when it resumes it takes the
        // file and reads the version again.
        QVERIFY(hold.exec(QStringLiteral("rollback transaction")));
    }
    // The connection is dropped before the resume, so no handle of this test is open on data.db
    // while the upgrade runs.
    removeConnection.dismiss();
    QSqlDatabase::removeDatabase(connection);
    QCOMPARE(::kill(pid_t(process.processId()), SIGCONT), 0);
    QVERIFY(process.waitForFinished(120000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);

    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    // The summary line must report the upgrade from the true version 2, with its backup and zero
    // failed statements.
    QVERIFY2(output.contains(QRegularExpression(
                 QStringLiteral("^data\\.db: version 2 -> 3, backup backup/data-v2-[0-9-]+\\.db, "
                                "failed statements: 0$"),
                 QRegularExpression::MultilineOption)),
        qPrintable(output));
    // Every database must match the undisturbed reference dump; an upgrade that started from
    // version 0 would differ.
    for (const QString &db : databases)
        QCOMPARE(dump(dir.filePath(db)), dump(QDir(reference).filePath(db)));
}

// A restore killed just before it replaces the database leaves its copy
// beside the database and the live database under a backup's name. That name
// is no backup: --list-backups says so, and the next plain run removes both
// leftovers, says so in its log, and finds data.db as it was.
void tst_DbUpdateSafety::killedRestoreIsClearedByTheNextRun()
{
    TestWorkDir dir;
    QVERIFY(setUpWorkstation(dir.path(), 0, 0));
    // A plain run from version 0 leaves exactly one backup of data.db, which the restore below
    // uses.
    QCOMPARE(run(program, {}, dir.path()).exitCode, 0);
    const QStringList backups = backupsOf(dir.path(), QStringLiteral("data.db"));
    QCOMPARE(backups.size(), 1);
    const QStringList before = dump(QStringLiteral("data.db"));

    const QString report = dir.filePath(QStringLiteral("killer.report"));
    // No action is given here, so the killer uses its default; the CrashExit check below shows
    // that the default ends the process before the first rename.
    const Run killed = run(program, {QStringLiteral("--restore"), backups.first()}, dir.path(),
        CrashHarness::killerEnvironment(report, QStringLiteral("rename"), 1));
    QCOMPARE(killed.exitStatus, QProcess::CrashExit);
    QCOMPARE(CrashHarness::readKillerReport(report).point,
        QStringLiteral("killed before rename 1: data.db.restoring"));
    QVERIFY(QFileInfo::exists(QStringLiteral("data.db.restoring")));
    // The only data.db-named file in backup/ besides the real backup is the live database that the
    // interrupted restore moved aside; link holds its path relative to the working folder.
    QStringList links = backupsOf(dir.path(), QStringLiteral("data.db"));
    links.removeOne(backups.first());
    QCOMPARE(links.size(), 1);
    const QString link = QStringLiteral("backup/") + QFileInfo(links.first()).fileName();

    const Run list = run(program, {QStringLiteral("--list-backups")}, dir.path());
    // --list-backups exits 1 because one file in backup/ does not check out as a backup.
    QCOMPARE(list.exitCode, 1);
    QVERIFY2(list.out.contains(QRegularExpression(
                 QStringLiteral("^%1: data\\.db, taken [0-9: -]+, [0-9]+ bytes: no backup, but "
                                "data\\.db itself under a second name \\(a restore was "
                                "interrupted; the next run removes it\\)$")
                     .arg(QRegularExpression::escape(link)),
                 QRegularExpression::MultilineOption)),
        qPrintable(list.out));

    QCOMPARE(run(program, {QStringLiteral("update.log")}, dir.path()).exitCode, 0);
    const QStringList lines = readLines(QStringLiteral("update.log"));
    // Each leftover gets its own warning line that names the removed path.
    for (const QString &leftover : {QStringLiteral("data.db.restoring"), link}) {
        QVERIFY2(lines.contains(QStringLiteral("Warning: a restore was interrupted before it "
                                               "replaced the database: %1 removed")
                                    .arg(leftover)),
            qPrintable(lines.join(QLatin1Char('\n'))));
    }
    QVERIFY(!QFileInfo::exists(QStringLiteral("data.db.restoring")));
    // Only the original backup remains, and data.db holds the same rows as before the interrupted
    // restore.
    QCOMPARE(backupsOf(dir.path(), QStringLiteral("data.db")), backups);
    QCOMPARE(dump(QStringLiteral("data.db")), before);
}

QTEST_GUILESS_MAIN(tst_DbUpdateSafety)
#include "tst_dbupdate_safety.moc"
