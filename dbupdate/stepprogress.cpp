#include "stepprogress.h"

#include "sqliteconnection.h"

#include <sqlite3.h>

#include <cstdio>

#include <unistd.h>

namespace {

StepProgress *current = nullptr;

// Between two refreshes of the line.
constexpr qint64 refreshMs = 250;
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

StepProgress::~StepProgress()
{
    current = m_previous;
    if (m_shownAt < 0)
        return;
    // Back to the start of the line, erased: what follows is printed in
    // its place.
    std::fputs("\r\033[K", stdout);
    std::fflush(stdout);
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
    if (elapsed < thresholdMs || (m_shownAt >= 0 && elapsed - m_shownAt < refreshMs))
        return;
    m_shownAt = elapsed;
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
