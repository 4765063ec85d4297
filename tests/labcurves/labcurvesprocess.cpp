/*
 * Starts the labcurves program with the display variables removed from the inherited environment.
 * labcurves() runs it to the end and turns a timeout into exit code -1 and a crash into -2.
 */
#include "labcurvesprocess.h"

#include <QtCore/qprocess.h>

void startLabcurves(QProcess *process, const QStringList &arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    process->setProcessEnvironment(environment);
    process->start(QStringLiteral(LABCURVES_PROGRAM), arguments);
}

Run labcurves(const QStringList &arguments, const QString &stdoutFile, int timeoutMs)
{
    QProcess process;
    if (!stdoutFile.isEmpty())
        process.setStandardOutputFile(stdoutFile);
    startLabcurves(&process, arguments);
    Run run;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        // Waits again after kill() so the process has ended before the run is returned with exit
        // code -1 and no output.
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    // When stdoutFile was named, the output went to that file and out stays empty.
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}
