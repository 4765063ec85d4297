#include "diskspace.h"

#include "databasebackup.h"

#include <QtCore/qdir.h>
#include <QtCore/qfileinfo.h>
#include <QtCore/qmap.h>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// Room for what does not scale with the file: the pages of a new schema, the
// journal's header and its sector padding.
constexpr qint64 fixedMargin = 1 << 20;

// A journal holds each page it saves with a few bytes of its own, and a
// copied table may come out a little less dense than the original. Measured
// runs stay within the file's size for each; an eighth more leaves room.
qint64 withMargin(qint64 size)
{
    return size + size / 8 + fixedMargin;
}

// The folder itself, or the nearest one above it that exists: backup/ is
// created on the file system of the working folder.
QString existingFolder(const QString &folder)
{
    QString path = QDir::cleanPath(QDir::current().absoluteFilePath(folder));
    while (!QFileInfo(path).isDir() && path != QDir::rootPath())
        path = QFileInfo(path).absolutePath();
    return path;
}

// The file system a folder is on; -1 when it cannot be told.
qint64 deviceOf(const QString &folder)
{
    struct ::stat info;
    if (::stat(QFile::encodeName(existingFolder(folder)).constData(), &info) != 0)
        return -1;
    return qint64(info.st_dev);
}

} // namespace

DiskSpace::Need DiskSpace::upgradeNeed(const QString &database, qint64 size, bool copiesTables)
{
    Need need;
    need.database = database;
    need.backup = size;
    need.working = withMargin(size) + (copiesTables ? withMargin(size) : 0);
    return need;
}

DiskSpace::Need DiskSpace::creationNeed(const QString &database)
{
    Need need;
    need.database = database;
    need.working = fixedMargin;
    return need;
}

DiskSpace::Need DiskSpace::compactionNeed(const QString &database, qint64 size)
{
    Need need;
    need.database = database;
    need.working = withMargin(size);
    need.temporary = withMargin(size);
    return need;
}

qint64 DiskSpace::available(const QString &folder, FreeSpaceQuery query)
{
    if (query)
        return query(folder);
    struct ::statvfs info;
    if (::statvfs(QFile::encodeName(existingFolder(folder)).constData(), &info) != 0)
        return -1;
    return qint64(info.f_bavail) * qint64(info.f_frsize);
}

QString DiskSpace::temporaryFolder()
{
    // SQLite's own order on Unix, each taken when it is a folder it may
    // write in.
    QStringList candidates;
    for (const char *variable : {"SQLITE_TMPDIR", "TMPDIR"}) {
        if (qEnvironmentVariableIsSet(variable))
            candidates.append(qEnvironmentVariable(variable));
    }
    candidates << QStringLiteral("/var/tmp") << QStringLiteral("/usr/tmp")
               << QStringLiteral("/tmp");
    for (const QString &candidate : std::as_const(candidates)) {
        const QByteArray path = QFile::encodeName(candidate);
        struct ::stat info;
        if (!candidate.isEmpty() && ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode)
            && ::access(path.constData(), W_OK | X_OK) == 0)
            return candidate;
    }
    return QStringLiteral(".");
}

bool DiskSpace::check(const QList<Need> &needs, Shortfall *shortfall, FreeSpaceQuery query)
{
    struct Booking
    {
        QString folder; // the first one booked on the file system
        qint64 needed = 0;
    };
    QMap<qint64, Booking> bookings;
    const QString temporary = temporaryFolder();
    for (const Need &need : needs) {
        // A database's needs go in whole before any is compared: the line
        // that refuses it names all it needs on that file system.
        QList<qint64> touched;
        const auto book = [&](const QString &folder, qint64 bytes) {
            if (bytes <= 0)
                return;
            const qint64 device = deviceOf(folder);
            Booking &booking = bookings[device];
            if (booking.folder.isEmpty())
                booking.folder = folder;
            booking.needed += bytes;
            if (!touched.contains(device))
                touched.append(device);
        };
        book(QStringLiteral("."), need.working);
        book(DatabaseBackup::folder(), need.backup);
        book(temporary, need.temporary);
        for (const qint64 device : std::as_const(touched)) {
            const Booking &booking = bookings.value(device);
            const qint64 free = available(booking.folder, query);
            if (free >= 0 && booking.needed <= free)
                continue;
            shortfall->database = need.database;
            shortfall->folder = QDir::cleanPath(QDir::current().absoluteFilePath(booking.folder));
            shortfall->needed = booking.needed;
            shortfall->available = std::max<qint64>(free, 0);
            return false;
        }
    }
    return true;
}

QString DiskSpace::sizeText(qint64 bytes)
{
    return tr("%1 MB").arg(double(bytes) / 1e6, 0, 'f', 1);
}
