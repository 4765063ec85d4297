#ifndef WAITPROBE_H
#define WAITPROBE_H

#include "serialtesthooks_p.h"

#include <QtCore/qlist.h>
#include <QtCore/qmutex.h>
#include <QtCore/qsemaphore.h>

#include <atomic>

#include <poll.h>

// Sees the device's transfers at the moment they start waiting for the
// line, with the time they will wait, and can hold reads there, so that a
// test puts the line and its other threads in the state it needs before a
// transfer goes on. One probe at a time; it installs itself as the wait
// hook for its lifetime.
class WaitProbe
{
public:
    enum Mode { Watch, HoldReads };

    explicit WaitProbe(Mode mode = Watch) : m_hold(mode == HoldReads)
    {
        s_current = this;
        SerialPortPosix::testHooks().beforeWait = &WaitProbe::onWait;
    }
    ~WaitProbe()
    {
        SerialPortPosix::testHooks().beforeWait = nullptr;
        s_current = nullptr;
        m_hold = false;
        m_proceed.release(1000); // never leave a read held
    }
    WaitProbe(const WaitProbe &) = delete;
    WaitProbe &operator=(const WaitProbe &) = delete;

    // Waits up to timeoutMs for the next read (POLLIN) or write (POLLOUT)
    // to start waiting; *waitMs is the time it waits, -1 for no limit.
    bool nextWait(short events, int *waitMs = nullptr, int timeoutMs = 10000)
    {
        QSemaphore &arrived = events == POLLIN ? m_reads : m_writes;
        if (!arrived.tryAcquire(1, timeoutMs))
            return false;
        QMutexLocker locker(&m_mutex);
        QList<int> &times = events == POLLIN ? m_readWaits : m_writeWaits;
        const int time = times.takeFirst();
        if (waitMs)
            *waitMs = time;
        return true;
    }

    // Lets the read held at its wait go on.
    void release() { m_proceed.release(); }

private:
    static void onWait(int, short events, int timeoutMs)
    {
        if (WaitProbe *probe = s_current.load())
            probe->record(events, timeoutMs);
    }

    void record(short events, int timeoutMs)
    {
        const bool read = events & POLLIN;
        {
            QMutexLocker locker(&m_mutex);
            (read ? m_readWaits : m_writeWaits).append(timeoutMs);
        }
        (read ? m_reads : m_writes).release();
        if (read && m_hold)
            m_proceed.acquire();
    }

    static inline std::atomic<WaitProbe *> s_current {nullptr};
    std::atomic<bool> m_hold;
    QMutex m_mutex;
    QList<int> m_readWaits, m_writeWaits;
    QSemaphore m_reads, m_writes, m_proceed;
};

#endif // WAITPROBE_H
