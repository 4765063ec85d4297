// Times labcurves on single long curves: export and plot of a curve of N
// points in two segments, and of a curve of N/10 segments of one point each,
// at 1x, 10x and 100x a base size. Each command runs as a process of its own;
// the figures are its wall time and its peak memory (maximum resident set
// size, from wait4). The growth from one size to the next is the point: a
// cost that grows linearly gives 10x per step, a bounded one less.
//
//   bench_labcurves_long [base-points] [rounds] [work-dir] [labcurves-program]
//
// Defaults: 100000 points (so 100k, 1M and 10M points; 10k, 100k and 1M
// segments), 3 rounds (median), a temporary directory, the labcurves built
// beside this program. Another program (an older build) can be named to
// compare; sizes it needs more than 60 s for are left out.

#include <QtCore/qcoreapplication.h>
#include <QtCore/qdatastream.h>
#include <QtCore/qelapsedtimer.h>
#include <QtCore/qfileinfo.h>
#include <QtCore/qrandom.h>
#include <QtCore/qtemporarydir.h>
#include <QtSql/qsqldatabase.h>
#include <QtSql/qsqlerror.h>
#include <QtSql/qsqlquery.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

namespace {

[[noreturn]] void fail(const QString &what)
{
    std::fprintf(stderr, "bench_labcurves_long: %s\n", qUtf8Printable(what));
    std::exit(2);
}

// A raw curve of `points` readings in two segments, with noise, so that the
// plot has something to reduce in every pixel column.
QByteArray longCurve(qint64 points, QRandomGenerator &random)
{
    QByteArray blob;
    QDataStream out(&blob, QIODevice::WriteOnly);
    const qint64 first = points / 4;
    out << qint32(0) << quint32(2);
    const auto segment = [&](double start, double step, qint64 count) {
        out << start << step << quint32(count);
        for (qint64 k = 0; k < count; ++k) {
            const double t = start + double(k) * step;
            out << 2400.0 * (1.0 - 0.25 / (1.0 + std::exp(-(t - 20.0)))) + random.bounded(5.0);
        }
    };
    const double step = 100.0 / double(points); // 100 s, whatever the number of points
    segment(0.0, step, first);
    segment(double(first) * step + 1.0, step, points - first);
    return blob;
}

// `segments` segments of one reading each, 0.1 s apart.
QByteArray manySegments(qint64 segments, QRandomGenerator &random)
{
    QByteArray blob;
    QDataStream out(&blob, QIODevice::WriteOnly);
    out << qint32(0) << quint32(segments);
    for (qint64 s = 0; s < segments; ++s)
        out << double(s) * 0.1 << 0.1 << quint32(1) << 2000.0 + random.bounded(100.0);
    return blob;
}

struct Measure
{
    double seconds = 0.0;
    double megabytes = 0.0;
    bool timedOut = false;
};

// Runs the program with standard output sent to /dev/null.
Measure run(const QString &program, const QStringList &arguments, int limitSeconds)
{
    QList<QByteArray> storage {program.toLocal8Bit()};
    for (const QString &argument : arguments)
        storage << argument.toLocal8Bit();
    QList<char *> argv;
    for (QByteArray &argument : storage)
        argv << argument.data();
    argv << nullptr;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv.first(), &actions, nullptr, argv.data(), environ) != 0)
        fail(QStringLiteral("cannot start %1").arg(program));
    posix_spawn_file_actions_destroy(&actions);

    Measure measure;
    int status = 0;
    rusage usage {};
    for (;;) {
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid)
            break;
        clock_gettime(CLOCK_MONOTONIC, &end);
        if (end.tv_sec - start.tv_sec > limitSeconds && !measure.timedOut) {
            kill(pid, SIGKILL);
            measure.timedOut = true;
        }
        usleep(2000);
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    measure.seconds = double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) / 1e9;
    measure.megabytes = double(usage.ru_maxrss) / 1024.0;
    if (!measure.timedOut && (!WIFEXITED(status) || WEXITSTATUS(status) != 0))
        fail(QStringLiteral("%1 %2 failed").arg(program, arguments.join(QLatin1Char(' '))));
    return measure;
}

Measure median(const QList<Measure> &measures)
{
    QList<Measure> sorted = measures;
    std::sort(sorted.begin(), sorted.end(),
        [](const Measure &a, const Measure &b) { return a.seconds < b.seconds; });
    return sorted.at(sorted.size() / 2);
}

