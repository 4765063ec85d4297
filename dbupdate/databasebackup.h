#ifndef DATABASEBACKUP_H
#define DATABASEBACKUP_H

#include <QtCore/qcoreapplication.h>
#include <QtCore/qstringlist.h>
#include <QtSql/qsqldatabase.h>

#include <thread>

// A copy of a database taken before its upgrade, in backup/ of the working
// directory, named after the database, its version and the time, for example
// backup/data-v0-20261211-124016.db.
//
// The copy is the database file's pages as SQLite reads them, taken while the
// upgrader's connection holds the file for itself, so nobody can change it
// meanwhile. write() copies them under a temporary name and checks the copy
// (it opens, SQLite's quick check passes, it records the old version) before
// the upgrade goes on; keep() syncs it, gives it its final name and syncs the
// folder, and runs before the upgrade is committed, so that the disk writes
// the copy out while the upgrade runs. A backup under its final name is thus
// always complete, and a database is never changed without one. A database in
// WAL mode whose log still holds changes that its file lacks is refused. A
// copy that is not kept is removed. It gets the database's permissions (and
// owner, where the program may set it).
//
// The object must be destroyed only after the upgrade's transaction has ended.
class DatabaseBackup
{
    // The run's messages share the translation context of the runner.
    Q_DECLARE_TR_FUNCTIONS(UpdateRunner)
public:
    // The database of `db`, whose file is `fileName` and which records
    // `version`.
    DatabaseBackup(const QSqlDatabase &db, const QString &fileName, int version);
    ~DatabaseBackup();

    bool write();
    bool keep();
    // Why write() or keep() failed.
    QString error() const { return m_error; }
    // The kept backup, relative to the working directory.
    QString path() const { return m_target; }

    // Removes the copies that a run killed while writing them left behind;
    // returns their paths.
    static QStringList removeUnfinished();

private:
    Q_DISABLE_COPY(DatabaseBackup)
    bool fail(const QString &error);
    void startWriteBack();
    void finishWriteBack();

    QSqlDatabase m_db;
    QString m_fileName;
    int m_version;
    QString m_target;
    QString m_unfinished;
    int m_fd = -1;
    int m_sourceFd = -1;
    std::thread m_writeBack;
    bool m_kept = false;
    QString m_error;
};

#endif // DATABASEBACKUP_H
