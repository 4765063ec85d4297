#ifndef SQLITECONNECTION_H
#define SQLITECONNECTION_H

#include <QtCore/qglobal.h>

QT_BEGIN_NAMESPACE
class QSqlDatabase;
class QSqlError;
QT_END_NAMESPACE

struct sqlite3;

// What the SQL module does not tell about an SQLite connection, asked of
// SQLite itself through the driver's native handle. The program links the
// same libsqlite3 that the driver plugin loads, so the handle is valid here.
class SqliteConnection
{
public:
    // Null when `db` is not an open SQLite connection.
    static sqlite3 *handle(const QSqlDatabase &db);

    // Whether a transaction is open: false once SQLite has ended one by
    // itself (for instance on a full disk or an I/O error).
    static bool inTransaction(const QSqlDatabase &db);

    // Whether SQLite opened the database for reading only (the file or its
    // folder cannot be written).
    static bool isReadOnly(const QSqlDatabase &db);

    // Errors after which a transaction must not go on even when SQLite kept
    // it open: the disk, the file or the memory failed, or the file is held.
    static bool isFatal(const QSqlError &error);

    // Whether the error says that another connection holds the file.
    static bool isBusy(const QSqlError &error);
    // Whether the error says that the file or its folder cannot be written.
    static bool isReadOnly(const QSqlError &error);
};

#endif // SQLITECONNECTION_H
