#ifndef DATABASEBACKUP_H
#define DATABASEBACKUP_H

#include <QtCore/qcoreapplication.h>
#include <QtCore/qdatetime.h>
#include <QtCore/qstringlist.h>
#include <QtSql/qsqldatabase.h>

#include <thread>

#include <sys/stat.h>

class RunObserver;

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
// A restore keeps the database it replaces with keepAsLink() instead: a
// second name for the database file in backup/, which the replacement then
// leaves as the only name of the old file. Until that replacement the link
// names the live database and is no backup: the destructor removes it unless
// releaseLink() was called, and removeLinksToDatabases() removes one that a
// killed restore left.
//
// The object must be destroyed only after the upgrade's transaction has ended.
class DatabaseBackup
{
    // The run's messages share the translation context of the runner.
    Q_DECLARE_TR_FUNCTIONS(UpdateRunner)
public:
    // The database of `db`, whose file is `fileName` and which records
    // `version`. `observer` (null: none) hears of the copy's progress.
    DatabaseBackup(const QSqlDatabase &db, const QString &fileName, int version,
        RunObserver *observer = nullptr);
    ~DatabaseBackup();

    bool write();
    bool keep();
    // Gives the database file its backup name as a second name. False with
    // `unsupported` set when the file system cannot link the two (write()
    // and keep() then copy the database instead).
    bool keepAsLink(bool *unsupported);
    // The database was replaced: the link is the backup now.
    void releaseLink();
    // Why write() or keep() failed.
    QString error() const { return m_error; }
    // The kept backup, relative to the working directory.
    QString path() const { return m_target; }

    // Removes the copies that a run killed while writing them left behind;
    // returns their paths.
    static QStringList removeUnfinished();
    // Removes the backup names that a killed restore left on a database that
    // it had not yet replaced; returns their paths.
    static QStringList removeLinksToDatabases(const QStringList &databases);

    // What a backup file holds: whether it opens, passes SQLite's quick
    // check and records `version`. `mapped`: the file is the program's own
    // and may be read through a memory map.
    struct Inspection
    {
        enum Result { Sound, CannotOpen, CannotCheck, Damaged, OtherVersion };
        Result result = CannotOpen;
        QString detail; // SQLite's error or the quick check's first line
        int version = 0; // the version the file records, once it opened
    };
    static Inspection inspect(const QString &fileName, int version, bool mapped);

    // The database, version and time a backup's file name gives
    // (data-v2-20261211-124016.db: data.db, 2, 11 December 2026 12:40:16);
    // false for a name that no backup has.
    static bool parseName(const QString &name, QString *database, int *version, QDateTime *taken);
    // The folder of the backups, relative to the working directory.
    static QString folder();

    // What a backup and a restore do to files alike: sync a folder's
    // entries, give a new file the mode and owner of another, copy `size`
    // bytes from the start of one file to another (in the kernel where it
    // can).
    static bool syncDirectory(const QString &path);
    static void restrictFile(int fd, const struct ::stat &like);
    static bool copyFile(int source, int target, qint64 size, QString *error);

private:
    Q_DISABLE_COPY(DatabaseBackup)
    bool fail(const QString &error);
    bool prepare(struct ::stat *database);
    bool prepareTarget(const struct ::stat &database);
    void startWriteBack();
    void finishWriteBack();

    QSqlDatabase m_db;
    RunObserver *const m_observer;
    QString m_fileName;
    int m_version;
    QString m_target;
    QString m_unfinished;
    int m_fd = -1;
    int m_sourceFd = -1;
    std::thread m_writeBack;
    bool m_kept = false;
    bool m_linked = false;
    QString m_error;
};

#endif // DATABASEBACKUP_H
