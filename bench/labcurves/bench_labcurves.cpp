// Times labcurves list and export on a data.db of many curves beside the same
// select run by the sqlite3 shell on the same file, in turns, in the same run.
//
//   bench_labcurves [curves] [points-per-curve] [rounds] [work-dir]
//
// Defaults: 100000 curves of 200 points (two segments), 5 rounds, a temporary
// directory under the system's temporary location. Each figure is the median
// of its rounds; output goes to /dev/null for both programs. The last column,
// the median of each round's own ratio, holds better than the ratio of the
// medians when the machine's load changes during the run (start-up lines).

#include "benchprocess.h"

#include "benchcurve.h"

#include <QtCore/qcoreapplication.h>
#include <QtCore/qdatastream.h>
#include <QtCore/qelapsedtimer.h>
#include <QtCore/qfile.h>
#include <QtCore/qfileinfo.h>
#include <QtCore/qprocess.h>
#include <QtCore/qrandom.h>
#include <QtCore/qstandardpaths.h>
#include <QtCore/qtemporarydir.h>
#include <QtSql/qsqldatabase.h>
#include <QtSql/qsqlerror.h>
#include <QtSql/qsqlquery.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

[[noreturn]] void fail(const QString &what)
{
    std::fprintf(stderr, "bench_labcurves: %s\n", qUtf8Printable(what));
    std::exit(2);
}

const char *const items[] = {"PT", "APTT", "FIB", "TT", "DD"};

void exec(QSqlQuery &query, const QString &sql = {})
{
    if (!(sql.isEmpty() ? query.exec() : query.exec(sql)))
        fail(query.lastError().text());
}

// data.db at version 3: five curves per patient, 400 samples a day.
void buildDatabase(const QString &fileName, int curves, int points)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("build"));
    db.setDatabaseName(fileName);
    if (!db.open())
        fail(db.lastError().text());
    QRandomGenerator random(20110321);
    {
        QSqlQuery query(db);
        exec(query,
            QStringLiteral("create table patient(id integer primary key, sampleNo text, date date, "
                           "name text, sampleType text, hospitalNo text)"));
        exec(query, QStringLiteral("create index patient_index on patient(date, sampleNo)"));
        exec(query,
            QStringLiteral("create table curve(id integer primary key, patientId integer "
                           "references patient, item text, version integer, curve blob)"));
        exec(query, QStringLiteral("create table version(version integer)"));
        exec(query, QStringLiteral("insert into version values(3)"));
        exec(query, QStringLiteral("begin transaction"));
        const int patients = (curves + 4) / 5;
        query.prepare(
            QStringLiteral("insert into patient(id, sampleNo, date, name) values(?, ?, ?, ?)"));
        for (int p = 0; p < patients; ++p) {
            query.addBindValue(p + 1);
            query.addBindValue(QString::number(p % 400 + 1));
            query.addBindValue(QDate(2012, 1, 1).addDays(p / 400).toString(Qt::ISODate));
            query.addBindValue(QStringLiteral("病人%1").arg(p));
            exec(query);
        }
        query.prepare(QStringLiteral(
            "insert into curve(patientId, item, version, curve) values(?, ?, ?, ?)"));
        for (int c = 0; c < curves; ++c) {
            query.addBindValue(c / 5 + 1);
            query.addBindValue(QLatin1String(items[c % 5]));
            query.addBindValue(1);
            query.addBindValue(benchCurveBlob(points, random, 1.0));
            exec(query);
        }
        exec(query, QStringLiteral("commit"));
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("build"));
}

// One run of a program started directly, with its output to /dev/null: the
// wall time in nanoseconds. Starting it through QProcess costs this process
// about as much again as the start-up of either program, which would blur
// the start-up lines' ratios.
qint64 spawnedRun(const QString &program, const QStringList &arguments)
{
    QList<QByteArray> words {QFile::encodeName(program)};
    for (const QString &argument : arguments)
        words << argument.toLocal8Bit();
    std::vector<char *> argv;
    for (QByteArray &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    const int error = posix_spawn(&pid, argv.front(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        fail(program + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error)));
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            fail(program + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)));
    }
    const qint64 elapsed = timer.nsecsElapsed();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail(program + QLatin1Char(' ') + arguments.join(QLatin1Char(' '))
            + QStringLiteral(" failed"));
    return elapsed;
}

