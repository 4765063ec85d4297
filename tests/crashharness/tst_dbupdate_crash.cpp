/*
 * Builds each start set of legacy databases once, then, for each point the killer library can
 * count, copies a set to a fresh folder, kills the program there just before that point and runs
 * it again with no killer. The uninterrupted run under the killer (with `at` 0) both gives the
 * reference dumps and tells how many points of a kind a run has, so the points tried follow from
 * that count through choosePoints. The start sets live in m_dir and are only ever copied, never
 * run on, after initTestCase has built them. An upgrade, a restore and a compaction are each
 * checked this way, each comparing exact dumps, integrity checks and leftover files.
 */
#include "dbupdatekiller.h"
#include "dbupdatetest.h"
#include "exactdump.h"

#include <QtCore/qregularexpression.h>
#include <QtCore/qset.h>
#include <QtCore/qtemporarydir.h>
#include <QtTest/qtest.h>

#include <algorithm>

using namespace CrashHarness;
using namespace DbUpdateTest;

// The shipped program killed just before one of its statements or disk
// syncs, then run again as an installer would after a power cut, with no
// manual step: the second run must exit 0, leave every database exactly as
// one uninterrupted run leaves it, and say in its log that the run before it
// was interrupted.
//
// DBUPDATE_CRASH_ALL=1 tries every point of every start set instead of an
// even spread (scripts/crash-all.sh).
namespace {

const QString program = QStringLiteral(DBUPDATE_PROGRAM);
// The order matches StartSet::fixtures: the i-th fixture is loaded into the i-th file here.
const QStringList databases = {"profile.db", "data.db", "qc.db", "syslog.db"};

struct StartSet
{
    const char *name;
    QStringList fixtures; // profile.db, data.db, qc.db, syslog.db
    // When true, initTestCase runs the program once on the loaded fixtures, so "up to date" starts
    // from the same version 0 fixtures as "version 0" but already upgraded.
    bool upgraded; // the fixtures after one uninterrupted run
};

const StartSet startSets[] = {
    {"up to date", {"profile_v0", "data_v0", "qc_v0", "syslog_v0"}, true},
    {"version 0", {"profile_v0", "data_v0", "qc_v0", "syslog_v0"}, false},
    {"mixed", {"profile_v2", "data_v1", "qc_v0", "syslog_v0"}, false},
};

using Snapshot = QMap<QString, QStringList>;

// Keyed by file name; a file that is absent dumps as the single line "<missing>", so a missing
// database still compares equal only to another missing one.
Snapshot snapshot(const QString &dir)
{
    Snapshot result;
    for (const QString &db : databases)
        result.insert(db, exactDump(QDir(dir).filePath(db)));
    return result;
}

// A database missing from `from` is skipped, not an error, so the copy has the same set of files.
// QFile::copy does not overwrite, so `to` is expected to hold none of them yet.
bool copyDatabases(const QString &from, const QString &to)
{
    if (!QDir().mkpath(to))
        return false;
    for (const QString &db : databases) {
        const QString source = QDir(from).filePath(db);
        if (QFileInfo::exists(source) && !QFile::copy(source, QDir(to).filePath(db)))
            return false;
    }
    return true;
}

// Every point when asked for all or when there are few, else `spread` points
// evenly from the first to the last.
QList<int> choosePoints(int count, int spread)
{
    QList<int> points;
    // Every point is taken when spread is 0 or negative, when the run has no more points than
    // spread, or when DBUPDATE_CRASH_ALL is set to a non-zero number.
    if (spread <= 0 || count <= spread || qEnvironmentVariableIntValue("DBUPDATE_CRASH_ALL")) {
        for (int k = 1; k <= count; ++k)
            points.append(k);
        return points;
    }
    for (int i = 0; i < spread; ++i)
        points.append(1 + int(qint64(i) * (count - 1) / (spread - 1)));
    // The list is ascending, so std::unique drops any repeated point.
    points.erase(std::unique(points.begin(), points.end()), points.end());
    return points;
}

// How a database differs from the reference: the number of differing lines
// and the first of them on each side.
QString difference(const QStringList &expected, const QStringList &actual)
{
    // The index of the first line where the two dumps differ, or the length of the shorter one
    // when one is a prefix of the other.
    int first = 0;
    while (
        first < expected.size() && first < actual.size() && expected.at(first) == actual.at(first))
        ++first;
    const auto lineAt = [first](const QStringList &lines) {
        // Past the end of a side, "<end>" stands for that side's line, and long lines are cut to
        // 300 characters.
        return first < lines.size() ? lines.at(first).left(300) : QStringLiteral("<end>");
    };
    // The counts come from sets, so a line repeated in one dump and present once in the other
    // counts as neither missing nor extra.
    const QSet<QString> expectedSet(expected.cbegin(), expected.cend());
    const QSet<QString> actualSet(actual.cbegin(), actual.cend());
    return QStringLiteral("%1 lines missing, %2 extra (of %3); first difference at line %4:\n"
                          "        expected: %5\n        found:    %6")
        .arg((expectedSet - actualSet).size())
        .arg((actualSet - expectedSet).size())
        .arg(expected.size())
        .arg(first + 1)
        .arg(lineAt(expected), lineAt(actual));
}

// The part of a log from byte `from` up to byte `to` (-1: its end).
QString logPart(const QString &file, qint64 from, qint64 to = -1)
{
    QFile log(file);
    if (!log.open(QIODevice::ReadOnly) || !log.seek(from))
        return QString();
    // With `to` -1 everything from `from` on is read; a log that cannot be opened, or whose seek
    // fails, gives an empty text.
    return QString::fromUtf8(to < 0 ? log.readAll() : log.read(to - from));
}

// What a log says beyond its plan and progress: how many warnings it has,
// the first line of the first few, and its last line.
QString logExcerpt(const QString &text)
{
    const QRegularExpression messageStart(QStringLiteral("^(Debug|Warning|Critical|Fatal): "));
    // Only lines starting with a Qt message type (Debug, Warning, Critical, Fatal) are kept, each
    // cut to 240 characters.
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QStringList messages;
    for (const QString &line : lines) {
        // Qt's note that an upgrader replaced the previous connection is
        // part of every run.
        if (line.contains(messageStart)
            && !line.contains(QLatin1String("duplicate connection name")))
            messages.append(line.left(240));
    }
    QStringList excerpt;
    // Warnings are the Warning, Critical and Fatal lines; their count and the first three are
    // shown, and the last message of any type is added unless it is already among those three.
    const QStringList warnings = messages.filter(QRegularExpression(QStringLiteral("^[WCF]")));
    if (!warnings.isEmpty())
        excerpt.append(QStringLiteral("(warning lines: %1)").arg(warnings.size()));
    excerpt.append(warnings.mid(0, 3));
    if (!messages.isEmpty() && !excerpt.contains(messages.last()))
        excerpt.append(messages.last());
    return QLatin1String("        | ") + excerpt.join(QLatin1String("\n        | "));
}

// Backups are named after their database and old version; each one that is
// in place must hold its database as it was before any run.
QStringList checkBackups(const QString &work, const Snapshot &before)
{
    QStringList faults;
    QDir backups(QDir(work).filePath(QStringLiteral("backup")));
    for (const QString &name : backups.entryList({QStringLiteral("*.db")}, QDir::Files)) {
        // The database is the part of the backup name before the first "-v": "data-v0-x.db" gives
        // "data.db".
        const QString db = name.section(QLatin1String("-v"), 0, 0) + QLatin1String(".db");
        const QString file = backups.filePath(name);
        const QString integrity = integrityCheck(file);
        // The dump is compared only for a backup that passes its integrity check, so a damaged
        // backup yields one fault, not two.
        if (integrity != QLatin1String("ok"))
            faults.append(QStringLiteral("backup/%1: integrity: %2").arg(name, integrity));
        else if (!before.contains(db) || exactDump(file) != before.value(db))
            faults.append(QStringLiteral("backup/%1 does not hold %2 as it was before the run")
                              .arg(name, db));
    }
    return faults;
}

// A folder with its subfolders (the databases and backup/).
bool copyTree(const QString &from, const QString &to)
{
    // Copies hidden entries too and recurses into subfolders; the first failed copy ends it with
    // false, leaving a partial tree.
    if (!QDir().mkpath(to))
        return false;
    const QDir source(from);
    for (const QFileInfo &entry :
        source.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString target = QDir(to).filePath(entry.fileName());
        if (entry.isDir() ? !copyTree(entry.filePath(), target)
                          : !QFile::copy(entry.filePath(), target))
            return false;
    }
    return true;
}

} // namespace

