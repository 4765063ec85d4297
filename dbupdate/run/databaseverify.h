#ifndef DATABASEVERIFY_H
#define DATABASEVERIFY_H

#include <QtCore/qcoreapplication.h>

// `dbupdate --verify`: whether the four databases are sound, told without
// changing them. Each one is opened for reading only, as --check opens it,
// and gets SQLite's full integrity check and its foreign key check; its
// version is compared with the one this program writes. Nothing is created
// or changed: no lock, no log, no journal.
class DatabaseVerify
{
    Q_DECLARE_TR_FUNCTIONS(DatabaseVerify)
public:
    // Prints one line per database and the outcome on the standard output;
    // returns the exit status: 0 when every database is sound, otherwise 1.
    static int run();
};

#endif // DATABASEVERIFY_H
