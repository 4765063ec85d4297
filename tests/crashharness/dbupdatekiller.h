#ifndef DBUPDATEKILLER_H
#define DBUPDATEKILLER_H

// Runs of the shipped dbupdate with the killer library preloaded
// (dbupdatekiller.cpp): stopped dead, or paused, just before its N-th
// statement step or disk sync. A test that uses it defines DBUPDATE_KILLER,
// the path of the library.

#include <QtCore/qfile.h>
#include <QtCore/qmap.h>
#include <QtCore/qprocess.h>
#include <QtCore/qstringlist.h>

namespace CrashHarness {

enum class Action { Kill, Stop };

// The system environment with the killer preloaded. Without a point (`at`
// 0) the run goes to its end and only the counts are reported.
inline QProcessEnvironment killerEnvironment(const QString &reportFile,
    const QString &kind = QString(), int at = 0, Action action = Action::Kill)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString preload = env.value(QStringLiteral("LD_PRELOAD"));
    env.insert(QStringLiteral("LD_PRELOAD"),
        QStringLiteral(DBUPDATE_KILLER)
            + (preload.isEmpty() ? QString() : QLatin1Char(':') + preload));
    // A sanitizer build wants its runtime first in the preload list.
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"),
        asan + (asan.isEmpty() ? QString() : QStringLiteral(":"))
            + QStringLiteral("verify_asan_link_order=0"));
    env.insert(QStringLiteral("DBUPDATE_KILLER_REPORT"), reportFile);
    env.insert(QStringLiteral("DBUPDATE_KILLER_KIND"), kind);
    env.insert(QStringLiteral("DBUPDATE_KILLER_AT"), QString::number(at));
    env.insert(QStringLiteral("DBUPDATE_KILLER_ACTION"),
        action == Action::Stop ? QStringLiteral("stop") : QStringLiteral("kill"));
    return env;
}

// The same, with only the steps of statements whose text is exactly
// `statement` counted towards the point: `at` 2 with "begin exclusive
// transaction" is the second upgrade's start.
inline QProcessEnvironment killerEnvironmentAtStatement(
    const QString &reportFile, const QString &statement, int at, Action action)
{
    QProcessEnvironment env = killerEnvironment(reportFile, QStringLiteral("step"), at, action);
    env.insert(QStringLiteral("DBUPDATE_KILLER_MATCH"), statement);
    return env;
}

struct KillerReport
{
    QMap<QString, int> counts; // "step", "fsync", "fdatasync", "rename", "unlink", "link"
    QString point; // "killed before step 17: delete from version"
};

inline KillerReport readKillerReport(const QString &reportFile)
{
    KillerReport report;
    QFile file(reportFile);
    if (!file.open(QIODevice::ReadOnly))
        return report;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("killed before "))
            || line.startsWith(QLatin1String("stopped before "))) {
            report.point = line;
            continue;
        }
        const QStringList fields = line.split(QLatin1Char(' '));
        if (fields.size() == 2)
            report.counts.insert(fields.at(0), fields.at(1).toInt());
    }
    return report;
}

// Whether the process `pid` is stopped (by a signal), as /proc tells.
inline bool isStopped(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray stat = file.readAll();
    const qsizetype end = stat.lastIndexOf(')');
    return end > 0 && stat.size() > end + 2 && stat.at(end + 2) == 'T';
}

// The number of points of `kind` in a run's report ("sync": fsync and
// fdatasync together; "entry": rename, unlink and link together).
inline int pointCount(const KillerReport &report, const QString &kind)
{
    if (kind == QLatin1String("sync"))
        return report.counts.value(QStringLiteral("fsync"))
            + report.counts.value(QStringLiteral("fdatasync"));
    if (kind == QLatin1String("entry"))
        return report.counts.value(QStringLiteral("rename"))
            + report.counts.value(QStringLiteral("unlink"))
            + report.counts.value(QStringLiteral("link"));
    return report.counts.value(kind, -1);
}

} // namespace CrashHarness

#endif // DBUPDATEKILLER_H
