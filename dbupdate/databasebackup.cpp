#include "databasebackup.h"

#include "sqliteconnection.h"
#include "testpoint.h"
#include "updatebase.h"

#include <QtCore/qdatetime.h>
#include <QtCore/qdir.h>
#include <QtCore/qfileinfo.h>
#include <QtSql/qsqldatabase.h>
#include <QtSql/qsqlerror.h>
#include <QtSql/qsqlquery.h>

#include <sqlite3.h>

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char backupFolder[] = "backup";
const char unfinishedSuffix[] = ".partial";

QString systemError(int error)
{
    return qt_error_string(error);
}

QByteArray path(const QString &name)
{
    return QFile::encodeName(name);
}

// Makes a folder's entries (a new, renamed or removed file) last through a
// power cut.
bool syncFolder(const QString &folder)
{
    const int fd = ::open(path(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

bool writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

// The copy holds the same data as the database: it gets the database's
// permissions and, where the program may set it, its owner. Where it may not,
// the copy stays with this process's group, and the database's group
// permissions are not handed to another group.
void restrictLike(int fd, const struct stat &database)
{
    mode_t mode = database.st_mode & 0777;
    struct stat own;
    if (::fchown(fd, database.st_uid, database.st_gid) != 0 && ::fstat(fd, &own) == 0
        && own.st_gid != database.st_gid)
        mode &= ~mode_t(S_IRWXG);
    ::fchmod(fd, mode);
}

// Opens the finished copy on a connection of its own: it must be a sound
// database that records the version of the original.
bool check(const QString &fileName, int version, QString *error)
{
    const QString connection = QStringLiteral("dbupdate-backup-check");
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(fileName);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        QSqlQuery query(db);
        if (!db.open()) {
            *error = DatabaseBackup::tr("the copy cannot be opened: %1").arg(db.lastError().text());
        } else if (!query.exec(QStringLiteral("PRAGMA quick_check")) || !query.next()) {
            *error = DatabaseBackup::tr("the copy cannot be checked: %1")
                         .arg(query.lastError().text());
        } else if (query.value(0).toString() != QLatin1String("ok")) {
            *error = DatabaseBackup::tr("the copy is damaged: %1").arg(query.value(0).toString());
        } else if (query.finish(), UpdateBase::readVersion(db) != version) {
            *error = DatabaseBackup::tr("the copy records version %1 instead of %2")
                         .arg(UpdateBase::readVersion(db))
                         .arg(version);
        } else {
            ok = true;
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return ok;
}

// The database's pages, read through SQLite's own open file: a second
// descriptor of the database, once closed, would drop the locks SQLite holds.
bool copyPages(const QSqlDatabase &db, int fd, QString *error)
{
    sqlite3 *handle = SqliteConnection::handle(db);
    sqlite3_file *file = nullptr;
    if (!handle
        || sqlite3_file_control(handle, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK
        || !file || !file->pMethods) {
        *error = DatabaseBackup::tr("SQLite gives no access to the database file");
        return false;
    }
    sqlite3_int64 size = 0;
    int rc = file->pMethods->xFileSize(file, &size);
    if (rc != SQLITE_OK) {
        *error = DatabaseBackup::tr("the size of the database cannot be read: %1")
                     .arg(QString::fromUtf8(sqlite3_errstr(rc)));
        return false;
    }
    std::vector<char> buffer(1 << 20);
    for (sqlite3_int64 offset = 0; offset < size;) {
        const int amount = int(qMin<sqlite3_int64>(sqlite3_int64(buffer.size()), size - offset));
        rc = file->pMethods->xRead(file, buffer.data(), amount, offset);
        if (rc != SQLITE_OK) {
            *error = DatabaseBackup::tr("the database cannot be read: %1")
                         .arg(QString::fromUtf8(sqlite3_errstr(rc)));
            return false;
        }
        if (!writeAll(fd, buffer.data(), amount)) {
            *error = DatabaseBackup::tr("the copy cannot be written: %1").arg(systemError(errno));
            return false;
        }
        offset += amount;
    }
    return true;
}

} // namespace

bool DatabaseBackup::write(
    const QSqlDatabase &db, const QString &fileName, int version, QString *written, QString *error)
{
    struct stat database;
    if (::stat(path(fileName).constData(), &database) != 0) {
        *error = tr("%1 cannot be read: %2").arg(fileName, systemError(errno));
        return false;
    }
    const QString folder = QString::fromLatin1(backupFolder);
    // The folder gives nobody more than the database does.
    const mode_t folderMode
        = (database.st_mode & 0777) | ((database.st_mode & 0444) >> 2) | S_IRWXU;
    if (::mkdir(path(folder).constData(), folderMode) == 0) {
        syncFolder(QStringLiteral("."));
    } else if (errno != EEXIST || !QFileInfo(folder).isDir()) {
        *error = tr("the folder %1 cannot be created: %2")
                     .arg(QDir::current().absoluteFilePath(folder), systemError(errno));
        return false;
    }

    QDir dir(folder);
    const QString base = QFileInfo(fileName).completeBaseName()
        + QStringLiteral("-v%1-").arg(version)
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = base + QLatin1String(".db");
    for (int n = 2; dir.exists(name) || dir.exists(name + QLatin1String(unfinishedSuffix)); ++n)
        name = base + QStringLiteral("-%1.db").arg(n);
    const QString target = dir.filePath(name);
    const QString unfinished = target + QLatin1String(unfinishedSuffix);

    const int fd
        = ::open(path(unfinished).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = tr("%1 cannot be created: %2")
                     .arg(QDir::current().absoluteFilePath(unfinished), systemError(errno));
        return false;
    }
    restrictLike(fd, database);
    bool ok = copyPages(db, fd, error);
    testPoint("backup written");
    if (ok && ::fsync(fd) != 0) {
        *error = tr("the copy cannot be written: %1").arg(systemError(errno));
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        *error = tr("the copy cannot be written: %1").arg(systemError(errno));
        ok = false;
    }
    if (ok && ::rename(path(unfinished).constData(), path(target).constData()) != 0) {
        *error = tr("%1 cannot be renamed to %2: %3").arg(unfinished, target, systemError(errno));
        ok = false;
    }
    if (!ok) {
        QFile::remove(unfinished);
        return false;
    }
    syncFolder(folder);
    testPoint("backup in place");
    if (!check(target, version, error)) {
        QFile::remove(target);
        syncFolder(folder);
        return false;
    }
    *written = target;
    return true;
}

QStringList DatabaseBackup::removeUnfinished()
{
    QDir dir(QString::fromLatin1(backupFolder));
    QStringList removed;
    const QString pattern = QLatin1Char('*') + QLatin1String(unfinishedSuffix);
    for (const QString &name : dir.entryList({pattern}, QDir::Files)) {
        if (dir.remove(name))
            removed.append(dir.filePath(name));
    }
    if (!removed.isEmpty())
        syncFolder(dir.path());
    return removed;
}
