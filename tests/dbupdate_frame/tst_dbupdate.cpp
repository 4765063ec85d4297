#include "dbupdatekiller.h"
#include "dbupdatetest.h"
#include "testworkdir.h"
#include "unprivileged.h"

#include <QtCore/qdiriterator.h>
#include <QtCore/qelapsedtimer.h>
#include <QtCore/qregularexpression.h>
#include <QtCore/qthread.h>
#include <QtTest/qtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace DbUpdateTest;

namespace {

const QString program = QStringLiteral(DBUPDATE_PROGRAM);
const QStringList databases = {"profile.db", "data.db", "qc.db", "syslog.db"};

QString legacyFixture(const QString &name)
{
    return QStringLiteral(LEGACY_FIXTURES_DIR "/%1.sql").arg(name);
}

// Sets up `dbFile` from a legacy fixture; the reason when that fails, else
// empty text. The fixtures are part of the tree and the sqlite3 shell part
// of the set-up, so a failure fails the test (a missing shell is named).
QString setUp(const QString &fixture, const QString &dbFile)
{
    QString error;
    if (loadSql(legacyFixture(fixture), dbFile, &error))
        return QString();
    return fixture + QLatin1String(": ") + error;
}

#define SET_UP(fixture, dbFile)                                                            \
    do {                                                                                   \
        const QString setUpError = setUp(QStringLiteral(fixture), QStringLiteral(dbFile)); \
        if (!setUpError.isEmpty())                                                         \
            QFAIL(qPrintable(setUpError));                                                 \
    } while (false)

// A workstation that was never upgraded.
#define SET_UP_LEGACY()                     \
    do {                                    \
        SET_UP("profile_v0", "profile.db"); \
        SET_UP("data_v0", "data.db");       \
        SET_UP("qc_v0", "qc.db");           \
        SET_UP("syslog_v0", "syslog.db");   \
    } while (false)

// `expected` becomes what one uninterrupted run makes of the legacy set,
// upgraded in the folder "reference" of `dir`, which is current again after.
#define UPGRADE_LEGACY_REFERENCE(expected, dir)                 \
    do {                                                        \
        QVERIFY(QDir().mkdir(QStringLiteral("reference")));     \
        QVERIFY(QDir::setCurrent(QStringLiteral("reference"))); \
        SET_UP_LEGACY();                                        \
        QCOMPARE(run(program, {}).exitCode, 0);                 \
        expected = dumps();                                     \
        QVERIFY(QDir::setCurrent(dir.path()));                  \
    } while (false)

QString translation(const QString &name)
{
    return QStringLiteral(TEST_TRANSLATIONS_DIR "/dbupdate_%1.qm").arg(name);
}

// The backups of `db` (for example "data.db") in backup/ of the working
// directory.
QStringList backupsOf(const QString &db)
{
    return QDir(QStringLiteral("backup"))
        .entryList(
            {QFileInfo(db).completeBaseName() + QLatin1String("-v*")}, QDir::Files, QDir::Name);
}

// The four databases: every row and the schema, with a sound file each.
QMap<QString, QStringList> dumps()
{
    QMap<QString, QStringList> result;
    for (const QString &db : databases) {
        result.insert(db, dump(db));
        if (QFileInfo::exists(db))
            result[db].append(QStringLiteral("integrity: ") + integrityCheck(db));
    }
    return result;
}

// A file whose permission bits are exactly `mode`.
mode_t modeOf(const QString &path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

const QRegularExpression typedLine(QStringLiteral("^(Debug|Warning|Critical|Fatal): "));

QString profileValue(const QString &name)
{
    return withDatabase(QStringLiteral("profile.db"), [&](QSqlDatabase db) {
        QSqlQuery query(db);
        query.prepare(QStringLiteral("select value from profile where name = ?"));
        query.addBindValue(name);
        return query.exec() && query.next() ? query.value(0).toString() : QString();
    });
}

// Every file and folder below `path`, hidden ones included, with its size.
QStringList tree(const QString &path)
{
    QStringList entries;
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        entries.append(QDir(path).relativeFilePath(it.filePath()) + QLatin1Char(' ')
            + QString::number(it.fileInfo().size()));
    }
    entries.sort();
    return entries;
}

// The program laid out as the package installs it: <prefix>/bin/dbupdate
// and the translations in <prefix>/share/labcore/translations.
QString installProgram(const QString &prefix)
{
    const QString bin = prefix + QLatin1String("/bin/dbupdate");
    if (!QDir().mkpath(prefix + QLatin1String("/bin"))
        || !QDir().mkpath(prefix + QLatin1String("/share/labcore/translations"))
        || !QFile::copy(program, bin))
        return QString();
    return bin;
}

// Copies data.db and its journal into `folder` in the middle of a write
// whose changed pages already reached the file: the copy is what a crash at
// that moment leaves, a database with a hot journal beside it.
bool interruptWrite(const QString &folder)
{
    bool ok = false;
    {
        QSqlDatabase writer = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "writer");
        writer.setDatabaseName(QStringLiteral("data.db"));
        QSqlQuery query(writer);
        // A cache of a few pages spills changed pages into the file before
        // the commit, once their originals are safe in the journal.
        ok = writer.open() && query.exec(QStringLiteral("pragma cache_size = 2"))
            && query.exec(QStringLiteral("begin transaction"))
            && query.exec(QStringLiteral("update result set unit = unit || ' (changed)'"))
            && query.exec(QStringLiteral("delete from patient"));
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

// A data.db whose lookup table has a column the rebuilt table lacks: its
// upgrade fails after profile.db's succeeded.
bool breakDataUpgrade()
{
    return withDatabase(QStringLiteral("data.db"), [](QSqlDatabase db) {
        QSqlQuery query(db);
        return query.exec(QStringLiteral("alter table department add column phone text"))
            && query.exec(QStringLiteral("insert into department(abbr, name, phone) "
                                         "values('ICU', '重症监护室', '8001')"));
    });
}

// The pattern of a summary line: `text` with "BACKUP(name, version)" standing
// for the backup the run wrote.
QRegularExpression summaryLine(const QString &text)
{
    static const QRegularExpression backup(QStringLiteral("BACKUP\\((\\w+), (\\d+)\\)"));
    QString pattern;
    qsizetype from = 0;
    for (auto it = backup.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        pattern += QRegularExpression::escape(text.mid(from, match.capturedStart() - from));
        pattern += QStringLiteral("backup/%1-v%2-\\d{8}-\\d{6}(-\\d+)?\\.db")
                       .arg(match.captured(1), match.captured(2));
        from = match.capturedEnd();
    }
    pattern += QRegularExpression::escape(text.mid(from));
    return QRegularExpression(QLatin1Char('^') + pattern + QLatin1Char('$'));
}

// Compares the screen's lines with the expected ones, and checks that each
// backup the screen names is there.
bool matchesSummary(const QString &out, const QStringList &expected, QString *why)
{
    QStringList lines = out.split(QLatin1Char('\n'));
    if (lines.isEmpty() || !lines.last().isEmpty()) {
        *why = QStringLiteral("no final line break:\n") + out;
        return false;
    }
    lines.removeLast();
    if (lines.size() != expected.size()) {
        *why = QStringLiteral("%1 lines instead of %2:\n%3")
                   .arg(lines.size())
                   .arg(expected.size())
                   .arg(out);
        return false;
    }
    static const QRegularExpression backupPath(QStringLiteral("backup (backup/[^,]+\\.db),"));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!summaryLine(expected.at(i)).match(lines.at(i)).hasMatch()) {
            *why = QStringLiteral("line %1 is\n  %2\ninstead of\n  %3")
                       .arg(i + 1)
                       .arg(lines.at(i), expected.at(i));
            return false;
        }
        const QRegularExpressionMatch backup = backupPath.match(lines.at(i));
        if (backup.hasMatch() && !QFileInfo::exists(backup.captured(1))) {
            *why = backup.captured(1) + QLatin1String(" is missing");
            return false;
        }
    }
    return true;
}

} // namespace

