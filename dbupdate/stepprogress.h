#ifndef STEPPROGRESS_H
#define STEPPROGRESS_H

#include <QtCore/qcoreapplication.h>
#include <QtCore/qelapsedtimer.h>
#include <QtCore/qstring.h>

QT_BEGIN_NAMESPACE
class QSqlDatabase;
QT_END_NAMESPACE

// Progress of a long step on the screen: once a step has lasted longer than
// a second, one line on the standard output, rewritten in place, names the
// database, the step and the time it has taken so far. Only on a terminal,
// and never in the log: the line is written to the standard output directly,
// not through the message handler. The program runs its statements
// synchronously on one thread, so the line is refreshed from the work itself:
// from SQLite's progress handler on a watched connection and from tick() in
// the program's own long loops.
class StepProgress
{
public:
    // Makes this the current step until it is destroyed; the line, if shown,
    // is cleared then.
    StepProgress(const QString &database, const QString &step);
    ~StepProgress();

    // Refreshes the current step's line when the seconds it shows change.
    static void tick();
    // Erases the line before something else is written to the terminal (a
    // message on the standard error stream); the next tick shows it again.
    static void interrupt();
    // Has SQLite call tick() while `db` runs statements. Nothing happens
    // unless the standard output is a terminal.
    static void watch(const QSqlDatabase &db);

    // Whether progress is shown: the standard output is a terminal.
    static bool enabled();

    // Steps shorter than this show no progress.
    static constexpr qint64 thresholdMs = 1000;

private:
    Q_DISABLE_COPY(StepProgress)
    void show();

    QString m_database;
    QString m_step;
    QElapsedTimer m_timer;
    qint64 m_shownSeconds = -1; // -1: the line is not shown
    StepProgress *m_previous;
};

#endif // STEPPROGRESS_H
