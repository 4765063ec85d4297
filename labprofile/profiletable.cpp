/*
 * Wraps one SQLite settings database in a named Qt SQL connection that each instance creates, uses
 * and removes itself. open() checks the file, opens it by URI in read-only or read-write mode,
 * sets the busy time-out and checks the profile table's columns. rows() and find() read; begin(),
 * write(), remove() and commit() change rows inside one immediate transaction. Every failure goes
 * through fail() or failQuery(), which put a message prefixed with the file name in m_error.
 * exec() also keeps SQLite's primary code in m_lastCode, so begin() can tell a held lock from
 * other failures.
 */
#include "profiletable.h"

#include <QtCore/qatomic.h>
#include <QtCore/qfileinfo.h>
#include <QtCore/qurl.h>
#include <QtCore/qurlquery.h>
#include <QtSql/qsqldatabase.h>
#include <QtSql/qsqlerror.h>
#include <QtSql/qsqlquery.h>

namespace {

// SQLite's primary result codes that get a message of their own.
enum : int { SqliteBusy = 5, SqliteLocked = 6, SqliteReadOnly = 8, SqliteNotADatabase = 26 };

// The driver gives the native code as text; text that is not a number gives 0 and falls to the
// generic message. Example: the extended code 517 (0x205) masks to 5, busy.
int primaryCode(const QString &nativeCode)
{
    return nativeCode.toInt() & 0xff; // extended codes keep the primary one in the low byte
}

// QSqlDatabase keeps connections in a process-wide registry by name, so each instance needs its
// own name. The atomic counter yields labprofile:0, labprofile:1 and so on, even across threads.
QString nextConnectionName()
{
    static QAtomicInt counter;
    return QStringLiteral("labprofile:%1").arg(counter.fetchAndAddRelaxed(1));
}

} // namespace

ProfileTable::ProfileTable(const QString &fileName, int busyTimeoutSeconds)
    : m_fileName(fileName), m_connection(nextConnectionName()), m_busyTimeout(busyTimeoutSeconds)
{ }

// The inner scope drops the QSqlDatabase handle before removeDatabase(), which Qt expects to find
// unused. Passing false to database() keeps it from opening a connection.
ProfileTable::~ProfileTable()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (db.isValid())
            db.close();
    }
    if (QSqlDatabase::contains(m_connection))
        QSqlDatabase::removeDatabase(m_connection);
}

// Always returns false, so that callers can end with `return fail(...)`.
bool ProfileTable::fail(const QString &message)
{
    m_error = m_fileName + QStringLiteral(": ") + message;
    return false;
}

// Busy and locked reach this point only after the busy time-out has run out, which is why that
// message names the wait.
bool ProfileTable::failQuery(const QString &what, const QSqlError &error)
{
    switch (primaryCode(error.nativeErrorCode())) {
    case SqliteNotADatabase:
        return fail(tr("not a SQLite database"));
    case SqliteBusy:
    case SqliteLocked:
        return fail(tr("%1: another program holds the database; gave up after waiting %2 s")
                        .arg(what)
                        .arg(m_busyTimeout));
    case SqliteReadOnly:
        // A program that stopped in the middle of a change left its journal
        // behind; only a connection that may write can roll it back.
        if (m_mode == ReadOnly && QFileInfo::exists(m_fileName + QLatin1String("-journal")))
            return fail(tr("%1: a change that was interrupted must be rolled back first, which "
                           "the next program that writes the database does (labprofile set or "
                           "unset, or the workstation application)")
                            .arg(what));
        return fail(tr("%1: the file cannot be written (%2)").arg(what, error.databaseText()));
    default:
        break;
    }
    // Any other code keeps the driver's own text after the step that failed.
    return fail(QStringLiteral("%1: %2").arg(what, error.text()));
}

// Values bind by position, in the order given. A failed prepare skips exec() but is still reported
// through lastError(). The row count is written only on success. m_lastCode changes only on
// failure, so it holds the code of the most recent failed statement. failQuery()'s false is
// discarded because `ok` already carries it.
bool ProfileTable::exec(
    const QString &what, const QString &statement, const QVariantList &values, int *rowsAffected)
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    bool ok = query.prepare(statement);
    for (const QVariant &value : values)
        query.addBindValue(value);
    ok = ok && query.exec();
    if (!ok) {
        m_lastCode = primaryCode(query.lastError().nativeErrorCode());
        failQuery(what, query.lastError());
    } else if (rowsAffected) {
        *rowsAffected = query.numRowsAffected();
    }
    return ok;
}

// The time-out is written into the statement text. Zero makes SQLite report busy at once instead
// of waiting.
bool ProfileTable::setBusyTimeout(int milliseconds)
{
    return exec(tr("cannot set the busy time-out"),
        QStringLiteral("pragma busy_timeout = %1").arg(milliseconds));
}

