#include "profile.h"
#include "profile_p.h"

#include "interaction.h"
#include "logging_p.h"

#include <QtCore/qcoreapplication.h>
#include <QtCore/qdebug.h>
#include <QtCore/qthread.h>
#include <QtSql/qsqlerror.h>
#include <QtSql/qsqlquery.h>

namespace {

const QString profileConnection = QStringLiteral("profile.db");
const QString lastWritesConnection = QStringLiteral("profile.db (last writes)");

QSqlDatabase openConnection(const QString &connectionName, const QString &fileName)
{
    // A later store replaces the connections of an earlier one.
    if (QSqlDatabase::contains(connectionName))
        QSqlDatabase::removeDatabase(connectionName);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db.setDatabaseName(fileName);
    db.open();
    return db;
}

// SQLite keeps texts, integers and reals as bound; the other types get the
// form the rest of the system reads back: colours as #rrggbb (an invalid
// colour as empty text, which reads back as an invalid colour), booleans as
// 1 or 0.
QVariant storedForm(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::QColor: {
        const QColor color = value.value<QColor>();
        return color.isValid() ? color.name(QColor::HexRgb) : QStringLiteral("");
    }
    case QMetaType::Bool:
        return int(value.toBool());
    default:
        return value;
    }
}

// Runs one statement on the settings connection. A lost settings write must
// not go unnoticed: the store keeps the new value in memory while the table
// keeps the old one.
void runStatement(
    const QSqlDatabase &db, const QString &statement, const QVariantList &values, int line)
{
    QSqlQuery query(db);
    bool ok = query.prepare(statement);
    if (ok) {
        for (const QVariant &value : values)
            query.addBindValue(value);
        ok = query.exec();
    }
    // The same form as the library's other statement warnings: the location,
    // then the error as the framework prints it.
    if (!ok) {
        const QByteArray location = "core/settings/profile(" + QByteArray::number(line) + "):";
        qCWarning(lcSettings) << location.constData() << query.lastError();
    }
}

// The member keeps the value already converted to the setting's type, so
// that later reads take the conversion's fast path. Converting again gives
// the same result, so what the getter returns does not change.
template<typename T> QVariant cachedAs(const QVariant &value)
{
    return QVariant::fromValue(value.value<T>());
}

void atTestPoint(ProfileTestPoint point, const QString &key)
{
    if (const ProfileTestHook hook = profileTestHook.load(std::memory_order_acquire))
        hook(point, key);
}

// The process-wide store outlives the application object on main()'s
// stack. Changes that workers make after the event loop has ended are
// written while the application goes away, with the connection still open.
ProfilePrivate *processStore = nullptr;

void writeProcessStorePending()
{
    if (processStore)
        processStore->writePending();
}

} // namespace

std::atomic<ProfileTestHook> profileTestHook {nullptr};

void ProfilePrivate::change(const QString &key, const QVariant &value, bool save, QVariant *named)
{
    QWriteLocker locker(&lock);
    if (named) {
        const std::lock_guard namedLocker(namedLock);
        *named = value;
    }
    cache.insert(key, value);
    if (save)
        pending.append({key, value});
}

void ProfilePrivate::removeAndQueue(const QString &key)
{
    QWriteLocker locker(&lock);
    cache.remove(key);
    pending.append({key, QVariant()});
}

bool ProfilePrivate::takePending(ProfilePendingWrite *write)
{
    QWriteLocker locker(&lock);
    if (pending.isEmpty())
        return false;
    *write = pending.takeFirst();
    return true;
}

