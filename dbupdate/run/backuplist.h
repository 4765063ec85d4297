#ifndef BACKUPLIST_H
#define BACKUPLIST_H

#include "databasebackup.h"

#include <QtCore/qcoreapplication.h>

// `dbupdate --list-backups`: one line per file in backup/, naming its
// database, the version it records, when it was taken, its size and whether
// it checks out (it opens, SQLite's quick check passes, it records the
// version its name gives). Reads only.
class BackupList
{
    Q_DECLARE_TR_FUNCTIONS(BackupList)
public:
    // Prints the lines and the outcome on the standard output; returns the
    // exit status: 0 when every file checks out, otherwise 1.
    static int run();

    // Why a backup whose name gives `version` does not check out.
    static QString problem(const DatabaseBackup::Inspection &found, int version);
};

#endif // BACKUPLIST_H
