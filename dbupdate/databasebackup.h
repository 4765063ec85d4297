#ifndef DATABASEBACKUP_H
#define DATABASEBACKUP_H

#include <QtCore/qcoreapplication.h>
#include <QtCore/qstringlist.h>

QT_BEGIN_NAMESPACE
class QSqlDatabase;
QT_END_NAMESPACE

// A copy of a database taken before its upgrade, in backup/ of the working
// directory, named after the database, its version and the time, for example
// backup/data-v0-20261211-124016.db.
//
// The copy is the database file's pages as SQLite reads them, taken while the
// upgrader's connection holds the file for itself, so nobody can change it
// meanwhile. It is written under a temporary name, synced, renamed and its
// folder synced, so that a backup under its final name is always complete;
// then it is opened and checked before the upgrade may go on. It gets the
// database's permissions (and owner, where the program may set it).
class DatabaseBackup
{
    // The run's messages share the translation context of the runner.
    Q_DECLARE_TR_FUNCTIONS(UpdateRunner)
public:
    // Copies the database of `db`, whose file is `fileName` and which records
    // `version`. On success `written` is the backup's path relative to the
    // working directory; otherwise `error` says why there is none.
    static bool write(const QSqlDatabase &db, const QString &fileName, int version,
        QString *written, QString *error);

    // Removes the copies that a run killed while writing them left behind;
    // returns their paths.
    static QStringList removeUnfinished();
};

#endif // DATABASEBACKUP_H