bool ProfileTable::open(Mode mode)
{
    // The checks SQLite would make only with an unclear "unable to open
    // database file", and a FIFO that would block the open.
    m_mode = mode;
    const QFileInfo info(m_fileName);
    if (!info.exists())
        return fail(tr("no such file (a missing settings database is not created)"));
    if (!info.isFile())
        return fail(tr("not a regular file"));

    // A URI with an explicit mode: "rw" never creates the file, even when it
    // disappears after the check above; "ro" never writes a byte.
    QUrl url = QUrl::fromLocalFile(info.absoluteFilePath());
    QUrlQuery query;
    query.addQueryItem(
        QStringLiteral("mode"), mode == ReadOnly ? QStringLiteral("ro") : QStringLiteral("rw"));
    url.setQuery(query);

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(url.toString(QUrl::FullyEncoded));
    // Without QSQLITE_OPEN_URI the driver would treat the whole URI as a plain file name, and the
    // mode would be lost.
    db.setConnectOptions(mode == ReadOnly ? QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_OPEN_READONLY")
                                          : QStringLiteral("QSQLITE_OPEN_URI"));
    if (!db.open())
        return failQuery(tr("cannot open"), db.lastError());
    // Reads wait too: a writer holds the file exclusively while it commits.
    if (!setBusyTimeout(m_busyTimeout * 1000))
        return false;
    return checkTable();
}

bool ProfileTable::checkTable()
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    if (!query.exec(QStringLiteral("pragma table_info(profile)")))
        return failQuery(tr("cannot read the schema"), query.lastError());
    QStringList columns;
    while (query.next())
        columns << query.value(1).toString().toLower();
    if (query.lastError().isValid())
        return failQuery(tr("cannot read the schema"), query.lastError());
    if (columns.isEmpty())
        return fail(tr("no profile table (not a settings database?)"));
    for (const char *column : {"name", "value"}) {
        if (!columns.contains(QLatin1String(column)))
            return fail(tr("the profile table has no %1 column").arg(QLatin1String(column)));
    }
    return true;
}

// The glob is SQLite's case-sensitive GLOB and is bound as a value, never spliced into the
// statement. Each value travels with its typeof(), so that StoredValue keeps the storage class.
// Rows are appended to *settings without clearing it first.
bool ProfileTable::rows(Order order, const QString &glob, QList<Setting> *settings)
{
    QString statement = QStringLiteral("select name, value, typeof(value) from profile");
    if (!glob.isEmpty())
        statement += QStringLiteral(" where name glob ?");
    statement
        += order == ByName ? QStringLiteral(" order by name") : QStringLiteral(" order by rowid");

    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    bool ok = query.prepare(statement);
    if (!glob.isEmpty())
        query.addBindValue(glob);
    if (!ok || !query.exec())
        return failQuery(tr("cannot read the settings"), query.lastError());
    while (query.next()) {
        settings->append({query.value(0).toString(),
            StoredValue::fromSql(query.value(1), query.value(2).toString())});
    }
    // A failure during the loop also makes next() return false; lastError() tells that apart from
    // the end of the rows.
    if (query.lastError().isValid())
        return failQuery(tr("cannot read the settings"), query.lastError());
    return true;
}

// When several rows share a name, the one with the lowest rowid wins. Resetting first leaves
// *value empty on a failure too.
bool ProfileTable::find(const QString &name, std::optional<StoredValue> *value)
{
    value->reset();
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    bool ok = query.prepare(QStringLiteral(
        "select value, typeof(value) from profile where name = ? order by rowid limit 1"));
    query.addBindValue(name);
    if (!ok || !query.exec())
        return failQuery(tr("cannot read %1").arg(name), query.lastError());
    if (query.next())
        *value = StoredValue::fromSql(query.value(0), query.value(1).toString());
    else if (query.lastError().isValid())
        return failQuery(tr("cannot read %1").arg(name), query.lastError());
    return true;
}

// "begin immediate" takes the write lock as the transaction starts, so the writes after it cannot
// hit busy. The first try uses a time-out of 0, and a success restores the normal time-out. Any
// failure other than busy or locked returns without calling `waiting`. Otherwise the user is told,
// and one more try waits the full time-out.
bool ProfileTable::begin(const std::function<void()> &waiting)
{
    // First without waiting, so that the user hears why the program waits.
    if (!setBusyTimeout(0))
        return false;
    const QString what = tr("cannot start the change");
    const QString begin = QStringLiteral("begin immediate");
    if (exec(what, begin))
        return setBusyTimeout(m_busyTimeout * 1000);
    if (m_lastCode != SqliteBusy && m_lastCode != SqliteLocked)
        return false;
    if (waiting)
        waiting();
    return setBusyTimeout(m_busyTimeout * 1000) && exec(what, begin);
}

// Update first, and insert only when no row matched. An update changes every row of that name.
// Example: setting a name that is absent updates 0 rows, so a new row is inserted, last in rowid
// order.
bool ProfileTable::write(const QString &name, const StoredValue &value)
{
    // An update in place keeps the row where it is in the table's order.
    int updated = 0;
    const QString what = tr("cannot write %1").arg(name);
    if (!exec(what, QStringLiteral("update profile set value = ? where name = ?"),
            {value.variant(), name}, &updated))
        return false;
    if (updated > 0)
        return true;
    return exec(what, QStringLiteral("insert into profile (name, value) values(?, ?)"),
        {name, value.variant()});
}

// Deletes every row of that name. It also succeeds when there is none.
bool ProfileTable::remove(const QString &name)
{
    return exec(tr("cannot remove %1").arg(name),
        QStringLiteral("delete from profile where name = ?"), {name});
}

// A failed COMMIT can leave the transaction open and the lock held, so it is rolled back. The
// commit's own message is kept as the error.
bool ProfileTable::commit()
{
    if (exec(tr("cannot commit the change"), QStringLiteral("commit")))
        return true;
    const QString error = m_error;
    rollback();
    m_error = error;
    return false;
}

// The result is ignored, and the query bypasses exec(), so m_error and m_lastCode keep the earlier
// failure.
void ProfileTable::rollback()
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.exec(QStringLiteral("rollback"));
}
