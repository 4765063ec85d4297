#ifndef DATABASECOMPACT_H
#define DATABASECOMPACT_H

#include <QtCore/qcoreapplication.h>

// `dbupdate --compact`: gives the free pages of the databases back to the
// file system. An upgrade that copies tables leaves the old ones' pages free
// inside the file; SQLite reuses them for new rows but never shrinks the file
// by itself.
//
// A database is compacted (SQLite's VACUUM) only when more than a quarter of
// its pages are free; the others are left as they are. Everything happens
// under the run's lock, after the same checks as an upgrade: a database that
// another program holds is refused, and nothing starts unless the space that
// VACUUM needs is free. VACUUM is one transaction: killed at any moment, the
// database is either as it was or compacted, and the next run of SQLite on
// it rolls back what was left half-done.
class DatabaseCompact
{
    Q_DECLARE_TR_FUNCTIONS(DatabaseCompact)
public:
    // Prints one line per database (its size before and after) and the
    // outcome on the standard output; returns the exit status: 0 done,
    // 1 a database was refused or its compaction failed.
    static int run();
};

#endif // DATABASECOMPACT_H