class tst_DbUpdateCrash : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void killedAndRunAgain_data();
    void killedAndRunAgain();
    void restoreKilledAndRunAgain_data();
    void restoreKilledAndRunAgain();
    void compactKilledAndRunAgain_data();
    void compactKilledAndRunAgain();

private:
    // The folder of a start set inside m_dir, named after StartSet::name and filled by
    // initTestCase.
    QString setPath(const QString &name) const { return m_dir.filePath(name); }

    // Lives as long as the test object, so every start set stays in place for all test functions.
    QTemporaryDir m_dir;
};

void tst_DbUpdateCrash::initTestCase()
{
    // DBUPDATE_PROGRAM and DBUPDATE_KILLER come from the build; without either every later run
    // would fail without telling why.
    QVERIFY2(QFileInfo(program).isExecutable(), qPrintable(program));
    QVERIFY2(QFileInfo::exists(QStringLiteral(DBUPDATE_KILLER)), DBUPDATE_KILLER);
    QVERIFY2(m_dir.isValid(), qPrintable(m_dir.errorString()));
    for (const StartSet &set : startSets) {
        const QString dir = setPath(QString::fromLatin1(set.name));
        QVERIFY(QDir().mkpath(dir));
        for (int i = 0; i < databases.size(); ++i) {
            const QString sql
                = QStringLiteral(LEGACY_FIXTURES_DIR "/%1.sql").arg(set.fixtures.at(i));
            QString error;
            QVERIFY2(loadSql(sql, QDir(dir).filePath(databases.at(i)), &error),
                qPrintable(sql + QLatin1String(": ") + error));
        }
        if (!set.upgraded)
            continue;
        // The upgrade run gets no killer environment, so it is a plain run of the program.
        const Run upgrade = run(program, {QStringLiteral("update.log")}, dir);
        QVERIFY2(upgrade.exitStatus == QProcess::NormalExit && upgrade.exitCode == 0,
            qPrintable(upgrade.err));
        // Removing the backups and the log makes the upgraded set look like a folder that was
        // never run on, so a later run's log and backups come only from that run.
        QVERIFY(QDir(QDir(dir).filePath(QStringLiteral("backup"))).removeRecursively());
        QVERIFY(QFile::remove(QDir(dir).filePath(QStringLiteral("update.log"))));
    }
}

