/*
 * Gives RunObserver empty default reactions, so an observer overrides only what it needs, and
 * links it to SQLite's progress callback. ObservedStep pairs stepStarted() with stepFinished()
 * through its lifetime, so a step is closed on every way out of its scope.
 */
#include "runobserver.h"

#include "sqliteconnection.h"

#include <sqlite3.h>

namespace {

// SQLite's virtual machine instructions between two calls of the handler.
constexpr int instructionsPerCall = 10000;

// The observer comes back as the user data that watch() registered.
int progressHandler(void *observer)
{
    static_cast<RunObserver *>(observer)->progressed();
    return 0; // never interrupts the statement
}

} // namespace

RunObserver::~RunObserver() = default;

void RunObserver::stepStarted(const QString &, const QString &) { }

void RunObserver::stepFinished() { }

void RunObserver::progressed() { }

void RunObserver::watch(const QSqlDatabase &db, RunObserver *observer)
{
    // A connection that is not open SQLite is left alone; a zero count with a null handler clears
    // any handler set before.
    if (sqlite3 *handle = SqliteConnection::handle(db)) {
        if (observer)
            sqlite3_progress_handler(handle, instructionsPerCall, progressHandler, observer);
        else
            sqlite3_progress_handler(handle, 0, nullptr, nullptr);
    }
}

ObservedStep::ObservedStep(RunObserver *observer, const QString &database, const QString &step)
    : m_observer(observer)
{
    if (m_observer)
        m_observer->stepStarted(database, step);
}

ObservedStep::~ObservedStep()
{
    if (m_observer)
        m_observer->stepFinished();
}
