#ifndef RUNOBSERVER_H
#define RUNOBSERVER_H

#include <QtCore/qglobal.h>

QT_BEGIN_NAMESPACE
class QSqlDatabase;
class QString;
QT_END_NAMESPACE

// Whoever watches a run while it works: the upgraders, the backup and the
// runner tell it which step of which database is under way and that work is
// still going on. They never write to the screen themselves, so a run works
// the same with no terminal, and a test can watch one with an observer of its
// own. Every function is called on the thread that runs the statements,
// from inside the work: an observer must return quickly and must not touch
// the database.
//
// Wherever the engine takes a RunObserver pointer, null means nobody watches.
class RunObserver
{
public:
    RunObserver() = default;
    virtual ~RunObserver();

    // A step of `database` begins; steps may nest, the newest one is the
    // current step until its stepFinished().
    virtual void stepStarted(const QString &database, const QString &step);
    virtual void stepFinished();
    // The current step is still at work. Called often: after every
    // statement of an upgrade, for each chunk a backup copies, and from
    // SQLite while a long statement runs on a watched connection.
    virtual void progressed();

    // Has SQLite report to `observer` (progressed()) while `db` runs a long
    // statement; null stops it. The observer must outlive the connection or
    // be unwatched first.
    static void watch(const QSqlDatabase &db, RunObserver *observer);

private:
    Q_DISABLE_COPY(RunObserver)
};

// One step of a run, told to `observer` (which may be null) for as long as
// this object lives.
class ObservedStep
{
public:
    ObservedStep(RunObserver *observer, const QString &database, const QString &step);
    ~ObservedStep();

private:
    Q_DISABLE_COPY(ObservedStep)
    RunObserver *const m_observer;
};

#endif // RUNOBSERVER_H
