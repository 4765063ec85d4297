#ifndef DATABASEFILES_H
#define DATABASEFILES_H

#include <QtCore/qcoreapplication.h>
#include <QtCore/qstring.h>

// The files SQLite opens for a database: the database itself and, beside it,
// its rollback journal, its write-ahead log and that log's index. SQLite
// opens whatever it finds under those names, and a FIFO there would keep it
// waiting for ever, so the program looks at them before each opening.
class DatabaseFiles
{
    Q_DECLARE_TR_FUNCTIONS(DatabaseFiles)
public:
    // Why the files of `database` must not be opened: one of them is not a
    // regular file. Empty when each is a regular file or missing. A folder
    // in the database's own place is left to SQLite, which cannot open it
    // and says so.
    [[nodiscard]] static QString refusal(const QString &database);
};

#endif // DATABASEFILES_H
