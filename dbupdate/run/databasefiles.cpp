/*
 * Checks a database's path and its journal, log and index companions for anything but a regular
 * file, so that none of them reaches SQLite.
 */
#include "databasefiles.h"

#include "filekind.h"

#include <QtCore/qfileinfo.h>

namespace {

QString refused(const QString &path, const FileKind &kind)
{
    return DatabaseFiles::tr("%1 is %2, not a regular file").arg(path, kind.description());
}

} // namespace

QString DatabaseFiles::refusal(const QString &database)
{
    const FileKind kind = FileKind::of(database);
    // A missing path or a folder in the database's own place passes this check.
    if (kind.exists() && !kind.isRegular() && kind.type != FileKind::Directory)
        return refused(database, kind);
    // SQLite names the journals after the file a link leads to.
    QStringList bases = {database};
    // Behind a link, the companions are looked for both beside the link's name and beside the file
    // it resolves to.
    if (kind.viaLink && kind.isRegular())
        bases.append(QFileInfo(database).canonicalFilePath());
    for (const QString &base : std::as_const(bases)) {
        for (const char *suffix : {"-journal", "-wal", "-shm"}) {
            const QString path = base + QLatin1String(suffix);
            const FileKind companion = FileKind::of(path);
            if (companion.exists() && !companion.isRegular())
                return refused(path, companion);
        }
    }
    return QString();
}
