#ifndef DISKSPACE_H
#define DISKSPACE_H

#include <QtCore/qcoreapplication.h>
#include <QtCore/qlist.h>
#include <QtCore/qstring.h>

// The space a run is about to take, checked before its first change: a run
// that would fill the disk halfway through works for minutes, then has to
// undo it all.
//
// Each database's need is estimated from its file's size, on the safe side,
// and booked on the file system of the folder where it falls: the working
// folder (what the database grows by, and its rollback journal), backup/
// (the copy taken before an upgrade) and SQLite's folder for temporary files
// (the copy that VACUUM builds). Needs add up in the order the databases are
// taken, per file system: a check passes only when everything the run may
// write fits at once.
class DiskSpace
{
    // The run's messages share the translation context of the runner.
    Q_DECLARE_TR_FUNCTIONS(UpdateRunner)
public:
    struct Need
    {
        QString database;
        qint64 backup = 0;
        qint64 working = 0;
        qint64 temporary = 0;

        [[nodiscard]] qint64 total() const { return backup + working + temporary; }
    };

    // The first database whose need does not fit, once check() found one.
    struct Shortfall
    {
        QString database;
        QString folder; // absolute
        qint64 needed = 0; // on that file system, with the databases before it
        qint64 available = 0;
    };

    // What upgrading a database of `size` bytes needs: its backup, its
    // journal and, for a step that copies tables, their copies, which can be
    // no larger than the file.
    [[nodiscard]] static Need upgradeNeed(const QString &database, qint64 size, bool copiesTables);
    // What creating a missing database needs.
    [[nodiscard]] static Need creationNeed(const QString &database);
    // What VACUUM of a database of `size` bytes needs: the compacted copy in
    // the temporary folder, and the journal of the copy back.
    [[nodiscard]] static Need compactionNeed(const QString &database, qint64 size);

    // Answers available() in place of the file system: tests give one to
    // the runner. Null: the file system answers.
    using FreeSpaceQuery = qint64 (*)(const QString &folder);

    // Whether every need fits; the first one that does not is described in
    // `shortfall`. A folder whose free space cannot be read counts as full.
    [[nodiscard]] static bool check(
        const QList<Need> &needs, Shortfall *shortfall, FreeSpaceQuery query = nullptr);

    // Bytes free for an ordinary process in the file system of `folder`
    // (the nearest existing folder above it when it does not exist yet);
    // -1 when that cannot be read.
    [[nodiscard]] static qint64 available(const QString &folder, FreeSpaceQuery query = nullptr);
    // Where SQLite puts its temporary files, searched as SQLite does.
    [[nodiscard]] static QString temporaryFolder();

    // A size for people: "12.3 MB".
    [[nodiscard]] static QString sizeText(qint64 bytes);
};

#endif // DISKSPACE_H