class tst_DbUpdate : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void options_data();
    void options();
    void optionLikeArguments_data();
    void optionLikeArguments();
    void noArgument();
    void logFileIsAppendedTo();
    void logFileCannotBeOpened_data();
    void logFileCannotBeOpened();
    void translationDirectories_data();
    void translationDirectories();
    void missingTranslationPath();
    void englishTranslationLoads();
    void installedTranslations_data();
    void installedTranslations();
    void qcAndSyslogReachTheirFinalState();
    void syslogAtVersionOneOnlyRewritesIt();
    void missingQcIsCreatedEmpty();
    void readOnlyDatabase();
    void errorLineNamesTheSourceFile();
    void firstFailureEndsTheRun_data();
    void firstFailureEndsTheRun();
    void garbageDatabaseIsLeftAlone_data();
    void garbageDatabaseIsLeftAlone();
    void databaseHeldByAnotherProgram();
    void fullDiskLeavesTheDatabaseAsItWas();
    void readOnlyFolder();
    void createdFilesAreNoWiderThanTheDatabases();
    void interruptedWriteIsReportedAndCompleted();
    void abandonedLockIsReportedAndTakenOver();
    void messageTypes();
    void screenSummary_data();
    void screenSummary();
    void progress_data();
    void progress();
    void check_data();
    void check();
    void cleanRunLogsNoWarning();
    void dumpDoublesQuotes();
};

void tst_DbUpdate::initTestCase()
{
    QVERIFY2(QFileInfo(program).isExecutable(), qPrintable(program));
}

// --help and --version answer on the standard output and touch nothing: no
// log file, no lock, no backup, no database opened or created.
void tst_DbUpdate::options_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("expected"); // lines the output must hold

    const QStringList usage = {"Usage: dbupdate [LOG-FILE [TRANSLATION...]]",
        "  --help        show this text; touches nothing",
        "  --version     show the version; touches nothing",
        "       dbupdate --check | --verify | --list-backups [TRANSLATION...]",
        "       dbupdate --restore BACKUP [TRANSLATION...]",
        "  --verify      check that each database is sound: SQLite's full integrity",
        "  --list-backups", "  --restore BACKUP",
        "  --check       show each database's version, its current version and what",
        "  2  an upgrade is pending (a run would upgrade or create a database)",
        "Exit status:", "  0  every database was upgraded or was already up to date",
        "  1  an upgrade failed or could not start (see the log); the databases",
        "  dbupdate.lock  held while the program runs; a second dbupdate started in",
        "  backup/<name>-v<old version>-<yyyyMMdd-HHmmss>.db",
        "                Qt's translations folder, then ../share/labcore/translations"};
    const QStringList version = {QStringLiteral("dbupdate (LabCore) " LABCORE_VERSION)};
    QTest::newRow("--help") << QStringList {"--help"} << usage;
    QTest::newRow("--help, more arguments")
        << QStringList {"--help", "update.log", "dbupdate_en"} << usage;
    QTest::newRow("--version") << QStringList {"--version"} << version;
    QTest::newRow("--version, more arguments") << QStringList {"--version", "--help"} << version;
}

void tst_DbUpdate::options()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, expected);
    TestWorkDir dir;
    SET_UP("profile_v0", "profile.db");
    SET_UP("data_v0", "data.db");
    const QStringList before = tree(dir.path());
    const QStringList profileBefore = dump(QStringLiteral("profile.db"));

    const Run result = run(program, arguments);
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.err, QString());
    QVERIFY(result.out.endsWith(QLatin1Char('\n')));
    const QStringList lines = result.out.split(QLatin1Char('\n'));
    for (const QString &line : expected)
        QVERIFY2(lines.contains(line), qPrintable(line + QLatin1String("\n---\n") + result.out));
    if (expected.size() == 1)
        QCOMPARE(result.out, expected.first() + QLatin1Char('\n'));
    QCOMPARE(tree(dir.path()), before);
    QCOMPARE(dump(QStringLiteral("profile.db")), profileBefore);
}

// Only the exact option in the first place is an option: any other argument
// keeps its meaning, so the run upgrades the databases. A first argument that
// looks like an option still names the log file, with a hint on the screen.
void tst_DbUpdate::optionLikeArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("logWarning"); // a line the log starts with, if any

    const QString hint = QStringLiteral(
        "dbupdate: \"%1\" is not an option; it names the log "
        "file (options: --help, --version, --check, --verify, --list-backups, --restore, "
        "--compact)\n");
    QTest::newRow("--check2") << QStringList {"--check2"} << hint.arg("--check2") << QString();
    QTest::newRow("--Help") << QStringList {"--Help"} << hint.arg("--Help") << QString();
    QTest::newRow("--version2") << QStringList {"--version2"} << hint.arg("--version2")
                                << QString();
    QTest::newRow("--help=1") << QStringList {"--help=1"} << hint.arg("--help=1") << QString();
    QTest::newRow("--verify2") << QStringList {"--verify2"} << hint.arg("--verify2") << QString();
    QTest::newRow("--restore=data.db")
        << QStringList {"--restore=data.db"} << hint.arg("--restore=data.db") << QString();
    QTest::newRow("--compact=data.db")
        << QStringList {"--compact=data.db"} << hint.arg("--compact=data.db") << QString();
    QTest::newRow("-h") << QStringList {"-h"} << QString() << QString();
    QTest::newRow("--help second") << QStringList {"update.log", "--help"} << QString()
                                   << "Warning: translation --help not found in ., .., ";
}

void tst_DbUpdate::optionLikeArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, hint);
    QFETCH(QString, logWarning);
    TestWorkDir dir;
    SET_UP_LEGACY();
    const Run result = run(program, arguments);
    QCOMPARE(result.exitCode, 0);
    QVERIFY2(
        result.out.endsWith(
            QStringLiteral("Log: %1\n").arg(QDir::current().absoluteFilePath(arguments.first()))),
        qPrintable(result.out));
    QCOMPARE(result.err, hint);
    QCOMPARE(version(QStringLiteral("profile.db")), 4);
    QCOMPARE(version(QStringLiteral("syslog.db")), 1);
    const QStringList lines = readLines(arguments.first());
    QVERIFY(lines.size() > 2);
    if (logWarning.isEmpty()) {
        QCOMPARE(
            lines.first(), QStringLiteral("Debug: dbupdate started in ") + QDir::currentPath());
    } else {
        QVERIFY2(lines.first().startsWith(logWarning), qPrintable(lines.first()));
    }
    QVERIFY2(lines.last().startsWith(QLatin1String("Debug: dbupdate finished: ")),
        qPrintable(lines.last()));
}

void tst_DbUpdate::noArgument()
{
    TestWorkDir dir;
    SET_UP_LEGACY();
    const QStringList before = QDir(dir.path()).entryList(QDir::Files);
    const Run result = run(program, {});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    // Without a log file the messages go to the standard error stream.
    QVERIFY2(result.err.contains(QLatin1String("dbupdate started in")), qPrintable(result.err));
    QVERIFY2(result.err.contains(QLatin1String("dbupdate finished")), qPrintable(result.err));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).filter(QStringLiteral(".log")), QStringList());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).filter(QStringLiteral(".db")).size(),
        before.size());
    QCOMPARE(version(QStringLiteral("syslog.db")), 1);
}