void tst_DbUpdateCrash::killedAndRunAgain_data()
{
    QTest::addColumn<QString>("set");
    QTest::addColumn<QString>("kind");
    // The number of points to spread over a run; 0 takes every point.
    QTest::addColumn<int>("spread"); // 0: every point

    // An up-to-date set has few points, so every one of them is tried.
    QTest::newRow("up to date, every statement") << "up to date"
                                                 << "step" << 0;
    QTest::newRow("up to date, every sync") << "up to date"
                                            << "sync" << 0;
    for (const char *set : {"version 0", "mixed"}) {
        QTest::addRow("%s, statements", set) << set << "step" << 100;
        QTest::addRow("%s, syncs", set) << set << "sync" << 40;
    }
}

void tst_DbUpdateCrash::killedAndRunAgain()
{
    QFETCH(QString, set);
    QFETCH(QString, kind);
    QFETCH(int, spread);
    const QString start = setPath(set);
    // Taken before any run, for checkBackups to compare each backup with the file it was made
    // from.
    const Snapshot before = snapshot(start);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    // The reference: one uninterrupted run, which also tells how many
    // points a run has.
    const QString reference = dir.filePath(QStringLiteral("reference"));
    QVERIFY(copyDatabases(start, reference));
    const QString countFile = dir.filePath(QStringLiteral("reference.counts"));
    const Run complete
        = run(program, {QStringLiteral("update.log")}, reference, killerEnvironment(countFile));
    QVERIFY2(complete.exitStatus == QProcess::NormalExit && complete.exitCode == 0,
        qPrintable(complete.err));
    // pointCount gives -1 for a kind the report does not list, which the next check rejects like a
    // run with no points.
    const int count = pointCount(readKillerReport(countFile), kind);
    QVERIFY2(count > 0, qPrintable(QStringLiteral("no %1 points in a run").arg(kind)));
    const Snapshot expected = snapshot(reference);

    const QList<int> points = choosePoints(count, spread);
    QStringList divergences;
    int onlyInBackups = 0;
    QStringList unreported; // points after which the next run did not say so
    for (const int k : points) {
        const QString work = dir.filePath(QStringLiteral("run-%1").arg(k));
        const QString reportFile = dir.filePath(QStringLiteral("run-%1.report").arg(k));
        const QString logFile = QDir(work).filePath(QStringLiteral("update.log"));
        // Each point starts from its own copy of the start set, so one killed run cannot affect
        // the next.
        QVERIFY(copyDatabases(start, work));

        const Run killed = run(
            program, {QStringLiteral("update.log")}, work, killerEnvironment(reportFile, kind, k));
        const KillerReport report = readKillerReport(reportFile);
        // A CrashExit with an empty point would mean the process died for another reason; an exit
        // before the point means the run has fewer points than the reference run.
        QVERIFY2(killed.exitStatus == QProcess::CrashExit && !report.point.isEmpty(),
            qPrintable(QStringLiteral("%1 %2: the run ended before it (%3 points in the "
                                      "reference run); exit %4\n%5")
                           .arg(kind)
                           .arg(k)
                           .arg(count)
                           .arg(killed.exitCode)
                           .arg(killed.err)));
        // The log is appended to by both runs, so its size here splits it into the killed run's
        // part and the next run's part.
        const qint64 killedLogSize = QFileInfo(logFile).size();

        // The second run has no killer, as an installer's rerun would.
        const Run again = run(program, {QStringLiteral("update.log")}, work);
        QStringList faults;
        if (again.exitStatus != QProcess::NormalExit || again.exitCode != 0)
            faults.append(QStringLiteral("the next run exited with %1 %2")
                              .arg(again.exitStatus == QProcess::NormalExit
                                      ? QStringLiteral("status")
                                      : QStringLiteral("a crash, status"))
                              .arg(again.exitCode));
        for (const QString &db : databases) {
            const QString file = QDir(work).filePath(db);
            const QString integrity = integrityCheck(file);
            if (integrity != QLatin1String("ok"))
                faults.append(QStringLiteral("%1: integrity: %2").arg(db, integrity));
            const QStringList actual = exactDump(file);
            // The reference dump is compared even for a database that failed its integrity check,
            // so both faults are listed.
            if (actual != expected.value(db))
                faults.append(
                    db + QLatin1String(" differs: ") + difference(expected.value(db), actual));
        }
        // Every killed run leaves at least its lock behind.
        if (!logPart(logFile, killedLogSize)
                 .contains(QLatin1String("interrupted"), Qt::CaseInsensitive))
            unreported.append(QString::number(k));

        const QStringList backupFaults = checkBackups(work, before);
        if (!faults.isEmpty() || !backupFaults.isEmpty()) {
            // Backup faults are appended last, so when they are all the faults, the count of
            // faults equals the count of backup faults.
            faults.append(backupFaults);
            divergences.append(QStringLiteral("%1\n    %2\n    log of the killed run:\n%3\n"
                                              "    log of the next run:\n%4")
                                   .arg(report.point, faults.join(QLatin1String("\n    ")),
                                       logExcerpt(logPart(logFile, 0, killedLogSize)),
                                       logExcerpt(logPart(logFile, killedLogSize))));
            qWarning("divergence: %s", qPrintable(divergences.last()));
            // Counts the points whose only faults were in backups, for the summary line.
            if (faults.size() == backupFaults.size())
                ++onlyInBackups;
        }
        // Each point's folder and report are removed once checked, so only one copy of the
        // databases exists at a time.
        QVERIFY(QDir(work).removeRecursively());
        QFile::remove(reportFile);
    }

    // One line for scripts/crash-all.sh to collect.
    qInfo("crash points: %s, %s: %lld of %d tried, %lld divergences (%d only in a backup), "
          "%lld next runs silent about the interruption",
        qPrintable(set), qPrintable(kind), qlonglong(points.size()), count,
        qlonglong(divergences.size()), onlyInBackups, qlonglong(unreported.size()));
    // Both results are checked only after every point has run, so one run lists every divergence
    // rather than the first.
    QVERIFY2(divergences.isEmpty(),
        qPrintable(QStringLiteral("%1 of %2 kill points diverge from an uninterrupted run")
                       .arg(divergences.size())
                       .arg(points.size())));
    QVERIFY2(unreported.isEmpty(),
        qPrintable(QStringLiteral("the next run's log does not say that the previous run was "
                                  "interrupted, after %1 %2")
                       .arg(kind, unreported.join(QLatin1String(", ")))));
}

