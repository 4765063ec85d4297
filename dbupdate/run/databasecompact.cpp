/*
 * Compacts the databases for `dbupdate --compact` under the run's lock. run() first surveys every
 * database with survey(), which holds it in an exclusive transaction on a short-lived connection
 * to learn whether it can be held and written and to count its total and free pages. Any refusal
 * or a space shortfall stops everything before a database is touched. Each database that wanted()
 * accepts is then vacuumed on its own connection, in Upgrade::all() order, and the first failure
 * stops the run. finish() prints the lines and the outcome and yields the exit status.
 */
#include "databasecompact.h"

#include "databasefiles.h"
#include "diskspace.h"
#include "runlock.h"
#include "runreport.h"
#include "sqliteconnection.h"
#include "updaterunner.h"
#include "upgrade.h"

#include <QtCore/qdir.h>
#include <QtCore/qfileinfo.h>
#include <QtSql/qsqldatabase.h>
#include <QtSql/qsqlerror.h>
#include <QtSql/qsqlquery.h>

#include <cstdio>

namespace {

// One name serves every connection here; withConnection() removes it before it returns, so only
// one such connection exists at a time.
const QString connectionName = QStringLiteral("dbupdate-compact");

// What survey() found for one database: size is the file's byte count, pages and freePages are
// SQLite's counts.
struct Database
{
    QString name;
    bool exists = false;
    qint64 size = 0;
    qint64 pages = 0;
    qint64 freePages = 0;
    QString refusal; // why it may not be compacted; empty: it may

    // More than a quarter of the file is free: worth the time and the
    // space that VACUUM takes.
    bool wanted() const { return exists && refusal.isEmpty() && freePages * 4 > pages; }
};

// Runs `work` on its own connection to `name`, opened as the upgrade opens
// its database: no waiting for another program.
template<typename Work> auto withConnection(const QString &name, Work work)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db.setDatabaseName(name);
    const auto result = work(db);
    // The local handle is closed and dropped before removeDatabase(), since Qt's removeDatabase()
    // expects no handle to the connection to remain.
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName);
    return result;
}

// Turns a SQLite error into the reason shown: another program's hold, a read-only file, or else
// content that is no database.
QString busyOrOther(const QString &name, const QSqlError &error)
{
    return SqliteConnection::isBusy(error)
        ? DatabaseCompact::tr("%1: in use by another program (%2)").arg(name, error.text())
        : SqliteConnection::isReadOnly(error)
        ? DatabaseCompact::tr("%1: cannot be written (%2)").arg(name, error.text())
        : DatabaseCompact::tr("%1: cannot be read as a database (%2)").arg(name, error.text());
}

// Takes the database for a moment as the upgrade does, to learn whether
// another program holds it, and counts its pages.
Database survey(const QString &name)
{
    Database database;
    database.name = name;
    // SQLite would wait for ever on a FIFO under the database's names.
    database.refusal = DatabaseFiles::refusal(name);
    if (!database.refusal.isEmpty()) {
        database.exists = true;
        return database;
    }
    const QFileInfo info(name);
    database.exists = info.exists();
    if (!database.exists)
        return database;
    database.size = info.size();
    // The lambda's result becomes the refusal: empty only when the database opened, was held
    // exclusively, was writable, and both counts were read.
    database.refusal = withConnection(name, [&database](QSqlDatabase db) {
        if (!db.open())
            return busyOrOther(database.name, db.lastError());
        QSqlQuery query(db);
        // An exclusive transaction fails while another program holds the database, the same test
        // an upgrade faces.
        if (!query.exec(QStringLiteral("begin exclusive transaction")))
            return busyOrOther(database.name, query.lastError());
        // Taken while the file is held; a read-only file is refused even when both counts were
        // read.
        const bool readOnly = SqliteConnection::isReadOnly(db);
        // The comma expressions store each count as a side effect and keep the chain going, so a
        // failure at any step leaves `counted` false with the failing query's error kept below.
        const bool counted = query.exec(QStringLiteral("PRAGMA page_count")) && query.next()
            && (database.pages = query.value(0).toLongLong(), true)
            && query.exec(QStringLiteral("PRAGMA freelist_count")) && query.next()
            && (database.freePages = query.value(0).toLongLong(), true);
        const QSqlError error = query.lastError();
        // Rolled back whatever happened, releasing the hold before the connection closes; its own
        // result is ignored.
        query.exec(QStringLiteral("rollback transaction"));
        if (readOnly)
            return DatabaseCompact::tr("%1: cannot be written (the file is read-only)")
                .arg(database.name);
        return counted ? QString() : busyOrOther(database.name, error);
    });
    return database;
}

