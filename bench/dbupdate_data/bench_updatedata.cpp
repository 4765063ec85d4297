// Times the data.db upgrade from version 2 by the dbupdate program (its data step
// alone, and the whole run) beside the same statements run by the sqlite3 shell on
// copies of the same file; then a run over the current databases (which checks
// each one before it rewrites its version rows) beside the shell's quick check.
//
//   bench_updatedata [results] [curves] [points-per-curve] [rounds] [work-dir]
//
// Defaults: 200000 results, 20000 curves of 2000 points, 3 rounds, a temporary
// directory under the system's temporary location. The whole run also reports
// its peak resident memory (by /usr/bin/time) and the peak of the bytes its
// working folder held (data.db, its journal and backup/, sampled every 5 ms).
// For 1,000,000 results (1.7 GB; the run needs about 7 GB free):
//
//   bench_updatedata 1000000 100000 2000 3 /var/tmp

#include "benchdatadb.h"

#include <QtCore/qcoreapplication.h>
#include <QtCore/qdatastream.h>
#include <QtCore/qdir.h>
#include <QtCore/qdiriterator.h>
#include <QtCore/qelapsedtimer.h>
#include <QtCore/qfile.h>
#include <QtCore/qfileinfo.h>
#include <QtCore/qprocess.h>
#include <QtCore/qrandom.h>
#include <QtCore/qstandardpaths.h>
#include <QtCore/qtemporarydir.h>
#include <QtCore/qthread.h>
#include <QtSql/qsqldatabase.h>
#include <QtSql/qsqlerror.h>
#include <QtSql/qsqlquery.h>

#include "updatedata.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>

#include <unistd.h>

namespace {

using namespace BenchDataDb;

// A profile.db that the profile step passes without work.
void writeCurrentProfile(const QString &dir)
{
    QFile script(dir + QStringLiteral("/profile.sql"));
    if (!script.open(QIODevice::WriteOnly))
        fail(script.errorString());
    script.write(
        "create table version(version integer); insert into version values(4);\n"
        "create table profile(name text unique, value);\n"
        "create table assayItem(id integer primary key, name text, precision integer);\n"
        "create table assayCalibration(id integer primary key, name text, "
        "assayTemplateId integer);\n"
        "create table curve(id integer primary key, name text);\n"
        "create table currentCurve(name text unique on conflict replace, curveId integer);\n"
        "create table variable(id integer primary key, assayTemplateId integer, name "
        "text, value);\n"
        "create table curveVariable(id integer primary key, curveId integer, name text, "
        "value);\n");
    script.close();
    if (!runShell(dir + QStringLiteral("/profile.db"), script.fileName()))
        fail(QStringLiteral("cannot create profile.db"));
}

void copyFile(const QString &from, const QString &to)
{
    QFile::remove(to);
    if (!QFile::copy(from, to))
        fail(QStringLiteral("cannot copy %1 to %2").arg(from, to));
}

// The data.db step alone, as the program runs it after the profile step.
qint64 runStep(const QString &dir)
{
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir);
    QElapsedTimer timer;
    timer.start();
    bool ok = false;
    {
        UpdateData step;
        ok = step.update();
    }
    const qint64 elapsed = timer.elapsed();
    QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false).close();
    QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));
    QDir::setCurrent(previous);
    if (!ok)
        fail(QStringLiteral("the data step failed"));
    return elapsed;
}

// What the program's previous run left. Removed before the disk is synced for a
// round: a file system mounted with discard trims the freed blocks at its next
// journal commit, which would otherwise fall inside the timed run.
void removeProgramOutput(const QString &dir)
{
    QDir(dir + QStringLiteral("/backup")).removeRecursively();
    for (const char *name : {"qc.db", "syslog.db", "update.log"})
        QFile::remove(dir + QLatin1Char('/') + QLatin1String(name));
}

