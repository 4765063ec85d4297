// Times the service commands of dbupdate on the data.db benchmark beside what
// an engineer would otherwise run by hand on the same files, in turns:
//
//   --verify        the sqlite3 shell running "PRAGMA integrity_check;
//                   PRAGMA foreign_key_check" on each of the four databases
//   --list-backups  the sqlite3 shell running "PRAGMA quick_check" and
//                   reading the version of each file in backup/
//   --restore       cp of the backup beside the database, then sync of the
//                   copy (coreutils' sync FILE, an fsync of that file)
//
//   bench_dbupdate_service [results] [curves] [points-per-curve] [rounds] [work-dir]
//
// The other three databases are the legacy fixtures of the tests, upgraded
// with data.db by one run of the program, so that backup/ holds a backup of
// each of profile.db, data.db (at version 2) and syslog.db.
//
// Defaults: 100000 results, 10000 curves of 2000 points, 5 rounds, a
// temporary directory under the system's temporary location.

#include "benchdatadb.h"

#include <QtCore/qcoreapplication.h>
#include <QtCore/qdir.h>
#include <QtCore/qelapsedtimer.h>
#include <QtCore/qfileinfo.h>
#include <QtCore/qprocess.h>
#include <QtCore/qregularexpression.h>
#include <QtCore/qstandardpaths.h>
#include <QtCore/qtemporarydir.h>
#include <QtCore/qthread.h>

#include <algorithm>
#include <cstdio>

#include <unistd.h>

using namespace BenchDataDb;

namespace {

const QStringList databases = {"profile.db", "data.db", "qc.db", "syslog.db"};

// One process to its end, in `dir`; its wall time in milliseconds.
qint64 timed(
    const QString &dir, const QString &program, const QStringList &arguments, int expectedExit = 0)
{
    QProcess process;
    process.setWorkingDirectory(dir);
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != expectedExit)
        fail(QStringLiteral("%1 %2 failed: %3")
                 .arg(program, arguments.join(QLatin1Char(' ')),
                     QString::fromLocal8Bit(process.readAllStandardError())));
    return timer.elapsed();
}

QString shell()
{
    static const QString path = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    return path;
}

// The same pragmas in the shell, one process per file, as a script would.
qint64 shellOnFiles(const QString &dir, const QStringList &files, const QString &sql)
{
    qint64 total = 0;
    for (const QString &file : files)
        total += timed(dir, shell(), {QStringLiteral("-readonly"), file, sql});
    return total;
}

QStringList backupFiles(const QString &dir)
{
    QStringList files;
    for (const QString &name :
        QDir(dir + QStringLiteral("/backup")).entryList(QDir::Files, QDir::Name))
        files.append(QStringLiteral("backup/") + name);
    return files;
}

