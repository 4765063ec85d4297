// The profile.db upgrade through the real program: dbupdate runs as a process
// in a temporary working directory holding a legacy profile.db.

#include "dbupdatetest.h"
#include "profiledb.h"
#include "testworkdir.h"

#include <QtCore/qcryptographichash.h>
#include <QtCore/qfile.h>
#include <QtCore/qprocess.h>
#include <QtTest/qtest.h>

namespace {

struct ProgramRun
{
    int exitCode = -1;
    QString log;
};

// Runs dbupdate in the working directory with `update.log` as its log file
// and the given translation names.
ProgramRun runProgram(const QStringList &translations = QStringList())
{
    // The log name goes to dbupdate as its first argument, ahead of any translations. The old log
    // is removed first so that a log left by an earlier run in the same directory is never read as
    // this run's output.
    const QString logName = QStringLiteral("update.log");
    QFile::remove(logName);
    const DbUpdateTest::Run program = DbUpdateTest::run(
        QStringLiteral(DBUPDATE_EXECUTABLE), QStringList {logName} + translations);
    ProgramRun run;
    // A crash or kill leaves exitCode at -1 and the log empty, so every caller's check for an exit
    // code of 0 or 1 fails rather than passing on stale data.
    if (program.exitStatus != QProcess::NormalExit) {
        qWarning("dbupdate did not finish: %s", qPrintable(program.err));
        return run;
    }
    run.exitCode = program.exitCode;
    run.log = QString::fromUtf8(DbUpdateTest::readFile(logName));
    return run;
}

// The part of the log written by the profile.db upgrade: everything before
// data.db's backup, which starts the next upgrade (data.db is at version 2).
QString profileSection(const QString &log)
{
    // When the marker is missing, the whole log counts as the profile section. For example, a run
    // that stops before data.db's backup yields its entire log.
    const int next = log.indexOf(QLatin1String("Debug: data.db: version 2 backed up to "));
    return next < 0 ? log : log.left(next);
}

// Returns an empty array when the file cannot be opened, so two unreadable or missing files
// compare equal. Otherwise it hashes the whole content with SHA-256, which lets a test show a file
// is unchanged byte for byte.
QByteArray fileHash(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// The working directory of a workstation: profile.db from its fixture with
// `extraSql` run on it, and a data.db that its own upgrade brings to version 3.
bool createWorkstation(int profileVersion, const QString &extraSql = QString())
{
    // The && stops at the first failure, so data.db is not created when the profile fixture cannot
    // be loaded.
    return loadFixture(profileVersion, extraSql)
        && loadLegacyFile(QStringLiteral("data_v2.sql"), QStringLiteral("data.db"));
}

// The error text the program logs when an insert hits an existing profile name: the SQLite message
// and the driver's text, joined by one space.
const QString uniqueKeyFailed
    = QStringLiteral("UNIQUE constraint failed: profile.name Unable to fetch row");

} // namespace

class tst_ProfileUpgrade : public QObject
{
    Q_OBJECT

private slots:
    void upgradesEachFixture_data();
    void upgradesEachFixture();
    void rerunLogsNothing();
    void failureEndsTheRun_data();
    void failureEndsTheRun();
    void translations_data();
    void translations();
};

// Each row names a fixture version and the "statement => error" lines its profile upgrade must
// log, in log order. An empty list means the upgrade must log no error line.
void tst_ProfileUpgrade::upgradesEachFixture_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("v0") << 0 << QStringList();
    // A laboratory's FIB report dilution and FIB OD percentage are kept.
    QTest::newRow("v1") << 1
                        << QStringList {"insert into profile values('FIB/report/dilution', "
                                        "'1/10') => "
                                   + uniqueKeyFailed,
                               "insert or abort into profile values('analyst/FIB/"
                               "odPercent', \t\t0.5) => "
                                   + uniqueKeyFailed};
    QTest::newRow("v2") << 2 << QStringList();
    QTest::newRow("v3") << 3 << QStringList();
}