void tst_DbUpdate::logFileIsAppendedTo()
{
    TestWorkDir dir;
    SET_UP_LEGACY();
    QVERIFY(writeFile(QStringLiteral("update.log"), "earlier run\n"));
    const Run result = run(program, {QStringLiteral("update.log")});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.err, QString());
    const QStringList lines = readLines(QStringLiteral("update.log"));
    QVERIFY(lines.size() > 2);
    QCOMPARE(lines.at(0), QStringLiteral("earlier run"));
    QCOMPARE(lines.at(1), QStringLiteral("Debug: dbupdate started in ") + QDir::currentPath());
    QCOMPARE(lines.last(),
        QStringLiteral("Debug: dbupdate finished: profile.db version 0 -> 4, data.db "
                       "version 0 -> 3, qc.db version 0, syslog.db version 0 -> 1"));
    // Each message is one line that starts with its type.
    for (const QString &line : lines.mid(1))
        QVERIFY2(line.contains(typedLine), qPrintable(line));
    QVERIFY(lines.size() >= 7);

    // A second run appends again.
    QCOMPARE(run(program, {QStringLiteral("update.log")}).exitCode, 0);
    const QStringList again = readLines(QStringLiteral("update.log"));
    QCOMPARE(again.mid(0, lines.size()), lines);
    QVERIFY(again.size() > lines.size());
}

// The program runs on without a log; the first argument is still tried as
// the name of a translation.
void tst_DbUpdate::logFileCannotBeOpened_data()
{
    QTest::addColumn<QString>("logName");
    QTest::addColumn<bool>("isDirectory");
    QTest::newRow("a directory") << "labtr" << true;
    QTest::newRow("in a missing folder") << "nosuchdir/update.log" << false;
}

void tst_DbUpdate::logFileCannotBeOpened()
{
    QFETCH(QString, logName);
    QFETCH(bool, isDirectory);
    TestWorkDir dir;
    SET_UP_LEGACY();
    if (isDirectory) {
        QVERIFY(QDir().mkdir(logName));
        QVERIFY(QFile::copy(translation(QStringLiteral("dot")), logName + QLatin1String(".qm")));
    }
    const Run result = run(program, {logName});
    QCOMPARE(result.exitCode, 0);
    QVERIFY2(result.err.contains(isDirectory ? QLatin1String("[dot] started in")
                                             : QLatin1String("dbupdate started in")),
        qPrintable(result.err));
    QVERIFY(result.err.contains(QLatin1String("dbupdate finished")));
    QVERIFY(!QFileInfo::exists(QStringLiteral("nosuchdir")));
    QCOMPARE(version(QStringLiteral("syslog.db")), 1);
}

void tst_DbUpdate::translationDirectories_data()
{
    QTest::addColumn<bool>("inDot");
    QTest::addColumn<bool>("inDotDot");
    QTest::addColumn<QString>("firstLine");
    QTest::newRow("in .") << true << false << "Debug: [dot] started in ";
    QTest::newRow("in ..") << false << true << "Debug: [dotdot] started in ";
    QTest::newRow("in both, . first") << true << true << "Debug: [dot] started in ";
    // Named but found nowhere: one warning line says so, before anything
    // else, and the run goes on untranslated.
    QTest::newRow("nowhere") << false << false << "Warning: translation labtr not found in ., .., ";
}

void tst_DbUpdate::translationDirectories()
{
    QFETCH(bool, inDot);
    QFETCH(bool, inDotDot);
    QFETCH(QString, firstLine);
    const bool found = inDot || inDotDot;
    TestWorkDir dir;
    QVERIFY(QDir().mkdir(QStringLiteral("work")));
    QVERIFY(QDir::setCurrent(QStringLiteral("work")));
    SET_UP_LEGACY();
    if (inDot)
        QVERIFY(QFile::copy(translation(QStringLiteral("dot")), QStringLiteral("labtr.qm")));
    if (inDotDot)
        QVERIFY(QFile::copy(translation(QStringLiteral("dotdot")), QStringLiteral("../labtr.qm")));
    const Run result = run(program, {QStringLiteral("update.log"), QStringLiteral("labtr")});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.err, QString());
    const QStringList lines = readLines(QStringLiteral("update.log"));
    QVERIFY(!lines.isEmpty());
    if (found) {
        QCOMPARE(lines.first(), firstLine + QDir::currentPath());
    } else {
        QVERIFY2(lines.first().startsWith(firstLine), qPrintable(lines.first()));
        QVERIFY2(lines.first().endsWith(
                     QLatin1String("/share/labcore/translations; its texts stay untranslated")),
            qPrintable(lines.first()));
        QCOMPARE(lines.at(1), QStringLiteral("Debug: dbupdate started in ") + QDir::currentPath());
        QCOMPARE(version(QStringLiteral("syslog.db")), 1);
    }
    QCOMPARE(lines.filter(QStringLiteral("translation")).size(), found ? 0 : 1);
}

// A path is looked up only where it points, and the warning says just that.
void tst_DbUpdate::missingTranslationPath()
{
    TestWorkDir dir;
    SET_UP_LEGACY();
    const QString path = dir.filePath(QStringLiteral("nosuch/dbupdate_en"));
    const Run result = run(program, {QStringLiteral("update.log"), path});
    QCOMPARE(result.exitCode, 0);
    const QStringList lines = readLines(QStringLiteral("update.log"));
    QVERIFY(!lines.isEmpty());
    QCOMPARE(lines.first(),
        QStringLiteral("Warning: translation %1 not found; its texts stay untranslated").arg(path));
    QCOMPARE(profileValue(QStringLiteral("patient/sampleType")), QStringLiteral("样本类型"));
}

void tst_DbUpdate::englishTranslationLoads()
{
    const QString english = QStringLiteral(DBUPDATE_TRANSLATIONS_DIR "/dbupdate_en");
    QVERIFY2(QFileInfo::exists(english + QLatin1String(".qm")), qPrintable(english));
    TestWorkDir dir;
    SET_UP_LEGACY();
    const Run result = run(program, {QStringLiteral("update.log"), english});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(version(QStringLiteral("syslog.db")), 1);
    QCOMPARE(profileValue(QStringLiteral("patient/sampleType")), QStringLiteral("Sample type"));
}

// A translation named without a folder is also looked for where the package
// installs it, relative to the program, after ".", ".." and Qt's folder.
void tst_DbUpdate::installedTranslations_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("installed"); // copied to <prefix>/share/labcore/translations
    QTest::addColumn<QString>("inDot"); // copied to the working directory
    QTest::addColumn<QString>("firstLine");
    QTest::addColumn<QString>("sampleType");

    const QString english = QStringLiteral(DBUPDATE_TRANSLATIONS_DIR "/dbupdate_en.qm");
    QTest::newRow("dbupdate_en") << "dbupdate_en" << english << QString()
                                 << "Debug: dbupdate started in "
                                 << "Sample type";
    QTest::newRow("installed only")
        << "labtr" << translation("dot") << QString() << "Debug: [dot] started in "
        << "样本类型";
    QTest::newRow(". before the installed one")
        << "labtr" << translation("dot") << translation("dotdot") << "Debug: [dotdot] started in "
        << "样本类型";
}