// An invalid QSqlError means success, so callers test isValid() for a failure.
QSqlError vacuum(const QString &name)
{
    return withConnection(name, [](QSqlDatabase db) {
        if (!db.open())
            return db.lastError();
        QSqlQuery query(db);
        return query.exec(QStringLiteral("VACUUM")) ? QSqlError() : query.lastError();
    });
}

int finish(QStringList lines, const QString &outcome, int status)
{
    // A failed flush or an output error turns the status into 1.
    lines.append(DatabaseCompact::tr("Outcome: %1 (exit status %2)").arg(outcome).arg(status));
    std::fputs(
        (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toLocal8Bit().constData(), stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? status : 1;
}

} // namespace

int DatabaseCompact::run()
{
    // `lock` lives to the end of run(); failing to acquire it ends the run before any database is
    // looked at.
    RunLock lock;
    if (!lock.acquire())
        return finish({}, tr("nothing compacted: %1").arg(lock.reason()), 1);
    if (lock.tookOverAbandonedLock())
        RunReport::lockTakenOver(lock.abandonedBy());

    // Every database is looked at before the first is touched: a refusal
    // leaves them all as they are.
    QList<Database> databases;
    QStringList refusals;
    QList<DiskSpace::Need> needs;
    for (const Upgrade &upgrade : Upgrade::all()) {
        databases.append(survey(upgrade.name()));
        const Database &database = databases.last();
        if (!database.refusal.isEmpty())
            refusals.append(database.refusal);
        if (database.wanted())
            needs.append(DiskSpace::compactionNeed(database.name, database.size));
    }
    if (!refusals.isEmpty())
        return finish(refusals, tr("nothing compacted"), 1);
    DiskSpace::Shortfall shortfall;
    if (!DiskSpace::check(needs, &shortfall))
        return finish({UpdateRunner::shortfallText(shortfall)}, tr("nothing compacted"), 1);

    QStringList lines;
    for (const Database &database : std::as_const(databases)) {
        const QString size = DiskSpace::sizeText(database.size);
        if (!database.exists) {
            lines.append(tr("%1: missing, nothing to compact").arg(database.name));
            continue;
        }
        // A database with zero pages reads 0% rather than dividing by zero.
        const qint64 freePercent
            = database.pages > 0 ? database.freePages * 100 / database.pages : 0;
        // Example: 1000 pages with 251 free gives 1004 > 1000 and is compacted; 250 free gives
        // exactly 1000 and is left alone.
        if (!database.wanted()) {
            lines.append(tr("%1: %2, %3% free space, left as it is")
                             .arg(database.name, size)
                             .arg(freePercent));
            continue;
        }
        // Databases are vacuumed one at a time; a failure stops the run, and those already
        // compacted stay compacted.
        const QSqlError error = vacuum(database.name);
        if (error.isValid()) {
            lines.append(
                busyOrOther(database.name, error) + tr(": not compacted, it is as it was"));
            return finish(lines, tr("compaction stopped at %1").arg(database.name), 1);
        }
        // The size after is read anew from the file.
        lines.append(
            tr("%1: %2 -> %3, compacted")
                .arg(database.name, size, DiskSpace::sizeText(QFileInfo(database.name).size())));
    }
    // Reached only when no database failed; those left alone count as compact too.
    return finish(lines, tr("every database is compact"), 0);
}