// Each run starts with the disk quiet, not writing back the one before.
void settle()
{
    ::sync();
    static const int seconds = qEnvironmentVariableIsSet("BENCH_SETTLE_SECONDS")
        ? qEnvironmentVariableIntValue("BENCH_SETTLE_SECONDS")
        : 2;
    QThread::sleep(seconds);
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

struct Figure
{
    const char *name;
    const char *reference;
    QList<double> ours;
    QList<double> theirs;

    void add(qint64 a, qint64 b)
    {
        ours.append(double(a));
        theirs.append(double(b));
    }
    void print() const
    {
        QList<double> ratios;
        for (qsizetype i = 0; i < ours.size(); ++i)
            ratios.append(ours.at(i) / std::max(theirs.at(i), 1.0));
        std::printf("%s: median %.0f ms; %s: median %.0f ms; ratio of medians %.3f, median of "
                    "round ratios %.3f (target <= 1.3)\n",
            name, median(ours), reference, median(theirs), median(ours) / median(theirs),
            median(ratios));
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const auto arg = [&](int i, int fallback) {
        return args.size() > i ? args.at(i).toInt() : fallback;
    };
    const int results = arg(1, 100000);
    const int curves = arg(2, 10000);
    const int points = arg(3, 2000);
    const int rounds = std::max(1, arg(4, 5));
    QTemporaryDir temporary(
        args.size() > 5 ? args.at(5) + QStringLiteral("/bench-XXXXXX") : QString());
    if (!temporary.isValid())
        fail(temporary.errorString());
    if (shell().isEmpty())
        fail(QStringLiteral("the sqlite3 shell is not installed"));
    const QString dir = temporary.filePath(QStringLiteral("work"));
    QDir().mkpath(dir);
    const QString program = QStringLiteral(DBUPDATE_PROGRAM);

    // data.db at version 2, upgraded by the program: data.db at version 3,
    // its backup at version 2, and the other three databases created.
    QElapsedTimer timer;
    timer.start();
    buildDatabase(dir + QStringLiteral("/data.db"), results, curves, points);
    for (const char *name : {"profile", "qc", "syslog"}) {
        const QString fixture
            = QStringLiteral(LEGACY_FIXTURES "/%1_v0.sql").arg(QLatin1String(name));
        if (!runShell(dir + QStringLiteral("/%1.db").arg(QLatin1String(name)), fixture))
            fail(QStringLiteral("cannot load ") + fixture);
    }
    timed(dir, program, {QStringLiteral("update.log")});
    const QString backup
        = backupFiles(dir).filter(QRegularExpression(QStringLiteral("^backup/data-v2-"))).value(0);
    if (!backup.startsWith(QLatin1String("backup/data-v2-")))
        fail(QStringLiteral("no backup of data.db at version 2"));
    const QString master = temporary.filePath(QStringLiteral("data-v3.master"));
    if (!QFile::copy(dir + QStringLiteral("/data.db"), master))
        fail(QStringLiteral("cannot copy data.db"));
    std::printf("data.db at version 3: %d results, %d curves of %d points, %.1f MB; its backup "
                "%.1f MB (built in %.1f s)\n",
        results, curves, points, QFileInfo(dir + QStringLiteral("/data.db")).size() / 1e6,
        QFileInfo(dir + QLatin1Char('/') + backup).size() / 1e6, timer.elapsed() / 1000.0);

    Figure verify {"dbupdate --verify", "sqlite3 integrity_check + foreign_key_check", {}, {}};
    Figure list {"dbupdate --list-backups", "sqlite3 quick_check + version", {}, {}};
    Figure restore {"dbupdate --restore", "cp + sync", {}, {}};
    const QString verifySql = QStringLiteral("PRAGMA integrity_check; PRAGMA foreign_key_check;");
    const QString listSql = QStringLiteral(
        "PRAGMA quick_check; select name from sqlite_master where name = 'version';");
    for (int round = 0; round < rounds; ++round) {
        // Alternate the order, so that neither always finds the warmer cache.
        const bool oursFirst = round % 2 == 0;
        qint64 ours = 0;
        qint64 theirs = 0;
        for (int turn = 0; turn < 2; ++turn) {
            settle();
            if ((turn == 0) == oursFirst)
                ours = timed(dir, program, {QStringLiteral("--verify")});
            else
                theirs = shellOnFiles(dir, databases, verifySql);
        }
        verify.add(ours, theirs);

        const QStringList files = backupFiles(dir);
        for (int turn = 0; turn < 2; ++turn) {
            settle();
            if ((turn == 0) == oursFirst)
                ours = timed(dir, program, {QStringLiteral("--list-backups")});
            else
                theirs = shellOnFiles(dir, files, listSql);
        }
        list.add(ours, theirs);

        // Both start from the same files, made ready the same way: data.db
        // at version 3 again, nothing that a previous turn left.
        const QString copy = QStringLiteral("data.db.copy");
        const auto reset = [&] {
            for (const QString &file : backupFiles(dir)) {
                if (!files.contains(file))
                    QFile::remove(dir + QLatin1Char('/') + file);
            }
            QFile::remove(dir + QLatin1Char('/') + copy);
            QFile::remove(dir + QStringLiteral("/data.db"));
            if (!QFile::copy(master, dir + QStringLiteral("/data.db")))
                fail(QStringLiteral("cannot put data.db back"));
        };
        for (int turn = 0; turn < 2; ++turn) {
            reset();
            settle();
            if ((turn == 0) == oursFirst) {
                ours = timed(dir, program, {QStringLiteral("--restore"), backup});
            } else {
                theirs = timed(dir, QStringLiteral("cp"), {backup, copy})
                    + timed(dir, QStringLiteral("sync"), {copy});
            }
        }
        reset();
        restore.add(ours, theirs);
        std::printf("round %d: verify %.0f / %.0f ms, list %.0f / %.0f ms, restore %.0f / %.0f "
                    "ms\n",
            round + 1, verify.ours.last(), verify.theirs.last(), list.ours.last(),
            list.theirs.last(), restore.ours.last(), restore.theirs.last());
        std::fflush(stdout);
    }
    verify.print();
    list.print();
    restore.print();
    return 0;
}