// One write at a time leaves the lock free while its statement runs; a
// change queued meanwhile is written by the same loop, after this one.
void ProfilePrivate::writePending()
{
    if (QThread::currentThread() != q->thread())
        return;
    ProfilePendingWrite write;
    if (!takePending(&write))
        return;
    // Destroying the application object drops every registered connection;
    // changes made after that go through a connection of their own to the
    // same file.
    const bool connectionGone
        = !QCoreApplication::instance() && !QSqlDatabase::contains(profileConnection);
    {
        const QSqlDatabase db = connectionGone ? openConnection(lastWritesConnection, fileName)
                                               : QSqlDatabase::database(profileConnection);
        do {
            if (write.value.isValid()) {
                runStatement(db,
                    QStringLiteral("insert or replace into profile (name, value) values(?,?)"),
                    {QVariant(write.key), storedForm(write.value)}, __LINE__);
            } else {
                runStatement(db, QStringLiteral("delete from profile where name = ?"),
                    {QVariant(write.key)}, __LINE__);
            }
        } while (takePending(&write));
    }
    if (connectionGone)
        QSqlDatabase::removeDatabase(lastWritesConnection);
}

Profile &Profile::instance()
{
    static Profile profile;
    static const bool writesBeforeApplicationEnds = [] {
        processStore = profile.d;
        qAddPostRoutine(writeProcessStorePending);
        return true;
    }();
    Q_UNUSED(writesBeforeApplicationEnds);
    return profile;
}

Profile::Profile(QObject *parent) : QObject(parent)
{
    init(QStringLiteral("profile.db"));
}

Profile::Profile(const QString &fileName, QObject *parent) : QObject(parent)
{
    init(fileName);
}

// Changes made on other threads may still wait for their rows; nothing the
// memory table already shows is lost. Off the owning thread the connection
// cannot be used, and what could not be written is reported.
Profile::~Profile()
{
    d->writePending();
    if (const qsizetype lost = d->pending.size()) {
        qCWarning(lcSettings,
            "core/settings/profile(%d): %lld settings changes not written: the store is "
            "destroyed off the thread that owns it",
            __LINE__, qlonglong(lost));
    }
    if (processStore == d)
        processStore = nullptr;
    delete d;
}

void Profile::init(const QString &fileName)
{
    d = new ProfilePrivate(this);
    d->fileName = fileName;

    QSqlDatabase db = openConnection(profileConnection, fileName);
    if (!db.isOpen())
        ::warning(tr("无法加载配置文件 %1\n%2").arg(fileName, db.lastError().text()));
    if (db.tables().isEmpty())
        ::warning(tr("错误的配置文件 %1").arg(fileName));

    if (db.isOpen()) {
        QSqlQuery query(db);
        query.setForwardOnly(true);
        if (query.exec(QStringLiteral("select name, value from profile"))) {
            while (query.next()) {
                // A NULL value is no value: reads give the caller's default.
                const QVariant value = query.value(1);
                d->cache.insert(query.value(0).toString(), value.isNull() ? QVariant() : value);
            }
        }
    }

    for (const QString &name :
        {QStringLiteral("data.db"), QStringLiteral("qc.db"), QStringLiteral("syslog.db")}) {
        QSqlDatabase other = openConnection(name, name);
        if (!other.isOpen())
            ::warning(tr("无法打开数据库文件 %1").arg(name));
        if (other.tables().isEmpty())
            ::warning(tr("错误的数据库文件 %1").arg(name));
    }

    connect(this, &Profile::valueChanged, this, &Profile::saveValue);
    connect(this, &Profile::keyRemoved, this, &Profile::removeKey);
    // The queued calls that announce the changes of other threads die with
    // the event loop; the changes themselves wait in the store.
    if (const QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { d->writePending(); });
}

QSqlDatabase Profile::database() const
{
    return QSqlDatabase::database(profileConnection);
}

QSqlDatabase Profile::dataDatabase() const
{
    return QSqlDatabase::database(QStringLiteral("data.db"));
}

QSqlDatabase Profile::qcDatabase() const
{
    return QSqlDatabase::database(QStringLiteral("qc.db"));
}

QSqlDatabase Profile::syslogDatabase() const
{
    return QSqlDatabase::database(QStringLiteral("syslog.db"));
}

