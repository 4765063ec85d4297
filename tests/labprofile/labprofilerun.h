#ifndef LABPROFILERUN_H
#define LABPROFILERUN_H

#include <QtCore/qbytearray.h>
#include <QtCore/qprocess.h>
#include <QtCore/qstringlist.h>

// One run of the real labprofile program in the working directory.
struct LabProfileRun
{
    int exitCode = -1; // -2: crashed, -1: did not finish
    QByteArray out;
    QByteArray err;
};

// The environment of a run: English texts unless `locale` names another.
inline QProcessEnvironment labprofileEnvironment(const QString &locale = QStringLiteral("C"))
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("LANGUAGE"));
    environment.remove(QStringLiteral("LC_MESSAGES"));
    environment.remove(QStringLiteral("LANG"));
    environment.insert(QStringLiteral("LC_ALL"), locale);
    return environment;
}

inline LabProfileRun runLabProfile(
    const QStringList &arguments, const QString &locale = QStringLiteral("C"))
{
    QProcess process;
    process.setProcessEnvironment(labprofileEnvironment(locale));
    process.start(QStringLiteral(LABPROFILE_PROGRAM), arguments);
    LabProfileRun run;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

#endif // LABPROFILERUN_H