void tst_DbUpdate::installedTranslations()
{
    QFETCH(QString, name);
    QFETCH(QString, installed);
    QFETCH(QString, inDot);
    QFETCH(QString, firstLine);
    QFETCH(QString, sampleType);
    TestWorkDir dir;
    const QString installedProgram = installProgram(dir.filePath(QStringLiteral("usr")));
    QVERIFY(!installedProgram.isEmpty());
    QVERIFY(QFile::copy(installed,
        dir.filePath(
            QStringLiteral("usr/share/labcore/translations/") + name + QLatin1String(".qm"))));
    QVERIFY(QDir().mkpath(QStringLiteral("srv/work")));
    QVERIFY(QDir::setCurrent(QStringLiteral("srv/work")));
    SET_UP_LEGACY();
    if (!inDot.isEmpty())
        QVERIFY(QFile::copy(inDot, name + QLatin1String(".qm")));

    const Run result = run(installedProgram, {QStringLiteral("update.log"), name});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.err, QString());
    const QStringList lines = readLines(QStringLiteral("update.log"));
    QVERIFY(!lines.isEmpty());
    QCOMPARE(lines.first(), firstLine + QDir::currentPath());
    QCOMPARE(lines.filter(QStringLiteral("translation")), QStringList());
    QCOMPARE(profileValue(QStringLiteral("patient/sampleType")), sampleType);
}

void tst_DbUpdate::qcAndSyslogReachTheirFinalState()
{
    TestWorkDir dir;
    SET_UP_LEGACY();
    const QStringList qcBefore = dump(QStringLiteral("qc.db"));
    const QStringList syslogBefore = dump(QStringLiteral("syslog.db"));
    QCOMPARE(run(program, {QStringLiteral("update.log")}).exitCode, 0);

    QCOMPARE(dump(QStringLiteral("qc.db")), qcBefore);
    const QStringList syslogAfter = dump(QStringLiteral("syslog.db"));
    QCOMPARE(syslogAfter.filter(QRegularExpression(QStringLiteral("^version: "))),
        QStringList {QStringLiteral("version: 1")});
    QVERIFY(syslogAfter.contains(
        QStringLiteral("table version on version: CREATE TABLE version(version integer)")));
    // Everything else of syslog.db is as it was.
    QStringList rest = syslogAfter;
    rest.removeAll(QStringLiteral("version: 1"));
    rest.removeAll(
        QStringLiteral("table version on version: CREATE TABLE version(version integer)"));
    QCOMPARE(rest, syslogBefore);
}

void tst_DbUpdate::syslogAtVersionOneOnlyRewritesIt()
{
    TestWorkDir dir;
    SET_UP_LEGACY();
    QVERIFY(withDatabase(QStringLiteral("syslog.db"), [](QSqlDatabase db) {
        QSqlQuery query(db);
        return query.exec(QStringLiteral("create table version(version integer)"))
            && query.exec(QStringLiteral("insert into version values(1)"))
            && query.exec(QStringLiteral("insert into version values(1)"));
    }));
    const QStringList before = dump(QStringLiteral("syslog.db"));
    QCOMPARE(run(program, {QStringLiteral("update.log")}).exitCode, 0);
    QStringList expected = before;
    expected.removeOne(QStringLiteral("version: 1"));
    QCOMPARE(dump(QStringLiteral("syslog.db")), expected);
    QCOMPARE(readLines(QStringLiteral("update.log")).filter(QStringLiteral("updatesyslog.cpp")),
        QStringList());
}

void tst_DbUpdate::missingQcIsCreatedEmpty()
{
    TestWorkDir dir;
    SET_UP_LEGACY();
    QVERIFY(QFile::remove(QStringLiteral("qc.db")));
    QCOMPARE(run(program, {QStringLiteral("update.log")}).exitCode, 0);
    QVERIFY(QFileInfo::exists(QStringLiteral("qc.db")));
    QCOMPARE(dump(QStringLiteral("qc.db")), QStringList());
}

// A database file that cannot be written is not upgraded: one line names it
// and the reason, the run ends with status 1 and the file keeps its content.
void tst_DbUpdate::readOnlyDatabase()
{
    TestWorkDir dir;
    SET_UP_LEGACY();
    QVERIFY(QFile::setPermissions(
        QStringLiteral("syslog.db"), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const QByteArray before = readFile(QStringLiteral("syslog.db"));
    // Permission bits do not stop the superuser: as root, the program runs
    // as an ordinary user that owns the folder but may not write the file.
    QString error;
    QVERIFY2(Unprivileged::handOver(dir.path(), &error), qPrintable(error));
    const Run result = run(program, {QStringLiteral("update.log")}, QDir::currentPath(),
        QProcessEnvironment::systemEnvironment(), RunAs::Unprivileged);
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.exitCode, 1);
    const QStringList lines = readLines(QStringLiteral("update.log"));
    QCOMPARE(lines.filter(QStringLiteral("updatesyslog.cpp")), QStringList());
    QCOMPARE(lines.last(),
        QStringLiteral("Warning: dbupdate stopped: syslog.db cannot be written (the file is "
                       "read-only); not upgraded: syslog.db"));
    QCOMPARE(backupsOf(QStringLiteral("syslog.db")), QStringList());
    QCOMPARE(readFile(QStringLiteral("syslog.db")), before);
}

void tst_DbUpdate::errorLineNamesTheSourceFile()
{
    TestWorkDir dir;
    SET_UP_LEGACY();
    // A version table that cannot take the new row.
    QVERIFY(withDatabase(QStringLiteral("syslog.db"), [](QSqlDatabase db) {
        QSqlQuery query(db);
        return query.exec(QStringLiteral("create table version(v integer, w integer)"));
    }));
    QCOMPARE(run(program, {QStringLiteral("update.log")}).exitCode, 0);
    const QStringList errors
        = readLines(QStringLiteral("update.log")).filter(QStringLiteral("updatesyslog.cpp"));
    QCOMPARE(errors.size(), 2);
    const QRegularExpression expected(QStringLiteral(
        "^Warning: updatesyslog\\.cpp \\( \\d+ \\):  table version has 2 columns but 1 values were "
        "supplied Unable to execute statement : \\[ insert into version values\\(1\\) \\] $"));
    QVERIFY2(errors.at(1).contains(expected), qPrintable(errors.at(1)));
    QVERIFY2(errors.at(0).contains(QLatin1String("create table version(version integer)")),
        qPrintable(errors.at(0)));
}

void tst_DbUpdate::firstFailureEndsTheRun_data()
{
    QTest::addColumn<QString>("failing");
    QTest::addColumn<QStringList>("untouched");
    QTest::newRow("profile.db missing")
        << "profile.db" << QStringList {"data.db", "qc.db", "syslog.db"};
    QTest::newRow("data.db lookup table cannot be copied")
        << "data.db" << QStringList {"qc.db", "syslog.db"};
}

void tst_DbUpdate::firstFailureEndsTheRun()
{
    QFETCH(QString, failing);
    QFETCH(QStringList, untouched);
    TestWorkDir dir;
    SET_UP_LEGACY();
    if (failing == QLatin1String("profile.db")) {
        QVERIFY(QFile::remove(failing));
    } else {
        // A column the rebuilt lookup table does not have.
        QVERIFY(withDatabase(failing, [](QSqlDatabase db) {
            QSqlQuery query(db);
            return query.exec(QStringLiteral("alter table department add column phone text"))
                && query.exec(QStringLiteral("insert into department(abbr, name, phone) "
                                             "values('ICU', '重症监护室', '8001')"));
        }));
    }
    QMap<QString, QStringList> before;
    for (const QString &db : untouched)
        before.insert(db, dump(db));

    const Run result = run(program, {QStringLiteral("update.log")});
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    for (const QString &db : untouched)
        QCOMPARE(dump(db), before.value(db));
    const QStringList lines = readLines(QStringLiteral("update.log"));
    QVERIFY(!lines.isEmpty());
    QCOMPARE(lines.last(),
        QStringLiteral("Warning: dbupdate stopped: the upgrade of %1 failed; not upgraded: %2")
            .arg(failing, untouched.join(QLatin1String(", "))));
}

// A file in a database's place that is not a database (or a folder there) is
// not upgraded: the run stops there and it stays as it was.
void tst_DbUpdate::garbageDatabaseIsLeftAlone_data()
{
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QString>("reason");
    QTest::newRow("bytes that are no database")
        << false << "file is not a database Unable to execute statement";
    QTest::newRow("a folder") << true << "unable to open database file Error opening database";
}

void tst_DbUpdate::garbageDatabaseIsLeftAlone()
{
    QFETCH(bool, folder);
    QFETCH(QString, reason);
    TestWorkDir dir;
    SET_UP_LEGACY();
    QVERIFY(QFile::remove(QStringLiteral("data.db")));
    QByteArray garbage;
    for (int i = 0; i < 3000; ++i)
        garbage.append(char((i * 131) % 256));
    if (folder)
        QVERIFY(QDir().mkdir(QStringLiteral("data.db")));
    else
        QVERIFY(writeFile(QStringLiteral("data.db"), garbage));
    const QStringList qcBefore = dump(QStringLiteral("qc.db"));
    const QStringList syslogBefore = dump(QStringLiteral("syslog.db"));
    const Run result = run(program, {QStringLiteral("update.log")});
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.exitCode, 1);
    if (folder)
        QCOMPARE(QDir(QStringLiteral("data.db")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            QStringList());
    else
        QCOMPARE(readFile(QStringLiteral("data.db")), garbage);
    QCOMPARE(dump(QStringLiteral("qc.db")), qcBefore);
    QCOMPARE(dump(QStringLiteral("syslog.db")), syslogBefore);
    QCOMPARE(version(QStringLiteral("profile.db")), 4);
    const QStringList lines = readLines(QStringLiteral("update.log"));
    QCOMPARE(lines.filter(QStringLiteral("updatedata.cpp")), QStringList());
    QVERIFY(
        lines.contains(QStringLiteral("Debug: data.db: cannot be read as a database: ") + reason));
    QCOMPARE(lines.last(),
        QStringLiteral("Warning: dbupdate stopped: data.db cannot be read as a database (%1); not "
                       "upgraded: data.db, qc.db, syslog.db")
            .arg(reason));
}

// The workstation application holds data.db: the run stops there with one
// line that says so, and neither data.db nor the databases after it change.
void tst_DbUpdate::databaseHeldByAnotherProgram()
{
    TestWorkDir dir;
    SET_UP_LEGACY();
    const QMap<QString, QStringList> before = dumps();
    Run result;
    {
        QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "holder");
        holder.setDatabaseName(QStringLiteral("data.db"));
        QVERIFY(holder.open());
        QSqlQuery hold(holder);
        QVERIFY(hold.exec(QStringLiteral("begin exclusive transaction")));
        result = run(program, {QStringLiteral("update.log")});
        QVERIFY(hold.exec(QStringLiteral("rollback transaction")));
        hold.finish();
        holder.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("holder"));

    QCOMPARE(result.exitCode, 1);
    const QStringList lines = readLines(QStringLiteral("update.log"));
    QVERIFY(lines.contains(QStringLiteral("Debug: data.db: in use by another program (database "
                                          "is locked Unable to execute statement)")));
    QCOMPARE(lines.last(),
        QStringLiteral("Warning: dbupdate stopped: data.db is in use by another program (database "
                       "is locked Unable to fetch row); not upgraded: data.db, qc.db, syslog.db"));
    QCOMPARE(lines.filter(QStringLiteral("updatedata.cpp")), QStringList());
    const QMap<QString, QStringList> after = dumps();
    for (const char *name : {"data.db", "qc.db", "syslog.db"})
        QCOMPARE(after.value(QLatin1String(name)), before.value(QLatin1String(name)));
    QCOMPARE(version(QStringLiteral("profile.db")), 4);
    QCOMPARE(backupsOf(QStringLiteral("data.db")), QStringList());
}

