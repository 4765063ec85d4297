#ifndef DATABASESURVEY_H
#define DATABASESURVEY_H

#include <QtCore/qstring.h>

// What a database file holds before the run, read without creating it.
struct DatabaseSurvey
{
    bool exists = false;
    bool readable = false;
    // Another program holds the file (the workstation application).
    bool busy = false;
    // A rollback journal of a write that never finished lay beside the file:
    // a run (or another program) was interrupted while changing it, and
    // SQLite rolled that change back when the file was opened.
    bool interruptedWrite = false;
    // The journal of such a write still lies beside the file, left for the
    // next writer to roll back.
    bool hotJournal = false;
    // Why the file, or one SQLite would open beside it, is not opened at all
    // (a FIFO, a device, ...). Empty otherwise.
    QString refusal;
    QString error;
    int version = 0;
    qint64 size = 0; // the file's, in bytes

    // Reading only (`readOnly`): the survey then writes nothing, not even
    // the roll-back of an interrupted write (its journal stays, and the
    // file reads as not readable).
    static DatabaseSurvey of(const QString &fileName, bool readOnly = false);

    // The connection options of a reading that must write nothing.
    static QString readOnlyOptions();
};

#endif // DATABASESURVEY_H
