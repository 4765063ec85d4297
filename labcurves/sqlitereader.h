#ifndef SQLITEREADER_H
#define SQLITEREADER_H

#include <QtCore/qbytearray.h>
#include <QtCore/qstring.h>
#include <QtCore/qvariant.h>

struct sqlite3;
struct sqlite3_stmt;

// A failed call into SQLite: SQLite's own words, what was being done, and the
// (extended) result code. text() reads as Qt's SQLite driver words it
// ("file is not a database Unable to execute statement"), which is what
// labcurves has always reported.
struct SqliteError
{
    QString databaseText;
    QString driverText;
    int code = -1; // none

    bool isValid() const { return !databaseText.isEmpty() || !driverText.isEmpty(); }
    // The primary result code (SQLITE_BUSY, SQLITE_CORRUPT, ...), or -1.
    int primaryCode() const { return code < 0 ? -1 : code & 0xff; }
    QString text() const;
};

// A read-only connection to one SQLite file, through SQLite's C interface:
// labcurves reads a few statements and needs neither Qt SQL nor its driver
// plugin, whose loading would cost a short command more than its work.
class SqliteConnection
{
public:
    SqliteConnection() = default;
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection &) = delete;
    SqliteConnection &operator=(const SqliteConnection &) = delete;

    // Opens fileName read-only, never creating it. A statement that finds the
    // file locked by a writer retries for up to five seconds, as Qt's SQLite
    // driver lets the workstation's other programs do.
    [[nodiscard]] bool open(const QString &fileName);
    // A read transaction, so that several statements see one state of the file.
    [[nodiscard]] bool beginRead();
    void endRead();
    SqliteError lastError() const { return m_error; }
    sqlite3 *handle() const { return m_db; }

private:
    sqlite3 *m_db = nullptr;
    SqliteError m_error;
};

// One statement on a SqliteConnection, stepped forward only. Values come
// as the rest of labcurves expects them: integers as qint64, reals as double,
// texts as QString, blobs as QByteArray and NULL as a null QString variant.
class SqliteStatement
{
public:
    explicit SqliteStatement(const SqliteConnection &connection);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    [[nodiscard]] bool prepare(const QString &sql);
    // Binds a named parameter (":date"); an integer, real, text, blob or null.
    void bindValue(const char *name, const QVariant &value);
    // The next row; false at the end and on an error (then lastError() is valid).
    [[nodiscard]] bool next();
    int columnCount() const;
    // A column of the current row.
    QVariant value(int column) const;
    SqliteError lastError() const { return m_error; }

private:
    void setError(const char *what, int code);

    sqlite3 *m_db;
    sqlite3_stmt *m_statement = nullptr;
    SqliteError m_error;
};

#endif // SQLITEREADER_H
