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

class ProfilePrivate
{
public:
    explicit ProfilePrivate(QObject *store) : q(store) { }

    // Changes the memory table and queues the row's write in one locked
    // step, so that the writes are queued in the order of the changes.
    void changeAndQueue(const QString &key, const QVariant &value);
    void removeAndQueue(const QString &key);
    // Writes the queued changes, oldest first, when called on the thread
    // that owns the store (the only one that may use its connection).
    void writePending();
    bool takePending(ProfilePendingWrite *write);

    QObject *const q;
    QString fileName;
    QHash<QString, QVariant> cache; // guarded by lock
    QList<ProfilePendingWrite> pending; // guarded by lock
    // Non-recursive, and never held while a signal is emitted, a slot runs
    // or a statement executes.
    mutable QReadWriteLock lock;
};

// Points at which a test can hold a thread, to force an interleaving that a
// stress loop would hit only by chance.
enum class ProfileTestPoint {
    // value(): the key was absent under the read lock; the write lock that
    // adds its placeholder is not taken yet.
    PlaceholderPending,
    // setValue(..., true) and remove(): memory changed and the write queued;
    // the change is not announced yet.
    ChangeQueued,
};
using ProfileTestHook = void (*)(ProfileTestPoint point, const QString &key);

// Null in the product; a test sets it before its threads start and resets
// it after they ended.
LABCORE_EXPORT extern std::atomic<ProfileTestHook> profileTestHook;

#endif // PROFILE_P_H
