/*
 * Wraps the few parts of SQLite's C interface that labcurves reads with: a connection opened
 * read-only, and statements prepared on its handle, bound, stepped and read column by column. Each
 * failure is kept as a SqliteError, made of SQLite's message of the moment, a phrase worded like
 * the driver's and the result code; nothing is thrown or printed. A statement's error sticks: once
 * it is set, bindValue() and next() do nothing until prepare() starts over, so a caller can bind
 * several values and check only at next().
 */
#include "sqlitereader.h"

#include <sqlite3.h>

namespace {

// How long a reader waits for a writer's lock before it gives up with
// "database is locked".
constexpr int BusyTimeoutMs = 5000;

// sqlite3_errmsg16 gives a NUL-terminated UTF-16 text, which this QString constructor reads up to
// the terminator.
QString messageOf(sqlite3 *db)
{
    return QString(reinterpret_cast<const QChar *>(sqlite3_errmsg16(db)));
}

} // namespace

QString SqliteError::text() const
{
    // The space goes in only between two non-empty parts, so a lone part has no stray blank.
    if (databaseText.isEmpty() || driverText.isEmpty())
        return databaseText + driverText;
    return databaseText + QLatin1Char(' ') + driverText;
}

SqliteConnection::~SqliteConnection()
{
    sqlite3_close_v2(m_db); // freed once the last statement on it is finalized
}

bool SqliteConnection::open(const QString &fileName)
{
    const int code = sqlite3_open_v2(fileName.toUtf8().constData(), &m_db,
        SQLITE_OPEN_READONLY | SQLITE_OPEN_PRIVATECACHE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (code != SQLITE_OK) {
        m_error = {messageOf(m_db), QStringLiteral("Error opening database"), code};
        sqlite3_close_v2(m_db); // SQLite hands out a handle even when the open fails
        m_db = nullptr;
        return false;
    }
    sqlite3_busy_timeout(m_db, BusyTimeoutMs);
    // From here on, codes are extended (SQLITE_BUSY_SNAPSHOT rather than SQLITE_BUSY), and
    // primaryCode() masks them back to the primary code.
    sqlite3_extended_result_codes(m_db, 1);
    return true;
}

bool SqliteConnection::beginRead()
{
    // "begin" takes no lock yet: the first read does, and keeps it to the end.
    if (sqlite3_exec(m_db, "begin", nullptr, nullptr, nullptr) == SQLITE_OK)
        return true;
    // No result code is kept: -1, so primaryCode() reports none.
    m_error = {messageOf(m_db), QStringLiteral("Unable to begin transaction"), -1};
    return false;
}

void SqliteConnection::endRead()
{
    // Nothing was changed: this only ends the read.
    sqlite3_exec(m_db, "rollback", nullptr, nullptr, nullptr);
}

SqliteStatement::SqliteStatement(const SqliteConnection &connection) : m_db(connection.handle()) { }

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_statement);
}

void SqliteStatement::setError(const char *what, int code)
{
    m_error = {messageOf(m_db), QLatin1String(what), code};
}

bool SqliteStatement::prepare(const QString &sql)
{
    // A statement object can be prepared again: the previous statement is finalized and its error
    // cleared first.
    sqlite3_finalize(m_statement);
    m_statement = nullptr;
    m_error = {};
    // The length is in bytes and counts the terminating NUL that utf16() provides, so a
    // 10-character statement passes 22.
    const int code = sqlite3_prepare16_v2(
        m_db, sql.utf16(), int((sql.size() + 1) * sizeof(QChar)), &m_statement, nullptr);
    if (code == SQLITE_OK)
        return true;
    setError("Unable to execute statement", code);
    sqlite3_finalize(m_statement);
    m_statement = nullptr;
    return false;
}

void SqliteStatement::bindValue(const char *name, const QVariant &value)
{
    if (!m_statement || m_error.isValid())
        return;
    // An unknown name gives index 0, which SQLite refuses with SQLITE_RANGE, so a misspelt
    // parameter shows up as a bind error.
    const int index = sqlite3_bind_parameter_index(m_statement, name);
    int code = SQLITE_OK;
    if (value.isNull()) {
        code = sqlite3_bind_null(m_statement, index);
    } else {
        switch (value.typeId()) {
        case QMetaType::LongLong:
        case QMetaType::Int:
            code = sqlite3_bind_int64(m_statement, index, value.toLongLong());
            break;
        case QMetaType::Double:
            code = sqlite3_bind_double(m_statement, index, value.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, because the local array goes at the
            // end of this case.
            code = sqlite3_bind_blob(
                m_statement, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            // Every other type, QString among them, is bound as its text form.
            const QString text = value.toString();
            code = sqlite3_bind_text16(m_statement, index, text.utf16(),
                int(text.size() * sizeof(QChar)), SQLITE_TRANSIENT);
            break;
        }
        }
    }
    if (code != SQLITE_OK)
        setError("Unable to bind parameters", code);
}

bool SqliteStatement::next()
{
    if (!m_statement || m_error.isValid())
        return false;
    const int code = sqlite3_step(m_statement);
    if (code == SQLITE_ROW)
        return true;
    // SQLITE_DONE is the plain end and no error; anything else, such as SQLITE_BUSY once the
    // time-out has run out, is kept.
    if (code != SQLITE_DONE)
        setError("Unable to fetch row", code);
    return false;
}

int SqliteStatement::columnCount() const
{
    return m_statement ? sqlite3_column_count(m_statement) : 0;
}

QVariant SqliteStatement::value(int column) const
{
    // Needs a current row, and reads the type SQLite holds for this value of that row rather than
    // the column's declared type.
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(m_statement, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_statement, column));
    case SQLITE_BLOB: {
        const void *bytes = sqlite3_column_blob(m_statement, column);
        return QVariant(QByteArray(
            static_cast<const char *>(bytes), sqlite3_column_bytes(m_statement, column)));
    }
    case SQLITE_NULL:
        // A null variant of QString type, so toString() gives an empty text.
        return QVariant(QMetaType::fromType<QString>());
    default: { // text, as UTF-16 from SQLite: the pointer before the size it has
        const void *text = sqlite3_column_text16(m_statement, column);
        return QVariant(QString(reinterpret_cast<const QChar *>(text),
            sqlite3_column_bytes16(m_statement, column) / qsizetype(sizeof(QChar))));
    }
    }
}
