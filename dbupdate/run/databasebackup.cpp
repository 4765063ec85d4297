#include "databasebackup.h"

#include "databasefiles.h"
#include "quickcheck.h"
#include "runobserver.h"
#include "sqliteconnection.h"
#include "updatebase.h"

#include <QtCore/qdatetime.h>
#include <QtCore/qdir.h>
#include <QtCore/qfileinfo.h>
#include <QtCore/qregularexpression.h>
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

// The wording of a failed inspection for the backup being written.
bool check(const QString &fileName, int version, QString *error)
{
    const DatabaseBackup::Inspection found = DatabaseBackup::inspect(fileName, version, true);
    switch (found.result) {
    case DatabaseBackup::Inspection::Sound:
        return true;
    case DatabaseBackup::Inspection::CannotOpen:
        *error = DatabaseBackup::tr("the copy cannot be opened: %1").arg(found.detail);
        break;
    case DatabaseBackup::Inspection::CannotCheck:
        *error = DatabaseBackup::tr("the copy cannot be checked: %1").arg(found.detail);
        break;
    case DatabaseBackup::Inspection::Damaged:
        *error = DatabaseBackup::tr("the copy is damaged: %1").arg(found.detail);
        break;
    case DatabaseBackup::Inspection::OtherVersion:
        *error = DatabaseBackup::tr("the copy records version %1 instead of %2")
                     .arg(found.version)
                     .arg(version);
        break;
    }
    return false;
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
// With `writeBack` the copy goes in pieces, and the disk is asked to start
// writing each piece out at once: the final sync then finds little left.
bool copyInKernel(int source, int target, qint64 size, bool writeBack = false)
{
#ifdef Q_OS_LINUX
    constexpr qint64 piece = qint64(8) << 20;
    loff_t in = 0;
    loff_t out = 0;
    while (in < size) {
        const loff_t start = out;
        const ssize_t copied = ::copy_file_range(
            source, &in, target, &out, size_t(writeBack ? qMin(piece, size - in) : size - in), 0);
        if (copied > 0 && writeBack)
            ::sync_file_range(target, start, copied, SYNC_FILE_RANGE_WRITE);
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
    Q_UNUSED(writeBack);
    errno = 0;
    return false;
#endif
}

// The database's pages: copied by the kernel from `source`, a descriptor of
// the database file (nothing of the transaction has reached the file yet), or
// else read through SQLite's own open file.
bool copyPages(const QSqlDatabase &db, int source, int fd, RunObserver *observer, QString *error)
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
        if (observer)
            observer->progressed();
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

// The most of a backup that its check reads through a memory map.
constexpr qint64 mappedCheckBytes = qint64(32) << 20;

DatabaseBackup::Inspection DatabaseBackup::inspect(
    const QString &fileName, int version, bool mapped)
{
    const QString connection = QStringLiteral("dbupdate-backup-check");
    Inspection found;
    // A FIFO beside the file would keep SQLite's opening waiting for ever.
    found.detail = DatabaseFiles::refusal(fileName);
    if (!found.detail.isEmpty())
        return found;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(fileName);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        QSqlQuery query(db);
        // A copy that is this run's own file, which nobody else writes or
        // truncates while it is checked, may be read through a memory map:
        // the check then takes half the time of a read call per page. (A
        // read error of the disk would end the run as a kill does, before
        // anything of the upgrade was written.) Any other file is read.
        // The map covers the start of the file only: every page read through
        // it counts as the process's memory until the map goes, and a
        // database of years would make a run look as large as the file.
        if (db.open() && mapped)
            query.exec(QStringLiteral("PRAGMA mmap_size=%1").arg(mappedCheckBytes));
        if (!db.isOpen()) {
            found.result = Inspection::CannotOpen;
            found.detail = db.lastError().text();
        } else if (const QuickCheck check = QuickCheck::of(db); check.result != QuickCheck::Sound) {
            found.result = check.result == QuickCheck::Damaged ? Inspection::Damaged
                                                               : Inspection::CannotCheck;
            found.detail = check.detail;
        } else {
            found.version = UpdateBase::readVersion(db);
            found.result = found.version == version ? Inspection::Sound : Inspection::OtherVersion;
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return found;
}

bool DatabaseBackup::parseName(
    const QString &name, QString *database, int *version, QDateTime *taken)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^(profile|data|qc|syslog)-v([0-9]{1,9})-([0-9]{8}-[0-9]{6})(-[0-9]+)?\\.db$"));
    const QRegularExpressionMatch match = pattern.match(name);
    if (!match.hasMatch())
        return false;
    *database = match.captured(1) + QLatin1String(".db");
    *version = match.captured(2).toInt();
    *taken = QDateTime::fromString(match.captured(3), QStringLiteral("yyyyMMdd-HHmmss"));
    return true;
}

bool DatabaseBackup::syncDirectory(const QString &path)
{
    return syncFolder(path);
}

void DatabaseBackup::restrictFile(int fd, const struct ::stat &like)
{
    restrictLike(fd, like);
}

bool DatabaseBackup::copyFile(int source, int target, qint64 size, QString *error)
{
    if (copyInKernel(source, target, size, true))
        return true;
    if (errno != 0) {
        *error = systemError(errno);
        return false;
    }
    std::vector<char> buffer(1 << 20);
    for (qint64 offset = 0; offset < size;) {
        const ssize_t amount = ::pread(source, buffer.data(),
            size_t(qMin<qint64>(qint64(buffer.size()), size - offset)), offset);
        if (amount < 0 && errno == EINTR)
            continue;
        if (amount <= 0) {
            *error = amount == 0 ? tr("the file ended early") : systemError(errno);
            return false;
        }
        if (!writeAll(target, buffer.data(), amount)) {
            *error = systemError(errno);
            return false;
        }
        offset += amount;
    }
    return true;
}

QString DatabaseBackup::folder()
{
    return QString::fromLatin1(backupFolder);
}

DatabaseBackup::DatabaseBackup(
    const QSqlDatabase &db, const QString &fileName, int version, RunObserver *observer)
    : m_db(db), m_observer(observer), m_fileName(fileName), m_version(version)
{ }

DatabaseBackup::~DatabaseBackup()
{
    // A link that still names the database was not followed by its
    // replacement: it is no backup, but the database itself.
    if (m_linked)
        ::unlink(encoded(m_target).constData());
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

// Whether the database can be backed up from its file alone (`database` is
// then its status); then the backup's folder and name.
bool DatabaseBackup::prepare(struct ::stat *database)
{
    if (::stat(encoded(m_fileName).constData(), database) != 0)
        return fail(tr("%1 cannot be read: %2").arg(m_fileName, systemError(errno)));
    if (changesOnlyInLog(m_db, m_fileName)) {
        return fail(tr("its latest changes are still in its write-ahead log %1-wal, "
                       "which another program holds open")
                        .arg(m_fileName));
    }
    return prepareTarget(*database);
}

// Makes the folder if need be and chooses the backup's name.
bool DatabaseBackup::prepareTarget(const struct ::stat &database)
{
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
    return true;
}

bool DatabaseBackup::write()
{
    struct stat database;
    if (!prepare(&database))
        return false;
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
    if (!copyPages(m_db, m_sourceFd, m_fd, m_observer, &error))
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

bool DatabaseBackup::keepAsLink(bool *unsupported)
{
    *unsupported = false;
    struct stat database;
    if (!prepare(&database))
        return false;
    if (::link(encoded(m_fileName).constData(), encoded(m_target).constData()) != 0) {
        // A file system without hard links, or one that keeps backup/
        // apart: the caller copies the database instead.
        *unsupported = errno == EXDEV || errno == EPERM || errno == EMLINK || errno == ENOTSUP
            || errno == EOPNOTSUPP || errno == ENOSYS;
        return fail(
            tr("%1 cannot be linked as %2: %3").arg(m_fileName, m_target, systemError(errno)));
    }
    m_linked = true;
    if (!syncFolder(QFileInfo(m_target).path()))
        return fail(tr("the folder of %1 cannot be synced: %2").arg(m_target, systemError(errno)));
    return true;
}

void DatabaseBackup::releaseLink()
{
    m_linked = false;
}

QStringList DatabaseBackup::removeLinksToDatabases(const QStringList &databases)
{
    QDir dir(QString::fromLatin1(backupFolder));
    QStringList removed;
    for (const QString &database : databases) {
        struct stat live;
        if (::stat(encoded(database).constData(), &live) != 0 || live.st_nlink < 2)
            continue;
        const QString pattern = QFileInfo(database).completeBaseName() + QLatin1String("-v*.db");
        for (const QString &name : dir.entryList({pattern}, QDir::Files)) {
            struct stat kept;
            const QString path = dir.filePath(name);
            if (::stat(encoded(path).constData(), &kept) == 0 && kept.st_dev == live.st_dev
                && kept.st_ino == live.st_ino && ::unlink(encoded(path).constData()) == 0)
                removed.append(path);
        }
    }
    if (!removed.isEmpty())
        syncFolder(dir.path());
    return removed;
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