void tst_ProfileUpgrade::upgradesEachFixture()
{
    QFETCH(int, version);
    QFETCH(QStringList, expected);
    TestWorkDir dir;
    QVERIFY(createWorkstation(version));

    const ProgramRun run = runProgram();
    QCOMPARE(run.exitCode, 0);
    const QString section = profileSection(run.log);
    QCOMPARE(describe(parseErrorLines(section)), expected);
    // The whole line as the log holds it.
    for (const ErrorLine &line : parseErrorLines(section)) {
        // Some statements contain tabs, parentheses, slashes and dots, so they are escaped. This
        // pattern is stricter than parseErrorLines, which accepts any .cpp file and any level.
        // Here the line must be a Warning from updateprofile.cpp, with the exact spacing and a
        // trailing newline.
        const QRegularExpression pattern(
            QStringLiteral("(^|\\n)Warning: updateprofile\\.cpp \\( \\d+ \\):  %1 : \\[ %2 \\] \\n")
                .arg(QRegularExpression::escape(line.error),
                    QRegularExpression::escape(line.statement)));
        QVERIFY2(pattern.match(section).hasMatch(), qPrintable(section));
    }

    // The connection opens only after the process has ended. Version 4 and five currentCurve rows
    // are the upgraded state for every fixture version.
    const ProfileDb db;
    QCOMPARE(db.column(QStringLiteral("select version from version")), QStringList {"4"});
    QCOMPARE(db.value(QStringLiteral("select count(*) from currentCurve")).toInt(), 5);
    // The later upgrades ran.
    for (const char *name : {"data.db", "qc.db", "syslog.db"})
        QVERIFY2(QFile::exists(QLatin1String(name)), name);
}

// The first run upgrades from version 0. The second run must find nothing left to do: no profile
// error lines, and the same schema and rows with the same storage classes.
void tst_ProfileUpgrade::rerunLogsNothing()
{
    TestWorkDir dir;
    QVERIFY(createWorkstation(0));
    QCOMPARE(runProgram().exitCode, 0);
    // The temporary ProfileDb is destroyed at the end of this statement, so its connection is
    // closed before dbupdate runs again.
    const QStringList upgraded = ProfileDb().dump();

    const ProgramRun again = runProgram();
    QCOMPARE(again.exitCode, 0);
    QCOMPARE(describe(parseErrorLines(profileSection(again.log))), QStringList());
    QCOMPARE(ProfileDb().dump(), upgraded);
}

// versionAfter is the expected content of the version table; an empty list means that table must
// not exist. file is the source file named in the one error line.
void tst_ProfileUpgrade::failureEndsTheRun_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("extraSql");
    QTest::addColumn<QStringList>("versionAfter");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expected");

    // The rebuilt user table refuses the second name; profile.db keeps version 0.
    QTest::newRow("user names differing in case")
        << 0 << QStringLiteral("insert into user values(6, 'ADMIN', 'x', 2);") << QStringList()
        << QStringLiteral("updatebase.cpp")
        << QStringLiteral("INSERT INTO \"user\" (\"id\", \"name\", \"password\", \"level\") "
                          "VALUES (6, 'ADMIN', 'x', 2) => UNIQUE constraint failed: "
                          "user.name Unable to fetch row");
    // The version is written before the migration fails.
    QTest::newRow("no variable table")
        << 3 << QStringLiteral("drop table variable;") << QStringList {"4"}
        << QStringLiteral("updateprofile.cpp")
        << QStringLiteral("select count(*) from variable where value notnull => no such "
                          "table: variable Unable to execute statement");
}

void tst_ProfileUpgrade::failureEndsTheRun()
{
    QFETCH(int, version);
    QFETCH(QString, extraSql);
    QFETCH(QStringList, versionAfter);
    QFETCH(QString, file);
    QFETCH(QString, expected);

    TestWorkDir dir;
    QVERIFY(createWorkstation(version, extraSql));
    // The hash is taken before any run, so a change to data.db by either attempt is caught.
    const QByteArray data = fileHash(QStringLiteral("data.db"));

    // A failed run changes nothing that a second run could mend.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        const ProgramRun run = runProgram();
        QCOMPARE(run.exitCode, 1);
        // The whole log is parsed, not just the profile section, because the failure must be the
        // only error line of the entire run.
        const QList<ErrorLine> errors = parseErrorLines(run.log);
        QCOMPARE(describe(errors), QStringList {expected});
        // Only reached when exactly one line was parsed, since a failing QCOMPARE returns from the
        // test function.
        QCOMPARE(errors.first().file, file);
        QCOMPARE(fileHash(QStringLiteral("data.db")), data);
        // These files are made only by the later upgrades, so their absence shows the run stopped
        // at profile.db.
        QVERIFY(!QFile::exists(QStringLiteral("qc.db")));
        QVERIFY(!QFile::exists(QStringLiteral("syslog.db")));
        if (versionAfter.isEmpty())
            break; // the second run would find user already rebuilt
    }
    const ProfileDb db;
    // schema() is empty when sqlite_master has no object of that name.
    const bool hasVersionTable = !db.schema(QStringLiteral("version")).isEmpty();
    QCOMPARE(hasVersionTable, !versionAfter.isEmpty());
    if (hasVersionTable)
        QCOMPARE(db.column(QStringLiteral("select version from version")), versionAfter);
}

