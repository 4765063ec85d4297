#ifndef BENCHPROCESS_H
#define BENCHPROCESS_H

#include <QElapsedTimer>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

// Runs a program to its end with its output thrown away and returns the wall
// time in nanoseconds. A run that fails ends the benchmark: a figure for a
// command that did not do its work would mean nothing.
inline qint64 benchTimedRun(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        std::fprintf(stderr, "%s %s failed: %s\n", qUtf8Printable(program),
            qUtf8Printable(arguments.join(QLatin1Char(' '))),
            qUtf8Printable(QString::fromLocal8Bit(process.readAllStandardError())));
        std::exit(2);
    }
    return timer.nsecsElapsed();
}

// The median of run times in nanoseconds, in milliseconds.
inline double benchMedianMs(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2) / 1e6;
}

#endif // BENCHPROCESS_H
