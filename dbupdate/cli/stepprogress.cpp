/*
 * Keeps a stack of running steps and redraws one terminal line for the newest of them.
 * shownSeconds records whether that line is on screen, so finishing or interrupting a step erases
 * it only when something was drawn.
 */
#include "stepprogress.h"

#include <cstdio>

#include <unistd.h>

namespace {

// Back to the start of the line, erased: what follows is printed in its
// place.
void erase()
{
    std::fputs("\r\033[K", stdout);
    std::fflush(stdout);
}

} // namespace

StepProgress::StepProgress() : m_enabled(::isatty(STDOUT_FILENO) == 1) { }

StepProgress::~StepProgress()
{
    // Pops every step, so a shown line is erased before the program goes on.
    while (!m_steps.isEmpty())
        stepFinished();
}

void StepProgress::stepStarted(const QString &database, const QString &step)
{
    // A shownSeconds of -1 marks the line as not yet drawn.
    m_steps.append({database, step, QElapsedTimer(), -1});
    m_steps.last().timer.start();
}

void StepProgress::stepFinished()
{
    if (m_steps.isEmpty())
        return;
    const bool shown = m_steps.last().shownSeconds >= 0;
    m_steps.removeLast();
    if (shown)
        erase();
}

void StepProgress::interrupt()
{
    if (m_steps.isEmpty() || m_steps.last().shownSeconds < 0)
        return;
    erase();
    m_steps.last().shownSeconds = -1;
}

void StepProgress::progressed()
{
    if (!m_steps.isEmpty() && m_enabled)
        show(&m_steps.last());
}

void StepProgress::show(Step *step)
{
    const qint64 elapsed = step->timer.elapsed();
    // The line changes once a second; it is written only then.
    if (elapsed < thresholdMs || elapsed / 1000 == step->shownSeconds)
        return;
    step->shownSeconds = elapsed / 1000;
    const QString line = QCoreApplication::translate("StepProgress", "%1: %2, %3 s")
                             .arg(step->database, step->name)
                             .arg(elapsed / 1000);
    std::fputs("\r\033[K", stdout);
    std::fputs(line.toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
}