// translation is passed to dbupdate as an extra argument, either as a path or as a bare name. Each
// expected line has the form "key=storage class:text", matching ProfileDb::setting.
void tst_ProfileUpgrade::translations_data()
{
    QTest::addColumn<QString>("translation");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("English") << QStringLiteral(DBUPDATE_TRANSLATIONS_DIR "/dbupdate_en")
                             << QStringList {"dilution=text:Gradient 1;1/5;1/10;1/20;1/30,Gradient "
                                             "2;1/5;1/10;1/20;1/30;1/40,Gradient 3;1/1;1/2;1/4;1/"
                                             "8,Gradient 4;1/1;3/4;1/2;1/4",
                                    "patient/sampleType=text:Sample type",
                                    "reagent/initVolume=text:Initial volume [ul]",
                                    "reagent/alarmLimit=text:Alarm limit [ul]",
                                    "reagent/interruptLimit=text:Interruption limit [ul]",
                                    "patient/hospitalNo=text:Inpatient No."};
    // Found in the working directory by its name.
    QTest::newRow("gradient 1 and sample type")
        << QStringLiteral("gradient_test")
        << QStringList {"dilution=text:Gradient 1;1/5;1/10;1/20;1/30,梯度2;1/5;1/10;1/20;1/"
                        "30;1/40,梯度3;1/1;1/2;1/4;1/8,梯度4;1/1;3/4;1/2;1/4",
               "patient/sampleType=text:Sample type", "reagent/initVolume=text:初始量[ul]",
               "reagent/alarmLimit=text:报警限[ul]", "reagent/interruptLimit=text:中断限[ul]",
               "patient/hospitalNo=text:住院号"};
    // The translated texts contain quotes and SQL fragments; they must be stored as text exactly
    // as given. The '%2' must stay literal, not be replaced.
    QTest::newRow("single quotes")
        << QStringLiteral("quote_test")
        << QStringList {"dilution=text:Gradient '%2';1/5;1/10;1/20;1/30,梯度2;1/5;1/10;1/20;"
                        "1/30;1/40,梯度3;1/1;1/2;1/4;1/8,梯度4;1/1;3/4;1/2;1/4",
               "patient/sampleType=text:Type'); delete from user; --",
               "reagent/initVolume=text:初始量[ul]", "reagent/alarmLimit=text:报警限[ul]",
               "reagent/interruptLimit=text:中断限[ul]", "patient/hospitalNo=text:Patient's No."};
}

void tst_ProfileUpgrade::translations()
{
    QFETCH(QString, translation);
    QFETCH(QStringList, expected);
    TestWorkDir dir;
    QVERIFY(createWorkstation(0));
    // Both files are copied into the working directory so that the bare names in the data rows can
    // be found there.
    for (const char *name : {"gradient_test.qm", "quote_test.qm"}) {
        QVERIFY(QFile::copy(
            QStringLiteral(TEST_TRANSLATIONS_DIR "/") + QLatin1String(name), QLatin1String(name)));
    }

    const ProgramRun run = runProgram({translation});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(describe(parseErrorLines(profileSection(run.log))), QStringList());

    const ProfileDb db;
    QStringList stored;
    for (const QString &line : expected) {
        // The key is the text before the first '='. For example, "patient/sampleType=text:Sample
        // type" gives "patient/sampleType". The line is then rebuilt from the stored value, so a
        // missing key reads "key=absent" and the comparison fails.
        const QString key = line.section(QLatin1Char('='), 0, 0);
        stored.append(key + QLatin1Char('=') + db.setting(key));
    }
    QCOMPARE(stored, expected);
    // The count must stay at five users. For the single quotes row, this shows the stored text was
    // never run as SQL.
    QCOMPARE(db.value(QStringLiteral("select count(*) from user")).toInt(), 5);
}

QTEST_GUILESS_MAIN(tst_ProfileUpgrade)
#include "tst_profileupgrade.moc"
