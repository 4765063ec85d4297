#ifndef DATABASERESTORE_H
#define DATABASERESTORE_H

#include <QtCore/qcoreapplication.h>
#include <QtCore/qstringlist.h>

// `dbupdate --restore FILE`: puts a backup back in place of its database.
//
// Under the run's lock, with the database taken for this program alone (the
// test an upgrade makes), the backup is checked, copied beside the database
// under a temporary name and synced; the database is then given a backup
// name of its own (a second name of the same file, so nothing is copied) and
// the copy is renamed over it, and the folder is synced. The database is thus
// at every moment either the old file or the backup's complete content, and
// no journal of the old file is left beside the new one. A restore killed
// before the rename leaves the temporary copy and, perhaps, the second name
// of the still live database; the next run or restore removes both.
class DatabaseRestore
{
    Q_DECLARE_TR_FUNCTIONS(DatabaseRestore)
public:
    // Prints what it did, or the one reason why it did nothing, on the
    // standard output; returns the exit status (0 restored, 1 not).
    static int run(const QString &backup);

    // Removes what a killed restore left; returns the paths removed.
    static QStringList removeUnfinished();
};

#endif // DATABASERESTORE_H
