#include "stepprogress.h"

#include "sqliteconnection.h"

#include <sqlite3.h>

#include <cstdio>

#include <unistd.h>

namespace {

StepProgress *current = nullptr;

// SQLite's virtual machine instructions between two calls of the handler.
constexpr int instructionsPerCall = 10000;

int progressHandler(void *)
{
    StepProgress::tick();
    return 0; // never interrupts the statement
}

} // namespace

StepProgress::StepProgress(const QString &database, const QString &step)
    : m_database(database), m_step(step), m_previous(current)
{
    m_timer.start();
    current = this;
}

namespace {

// Back to the start of the line, erased: what follows is printed in its
// place.
void erase()
{
    std::fputs("\r\033[K", stdout);
    std::fflush(stdout);
}

} // namespace

StepProgress::~StepProgress()
{
    current = m_previous;
    if (m_shownSeconds >= 0)
        erase();
}

void StepProgress::interrupt()
{
    if (!current || current->m_shownSeconds < 0)
        return;
    erase();
    current->m_shownSeconds = -1;
}

bool StepProgress::enabled()
{
    static const bool terminal = ::isatty(STDOUT_FILENO) == 1;
    return terminal;
}

void StepProgress::tick()
{
    if (current && enabled())
        current->show();
}

void StepProgress::show()
{
    const qint64 elapsed = m_timer.elapsed();
    // The line changes once a second; it is written only then.
    if (elapsed < thresholdMs || elapsed / 1000 == m_shownSeconds)
        return;
    m_shownSeconds = elapsed / 1000;
    const QString line = QCoreApplication::translate("StepProgress", "%1: %2, %3 s")
                             .arg(m_database, m_step)
                             .arg(elapsed / 1000);
    std::fputs("\r\033[K", stdout);
    std::fputs(line.toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
}

void StepProgress::watch(const QSqlDatabase &db)
{
    if (!enabled())
        return;
    if (sqlite3 *handle = SqliteConnection::handle(db))
        sqlite3_progress_handler(handle, instructionsPerCall, progressHandler, nullptr);
}
