/*
 * Lists backup/ for --list-backups and judges each file without writing anything. run() first
 * refuses a backup/ that exists but is not a folder. It then hands every entry, in name order, to
 * verdict(), which turns it into one line and tells whether it checks out. verdict() tests the
 * cheap things first: whether the entry can be statted, whether it is a regular file, an
 * unfinished copy, a well-formed name, or a second name of the live database. Only then does it
 * open the file as SQLite. run() counts the failures and prints all the lines at once, followed by
 * the outcome.
 */
#include "backuplist.h"

#include "filekind.h"

#include <QtCore/qdir.h>
#include <QtCore/qfileinfo.h>

#include <cstdio>

#include <sys/stat.h>

namespace {

// The verdict on one file of backup/; `ok` tells whether it checks out.
QString verdict(const QDir &folder, const QString &name, bool *ok)
{
    *ok = false;
    const QString path = folder.filePath(name);
    const QByteArray encoded = QFile::encodeName(path);
    struct stat info;
    // stat follows symbolic links, so a link to a regular file is judged by what it points to.
    if (::stat(encoded.constData(), &info) != 0)
        return BackupList::tr("%1: cannot be read: %2").arg(path, qt_error_string(errno));
    const QString size = BackupList::tr("%1 bytes").arg(qint64(info.st_size));
    // Only a regular file is opened: anything else might block a reader.
    if (!S_ISREG(info.st_mode)) {
        return BackupList::tr("%1: %2, not a regular file")
            .arg(path, FileKind::of(path).description());
    }
    // `*ok` stays false here, so a leftover copy alone makes the exit status 1.
    if (name.endsWith(QLatin1String(".partial"))) {
        return BackupList::tr("%1: %2: unfinished, a run was interrupted while writing it (the "
                              "next run removes it)")
            .arg(path, size);
    }
    QString database;
    int version = 0;
    QDateTime taken;
    // A name such as notes.txt or data-v3-20261211-124016.db.bak is turned away here.
    if (!DatabaseBackup::parseName(name, &database, &version, &taken)) {
        return BackupList::tr("%1: %2: no backup of one of the four databases (a backup is "
                              "named <database>-v<version>-<yyyyMMdd-HHmmss>.db)")
            .arg(path, size);
    }
    // The pattern accepts any digits, so a name with 20261311-124016 parses, but month 13 gives an
    // invalid time.
    const QString when = taken.isValid() ? taken.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                         : BackupList::tr("at an unknown time");
    // A restore killed before it replaced the database leaves the live
    // database under a backup's name.
    struct stat live;
    if (::stat(QFile::encodeName(database).constData(), &live) == 0 && live.st_dev == info.st_dev
        && live.st_ino == info.st_ino) {
        return BackupList::tr("%1: %2, taken %3, %4: no backup, but %2 itself under a second "
                              "name (a restore was interrupted; the next run removes it)")
            .arg(path, database, when, size);
    }
    // False means no memory map: these files are not this run's own, and another program may
    // change them.
    const DatabaseBackup::Inspection found = DatabaseBackup::inspect(path, version, false);
    // A version is shown only when the inspection got as far as reading it.
    const QString recorded = found.result == DatabaseBackup::Inspection::Sound
            || found.result == DatabaseBackup::Inspection::OtherVersion
        ? BackupList::tr("version %1").arg(found.version)
        : BackupList::tr("version unknown");
    *ok = found.result == DatabaseBackup::Inspection::Sound;
    return BackupList::tr("%1: %2, %3, taken %4, %5: %6")
        .arg(path, database, recorded, when, size,
            *ok ? BackupList::tr("ok") : BackupList::problem(found, version));
}

} // namespace

QString BackupList::problem(const DatabaseBackup::Inspection &found, int version)
{
    switch (found.result) {
    case DatabaseBackup::Inspection::Sound:
        return tr("ok");
    case DatabaseBackup::Inspection::CannotOpen:
        return tr("it does not open (%1)").arg(found.detail);
    case DatabaseBackup::Inspection::CannotCheck:
        return tr("its quick_check cannot run (%1)").arg(found.detail);
    case DatabaseBackup::Inspection::Damaged:
        return tr("its quick_check fails (%1)").arg(found.detail);
    case DatabaseBackup::Inspection::OtherVersion:
        return tr("it records version %1, its name says version %2")
            .arg(found.version)
            .arg(version);
    }
    return QString();
}

int BackupList::run()
{
    const QDir folder(DatabaseBackup::folder());
    const FileKind kind = FileKind::of(folder.path());
    // A missing backup/ passes through: entryList then finds nothing, and the outcome is no
    // backups with status 0.
    if (kind.exists() && kind.type != FileKind::Directory) {
        const QString outcome
            = tr("%1 is %2, not a folder of backups")
                  .arg(QDir::current().absoluteFilePath(folder.path()), kind.description());
        std::fputs((tr("Outcome: %1 (exit status %2)").arg(outcome).arg(1) + QLatin1Char('\n'))
                       .toLocal8Bit()
                       .constData(),
            stdout);
        std::fflush(stdout);
        return 1;
    }
    const QStringList names
        = folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    QString text;
    int failed = 0;
    for (const QString &name : names) {
        bool ok = false;
        text += verdict(folder, name, &ok) + QLatin1Char('\n');
        failed += ok ? 0 : 1;
    }
    const QString where = QDir::current().absoluteFilePath(folder.path());
    // With 3 files of which 1 fails, this reads "1 of 3 files in … do not check out", and the
    // status is 1.
    const QString outcome = names.isEmpty() ? tr("no backups in %1").arg(where)
        : failed == 0
        ? tr("every file in %1 checks out (%2 files)").arg(where).arg(names.size())
        : tr("%1 of %2 files in %3 do not check out").arg(failed).arg(names.size()).arg(where);
    const int status = failed == 0 ? 0 : 1;
    text += tr("Outcome: %1 (exit status %2)").arg(outcome).arg(status) + QLatin1Char('\n');
    std::fputs(text.toLocal8Bit().constData(), stdout);
    // A failed write to the standard output, such as a closed pipe, gives 1 even when every file
    // checks out.
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? status : 1;
}
