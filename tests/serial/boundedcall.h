#ifndef BOUNDEDCALL_H
#define BOUNDEDCALL_H

#include <QtCore/qsemaphore.h>

#include <memory>
#include <thread>
#include <utility>

// Runs a call that may block on a thread of its own. A call that never
// returns fails the test instead of hanging the run: its thread is left
// behind, so the call must own (by shared pointers) everything it uses.
class BoundedCall
{
public:
    template<typename Call> explicit BoundedCall(Call call) : m_done(std::make_shared<QSemaphore>())
    {
        std::thread([done = m_done, call = std::move(call)]() mutable {
            {
                // What the call owns goes with it, before the test hears
                // that it has returned.
                auto running = std::move(call);
                running();
            }
            done->release();
        }).detach();
    }

    // True once the call has returned; waits up to timeoutMs for it.
    bool finished(int timeoutMs = 10000)
    {
        if (!m_finished)
            m_finished = m_done->tryAcquire(1, timeoutMs);
        return m_finished;
    }

private:
    std::shared_ptr<QSemaphore> m_done;
    bool m_finished = false;
};

#endif // BOUNDEDCALL_H
