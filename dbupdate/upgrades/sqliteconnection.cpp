/*
 * Reaches the SQLite connection under the Qt SQL driver and sorts its errors. handle() unwraps the
 * driver's native handle. The state queries ask SQLite through it, and the error checks compare
 * only an error's primary code.
 */
#include "sqliteconnection.h"

#include <QtCore/qvariant.h>
#include <QtSql/qsqldatabase.h>
#include <QtSql/qsqldriver.h>
#include <QtSql/qsqlerror.h>

#include <sqlite3.h>

namespace {

// Extended codes keep the primary code in the low byte: 266 & 0xff gives 10, SQLITE_IOERR. A code
// that is not a number counts as SQLITE_OK and matches no check.
int primaryCode(const QSqlError &error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok ? code & 0xff : SQLITE_OK;
}

} // namespace

sqlite3 *SqliteConnection::handle(const QSqlDatabase &db)
{
    if (!db.isOpen() || !db.driver())
        return nullptr;
    const QVariant native = db.driver()->handle();
    // Only a variant whose type is named "sqlite3*" holds the pointer; any other driver gives
    // null.
    if (qstrcmp(native.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(native.data());
}

bool SqliteConnection::inTransaction(const QSqlDatabase &db)
{
    sqlite3 *connection = handle(db);
    // SQLite leaves autocommit mode, reporting zero, only while a transaction is open.
    return connection && sqlite3_get_autocommit(connection) == 0;
}

bool SqliteConnection::isReadOnly(const QSqlDatabase &db)
{
    sqlite3 *connection = handle(db);
    return connection && sqlite3_db_readonly(connection, "main") == 1;
}

bool SqliteConnection::isFatal(const QSqlError &error)
{
    switch (primaryCode(error)) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_NOMEM:
    case SQLITE_READONLY:
    case SQLITE_IOERR:
    case SQLITE_CORRUPT:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
    case SQLITE_NOTADB:
        return true;
    default:
        return false;
    }
}

bool SqliteConnection::isBusy(const QSqlError &error)
{
    const int code = primaryCode(error);
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

bool SqliteConnection::isReadOnly(const QSqlError &error)
{
    const int code = primaryCode(error);
    // Cannot-open and permission errors count as not writable too, so begin() reports them as a
    // write problem.
    return code == SQLITE_READONLY || code == SQLITE_CANTOPEN || code == SQLITE_PERM;
}
