#ifndef RECORDINGOBSERVER_H
#define RECORDINGOBSERVER_H

#include "runobserver.h"

#include <QtCore/qstringlist.h>

// Writes down what the engine tells its observer: "<database>: <step>" when a
// step starts and "end" when it ends; progress is counted, apart for what
// comes while no step is open.
class RecordingObserver : public RunObserver
{
public:
    void stepStarted(const QString &database, const QString &step) override
    {
        events.append(database + QLatin1String(": ") + step);
        ++depth;
    }
    void stepFinished() override
    {
        events.append(QStringLiteral("end"));
        --depth;
    }
    void progressed() override
    {
        ++progress;
        if (depth <= 0)
            ++progressOutsideSteps;
    }

    QStringList events;
    int depth = 0;
    int progress = 0;
    int progressOutsideSteps = 0;
};

#endif // RECORDINGOBSERVER_H