// The file size limit of the process stands in for a full disk: data.db cannot
// grow. Its upgrade is undone as a whole (never continued piece by piece), the
// run says so and ends with 1, and the next run with room completes it.
void tst_DbUpdate::fullDiskLeavesTheDatabaseAsItWas()
{
    TestWorkDir dir;
    SET_UP_LEGACY();
    QCOMPARE(run(program, {}).exitCode, 0);
    const QMap<QString, QStringList> upgraded = dumps();
    QVERIFY(QFile::remove(QStringLiteral("data.db")));
    SET_UP("data_v0", "data.db");
    const QMap<QString, QStringList> before = dumps();
    const qint64 limit = QFileInfo(QStringLiteral("data.db")).size();

    QProcess process;
    process.setChildProcessModifier([limit] {
        // Writing past the limit then fails with an error instead of a signal.
        std::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit size = {rlim_t(limit), rlim_t(limit)};
        ::setrlimit(RLIMIT_FSIZE, &size);
    });
    process.start(program, {QStringLiteral("update.log")});
    QVERIFY(process.waitForFinished(120000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);

    const QStringList lines = readLines(QStringLiteral("update.log"));
    QVERIFY2(lines.last().startsWith(QLatin1String(
                 "Warning: dbupdate stopped: the upgrade of data.db was undone, nothing of it "
                 "was kept (")),
        qPrintable(lines.last()));
    QVERIFY(lines.last().endsWith(QLatin1String("); not upgraded: data.db, qc.db, syslog.db")));
    QCOMPARE(dumps(), before);

    QCOMPARE(run(program, {QStringLiteral("update.log")}).exitCode, 0);
    QCOMPARE(dumps(), upgraded);
}

// Nothing can be created in the folder, not even the lock: the run does not
// start and says why.
void tst_DbUpdate::readOnlyFolder()
{
    TestWorkDir dir;
    QVERIFY(QDir().mkdir(QStringLiteral("work")));
    QVERIFY(QDir::setCurrent(QStringLiteral("work")));
    SET_UP_LEGACY();
    const QMap<QString, QStringList> before = dumps();
    QString error;
    QVERIFY2(Unprivileged::handOver(dir.path(), &error), qPrintable(error));
    Run result;
    {
        ReadOnly readOnly(QDir::currentPath());
        result = run(program, {QStringLiteral("../update.log")}, QDir::currentPath(),
            QProcessEnvironment::systemEnvironment(), RunAs::Unprivileged);
    }
    QCOMPARE(result.exitCode, 1);
    const QStringList lines = readLines(QStringLiteral("../update.log"));
    // The system's reason: the permission bits, or (where the test runs as
    // root) the folder made immutable.
    const auto expected = [](int reason) {
        return QStringList {
            QStringLiteral("Warning: dbupdate did not start: the lock file cannot be created (the "
                           "folder cannot be written: %1) (lock file %2); no database was opened")
                .arg(QString::fromLocal8Bit(std::strerror(reason)),
                    QDir::current().absoluteFilePath(QStringLiteral("dbupdate.lock")))};
    };
    QVERIFY2(lines == expected(EACCES) || lines == expected(EPERM),
        qPrintable(lines.join(QLatin1Char('\n'))));
    QCOMPARE(dumps(), before);
}

// A backup holds what its database holds: it gets the database's permissions,
// and the log (which quotes statements and rows) is readable by its owner only.
void tst_DbUpdate::createdFilesAreNoWiderThanTheDatabases()
{
    TestWorkDir dir;
    SET_UP_LEGACY();
    QVERIFY(::chmod("profile.db", 0640) == 0);
    QVERIFY(::chmod("data.db", 0600) == 0);
    QVERIFY(::chmod("syslog.db", 0604) == 0);
    QCOMPARE(run(program, {QStringLiteral("update.log")}).exitCode, 0);
    QCOMPARE(modeOf(QStringLiteral("update.log")), mode_t(0600));
    // The folder is made for the first backup, that of profile.db.
    QCOMPARE(modeOf(QStringLiteral("backup")), mode_t(0750));
    const QList<QPair<QString, mode_t>> expected
        = {{"profile.db", 0640}, {"data.db", 0600}, {"syslog.db", 0604}};
    for (const auto &[db, mode] : expected) {
        const QStringList backups = backupsOf(db);
        QCOMPARE(backups.size(), 1);
        QCOMPARE(modeOf(QStringLiteral("backup/") + backups.first()), mode);
        QCOMPARE(modeOf(db), mode);
    }
}

// A power cut in the middle of a write to data.db, as the disk holds it: pages
// already changed and the journal that can undo them. The next run says that a
// write was interrupted, SQLite rolls it back, and the run ends as one on the
// untouched set.
void tst_DbUpdate::interruptedWriteIsReportedAndCompleted()
{
    TestWorkDir dir;
    QMap<QString, QStringList> expected;
    UPGRADE_LEGACY_REFERENCE(expected, dir);
    SET_UP_LEGACY();
    const QByteArray pristine = readFile(QStringLiteral("data.db"));
    QVERIFY(QDir().mkdir(QStringLiteral("crash")));
    QVERIFY(interruptWrite(QStringLiteral("crash")));
    for (const char *name : {"profile.db", "qc.db", "syslog.db"})
        QVERIFY(QFile::copy(QLatin1String(name), QStringLiteral("crash/") + QLatin1String(name)));
    QVERIFY(QDir::setCurrent(QStringLiteral("crash")));
    QVERIFY2(readFile(QStringLiteral("data.db")) != pristine, "no page reached the file");

    QCOMPARE(run(program, {QStringLiteral("update.log")}).exitCode, 0);
    const QStringList lines = readLines(QStringLiteral("update.log"));
    QVERIFY(lines.contains(QStringLiteral("Warning: data.db: a write to it was interrupted and "
                                          "SQLite rolled it back; its upgrade from version 0 "
                                          "runs again")));
    QCOMPARE(dumps(), expected);
    QVERIFY(!QFileInfo::exists(QStringLiteral("data.db-journal")));
}

// A run killed while it holds its lock (here while it waits for data.db,
// which the test holds): the next run says that the previous one was
// interrupted, takes the lock over and ends as one uninterrupted run.
void tst_DbUpdate::abandonedLockIsReportedAndTakenOver()
{
    TestWorkDir dir;
    QMap<QString, QStringList> expected;
    UPGRADE_LEGACY_REFERENCE(expected, dir);
    SET_UP_LEGACY();

    qint64 pid = 0;
    {
        QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "holder");
        holder.setDatabaseName(QStringLiteral("data.db"));
        QVERIFY(holder.open());
        QSqlQuery hold(holder);
        QVERIFY(hold.exec(QStringLiteral("begin exclusive transaction")));
        QProcess killed;
        killed.start(program, {QStringLiteral("update.log")});
        QVERIFY(killed.waitForStarted());
        pid = killed.processId();
        // The plan is logged once the lock is held and before data.db's turn.
        QVERIFY(QTest::qWaitFor(
            [] {
                return !readLines(QStringLiteral("update.log"))
                            .filter(QStringLiteral("syslog.db: version 0"))
                            .isEmpty();
            },
            60000));
        killed.kill();
        QVERIFY(killed.waitForFinished());
        QVERIFY(hold.exec(QStringLiteral("rollback transaction")));
        hold.finish();
        holder.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("holder"));
    QVERIFY(QFileInfo::exists(QStringLiteral("dbupdate.lock")));

    QVERIFY(QFile::remove(QStringLiteral("update.log")));
    QCOMPARE(run(program, {QStringLiteral("update.log")}).exitCode, 0);
    const QStringList lines = readLines(QStringLiteral("update.log"));
    QVERIFY(lines.size() > 1);
    QCOMPARE(lines.at(1),
        QStringLiteral("Warning: the previous run was interrupted: process %1 left its lock "
                       "behind; this run takes it over and completes the upgrade")
            .arg(pid));
    QCOMPARE(dumps(), expected);
    QVERIFY(!QFileInfo::exists(QStringLiteral("dbupdate.lock")));
}

