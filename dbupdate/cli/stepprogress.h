#ifndef STEPPROGRESS_H
#define STEPPROGRESS_H

#include "runobserver.h"

#include <QtCore/qcoreapplication.h>
#include <QtCore/qelapsedtimer.h>
#include <QtCore/qlist.h>
#include <QtCore/qstring.h>

// Progress of a long step on the screen: once a step has lasted longer than
// a second, one line on the standard output, rewritten in place, names the
// database, the step and the time it has taken so far. Only on a terminal,
// and never in the log: the line is written to the standard output directly,
// not through the message handler. The program runs its statements
// synchronously on one thread, so the line is refreshed from the work itself,
// whenever the engine reports progress.
class StepProgress : public RunObserver
{
public:
    StepProgress();
    // Clears the line if it is shown.
    ~StepProgress() override;

    // The newest step is the current one; when it ends, its line, if shown,
    // is cleared.
    void stepStarted(const QString &database, const QString &step) override;
    void stepFinished() override;
    // Refreshes the current step's line when the seconds it shows change.
    void progressed() override;

    // Erases the line before something else is written to the terminal (a
    // message on the standard error stream); the next progress shows it
    // again.
    void interrupt();

    // Whether progress is shown: the standard output is a terminal.
    bool enabled() const { return m_enabled; }

    // Steps shorter than this show no progress.
    static constexpr qint64 thresholdMs = 1000;

private:
    Q_DISABLE_COPY(StepProgress)
    struct Step
    {
        QString database;
        QString name;
        QElapsedTimer timer;
        qint64 shownSeconds = -1; // -1: the line is not shown
    };
    void show(Step *step);

    const bool m_enabled;
    QList<Step> m_steps;
};

#endif // STEPPROGRESS_H