// The bytes of every file below `dir`.
qint64 folderBytes(const QString &dir)
{
    qint64 total = 0;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

struct ProgramPeaks
{
    qint64 memoryKb = 0; // resident, as /usr/bin/time reports it
    qint64 diskBytes = 0; // what the working folder held at most
};

// The whole program: profile.db, data.db (with the backup it takes first), qc.db
// and syslog.db. Run under /usr/bin/time for its peak memory; its fork and
// exec cost about a millisecond.
qint64 runProgram(const QString &dir, const QString &dbupdate, ProgramPeaks *peaks)
{
    const QString timeFile = dir + QStringLiteral("/../time.out");
    std::atomic<bool> running {true};
    std::atomic<qint64> peakDisk {0};
    std::thread sampler([&] {
        while (running.load()) {
            peakDisk = std::max(peakDisk.load(), folderBytes(dir));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    QProcess program;
    program.setWorkingDirectory(dir);
    QElapsedTimer timer;
    timer.start();
    program.start(QStringLiteral("/usr/bin/time"),
        {QStringLiteral("-f"), QStringLiteral("%M"), QStringLiteral("-o"), timeFile, dbupdate,
            QStringLiteral("update.log")});
    const bool finished = program.waitForFinished(-1);
    const qint64 elapsed = timer.elapsed();
    running = false;
    sampler.join();
    if (!finished || program.exitCode() != 0)
        fail(QStringLiteral("dbupdate failed; see %1/update.log").arg(dir));
    QFile time(timeFile);
    if (time.open(QIODevice::ReadOnly))
        peaks->memoryKb = std::max(peaks->memoryKb, time.readAll().trimmed().toLongLong());
    peaks->diskBytes = std::max(peaks->diskBytes, peakDisk.load());
    return elapsed;
}

// Both upgrades must leave the same rows behind.
void compareResults(const QString &a, const QString &b)
{
    QStringList counts[2];
    const QString files[2] = {a, b};
    for (int i = 0; i < 2; ++i) {
        const QString name = QStringLiteral("check%1").arg(i);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(files[i]);
            db.open();
            QSqlQuery query(db);
            query.exec(QStringLiteral(
                "select (select count(*) from results), (select count(*) from checkedResult), "
                "(select count(*) from result), (select count(*) from curve), "
                "(select sum(length(curve)) from curve), (select count(*) from detail), "
                "(select group_concat(version) from version), "
                "(select group_concat(sql, ';') from sqlite_master)"));
            query.next();
            for (int c = 0; c < 8; ++c)
                counts[i].append(query.value(c).toString());
        }
        QSqlDatabase::removeDatabase(name);
    }
    if (counts[0] != counts[1] || counts[0].at(6) != QLatin1String("3"))
        fail(QStringLiteral("the two upgrades differ: %1 | %2")
                 .arg(counts[0].mid(0, 7).join(QLatin1Char(' ')),
                     counts[1].mid(0, 7).join(QLatin1Char(' '))));
}

// A virtual machine's disk may be rate-limited by its host: after a run's
// gigabyte of writes it serves the next run slower for a while, so that the
// third run of a round lost up to half a second, whoever it was. A pause lets
// every run start with the host's full allowance.
void settle()
{
    static const int seconds = qEnvironmentVariableIsSet("BENCH_SETTLE_SECONDS")
        ? qEnvironmentVariableIntValue("BENCH_SETTLE_SECONDS")
        : 3;
    QThread::sleep(seconds);
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const auto arg = [&](int i, int fallback) {
        return args.size() > i ? args.at(i).toInt() : fallback;
    };
    const int results = arg(1, 200000);
    const int curves = arg(2, 20000);
    const int points = arg(3, 2000);
    const int rounds = std::max(1, arg(4, 3));
    QTemporaryDir temporary(
        args.size() > 5 ? args.at(5) + QStringLiteral("/bench-XXXXXX") : QString());
    if (!temporary.isValid())
        fail(temporary.errorString());

    const QString master = temporary.filePath(QStringLiteral("master.db"));
    // BENCH_DBUPDATE_OTHER names another build of the program, run in every
    // round as a fourth contender: a same-run comparison of two builds.
    const QString other = qEnvironmentVariable("BENCH_DBUPDATE_OTHER");
    const int contenders = other.isEmpty() ? 3 : 4;
    const QString dirs[] = {temporary.filePath(QStringLiteral("step")),
        temporary.filePath(QStringLiteral("program")), temporary.filePath(QStringLiteral("shell")),
        temporary.filePath(QStringLiteral("other"))};
    const char *const names[] = {"data step", "dbupdate", "sqlite3 shell", "other dbupdate"};
    for (const QString &dir : dirs)
        QDir().mkpath(dir);

    QElapsedTimer timer;
    timer.start();
    buildDatabase(master, results, curves, points);
    writeCurrentProfile(dirs[1]);
    writeCurrentProfile(dirs[3]);
    std::printf(
        "data.db at version 2: %d results, %d curves of %d points, %.1f MB (built in %.1f s)\n",
        results, curves, points, QFileInfo(master).size() / 1e6, timer.elapsed() / 1000.0);

    QList<double> times[4];
    QList<double> ratios[2];
    QList<double> otherRatios;
    ProgramPeaks peaks;
    ProgramPeaks otherPeaks;
    for (int round = 0; round < rounds; ++round) {
        qint64 ms[4] = {};
        removeProgramOutput(dirs[1]);
        removeProgramOutput(dirs[3]);
        for (int i = 0; i < contenders; ++i)
            copyFile(master, dirs[i] + QStringLiteral("/data.db"));
        // Write the copies out now, not during someone's timed run.
        ::sync();
        // Rotate the order, so that none always finds the warmest cache.
        for (int turn = 0; turn < contenders; ++turn) {
            // Each run starts with the disk quiet, not writing back the one before.
            ::sync();
            settle();
            switch ((round + turn) % contenders) {
            case 0:
                ms[0] = runStep(dirs[0]);
                break;
            case 1:
                ms[1] = runProgram(dirs[1], QStringLiteral(DBUPDATE_PROGRAM), &peaks);
                break;
            case 3:
                ms[3] = runProgram(dirs[3], other, &otherPeaks);
                break;
            default:
                if (!runShell(dirs[2] + QStringLiteral("/data.db"),
                        QStringLiteral(BENCH_DIR "/version3.sql"), &ms[2]))
                    fail(QStringLiteral("the shell's upgrade failed"));
            }
        }
        std::printf("round %d:", round + 1);
        for (int i = 0; i < 3; ++i) {
            if (i < 2)
                compareResults(
                    dirs[i] + QStringLiteral("/data.db"), dirs[2] + QStringLiteral("/data.db"));
            times[i].append(ms[i]);
            std::printf(
                " %s %lld ms%s", names[i], static_cast<long long>(ms[i]), i < 2 ? "," : "\n");
        }
        for (int i = 0; i < 2; ++i)
            ratios[i].append(double(ms[i]) / double(std::max<qint64>(ms[2], 1)));
        if (contenders == 4) {
            compareResults(
                dirs[3] + QStringLiteral("/data.db"), dirs[2] + QStringLiteral("/data.db"));
            times[3].append(ms[3]);
            otherRatios.append(double(ms[3]) / double(std::max<qint64>(ms[2], 1)));
            std::printf("  other dbupdate %lld ms\n", static_cast<long long>(ms[3]));
        }
    }
    // A run over databases that are already current still rewrites their
    // version rows, after SQLite's quick check of each one: its cost beside
    // the shell's quick check of the same data.db.
    const QString quickCheck = temporary.filePath(QStringLiteral("quick_check.sql"));
    {
        QFile script(quickCheck);
        if (!script.open(QIODevice::WriteOnly) || script.write("PRAGMA quick_check;\n") < 0)
            fail(script.errorString());
    }
    QList<double> current[2];
    ProgramPeaks currentPeaks;
    for (int round = 0; round < rounds; ++round) {
        qint64 ms[2] = {};
        for (int turn = 0; turn < 2; ++turn) {
            ::sync();
            settle();
            if ((round + turn) % 2 == 0)
                ms[0] = runProgram(dirs[1], QStringLiteral(DBUPDATE_PROGRAM), &currentPeaks);
            else if (!runShell(dirs[1] + QStringLiteral("/data.db"), quickCheck, &ms[1]))
                fail(QStringLiteral("the shell's quick check failed"));
        }
        current[0].append(ms[0]);
        current[1].append(ms[1]);
    }

    std::printf("median times: data step %.0f ms, dbupdate %.0f ms, sqlite3 shell %.0f ms\n",
        median(times[0]), median(times[1]), median(times[2]));
    std::printf("data step / sqlite3 shell: ratio of medians %.3f, median of round ratios %.3f "
                "(target <= 1.2)\n",
        median(times[0]) / median(times[2]), median(ratios[0]));
    std::printf("whole dbupdate run / sqlite3 shell: ratio of medians %.3f, median of round "
                "ratios %.3f\n",
        median(times[1]) / median(times[2]), median(ratios[1]));
    std::printf("whole dbupdate run: peak resident memory %.1f MB, peak disk in its folder "
                "%.1f MB (data.db at version 2: %.1f MB)\n",
        peaks.memoryKb / 1024.0, peaks.diskBytes / 1e6, QFileInfo(master).size() / 1e6);
    if (contenders == 4)
        std::printf("other dbupdate (%s): median %.0f ms, ratio of medians to the shell %.3f, "
                    "median of round ratios %.3f, peak resident memory %.1f MB\n",
            qPrintable(other), median(times[3]), median(times[3]) / median(times[2]),
            median(otherRatios), otherPeaks.memoryKb / 1024.0);
    std::printf("dbupdate on current databases %.0f ms, sqlite3 shell's quick_check of data.db "
                "%.0f ms: ratio of medians %.3f\n",
        median(current[0]), median(current[1]), median(current[0]) / median(current[1]));
    return 0;
}
