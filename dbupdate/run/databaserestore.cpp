#include "databaserestore.h"

#include "backuplist.h"
#include "databasebackup.h"
#include "databasefiles.h"
#include "filekind.h"
#include "runlock.h"
#include "runreport.h"
#include "sqliteconnection.h"
#include "updatebase.h"
#include "upgrade.h"

#include <QtCore/qdir.h>
#include <QtCore/qfileinfo.h>
#include <QtSql/qsqldatabase.h>
#include <QtSql/qsqlerror.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The copy of the backup beside its database, until it replaces it.
const char temporarySuffix[] = ".restoring";

QByteArray encoded(const QString &name)
{
    return QFile::encodeName(name);
}

int finish(const QStringList &lines, int status)
{
    std::fputs(
        (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toLocal8Bit().constData(), stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? status : 1;
}

const Upgrade *upgradeOf(const QString &database)
{
    for (const Upgrade &upgrade : Upgrade::all()) {
        if (upgrade.name() == database)
            return &upgrade;
    }
    return nullptr;
}

// The backup's bytes in `temporary`, synced, with the mode and owner of
// `like`.
bool writeCopy(
    const QString &backup, const QString &temporary, const struct stat *like, QString *error)
{
    const int source = ::open(encoded(backup).constData(), O_RDONLY | O_CLOEXEC);
    struct stat info;
    if (source < 0 || ::fstat(source, &info) != 0) {
        *error = DatabaseRestore::tr("%1 cannot be read: %2").arg(backup, qt_error_string(errno));
        if (source >= 0)
            ::close(source);
        return false;
    }
    const int target
        = ::open(encoded(temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (target < 0) {
        *error = DatabaseRestore::tr("%1 cannot be created: %2")
                     .arg(QDir::current().absoluteFilePath(temporary), qt_error_string(errno));
        ::close(source);
        return false;
    }
    DatabaseBackup::restrictFile(target, like ? *like : info);
    QString reason;
    bool ok = DatabaseBackup::copyFile(source, target, info.st_size, &reason);
    if (ok && ::fsync(target) != 0) {
        reason = qt_error_string(errno);
        ok = false;
    }
    ::close(source);
    if (::close(target) != 0 && ok) {
        reason = qt_error_string(errno);
        ok = false;
    }
    if (!ok) {
        *error = DatabaseRestore::tr("the copy %1 cannot be written: %2").arg(temporary, reason);
        ::unlink(encoded(temporary).constData());
    }
    return ok;
}

// The backup's copy, written and synced on a thread of its own while the
// backup is checked and the database taken: the disk writes while SQLite
// reads. Unless keep() is called, the copy is removed at the end.
class BackgroundCopy
{
public:
    BackgroundCopy(const QString &backup, const QString &temporary, const struct stat *like)
        : m_backup(backup), m_temporary(temporary), m_hasLike(like != nullptr)
    {
        if (like)
            m_like = *like;
        try {
            m_thread = std::thread([this] { copy(); });
        } catch (const std::system_error &) {
            copy();
        }
    }
    ~BackgroundCopy()
    {
        wait();
        if (m_copied && !m_kept)
            ::unlink(encoded(m_temporary).constData());
    }
    BackgroundCopy(const BackgroundCopy &) = delete;
    BackgroundCopy &operator=(const BackgroundCopy &) = delete;

    // Waits for the copy; false with `error` set when it failed.
    bool finish(QString *error)
    {
        wait();
        *error = m_error;
        return m_copied;
    }
    // The copy has replaced the database.
    void keep() { m_kept = true; }

private:
    void copy()
    {
        m_copied = writeCopy(m_backup, m_temporary, m_hasLike ? &m_like : nullptr, &m_error);
    }
    void wait()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

    const QString m_backup;
    const QString m_temporary;
    struct stat m_like = {};
    const bool m_hasLike;
    bool m_copied = false;
    bool m_kept = false;
    QString m_error;
    std::thread m_thread;
};

// A backup in the program's own folder, which only a dbupdate holding the
// run's lock writes, and never truncates: it may be read through a memory
// map.
bool inOwnFolder(const QString &backup)
{
    const QString folder = QFileInfo(DatabaseBackup::folder()).canonicalFilePath();
    return !folder.isEmpty() && QFileInfo(backup).canonicalPath() == folder;
}

} // namespace

int DatabaseRestore::run(const QString &backup)
{
    QStringList lines;
    const auto refuse = [&lines](const QString &reason) {
        lines.append(tr("Outcome: nothing restored: %1 (exit status 1)").arg(reason));
        return finish(lines, 1);
    };

    const QFileInfo info(backup);
    QString database;
    int version = 0;
    QDateTime taken;
    if (!DatabaseBackup::parseName(info.fileName(), &database, &version, &taken)) {
        return refuse(tr("%1 is no backup of profile.db, data.db, qc.db or syslog.db (a "
                         "backup is named <database>-v<version>-<yyyyMMdd-HHmmss>.db)")
                          .arg(backup));
    }
    const FileKind kind = FileKind::of(backup);
    if (!kind.exists())
        return refuse(tr("%1 does not exist").arg(backup));
    if (!kind.isRegular())
        return refuse(tr("%1 is %2, not a backup file").arg(backup, kind.description()));
    const Upgrade *upgrade = upgradeOf(database);
    Q_ASSERT(upgrade);

    RunLock lock;
    if (!lock.acquire())
        return refuse(lock.reason());
    if (lock.tookOverAbandonedLock())
        RunReport::lockTakenOver(lock.abandonedBy());
    for (const QString &path : DatabaseBackup::removeUnfinished())
        RunReport::unfinishedBackupRemoved(path);
    for (const QString &path : removeUnfinished())
        RunReport::unfinishedRestoreRemoved(path);

    // Nothing in the database's place, nor beside it, is opened or replaced
    // unless it is a regular file.
    const FileKind target = FileKind::of(database);
    if (target.exists() && !target.isRegular())
        return refuse(tr("%1 is %2, not a database file").arg(database, target.description()));
    if (const QString refusal = DatabaseFiles::refusal(database); !refusal.isEmpty())
        return refuse(refusal);
    struct stat old;
    const bool existed = ::stat(encoded(database).constData(), &old) == 0;
    const QString temporary = database + QLatin1String(temporarySuffix);
    BackgroundCopy copy(backup, temporary, existed ? &old : nullptr);

    const DatabaseBackup::Inspection found
        = DatabaseBackup::inspect(backup, version, inOwnFolder(backup));
    if (found.result != DatabaseBackup::Inspection::Sound)
        return refuse(
            tr("%1 does not check out: %2").arg(backup, BackupList::problem(found, version)));

    // The database is taken as an upgrade takes it: for this program alone,
    // after SQLite rolled back a write to it that was interrupted.
    std::unique_ptr<UpdateBase> upgrader;
    bool held = false;
    QString unreadable;
    if (existed) {
        upgrader = upgrade->create();
        const QSqlError refused = upgrader->begin();
        if (refused.isValid() && SqliteConnection::isBusy(refused))
            return refuse(tr("%1 is in use by another program (%2)").arg(database, refused.text()));
        if (refused.isValid() && SqliteConnection::isReadOnly(refused))
            return refuse(tr("%1 cannot be written (%2)").arg(database, refused.text()));
        // A file that is no database is still replaced, and kept.
        held = !refused.isValid();
        if (!held)
            unreadable = refused.text();
    }
    const int versionBefore = upgrader ? upgrader->version() : 0;
    std::unique_ptr<DatabaseBackup> kept;
    // The hold ends before the objects on the connection go, and they go
    // before the connection.
    const auto release = [&upgrader, &kept] {
        if (upgrader)
            upgrader->rollBack();
        kept.reset();
        if (!upgrader)
            return;
        upgrader.reset();
        QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));
    };

    QString error;
    if (!copy.finish(&error)) {
        release();
        return refuse(error);
    }

    if (existed) {
        kept = std::make_unique<DatabaseBackup>(QSqlDatabase::database(), database, versionBefore);
        bool unsupported = false;
        if (!kept->keepAsLink(&unsupported)) {
            if (unsupported) {
                kept = std::make_unique<DatabaseBackup>(
                    QSqlDatabase::database(), database, versionBefore);
            }
            if (!unsupported || !kept->write() || !kept->keep()) {
                const QString reason = kept->error();
                release();
                return refuse(tr("%1 cannot be kept as a backup (%2)").arg(database, reason));
            }
        }
        // A journal beside the old file belongs to it alone. Under this
        // program's hold none is hot (SQLite rolled back the write it was
        // for), so it goes; beside a file that is no database it goes with
        // its kept backup.
        const QString journal = database + QLatin1String("-journal");
        if (QFileInfo::exists(journal)) {
            const QString keptJournal = kept->path() + QLatin1String("-journal");
            const bool moved = held
                ? ::unlink(encoded(journal).constData()) == 0
                : ::rename(encoded(journal).constData(), encoded(keptJournal).constData()) == 0;
            if (!moved) {
                const QString reason = qt_error_string(errno);
                release();
                return refuse(tr("the journal %1 cannot be removed: %2").arg(journal, reason));
            }
            if (!held)
                lines.append(tr("%1: its journal kept as %2").arg(database, keptJournal));
        }
    }

    if (::rename(encoded(temporary).constData(), encoded(database).constData()) != 0) {
        const QString reason = qt_error_string(errno);
        release();
        return refuse(tr("%1 cannot be renamed to %2: %3").arg(temporary, database, reason));
    }
    copy.keep();
    if (kept)
        kept->releaseLink();
    const bool synced = DatabaseBackup::syncDirectory(QStringLiteral("."));
    const QString syncError = qt_error_string(errno);
    const QString keptPath = kept ? kept->path() : QString();
    release();

    if (!existed) {
        lines.prepend(tr("%1: missing, nothing to keep").arg(database));
    } else if (held) {
        lines.prepend(
            tr("%1: version %2 kept as %3").arg(database).arg(versionBefore).arg(keptPath));
    } else {
        lines.prepend(tr("%1: kept as %2 (it is no readable database: %3)")
                          .arg(database, keptPath, unreadable));
    }
    lines.append(tr("%1: replaced by %2 (version %3)").arg(database, backup).arg(version));
    if (!synced) {
        lines.append(tr("Outcome: %1 was restored, but the folder cannot be synced: %2 (exit "
                        "status 1)")
                         .arg(database, syncError));
        return finish(lines, 1);
    }
    lines.append(tr("Outcome: %1 restored to version %2 in %3 (exit status 0)")
                     .arg(database)
                     .arg(version)
                     .arg(QDir::currentPath()));
    if (version < upgrade->targetVersion) {
        lines.append(tr("The next plain run of dbupdate upgrades %1 to version %2 again.")
                         .arg(database)
                         .arg(upgrade->targetVersion));
    }
    return finish(lines, 0);
}

QStringList DatabaseRestore::removeUnfinished()
{
    QStringList databases;
    QStringList removed;
    for (const Upgrade &upgrade : Upgrade::all()) {
        databases.append(upgrade.name());
        const QString temporary = upgrade.name() + QLatin1String(temporarySuffix);
        if (::unlink(encoded(temporary).constData()) == 0)
            removed.append(temporary);
    }
    removed += DatabaseBackup::removeLinksToDatabases(databases);
    if (!removed.isEmpty())
        DatabaseBackup::syncDirectory(QStringLiteral("."));
    return removed;
}