void tst_DbUpdateCrash::restoreKilledAndRunAgain_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("spread"); // 0: every point

    QTest::newRow("every statement") << "step" << 0;
    QTest::newRow("every sync") << "sync" << 0;
    QTest::newRow("every rename, unlink and link") << "entry" << 0;
}

// `dbupdate --restore` killed at a point: data.db is then either the file it
// was or the backup's content, never a mix, and the same command run again
// completes the restore, with the replaced database kept as a backup.
void tst_DbUpdateCrash::restoreKilledAndRunAgain()
{
    QFETCH(QString, kind);
    QFETCH(int, spread);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The legacy set upgraded, with the backups of its first run.
    const QString start = dir.filePath(QStringLiteral("start"));
    QVERIFY(QDir().mkpath(start));
    for (int i = 0; i < databases.size(); ++i) {
        // The same legacy version 0 fixtures as the "version 0" start set, in the order of
        // `databases`.
        const QString sql
            = QStringLiteral(LEGACY_FIXTURES_DIR "/%1.sql")
                  .arg(QStringList {"profile_v0", "data_v0", "qc_v0", "syslog_v0"}.at(i));
        QString error;
        QVERIFY2(loadSql(sql, QDir(start).filePath(databases.at(i)), &error), qPrintable(error));
    }
    // This run has no log argument and no killer; it upgrades the set and leaves its backups in
    // backup/.
    QCOMPARE(run(program, {}, start).exitCode, 0);
    const QStringList dataBackups = QDir(QDir(start).filePath(QStringLiteral("backup")))
                                        .entryList({QStringLiteral("data-v0-*.db")});
    // Exactly one backup of data.db from version 0 is expected, so the restore has a single
    // candidate.
    QCOMPARE(dataBackups.size(), 1);
    const QString backup = QStringLiteral("backup/") + dataBackups.first();
    const QByteArray backupBytes = readFile(QDir(start).filePath(backup));
    const QStringList old = exactDump(QDir(start).filePath(QStringLiteral("data.db")));
    const QStringList restored = exactDump(QDir(start).filePath(backup));
    // If the upgraded data.db and the backup dumped alike, the checks below could not tell which
    // of the two a killed restore left.
    QVERIFY(old != restored);

    const QString reference = dir.filePath(QStringLiteral("reference"));
    // copyTree, not copyDatabases, because the restore needs backup/ beside the databases.
    QVERIFY(copyTree(start, reference));
    const QString countFile = dir.filePath(QStringLiteral("reference.counts"));
    // The backup path is relative, resolved against the folder the program runs in.
    const Run complete = run(
        program, {QStringLiteral("--restore"), backup}, reference, killerEnvironment(countFile));
    QVERIFY2(complete.exitStatus == QProcess::NormalExit && complete.exitCode == 0,
        qPrintable(complete.out + complete.err));
    const int count = pointCount(readKillerReport(countFile), kind);
    QVERIFY2(count > 0, qPrintable(QStringLiteral("no %1 points in a restore").arg(kind)));

    const QList<int> points = choosePoints(count, spread);
    QStringList divergences;
    for (const int k : points) {
        const QString work = dir.filePath(QStringLiteral("run-%1").arg(k));
        const QString reportFile = dir.filePath(QStringLiteral("run-%1.report").arg(k));
        QVERIFY(copyTree(start, work));
        const QString data = QDir(work).filePath(QStringLiteral("data.db"));

        const Run killed = run(program, {QStringLiteral("--restore"), backup}, work,
            killerEnvironment(reportFile, kind, k));
        const KillerReport report = readKillerReport(reportFile);
        QVERIFY2(killed.exitStatus == QProcess::CrashExit && !report.point.isEmpty(),
            qPrintable(QStringLiteral("%1 %2: the restore ended before it (%3 points); exit %4\n%5")
                           .arg(kind)
                           .arg(k)
                           .arg(count)
                           .arg(killed.exitCode)
                           .arg(killed.out + killed.err)));
        QStringList faults;
        const QStringList between = exactDump(data);
        // Right after the kill, data.db must be one whole file or the other; the difference is
        // reported against the backup's content.
        if (between != old && between != restored)
            faults.append(QStringLiteral("after the kill data.db is neither the old file nor the "
                                         "backup: ")
                + difference(restored, between));
        if (integrityCheck(data) != QLatin1String("ok"))
            faults.append(
                QStringLiteral("after the kill data.db: integrity: ") + integrityCheck(data));

        const Run again = run(program, {QStringLiteral("--restore"), backup}, work);
        if (again.exitStatus != QProcess::NormalExit || again.exitCode != 0)
            faults.append(QStringLiteral("the same restore again exited with %1: %2")
                              .arg(again.exitCode)
                              .arg(again.out + again.err));
        // After the second restore data.db must hold the backup's data whichever state the kill
        // left.
        if (exactDump(data) != restored)
            faults.append(QStringLiteral("data.db differs from the backup: ")
                + difference(restored, exactDump(data)));
        // The backup is compared byte for byte, not by dump, so any rewrite of it, even one
        // keeping its data, is a fault.
        if (readFile(QDir(work).filePath(backup)) != backupBytes)
            faults.append(QStringLiteral("the restored backup changed"));
        // The database it replaced is kept, sound, in backup/.
        bool oldKept = false;
        QDir backups(QDir(work).filePath(QStringLiteral("backup")));
        // The replaced database is looked for among backups named data-v3-*; any one that passes
        // its integrity check and holds the old data is enough.
        for (const QString &name : backups.entryList({QStringLiteral("data-v3-*.db")}))
            oldKept = oldKept
                || (integrityCheck(backups.filePath(name)) == QLatin1String("ok")
                    && exactDump(backups.filePath(name)) == old);
        if (!oldKept)
            faults.append(QStringLiteral("the replaced data.db is kept in no backup"));
        // "data.db?*" matches any entry whose name extends data.db, such as a journal, a
        // write-ahead log or a temporary copy left by the restore.
        const QStringList left = QDir(work).entryList(
            {QStringLiteral("data.db?*")}, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        if (!left.isEmpty())
            faults.append(QStringLiteral("left beside data.db: ") + left.join(QLatin1String(", ")));
        if (!faults.isEmpty()) {
            divergences.append(
                report.point + QLatin1String("\n    ") + faults.join(QLatin1String("\n    ")));
            qWarning("divergence: %s", qPrintable(divergences.last()));
        }
        QVERIFY(QDir(work).removeRecursively());
        QFile::remove(reportFile);
    }
    qInfo("crash points: restore, %s: %lld of %d tried, %lld divergences", qPrintable(kind),
        qlonglong(points.size()), count, qlonglong(divergences.size()));
    QVERIFY2(divergences.isEmpty(),
        qPrintable(QStringLiteral("%1 of %2 kill points of a restore diverge")
                       .arg(divergences.size())
                       .arg(points.size())));
}

void tst_DbUpdateCrash::compactKilledAndRunAgain_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("spread"); // 0: every point

    // Statements are spread over 60 points; syncs and folder entry changes are all tried.
    QTest::newRow("statements") << "step" << 60;
    QTest::newRow("every sync") << "sync" << 0;
    QTest::newRow("every rename, unlink and link") << "entry" << 0;
}

