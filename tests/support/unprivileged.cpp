#include "unprivileged.h"

#include <QtCore/qdiriterator.h>
#include <QtCore/qfile.h>
#include <QtCore/qprocess.h>

#include <cerrno>
#include <cstring>

#include <grp.h>
#include <unistd.h>

namespace Unprivileged {

bool needed()
{
    return ::geteuid() == 0;
}

bool handOver(const QString &path, QString *error)
{
    if (!needed())
        return true;
    QStringList paths {path};
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.append(it.next());
    for (const QString &entry : std::as_const(paths)) {
        if (::lchown(QFile::encodeName(entry).constData(), userId, groupId) != 0) {
            if (error)
                *error = QStringLiteral("cannot give %1 to user %2: %3")
                             .arg(entry)
                             .arg(userId)
                             .arg(QString::fromLocal8Bit(strerror(errno)));
            return false;
        }
    }
    return true;
}

void dropPrivileges(QProcess &process)
{
    if (!needed())
        return;
    // Runs in the child between fork and exec: only async-signal-safe calls.
    // A child that cannot drop its privileges must not run the program as
    // root, where the test would pass for the wrong reason.
    process.setChildProcessModifier([] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(groupId) != 0 || ::setuid(userId) != 0)
            ::_exit(126);
    });
}

} // namespace Unprivileged
