/*
 * Classifies what lies at a path without opening it. of() uses lstat first so a symbolic link is
 * noticed, then stat to learn what the link leads to, and maps the mode bits to a type.
 * description() turns the type and the link flag into a phrase for messages. A path or link target
 * that does not exist is not an error; only other errno values are kept.
 */
#include "filekind.h"

#include <QtCore/qfile.h>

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
        return FileKind::tr("nothing");
    case FileKind::Regular:
        return FileKind::tr("a regular file");
    case FileKind::Directory:
        return FileKind::tr("a directory");
    case FileKind::Fifo:
        return FileKind::tr("a FIFO (named pipe)");
    case FileKind::CharacterDevice:
        return FileKind::tr("a character device");
    case FileKind::BlockDevice:
        return FileKind::tr("a block device");
    case FileKind::Socket:
        return FileKind::tr("a socket");
    case FileKind::Other:
        break;
    }
    // Other, and any value outside the listed cases, get the general wording.
    return FileKind::tr("a special file");
}

} // namespace

QString FileKind::description() const
{
    // A link to a FIFO reads "a symbolic link to a FIFO (named pipe)".
    return viaLink ? tr("a symbolic link to %1").arg(typeText(type)) : typeText(type);
}

FileKind FileKind::of(const QString &path)
{
    FileKind kind;
    const QByteArray name = QFile::encodeName(path);
    struct stat status;
    if (::lstat(name.constData(), &status) != 0) {
        if (errno != ENOENT)
            kind.error = errno;
        return kind;
    }
    if (S_ISLNK(status.st_mode)) {
        kind.viaLink = true;
        // A link whose target is gone returns with viaLink set and the type left as constructed.
        if (::stat(name.constData(), &status) != 0) {
            if (errno != ENOENT)
                kind.error = errno;
            return kind;
        }
    }
    kind.type = typeOf(status.st_mode);
    return kind;
}