void buildDatabase(const QString &file, qint64 base)
{
    QFile::remove(file);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("b"));
        db.setDatabaseName(file);
        if (!db.open())
            fail(db.lastError().text());
        QSqlQuery query(db);
        for (const char *sql :
            {"create table patient(id integer primary key, sampleNo text, date date, name text, "
             "sampleType text, hospitalNo text)",
                "create table curve(id integer primary key, patientId integer, item text, "
                "version integer, curve blob)",
                "create table version(version integer)", "insert into version values(3)",
                "insert into patient(id, sampleNo, date) values(1, '1', '2024-03-01')"}) {
            if (!query.exec(QLatin1String(sql)))
                fail(query.lastError().text());
        }
        QRandomGenerator random(20240301);
        query.prepare(QStringLiteral("insert into curve values(?, 1, 'APTT', 1, ?)"));
        for (int scale : {1, 10, 100}) {
            query.addBindValue(scale * 10 + 1);
            query.addBindValue(longCurve(base * scale, random));
            if (!query.exec())
                fail(query.lastError().text());
            query.addBindValue(scale * 10 + 2);
            query.addBindValue(manySegments(base / 10 * scale, random));
            if (!query.exec())
                fail(query.lastError().text());
        }
        query = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("b"));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("--build")) {
        buildDatabase(args.value(2), args.value(3).toLongLong());
        return 0;
    }
    const qint64 base = args.value(1, QStringLiteral("100000")).toLongLong();
    const int rounds = args.value(2, QStringLiteral("3")).toInt();
    QTemporaryDir temporary;
    const QString dir = args.size() > 3 && !args.at(3).isEmpty() ? args.at(3) : temporary.path();
    const QString program = args.value(4, QStringLiteral(LABCURVES_PROGRAM));
    if (base < 10 || rounds < 1)
        fail(QStringLiteral("usage: bench_labcurves_long [base-points] [rounds] [work-dir] "
                            "[labcurves-program]"));

    const QString file = dir + QStringLiteral("/data.db");
    QElapsedTimer timer;
    timer.start();
    // Built by a process of its own: the peak memory a child reports includes
    // what its parent held when it started it (Linux keeps the larger of the
    // two across exec), and the blobs are large.
    const QString self = QCoreApplication::applicationFilePath();
    if (run(self, {QStringLiteral("--build"), file, QString::number(base)}, 600).timedOut)
        fail(QStringLiteral("building data.db took too long"));
    std::printf("data.db: %.1f MB, built in %.1f s; %s, median of %d rounds\n",
        QFileInfo(file).size() / 1e6, timer.elapsed() / 1e3, qPrintable(program), rounds);

    // Warm the page cache.
    run(program, {QStringLiteral("--db"), file, QStringLiteral("list")}, 600);

    struct Command
    {
        const char *name;
        int id; // at scale 1
        QStringList arguments;
        qint64 perScale; // points or segments at scale 1
    };
    const QString png = dir + QStringLiteral("/plot.png");
    const QList<Command> commands = {
        {"export, points", 1, {QStringLiteral("export")}, base},
        {"plot, points", 1, {QStringLiteral("plot")}, base},
        {"export, one-point segments", 2, {QStringLiteral("export")}, base / 10},
        {"plot, one-point segments", 2, {QStringLiteral("plot")}, base / 10},
    };
    for (const Command &command : commands) {
        Measure previous;
        for (int scale : {1, 10, 100}) {
            QStringList arguments {QStringLiteral("--db"), file};
            arguments << command.arguments << QString::number(scale * 10 + command.id);
            if (command.arguments.first() == QLatin1String("plot"))
                arguments << QStringLiteral("-o") << png;
            QList<Measure> measures;
            for (int r = 0; r < rounds; ++r) {
                measures << run(program, arguments, 60);
                if (measures.last().timedOut)
                    break;
            }
            const Measure m = median(measures);
            if (m.timedOut) {
                std::printf(
                    "%-28s %9lld: more than 60 s\n", command.name, command.perScale * scale);
                break;
            }
            std::printf("%-28s %9lld: %8.3f s %8.1f MB", command.name, command.perScale * scale,
                m.seconds, m.megabytes);
            if (scale > 1)
                std::printf("   growth x%.1f time, x%.1f memory", m.seconds / previous.seconds,
                    m.megabytes / previous.megabytes);
            std::printf("\n");
            std::fflush(stdout);
            previous = m;
        }
    }
    return 0;
}