// `dbupdate --compact` killed at a point: every database still holds every
// row and passes its integrity check, whether its compaction happened or
// not, and the same command run again compacts it as one uninterrupted run
// does.
void tst_DbUpdateCrash::compactKilledAndRunAgain()
{
    QFETCH(QString, kind);
    QFETCH(int, spread);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The upgraded set, with most of data.db's and profile.db's pages free.
    const QString start = dir.filePath(QStringLiteral("start"));
    QVERIFY(copyDatabases(setPath(QStringLiteral("up to date")), start));
    for (const char *db : {"profile.db", "data.db"}) {
        QVERIFY(withDatabase(QDir(start).filePath(QLatin1String(db)), [](QSqlDatabase connection) {
            QSqlQuery query(connection);
            // 300 blobs of 3900 bytes, about 1.2 MB, are written and then dropped, so the file
            // keeps those pages as free pages for the compaction to remove.
            return query.exec(QStringLiteral("create table filler(b blob)"))
                && query.exec(QStringLiteral("with recursive n(i) as (select 1 union all select "
                                             "i + 1 from n where i < 300) insert into filler "
                                             "select randomblob(3900) from n"))
                && query.exec(QStringLiteral("drop table filler"));
        }));
    }
    // The state before any compaction; after a kill each database must match this or the
    // reference.
    const Snapshot before = snapshot(start);

    const QString reference = dir.filePath(QStringLiteral("reference"));
    QVERIFY(copyDatabases(start, reference));
    const QString countFile = dir.filePath(QStringLiteral("reference.counts"));
    const Run complete
        = run(program, {QStringLiteral("--compact")}, reference, killerEnvironment(countFile));
    QVERIFY2(complete.exitStatus == QProcess::NormalExit && complete.exitCode == 0,
        qPrintable(complete.out + complete.err));
    const int count = pointCount(readKillerReport(countFile), kind);
    QVERIFY2(count > 0, qPrintable(QStringLiteral("no %1 points in a compaction").arg(kind)));
    const Snapshot expected = snapshot(reference);
    QMap<QString, qint64> sizes;
    for (const QString &db : databases)
        sizes.insert(db, QFileInfo(QDir(reference).filePath(db)).size());
    // Shows that the compaction really shrinks data.db, by more than half, so a killed compaction
    // is tested on a real change.
    QVERIFY(sizes.value(QStringLiteral("data.db"))
        < QFileInfo(QDir(start).filePath(QStringLiteral("data.db"))).size() / 2);

    const QList<int> points = choosePoints(count, spread);
    QStringList divergences;
    for (const int k : points) {
        const QString work = dir.filePath(QStringLiteral("run-%1").arg(k));
        const QString reportFile = dir.filePath(QStringLiteral("run-%1.report").arg(k));
        QVERIFY(copyDatabases(start, work));
        const Run killed = run(
            program, {QStringLiteral("--compact")}, work, killerEnvironment(reportFile, kind, k));
        const KillerReport report = readKillerReport(reportFile);
        QVERIFY2(killed.exitStatus == QProcess::CrashExit && !report.point.isEmpty(),
            qPrintable(QStringLiteral("%1 %2: the compaction ended before it (%3 points); "
                                      "exit %4\n%5")
                           .arg(kind)
                           .arg(k)
                           .arg(count)
                           .arg(killed.exitCode)
                           .arg(killed.out + killed.err)));
        QStringList faults;
        // What any program opening the files now finds.
        for (const QString &db : databases) {
            const QString file = QDir(work).filePath(db);
            const QStringList now = exactDump(file);
            // A database is sound after the kill if it holds its data as before or as after a
            // whole compaction; the difference is reported against the earlier state.
            if (now != before.value(db) && now != expected.value(db))
                faults.append(QStringLiteral("after the kill %1 differs: ").arg(db)
                    + difference(before.value(db), now));
            if (integrityCheck(file) != QLatin1String("ok"))
                faults.append(QStringLiteral("after the kill %1: integrity: %2")
                                  .arg(db, integrityCheck(file)));
        }
        const Run again = run(program, {QStringLiteral("--compact")}, work);
        if (again.exitStatus != QProcess::NormalExit || again.exitCode != 0)
            faults.append(QStringLiteral("the same compaction again exited with %1: %2")
                              .arg(again.exitCode)
                              .arg(again.out + again.err));
        for (const QString &db : databases) {
            const QString file = QDir(work).filePath(db);
            if (exactDump(file) != expected.value(db))
                faults.append(db + QLatin1String(" differs from one uninterrupted compaction: ")
                    + difference(expected.value(db), exactDump(file)));
            // Equal dumps alone would not show that the compaction happened, so the file size must
            // match the reference too.
            if (QFileInfo(file).size() != sizes.value(db))
                faults.append(QStringLiteral("%1 is %2 bytes, not %3")
                                  .arg(db)
                                  .arg(QFileInfo(file).size())
                                  .arg(sizes.value(db)));
        }
        // "*.db?*" matches any entry whose name extends a database file name, such as a journal or
        // a temporary copy.
        const QStringList left = QDir(work).entryList(
            {QStringLiteral("*.db?*")}, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        if (!left.isEmpty())
            faults.append(
                QStringLiteral("left beside the databases: ") + left.join(QLatin1String(", ")));
        if (!faults.isEmpty()) {
            divergences.append(
                report.point + QLatin1String("\n    ") + faults.join(QLatin1String("\n    ")));
            qWarning("divergence: %s", qPrintable(divergences.last()));
        }
        QVERIFY(QDir(work).removeRecursively());
        QFile::remove(reportFile);
    }
    qInfo("crash points: compact, %s: %lld of %d tried, %lld divergences", qPrintable(kind),
        qlonglong(points.size()), count, qlonglong(divergences.size()));
    QVERIFY2(divergences.isEmpty(),
        qPrintable(QStringLiteral("%1 of %2 kill points of a compaction diverge")
                       .arg(divergences.size())
                       .arg(points.size())));
}

// Runs the test without a GUI application; the moc include below is needed because the Q_OBJECT
// class is declared in this file.
QTEST_GUILESS_MAIN(tst_DbUpdateCrash)
#include "tst_dbupdate_crash.moc"