// Each message type has its line; a fatal message ends the process at once.
void tst_DbUpdate::messageTypes()
{
    TestWorkDir dir;
    // The messages go through the handler as soon as the program installs it,
    // before it locks its folder; info messages get no line.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(DBUPDATE_MESSAGESENDER));
    env.insert(
        QStringLiteral("ASAN_OPTIONS"), QStringLiteral("handle_abort=0:verify_asan_link_order=0"));
    const Run result = run(program, {QStringLiteral("update.log")}, dir.path(), env);
    QCOMPARE(result.exitStatus, QProcess::CrashExit);
    QCOMPARE(readLines(QStringLiteral("update.log")),
        (QStringList {"Debug: a debug message", "Warning: a warning message",
            "Critical: a critical message", "Fatal: a fatal message"}));
    QCOMPARE(QDir().entryList(QDir::Files), QStringList {"update.log"});
}

// The end of a run on the standard output: a line per database, the outcome
// and where the log is; never progress when the output is no terminal, and
// none of it in the log.
void tst_DbUpdate::screenSummary_data()
{
    QTest::addColumn<QString>("set");
    QTest::addColumn<bool>("logFile");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("expected");

    const QString log = QStringLiteral("Log: %1/update.log");
    QTest::newRow("version 0") << "v0" << true << 0
                               << QStringList {
                                      "profile.db: version 0 -> 4, backup BACKUP(profile, 0), "
                                      "failed statements: 0",
                                      "data.db: version 0 -> 3, backup BACKUP(data, 0), failed "
                                      "statements: 0",
                                      "qc.db: version 0, nothing to upgrade, failed statements: 0",
                                      "syslog.db: version 0 -> 1, backup BACKUP(syslog, 0), "
                                      "failed statements: 0",
                                      "Outcome: dbupdate finished, every database is at its "
                                      "current version (exit status 0)",
                                      log,
                                  };
    const QStringList current = {
        "profile.db: version 4, up to date, failed statements: 0",
        "data.db: version 3, up to date, failed statements: 0",
        "qc.db: version 0, nothing to upgrade, failed statements: 0",
        "syslog.db: version 1, up to date, failed statements: 0",
        "Outcome: dbupdate finished, every database is at its current version (exit status 0)",
    };
    QTest::newRow("up to date") << "current" << true << 0 << (current + QStringList {log});
    QTest::newRow("up to date, no log file")
        << "current" << false << 0
        << (current + QStringList {"Log: none, the messages went to the standard error stream"});
    QTest::newRow("data.db fails")
        << "failing" << true << 1
        << QStringList {
               "profile.db: version 0 -> 4, backup BACKUP(profile, 0), failed statements: 0",
               "data.db: version 0, not upgraded to version 3, backup BACKUP(data, 0), failed "
               "statements: 1",
               "qc.db: version 0, not upgraded",
               "syslog.db: version 0, not upgraded",
               "Outcome: dbupdate stopped: the upgrade of data.db failed; not upgraded: qc.db, "
               "syslog.db (exit status 1)",
               log,
           };
    QTest::newRow("data.db no database, qc.db missing")
        << "unreadable" << true << 1
        << QStringList {
               "profile.db: version 0 -> 4, backup BACKUP(profile, 0), failed statements: 0",
               "data.db: not upgraded",
               "qc.db: missing, not created",
               "syslog.db: version 0, not upgraded",
               "Outcome: dbupdate stopped: data.db cannot be read as a database (file is not a "
               "database Unable to execute statement); not upgraded: data.db, qc.db, syslog.db "
               "(exit status 1)",
               log,
           };
}

