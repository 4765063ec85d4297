#include "databasebackup.h"

#include "sqliteconnection.h"
#include "stepprogress.h"
#include "updatebase.h"

#include <QtCore/qdatetime.h>
#include <QtCore/qdir.h>
#include <QtCore/qfileinfo.h>
#include <QtSql/qsqldatabase.h>
#include <QtSql/qsqlerror.h>
#include <QtSql/qsqlquery.h>

#include <sqlite3.h>

#include <cerrno>
#include <system_error>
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

QByteArray encoded(const QString &name)
{
    return QFile::encodeName(name);
}

// Makes a folder's entries (a new, renamed or removed file) last through a
// power cut.
bool syncFolder(const QString &folder)
{
    const int fd = ::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
        // The copy is this run's own file, which nobody else writes or
        // truncates while it is checked, so SQLite may read it through a
        // memory map: the check then takes half the time of a read call per
        // page. (A read error of the disk would end the run as a kill does,
        // before anything of the upgrade was written.)
        if (db.open())
            query.exec(QStringLiteral("PRAGMA mmap_size=%1").arg(qint64(1) << 40));
        if (!db.isOpen()) {
            *error = DatabaseBackup::tr("the copy cannot be opened: %1").arg(db.lastError().text());
        } else if (!query.exec(QStringLiteral("PRAGMA quick_check")) || !query.next()) {
            *error = DatabaseBackup::tr("the copy cannot be checked: %1")
                         .arg(query.lastError().text());
        } else if (query.value(0).toString() != QLatin1String("ok")) {
            *error = DatabaseBackup::tr("the copy is damaged: %1").arg(query.value(0).toString());
        } else {
            query.finish();
            const int copied = UpdateBase::readVersion(db);
            ok = copied == version;
            if (!ok) {
                *error = DatabaseBackup::tr("the copy records version %1 instead of %2")
                             .arg(copied)
                             .arg(version);
            }
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return ok;
}

// In WAL mode the newest pages of a database may be only in its -wal file,
// as long as another program has the database open (the last connection to
// close writes them back into the file). A copy of the file alone would then
// lack them.
bool changesOnlyInLog(const QSqlDatabase &db, const QString &fileName)
{
    QSqlQuery mode(db);
    if (!mode.exec(QStringLiteral("PRAGMA journal_mode")) || !mode.next()
        || mode.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
        return false;
    struct stat log;
    return ::stat(encoded(fileName + QLatin1String("-wal")).constData(), &log) == 0
        && log.st_size > 0;
}

// Copies `size` bytes inside the kernel, without passing them through this
// process. False with `errno` 0 when the kernel cannot copy between the two
// files, so that the caller copies them itself.
bool copyInKernel(int source, int target, qint64 size)
{
#ifdef Q_OS_LINUX
    loff_t in = 0;
    loff_t out = 0;
    while (in < size) {
        const ssize_t copied = ::copy_file_range(source, &in, target, &out, size_t(size - in), 0);
        if (copied < 0 && errno == EINTR)
            continue;
        if (copied <= 0) {
            if (in == 0
                && (copied == 0 || errno == ENOSYS || errno == EXDEV || errno == EINVAL
                    || errno == EOPNOTSUPP))
                errno = 0;
            else if (copied == 0)
                errno = EIO;
            return false;
        }
    }
    return true;
#else
    Q_UNUSED(source);
    Q_UNUSED(target);
    Q_UNUSED(size);
    errno = 0;
    return false;
#endif
}

// The database's pages: copied by the kernel from `source`, a descriptor of
// the database file (nothing of the transaction has reached the file yet), or
// else read through SQLite's own open file.
bool copyPages(const QSqlDatabase &db, int source, int fd, QString *error)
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
    if (source >= 0) {
        if (copyInKernel(source, fd, size))
            return true;
        if (errno != 0) {
            *error = DatabaseBackup::tr("the copy cannot be written: %1").arg(systemError(errno));
            return false;
        }
    }
    std::vector<char> buffer(1 << 20);
    for (sqlite3_int64 offset = 0; offset < size;) {
        const int amount = int(qMin<sqlite3_int64>(sqlite3_int64(buffer.size()), size - offset));
        StepProgress::tick();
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

DatabaseBackup::DatabaseBackup(const QSqlDatabase &db, const QString &fileName, int version)
    : m_db(db), m_fileName(fileName), m_version(version)
{ }

DatabaseBackup::~DatabaseBackup()
{
    finishWriteBack();
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_sourceFd >= 0)
        ::close(m_sourceFd);
    if (!m_kept && !m_unfinished.isEmpty())
        QFile::remove(m_unfinished);
}

bool DatabaseBackup::fail(const QString &error)
{
    m_error = error;
    return false;
}

bool DatabaseBackup::write()
{
    struct stat database;
    if (::stat(encoded(m_fileName).constData(), &database) != 0)
        return fail(tr("%1 cannot be read: %2").arg(m_fileName, systemError(errno)));
    if (changesOnlyInLog(m_db, m_fileName)) {
        return fail(tr("its latest changes are still in its write-ahead log %1-wal, "
                       "which another program holds open")
                        .arg(m_fileName));
    }
    const QString folder = QString::fromLatin1(backupFolder);
    // The folder gives nobody more than the database does.
    const mode_t folderMode
        = (database.st_mode & 0777) | ((database.st_mode & 0444) >> 2) | S_IRWXU;
    if (::mkdir(encoded(folder).constData(), folderMode) == 0) {
        syncFolder(QStringLiteral("."));
    } else if (errno != EEXIST || !QFileInfo(folder).isDir()) {
        return fail(tr("the folder %1 cannot be created: %2")
                        .arg(QDir::current().absoluteFilePath(folder), systemError(errno)));
    }

    QDir dir(folder);
    const QString base = QFileInfo(m_fileName).completeBaseName()
        + QStringLiteral("-v%1-").arg(m_version)
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = base + QLatin1String(".db");
    for (int n = 2; dir.exists(name) || dir.exists(name + QLatin1String(unfinishedSuffix)); ++n)
        name = base + QStringLiteral("-%1.db").arg(n);
    m_target = dir.filePath(name);
    const QString unfinished = m_target + QLatin1String(unfinishedSuffix);

    m_fd = ::open(encoded(unfinished).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        return fail(tr("%1 cannot be created: %2")
                        .arg(QDir::current().absoluteFilePath(unfinished), systemError(errno)));
    }
    m_unfinished = unfinished;
    restrictLike(m_fd, database);
    QString error;
    // Closing a second descriptor of the database would drop the locks SQLite
    // holds on it (they belong to the process, not to a descriptor), so this
    // one stays open until the upgrade has ended (see the destructor).
    m_sourceFd = ::open(encoded(m_fileName).constData(), O_RDONLY | O_CLOEXEC);
    if (!copyPages(m_db, m_sourceFd, m_fd, &error))
        return fail(error);
    startWriteBack();
    return check(m_unfinished, m_version, &m_error);
}

// The disk starts writing the copy out now, while the copy is checked and the
// upgrade runs; keep() then waits for the rest. Handing a file's pages to the
// disk takes a while of its own, so it runs beside the check, on a thread of
// its own where one can be had.
void DatabaseBackup::startWriteBack()
{
#ifdef Q_OS_LINUX
    const int fd = m_fd;
    const auto writeBack = [fd] {
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    };
    try {
        m_writeBack = std::thread(writeBack);
    } catch (const std::system_error &) {
        writeBack();
    }
#endif
}

void DatabaseBackup::finishWriteBack()
{
    if (m_writeBack.joinable())
        m_writeBack.join();
}

bool DatabaseBackup::keep()
{
    finishWriteBack();
    if (::fsync(m_fd) != 0)
        return fail(tr("the copy cannot be written: %1").arg(systemError(errno)));
    const int closed = ::close(m_fd);
    m_fd = -1;
    if (closed != 0)
        return fail(tr("the copy cannot be written: %1").arg(systemError(errno)));
    if (::rename(encoded(m_unfinished).constData(), encoded(m_target).constData()) != 0) {
        return fail(
            tr("%1 cannot be renamed to %2: %3").arg(m_unfinished, m_target, systemError(errno)));
    }
    m_kept = true;
    if (!syncFolder(QFileInfo(m_target).path()))
        return fail(tr("the folder of %1 cannot be synced: %2").arg(m_target, systemError(errno)));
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
