/*
 * Finds what a path names without opening it: lstat looks at the name itself, and for a symbolic
 * link stat then looks at what it leads to, so type, device and inode describe the target. A
 * missing name, or a link to nothing, leaves type Missing with error zero. Any other failure keeps
 * its errno, also with type Missing.
 */
#include "filekind.h"

#include <QtCore/qfileinfo.h>

#include <cerrno>
#include <sys/stat.h>

namespace {

FileKind::Type typeOf(mode_t mode)
{
    if (S_ISREG(mode))
        return FileKind::Regular;
    if (S_ISDIR(mode))
        return FileKind::Directory;
    if (S_ISFIFO(mode))
        return FileKind::Fifo;
    if (S_ISCHR(mode))
        return FileKind::CharacterDevice;
    if (S_ISBLK(mode))
        return FileKind::BlockDevice;
    if (S_ISSOCK(mode))
        return FileKind::Socket;
    return FileKind::Other;
}

QString typeText(FileKind::Type type)
{
    switch (type) {
    case FileKind::Missing:
        return QStringLiteral("a missing file");
    case FileKind::Regular:
        return QStringLiteral("a regular file");
    case FileKind::Directory:
        return QStringLiteral("a directory");
    case FileKind::Fifo:
        return QStringLiteral("a FIFO (named pipe)");
    case FileKind::CharacterDevice:
        return QStringLiteral("a character device");
    case FileKind::BlockDevice:
        return QStringLiteral("a block device");
    case FileKind::Socket:
        return QStringLiteral("a socket");
    case FileKind::Other:
        break;
    }
    // Other, and any value outside the enum, falls through to this text.
    return QStringLiteral("a special file");
}

} // namespace

QString FileKind::description() const
{
    return viaLink ? QStringLiteral("a symbolic link to ") + typeText(type) : typeText(type);
}

FileKind FileKind::of(const QString &path)
{
    FileKind kind;
    const QByteArray name = QFileInfo(path).filePath().toLocal8Bit();
    struct stat status;
    if (::lstat(name.constData(), &status) != 0) {
        if (errno != ENOENT)
            kind.error = errno;
        return kind;
    }
    if (S_ISLNK(status.st_mode)) {
        kind.viaLink = true;
        // stat follows every link in a chain, so a link to a link still ends at the file it
        // finally reaches.
        if (::stat(name.constData(), &status) != 0) {
            // A link to nothing; ELOOP and the like are reasons of their own.
            if (errno != ENOENT)
                kind.error = errno;
            return kind;
        }
    }
    kind.type = typeOf(status.st_mode);
    kind.device = quint64(status.st_dev);
    kind.inode = quint64(status.st_ino);
    // Only a regular file reached through a link gets its canonical path; in every other case
    // target stays empty.
    if (kind.viaLink && kind.type == Regular)
        kind.target = QFileInfo(path).canonicalFilePath();
    return kind;
}