void tst_DbUpdate::screenSummary()
{
    QFETCH(QString, set);
    QFETCH(bool, logFile);
    QFETCH(int, exitCode);
    QFETCH(QStringList, expected);
    TestWorkDir dir;
    SET_UP_LEGACY();
    if (set == QLatin1String("current")) {
        QCOMPARE(run(program, {}).exitCode, 0);
    } else if (set == QLatin1String("failing")) {
        QVERIFY(breakDataUpgrade());
    } else if (set == QLatin1String("unreadable")) {
        QVERIFY(QFile::remove(QStringLiteral("qc.db")));
        QVERIFY(writeFile(QStringLiteral("data.db"), QByteArray(4096, 'x')));
    }
    if (logFile)
        expected.last() = expected.last().arg(QDir::currentPath());

    const Run result
        = run(program, logFile ? QStringList {QStringLiteral("update.log")} : QStringList());
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.exitCode, exitCode);
    QString why;
    QVERIFY2(matchesSummary(result.out, expected, &why), qPrintable(why));
    // Not a terminal: no progress, nothing rewritten in place.
    QVERIFY(!result.out.contains(QLatin1Char('\r')));
    QVERIFY(!result.out.contains(QLatin1Char('\033')));
    const QString messages
        = logFile ? QString::fromUtf8(readFile(QStringLiteral("update.log"))) : result.err;
    QVERIFY2(messages.contains(QLatin1String("dbupdate started in")), qPrintable(messages));
    QVERIFY(!messages.contains(QLatin1String("Outcome:")));
    QVERIFY(!messages.contains(QLatin1String("failed statements:")));
    if (logFile)
        QCOMPARE(result.err, QString());
}

// On a terminal a long step shows its progress in one line rewritten in
// place; the summary follows intact, and the log holds none of it. On a pipe
// nothing but the summary is written. Whether a step lasts long enough to
// show progress depends on the machine, so the verdict holds either way; a
// data.db of a few hundred thousand results makes it likely.
void tst_DbUpdate::progress_data()
{
    QTest::addColumn<bool>("terminal");
    QTest::newRow("terminal") << true;
    QTest::newRow("pipe") << false;
}

void tst_DbUpdate::progress()
{
    QFETCH(bool, terminal);
    TestWorkDir dir;
    SET_UP_LEGACY();

    // A step that certainly lasts longer than a second, whatever the
    // machine's speed: the preloaded killer library stops the program inside
    // profile.db's upgrade, and the test lets it go on after 1.5 s.
    QProcess process;
    process.setProcessEnvironment(
        CrashHarness::killerEnvironment(dir.filePath(QStringLiteral("killer.report")),
            QStringLiteral("step"), 100, CrashHarness::Action::Stop));
    int controller = -1;
    int slave = -1;
    if (terminal) {
        QCOMPARE(::openpty(&controller, &slave, nullptr, nullptr, nullptr), 0);
        ::fcntl(controller, F_SETFL, ::fcntl(controller, F_GETFL) | O_NONBLOCK);
        // Output processing off: the bytes arrive as the program wrote them.
        struct termios mode;
        QCOMPARE(::tcgetattr(slave, &mode), 0);
        ::cfmakeraw(&mode);
        QCOMPARE(::tcsetattr(slave, TCSANOW, &mode), 0);
        process.setChildProcessModifier([slave] { ::dup2(slave, STDOUT_FILENO); });
    }
    QByteArray screen;
    const auto drain = [&] {
        char buffer[4096];
        ssize_t count;
        while (terminal && (count = ::read(controller, buffer, sizeof buffer)) > 0)
            screen.append(buffer, count);
    };
    process.start(program, {QStringLiteral("update.log")});
    QVERIFY(process.waitForStarted());
    bool resumed = false;
    QElapsedTimer timer;
    timer.start();
    while (!process.waitForFinished(50) && timer.elapsed() < 120000) {
        drain();
        if (!resumed && CrashHarness::isStopped(process.processId())) {
            QThread::msleep(1500);
            resumed = ::kill(pid_t(process.processId()), SIGCONT) == 0;
        }
    }
    drain();
    if (terminal) {
        ::close(slave);
        ::close(controller);
    }
    QVERIFY2(resumed, "the program was not stopped inside its run");
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    if (terminal) {
        QCOMPARE(process.readAllStandardOutput(), QByteArray());
    } else {
        screen = process.readAllStandardOutput();
        QVERIFY(!screen.contains('\r'));
        QVERIFY(!screen.contains('\033'));
    }

    // Progress pieces, each "\r\033[K" with an optional line, then the
    // summary after the last one.
    const QByteArray erase = "\r\033[K";
    const qsizetype last = screen.lastIndexOf(erase);
    const QString summary = QString::fromUtf8(last < 0 ? screen : screen.mid(last + erase.size()));
    QString why;
    QVERIFY2(matchesSummary(summary,
                 {"profile.db: version 0 -> 4, backup BACKUP(profile, 0), failed statements: 0",
                     "data.db: version 0 -> 3, backup BACKUP(data, 0), failed statements: 0",
                     "qc.db: version 0, nothing to upgrade, failed statements: 0",
                     "syslog.db: version 0 -> 1, backup BACKUP(syslog, 0), failed statements: 0",
                     "Outcome: dbupdate finished, every database is at its current version "
                     "(exit status 0)",
                     QStringLiteral("Log: %1/update.log").arg(QDir::currentPath())},
                 &why),
        qPrintable(why + QLatin1String("\n---\n") + QString::fromUtf8(screen)));
    // On a terminal the slow step shows; on a pipe nothing but the summary.
    QCOMPARE(last >= 0, terminal);
    if (last >= 0) {
        static const QRegularExpression progress(
            QStringLiteral("^((\r\033\\[K)((profile|data|qc|syslog)\\.db: (writing its backup|"
                           "upgrading), \\d+ s)?)*$"));
        const QString pieces = QString::fromUtf8(screen.left(last + erase.size()));
        QVERIFY2(progress.match(pieces).hasMatch(), qPrintable(pieces));
        QVERIFY2(pieces.contains(QLatin1String("profile.db: upgrading, 1 s")), qPrintable(pieces));
    }
    const QString log = QString::fromUtf8(readFile(QStringLiteral("update.log")));
    QVERIFY(!log.contains(QLatin1Char('\033')));
    QVERIFY(!log.contains(QLatin1Char('\r')));
    QVERIFY(!log.contains(QLatin1String("upgrading,")));
    QVERIFY(!log.contains(QLatin1String("Outcome:")));
    QCOMPARE(
        readLines(QStringLiteral("update.log")).filter(QStringLiteral("Warning:")), QStringList());
}

