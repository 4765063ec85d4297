#ifndef LABCURVESPROCESS_H
#define LABCURVESPROCESS_H

#include <QtCore/qbytearray.h>
#include <QtCore/qstringlist.h>

class QProcess;

// One run of the shipped labcurves program.
struct Run
{
    int exitCode = -1; // -1: did not finish in time (killed); -2: crashed
    QByteArray out;
    QByteArray err;
};

// Runs labcurves in the working directory, without a display and without
// QT_QPA_PLATFORM (it must choose a platform that needs none), standard
// output to `stdoutFile` when one is named. A run that takes longer than
// `timeoutMs` is killed and reads as exit code -1: a hang fails the test
// instead of stalling it.
Run labcurves(const QStringList &arguments, const QString &stdoutFile = {}, int timeoutMs = 60000);

// Starts labcurves in `process` with the same environment, for a test that
// acts while it runs.
void startLabcurves(QProcess *process, const QStringList &arguments);

#endif // LABCURVESPROCESS_H