void compare(const char *what, const QStringList &labcurves, const QString &shell,
    const QStringList &shellArguments, int rounds)
{
    QList<qint64> ours, theirs;
    QList<double> ratios;
    for (int r = 0; r < rounds; ++r) {
        ours << spawnedRun(QStringLiteral(LABCURVES_PROGRAM), labcurves);
        theirs << spawnedRun(shell, shellArguments);
        ratios << double(ours.constLast()) / double(theirs.constLast());
    }
    const double a = benchMedianMs(ours);
    const double b = benchMedianMs(theirs);
    std::sort(ratios.begin(), ratios.end());
    std::printf("%-34s labcurves %9.1f ms   sqlite3 %9.1f ms   ratio %.2f   by round %.2f\n", what,
        a, b, a / b, ratios.at(ratios.size() / 2));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int curves = args.value(1, QStringLiteral("100000")).toInt();
    const int points = args.value(2, QStringLiteral("200")).toInt();
    const int rounds = args.value(3, QStringLiteral("5")).toInt();
    QTemporaryDir temporary;
    const QString dir = args.size() > 4 ? args.at(4) : temporary.path();
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (curves < 1 || points < 2 || rounds < 1 || shell.isEmpty())
        fail(QStringLiteral("usage: bench_labcurves [curves] [points] [rounds] [work-dir]; "
                            "needs the sqlite3 shell"));

    const QString file = dir + QStringLiteral("/data.db");
    QFile::remove(file);
    QElapsedTimer timer;
    timer.start();
    buildDatabase(file, curves, points);
    std::printf("data.db: %d curves of %d points, %.1f MB, built in %.1f s\n", curves, points,
        QFileInfo(file).size() / 1e6, timer.elapsed() / 1e3);

    const QString select
        = QStringLiteral("select c.id, c.patientId, p.sampleNo, p.date, c.item, c.version, c.curve "
                         "from curve c left join patient p on p.id = c.patientId");
    // labcurves' form for a filter on the patient (see CurveCatalogue::list).
    const QString byPatient
        = QString(select).replace(QStringLiteral("left join"), QStringLiteral("cross join"));
    const QString order
        = QStringLiteral(" order by p.date, cast(p.sampleNo as integer), p.sampleNo, c.id");
    const QString db = QStringLiteral("--db");
    const QString readOnly = QStringLiteral("-readonly");

    // Warm the page cache once, so that neither side pays for the first read.
    benchTimedRun(
        shell, {readOnly, file, QStringLiteral("select count(*), sum(length(curve)) from curve")});

    // The fixed cost of a process: loading Qt and Core against loading SQLite.
    compare("start-up (--version / -version)", {QStringLiteral("--version")}, shell,
        {QStringLiteral("-version")}, rounds);
    const QString empty = dir + QStringLiteral("/empty.db");
    QFile::remove(empty);
    buildDatabase(empty, 0, points);
    compare("start-up (list, empty / -version)", {db, empty, QStringLiteral("list")}, shell,
        {QStringLiteral("-version")}, rounds);
    compare("list (all curves)", {db, file, QStringLiteral("list")}, shell,
        {readOnly, file, select + order}, rounds);
    compare("list --date (one day)",
        {db, file, QStringLiteral("list"), QStringLiteral("--date"), QStringLiteral("2012-01-02")},
        shell, {readOnly, file, byPatient + QStringLiteral(" where p.date = '2012-01-02'") + order},
        rounds);
    const QString middle = QString::number(curves / 2);
    compare("export (one curve)", {db, file, QStringLiteral("export"), middle}, shell,
        {readOnly, file, select + QStringLiteral(" where c.id = ") + middle}, rounds);
    compare("export --od (one curve)",
        {db, file, QStringLiteral("export"), middle, QStringLiteral("--od")}, shell,
        {readOnly, file, select + QStringLiteral(" where c.id = ") + middle}, rounds);
    compare("list --format json (all curves)",
        {db, file, QStringLiteral("list"), QStringLiteral("--format"), QStringLiteral("json")},
        shell, {readOnly, file, select + order}, rounds);

    // An overlay as analysts draw it: 10 curves of 1,000 points at 1200x800.
    const QString few = dir + QStringLiteral("/overlay.db");
    QFile::remove(few);
    buildDatabase(few, 10, 1000);
    QStringList plot {db, few, QStringLiteral("plot")};
    for (int c = 1; c <= 10; ++c)
        plot << QString::number(c);
    plot << QStringLiteral("--size") << QStringLiteral("1200x800") << QStringLiteral("-o");
    QList<qint64> times;
    for (int r = 0; r < rounds; ++r) {
        times << benchTimedRun(QStringLiteral(LABCURVES_PROGRAM),
            plot + QStringList {dir + QStringLiteral("/overlay.png")});
    }
    std::printf(
        "%-34s labcurves %9.1f ms\n", "plot of 10 curves, 1,000 points, PNG", benchMedianMs(times));
    times.clear();
    for (int r = 0; r < rounds; ++r) {
        times << benchTimedRun(QStringLiteral(LABCURVES_PROGRAM),
            plot + QStringList {dir + QStringLiteral("/overlay.svg")});
    }
    std::printf(
        "%-34s labcurves %9.1f ms\n", "plot of 10 curves, 1,000 points, SVG", benchMedianMs(times));
    return 0;
}