// --check reads the databases and changes nothing: no lock, log, backup or
// journal, a missing database stays missing, every byte stays as it was.
void tst_DbUpdate::check_data()
{
    QTest::addColumn<QString>("set");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("version 0") << "v0" << 2
                               << QStringList {
                                      "profile.db: version 0 (current version 4): a run backs it "
                                      "up and upgrades it; it needs up to N MB of free disk space",
                                      "data.db: version 0 (current version 3): a run backs it up "
                                      "and upgrades it; it needs up to N MB of free disk space",
                                      "qc.db: version 0 (no upgrade): nothing to do",
                                      "syslog.db: version 0 (current version 1): a run backs it up "
                                      "and upgrades it; it needs up to N MB of free disk space",
                                      "Outcome: an upgrade is pending in %1 (exit status 2)",
                                  };
    QTest::newRow("up to date") << "current" << 0
                                << QStringList {
                                       "profile.db: version 4 (current version 4): up to date",
                                       "data.db: version 3 (current version 3): up to date",
                                       "qc.db: version 0 (no upgrade): nothing to do",
                                       "syslog.db: version 1 (current version 1): up to date",
                                       "Outcome: nothing to upgrade in %1 (exit status 0)",
                                   };
    QTest::newRow("qc.db missing") << "qc missing" << 2
                                   << QStringList {
                                          "profile.db: version 4 (current version 4): up to date",
                                          "data.db: version 3 (current version 3): up to date",
                                          "qc.db: missing (no upgrade): a run creates it; it needs "
                                          "up to N MB of free disk space",
                                          "syslog.db: version 1 (current version 1): up to date",
                                          "Outcome: an upgrade is pending in %1 (exit status 2)",
                                      };
    QTest::newRow("data.db with a hot journal")
        << "hot journal" << 2
        << QStringList {
               "profile.db: version 0 (current version 4): a run backs it up and upgrades it; it "
               "needs up to N MB of free disk space",
               "data.db: a write to it was interrupted (current version 3): a run rolls that "
               "write back, then upgrades it as needed; it needs up to N MB of free disk space",
               "qc.db: version 0 (no upgrade): nothing to do",
               "syslog.db: version 0 (current version 1): a run backs it up and upgrades it; it "
               "needs up to N MB of free disk space",
               "Outcome: an upgrade is pending in %1 (exit status 2)",
           };
    // The estimate, in megabytes, stands as "N" here: its value is a case of
    // its own (notEnoughSpace).
    QTest::newRow("data.db held by another program")
        << "held" << 1
        << QStringList {
               "profile.db: version 0 (current version 4): a run backs it up and upgrades it; it "
               "needs up to N MB of free disk space",
               "data.db: in use by another program (database is locked Unable to execute "
               "statement): a run stops at it",
               "qc.db: version 0 (no upgrade): nothing to do",
               "syslog.db: version 0 (current version 1): a run backs it up and upgrades it; it "
               "needs up to N MB of free disk space",
               "Outcome: a database cannot be read in %1 (exit status 1)",
           };
    QTest::newRow("data.db no database, profile.db missing")
        << "unreadable" << 1
        << QStringList {
               "profile.db: missing (current version 4): a run creates it; it needs up to N MB of "
               "free disk space",
               "data.db: cannot be read as a database (file is not a database Unable to "
               "execute statement): a run stops at it",
               "qc.db: version 0 (no upgrade): nothing to do",
               "syslog.db: version 0 (current version 1): a run backs it up and upgrades it; it "
               "needs up to N MB of free disk space",
               "Outcome: a database cannot be read in %1 (exit status 1)",
           };
}

void tst_DbUpdate::check()
{
    QFETCH(QString, set);
    QFETCH(int, exitCode);
    QFETCH(QStringList, expected);
    TestWorkDir dir;
    SET_UP_LEGACY();
    if (set == QLatin1String("current") || set == QLatin1String("qc missing"))
        QCOMPARE(run(program, {QStringLiteral("update.log")}).exitCode, 0);
    if (set == QLatin1String("qc missing"))
        QVERIFY(QFile::remove(QStringLiteral("qc.db")));
    if (set == QLatin1String("hot journal")) {
        QVERIFY(QDir().mkdir(QStringLiteral("crash")));
        QVERIFY(interruptWrite(QStringLiteral("crash")));
        for (const char *file : {"data.db", "data.db-journal"}) {
            const QString name = QLatin1String(file);
            QFile::remove(name);
            QVERIFY(QFile::rename(QStringLiteral("crash/") + name, name));
        }
        QVERIFY(QDir().rmdir(QStringLiteral("crash")));
        QVERIFY(QFileInfo::exists(QStringLiteral("data.db-journal")));
    }
    if (set == QLatin1String("unreadable")) {
        QVERIFY(QFile::remove(QStringLiteral("profile.db")));
        QVERIFY(writeFile(QStringLiteral("data.db"), QByteArray(4096, 'x')));
    }
    expected.last() = expected.last().arg(QDir::currentPath());
    // Read before the hold: closing a file releases every lock the process
    // holds on it.
    QMap<QString, QByteArray> bytes;
    for (const QString &entry : tree(dir.path())) {
        const QString name = entry.section(QLatin1Char(' '), 0, 0);
        if (QFileInfo(name).isFile())
            bytes.insert(name, readFile(name));
    }
    // The workstation application in the middle of a write.
    QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "holder");
    holder.setDatabaseName(QStringLiteral("data.db"));
    QVERIFY(holder.open());
    QSqlQuery hold(holder);
    if (set == QLatin1String("held")) {
        QVERIFY(hold.exec(QStringLiteral("begin exclusive transaction")));
        QVERIFY(hold.exec(QStringLiteral("delete from patient")));
    }
    const QStringList before = tree(dir.path());

    const Run result = run(program, {QStringLiteral("--check")});
    const QStringList after = tree(dir.path());
    if (set == QLatin1String("held"))
        QVERIFY(hold.exec(QStringLiteral("rollback transaction")));
    hold.finish();
    holder.close();
    hold = QSqlQuery();
    holder = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("holder"));
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.exitCode, exitCode);
    QCOMPARE(result.err, QString());
    QString out = result.out;
    out.replace(QRegularExpression(QStringLiteral("up to [0-9]+\\.[0-9] MB")),
        QStringLiteral("up to N MB"));
    QCOMPARE(out, expected.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    QCOMPARE(after, before);
    for (auto it = bytes.cbegin(); it != bytes.cend(); ++it)
        QVERIFY2(readFile(it.key()) == it.value(), qPrintable(it.key()));
}

// A clean run over never-upgraded databases logs no warning: each upgrader's
// connection is gone before the next one registers the default connection.
void tst_DbUpdate::cleanRunLogsNoWarning()
{
    TestWorkDir dir;
    SET_UP_LEGACY();
    const Run result = run(program, {QStringLiteral("update.log")});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.err, QString());
    const QStringList lines = readLines(QStringLiteral("update.log"));
    QVERIFY(lines.size() > 2);
    QCOMPARE(lines.filter(QStringLiteral("Warning:")), QStringList());
    QCOMPARE(lines.filter(QStringLiteral("connection")), QStringList());
    QVERIFY(lines.last().startsWith(QLatin1String("Debug: dbupdate finished: ")));
    // A second, up-to-date run is as clean.
    QCOMPARE(run(program, {QStringLiteral("update.log")}).exitCode, 0);
    QCOMPARE(
        readLines(QStringLiteral("update.log")).filter(QStringLiteral("Warning:")), QStringList());
}

// The dumps the tests compare write texts as SQL literals: a quote inside a
// text is doubled, so texts that differ only in their quotes dump apart.
void tst_DbUpdate::dumpDoublesQuotes()
{
    TestWorkDir dir;
    const QString file = QStringLiteral("quotes.db");
    withDatabase(file, [](QSqlDatabase db) {
        QSqlQuery query(db);
        QVERIFY2(query.exec(QStringLiteral("create table t (a, b)")),
            qPrintable(query.lastError().text()));
        QVERIFY2(
            query.exec(QStringLiteral("insert into t values ('it''s', 'x'), ('it', 's'', ''x')")),
            qPrintable(query.lastError().text()));
    });
    const QStringList rows = dump(file).filter(QRegularExpression(QStringLiteral("^t: ")));
    QCOMPARE(rows,
        QStringList({QStringLiteral("t: 'it''s', 'x'"), QStringLiteral("t: 'it', 's'', ''x'")}));
}

QTEST_GUILESS_MAIN(tst_DbUpdate)
#include "tst_dbupdate.moc"
