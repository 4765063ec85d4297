#ifndef PROFILE_P_H
#define PROFILE_P_H

//
//  W A R N I N G
//  -------------
//
// This file is not part of the LabCore API. It exists for the
// implementation of Profile and for its tests, and may change from
// version to version without notice.
//

#include "labcore_global.h"

#include <QtCore/qhash.h>
#include <QtCore/qlist.h>
#include <QtCore/qreadwritelock.h>
#include <QtCore/qstring.h>
#include <QtCore/qvariant.h>

#include <atomic>
#include <mutex>
#include <thread>

QT_BEGIN_NAMESPACE
class QObject;
QT_END_NAMESPACE

// A change of the memory table whose row is still to be written: an
// invalid value deletes the row.
struct ProfilePendingWrite
{
    QString key;
    QVariant value;
};

// The lock of the cached named members, held for a variant copy or
// conversion and nothing else. Taking it is one atomic exchange and giving
// it up one store: a named getter must stay close to a bare conversion, and
// the read side of a QReadWriteLock or a QMutex costs several times that. A
// thread that finds it taken yields the processor, so a holder that was
// preempted gets it back soon.
class NamedSettingsLock
{
public:
    void lock() noexcept
    {
        while (m_taken.exchange(true, std::memory_order_acquire)) {
            while (m_taken.load(std::memory_order_relaxed))
                std::this_thread::yield();
        }
    }
    void unlock() noexcept { m_taken.store(false, std::memory_order_release); }

private:
    std::atomic<bool> m_taken {false};
};

class ProfilePrivate
{
public:
    explicit ProfilePrivate(QObject *store) : q(store) { }

    // Changes the memory table (and the cached member of a named setting)
    // and, with save, queues the row's write, in one locked step, so that
    // the writes are queued in the order of the changes.
    void change(const QString &key, const QVariant &value, bool save, QVariant *named);
    void removeAndQueue(const QString &key);
    // Writes the queued changes, oldest first, when called on the thread
    // that owns the store (the only one that may use its connection).
    void writePending();
    bool takePending(ProfilePendingWrite *write);

    // The named settings: the cached members live in Profile and are
    // guarded by lock like the memory table.
    template<typename T> T namedValue(QVariant &named, const char *name, const T &defaultValue);
    template<typename T>
    void setNamedValue(QVariant &named, const QString &key, const T &value, bool save);

    QObject *const q;
    QString fileName;
    QHash<QString, QVariant> cache; // guarded by lock
    QList<ProfilePendingWrite> pending; // guarded by lock
    // Non-recursive. Released before any signal, slot or SQL statement, so
    // that code reached from there may take it again without deadlock.
    mutable QReadWriteLock lock;
    // Guards Profile's cached named members. A getter after its first read
    // takes only this one. A setter takes it inside lock, so that the member
    // and the memory table change together; lock is never taken while it is
    // held.
    NamedSettingsLock namedLock;
};

// Points at which a test can hold a thread, to force an interleaving that a
// stress loop would hit only by chance.
enum class ProfileTestPoint {
    // value(): the key was absent under the read lock; the write lock that
    // adds its placeholder is not taken yet.
    PlaceholderPending,
    // setValue(..., true), a named setter with save, and remove(): memory
    // changed and the write queued; the change is not announced yet.
    ChangeQueued,
    // A named getter's first read: value() has answered; the cached member
    // is not set yet.
    NamedValueFetched,
};
using ProfileTestHook = void (*)(ProfileTestPoint point, const QString &key);

// Null in the product; a test sets it before its threads start and resets
// it after they ended. Hidden in the shared library: a test reaches it by
// linking the library's objects (CoreForTests).
extern std::atomic<ProfileTestHook> profileTestHook;

#endif // PROFILE_P_H
