#ifndef TESTDATABASE_H
#define TESTDATABASE_H

#include <QtCore/qbytearray.h>
#include <QtCore/qlist.h>
#include <QtCore/qstring.h>
#include <QtCore/qvariant.h>
#include <QtSql/qsqldatabase.h>

#include <utility>

// Opens a database file of the working directory on a connection of its own,
// so that the test sees the file as another process would.
class TestDatabase
{
public:
    explicit TestDatabase(const QString &fileName);
    ~TestDatabase();

    TestDatabase(const TestDatabase &) = delete;
    TestDatabase &operator=(const TestDatabase &) = delete;

    QSqlDatabase database() const;

    // Runs statement with values bound in order; a failure is written as a
    // warning naming the statement.
    bool exec(const QString &statement, const QVariantList &values = {}) const;

    // The stored value of a settings row and its SQLite type ("text",
    // "integer", "real", "null"); an empty type when there is no row.
    std::pair<QVariant, QString> row(const QString &name) const;
    bool hasRow(const QString &name) const { return !row(name).second.isEmpty(); }

    // The first column of every row statement gives.
    QVariantList column(const QString &statement) const;

private:
    QString m_name;
};

// Runs fn with a connection of its own to dbFile, removed afterwards, and
// returns what fn returns.
template<typename Fn> auto withDatabase(const QString &dbFile, Fn fn)
{
    const TestDatabase db(dbFile);
    return fn(db.database());
}

// A settings database with the profile table as an installation creates it.
void createProfileDatabase(
    const QString &fileName, const QList<std::pair<QString, QVariant>> &rows = {});

// data.db, qc.db and syslog.db with a table each, so that a store starts
// without warnings.
void createOtherDatabases();

// Loads an SQL text file, then extraSql, into dbFile the way the
// workstation's databases were set up: through the sqlite3 shell, stopping
// at the first error. On failure error says why; a shell that is missing is
// named as such, since the set-up script installs it.
bool loadSql(const QString &sqlFile, const QString &dbFile, QString *error = nullptr,
    const QByteArray &extraSql = QByteArray());

#endif // TESTDATABASE_H
