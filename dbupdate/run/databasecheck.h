#ifndef DATABASECHECK_H
#define DATABASECHECK_H

#include <QtCore/qcoreapplication.h>

// `dbupdate --check`: what a run would do, told without doing any of it.
// Each database is opened for reading only, so nothing is created or
// changed: no lock, no log, no backup, no journal, no missing database.
class DatabaseCheck
{
    Q_DECLARE_TR_FUNCTIONS(DatabaseCheck)
public:
    // Unreadable also stands for a database newer than this program: a run
    // stops at either.
    enum Status { NothingToDo = 0, Unreadable = 1, UpgradePending = 2 };

    // Prints one line per database and the outcome on the standard output;
    // returns the exit status.
    static int run();
};

#endif // DATABASECHECK_H