QVariant Profile::value(const QString &key, const QVariant &defaultValue)
{
    {
        QReadLocker locker(&d->lock);
        const auto it = d->cache.constFind(key);
        if (it != d->cache.constEnd())
            return it->isValid() ? *it : defaultValue;
    }

    atTestPoint(ProfileTestPoint::PlaceholderPending, key);
    QWriteLocker locker(&d->lock);
    // Another thread may have stored a value since the read lock was given
    // up; the placeholder must not replace it.
    const auto it = d->cache.constFind(key);
    if (it == d->cache.constEnd()) {
        d->cache.insert(key, QVariant());
        return defaultValue;
    }
    return it->isValid() ? *it : defaultValue;
}

QVariant Profile::value2(
    const QString &key, const QString &fallbackKey, const QVariant &defaultValue)
{
    const QVariant v = value(key);
    return v.isValid() ? v : value(fallbackKey, defaultValue);
}

// The lock is held for the memory change only. The write goes through the
// store's own queue, so that the rows reach the table in the order of the
// memory changes whichever threads make them, and no lock is held while the
// receivers of the announcement run.
void Profile::setValue(const QString &key, const QVariant &value, bool save)
{
    d->change(key, value, save, nullptr);
    if (!save)
        return;
    atTestPoint(ProfileTestPoint::ChangeQueued, key);
    Q_EMIT valueChanged(key, value);
}

void Profile::remove(const QString &key)
{
    d->removeAndQueue(key);
    atTestPoint(ProfileTestPoint::ChangeQueued, key);
    emit keyRemoved(key);
}

QStringList Profile::keys() const
{
    QReadLocker locker(&d->lock);
    return d->cache.keys();
}

// Both slots write every queued change: on the owning thread the change
// just made (and those of other threads before it) before setValue() or
// remove() returns; queued from another thread, whatever is still waiting.
void Profile::saveValue(const QString &, const QVariant &)
{
    d->writePending();
}

void Profile::removeKey(const QString &)
{
    d->writePending();
}

// A named getter after its first read holds namedLock for a variant
// conversion only. The first read asks value() without it (value() takes
// the store's lock itself and may add a placeholder) and then caches the
// answer unless a setter has cached a value meanwhile: the setter has the
// last word.
template<typename T>
T ProfilePrivate::namedValue(QVariant &named, const char *name, const T &defaultValue)
{
    {
        const std::lock_guard locker(namedLock);
        if (named.isValid())
            return named.value<T>();
    }
    // The key is built here only: the fast path above is a few instructions.
    const QString key = QString::fromLatin1(name);
    const QVariant fetched
        = cachedAs<T>(static_cast<Profile *>(q)->value(key, QVariant::fromValue(defaultValue)));
    atTestPoint(ProfileTestPoint::NamedValueFetched, key);
    const std::lock_guard locker(namedLock);
    if (!named.isValid())
        named = fetched;
    return named.value<T>();
}

// The member and the memory table change in one locked step, so that no
// reader sees the getter and value() disagree.
template<typename T>
void ProfilePrivate::setNamedValue(QVariant &named, const QString &key, const T &value, bool save)
{
    const QVariant variant = QVariant::fromValue(value);
    change(key, variant, save, &named);
    if (!save)
        return;
    atTestPoint(ProfileTestPoint::ChangeQueued, key);
    Q_EMIT static_cast<Profile *>(q)->valueChanged(key, variant);
}

#define LABCORE_PROFILE_DEFINE_ACCESSORS(Type, name)                          \
    Type Profile::name(const Type &defaultValue)                              \
    {                                                                         \
        return d->namedValue<Type>(m_##name, #name, defaultValue);            \
    }                                                                         \
    void Profile::set_##name(const Type &value, bool save)                    \
    {                                                                         \
        d->setNamedValue<Type>(m_##name, QStringLiteral(#name), value, save); \
    }
LABCORE_PROFILE_NAMED_SETTINGS(LABCORE_PROFILE_DEFINE_ACCESSORS)
#undef LABCORE_PROFILE_DEFINE_ACCESSORS
