/*
 * Gives tests access to SQLite files through named Qt connections: each TestDatabase adds a
 * QSQLITE connection under a fresh name and removes it when it is destroyed, and its query helpers
 * reuse that connection. The free functions build fixture files: a profile settings table, three
 * version tables, or a database loaded through the external sqlite3 shell.
 */
#include "testdatabase.h"

#include <QtCore/qatomic.h>
#include <QtCore/qfile.h>
#include <QtCore/qprocess.h>
#include <QtSql/qsqlerror.h>
#include <QtSql/qsqlquery.h>
#include <QtTest/qtest.h>

namespace {

// Every object gets a connection name of its own, so that two of them may
// look at the same file at once.
QString nextConnectionName(const QString &fileName)
{
    // Static and atomic, so names stay unique across threads and across objects opening the same
    // file, e.g. test:a.db:0 and then test:a.db:1.
    static QAtomicInt counter;
    return QStringLiteral("test:%1:%2").arg(fileName).arg(counter.fetchAndAddRelaxed(1));
}

} // namespace

TestDatabase::TestDatabase(const QString &fileName) : m_name(nextConnectionName(fileName))
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    db.setDatabaseName(fileName);
    // A failed open only warns; later statements on the connection then fail, and exec reports
    // them as warnings.
    if (!db.open())
        qWarning("cannot open %s: %s", qPrintable(fileName), qPrintable(db.lastError().text()));
}

TestDatabase::~TestDatabase()
{
    // Qt warns if copies of the connection handed out by database() are still alive here, so
    // callers must drop their copies first.
    QSqlDatabase::removeDatabase(m_name);
}

QSqlDatabase TestDatabase::database() const
{
    return QSqlDatabase::database(m_name, false);
}

bool TestDatabase::exec(const QString &statement, const QVariantList &values) const
{
    QSqlQuery query(database());
    query.prepare(statement);
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (query.exec())
        return true;
    qWarning("%s: %s", qPrintable(statement), qPrintable(query.lastError().text()));
    return false;
}

std::pair<QVariant, QString> TestDatabase::row(const QString &name) const
{
    QSqlQuery query(database());
    query.prepare(QStringLiteral("select value, typeof(value) from profile where name = ?"));
    query.addBindValue(name);
    // A failed query or a missing row gives an empty value with an empty type, which hasRow reads
    // as no row.
    if (!query.exec() || !query.next())
        return {};
    return {query.value(0), query.value(1).toString()};
}

QVariantList TestDatabase::column(const QString &statement) const
{
    QVariantList result;
    QSqlQuery query(database());
    // A failing statement yields an empty list, with no warning, just like a statement that
    // returns no rows.
    if (query.exec(statement)) {
        while (query.next())
            result << query.value(0);
    }
    return result;
}

void createProfileDatabase(const QString &fileName, const QList<std::pair<QString, QVariant>> &rows)
{
    TestDatabase db(fileName);
    // On failure QVERIFY returns only from this helper: the failure is recorded, but the calling
    // test carries on unless it checks.
    QVERIFY(db.exec(QStringLiteral("create table profile (name text unique, value)")));
    for (const auto &[name, value] : rows)
        QVERIFY(db.exec(QStringLiteral("insert into profile values(?,?)"), {name, value}));
}

void createOtherDatabases()
{
    for (const QString &name :
        {QStringLiteral("data.db"), QStringLiteral("qc.db"), QStringLiteral("syslog.db")}) {
        TestDatabase db(name);
        QVERIFY(db.exec(QStringLiteral("create table version(version integer)")));
    }
}

bool loadSql(
    const QString &sqlFile, const QString &dbFile, QString *error, const QByteArray &extraSql)
{
    const auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };
    QFile fixture(sqlFile);
    if (!fixture.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1: %2").arg(sqlFile, fixture.errorString()));

    QProcess shell;
    // -bail makes the shell exit with a nonzero status at the first failing statement, which the
    // exit-code check below turns into false.
    shell.start(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), dbFile});
    if (!shell.waitForStarted(60000)) {
        return fail(QStringLiteral("the sqlite3 shell does not start (%1); "
                                   "scripts/install-deps.sh installs it")
                        .arg(shell.errorString()));
    }
    shell.write(fixture.readAll());
    shell.write("\n");
    shell.write(extraSql);
    shell.write("\n");
    shell.closeWriteChannel();
    if (!shell.waitForFinished(60000) || shell.exitStatus() != QProcess::NormalExit
        || shell.exitCode() != 0) {
        return fail(QStringLiteral("sqlite3 failed on %1: %2")
                        .arg(sqlFile, QString::fromUtf8(shell.readAllStandardError())));
    }
    return true;
}
