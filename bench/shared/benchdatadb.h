/*
 * Builds the SQLite data.db that the dbupdate benchmarks time. The sqlite3 shell first loads the
 * version-2 fixture script, then a named Qt connection adds patients, results, curves and details
 * in one transaction and is torn down again. Rows come from a generator with a fixed seed, so
 * every run writes the same database. Any failed step ends the process with exit code 2 through
 * fail().
 */
#ifndef BENCHDATADB_H
#define BENCHDATADB_H

// The data.db of the dbupdate benchmarks: the version-2 fixture of the tests
// with a bulk of patients, results and curves added.

#include "benchcurve.h"

#include <QtCore/qcoreapplication.h>
#include <QtCore/qelapsedtimer.h>
#include <QtCore/qprocess.h>
#include <QtCore/qrandom.h>
#include <QtCore/qstandardpaths.h>
#include <QtSql/qsqldatabase.h>
#include <QtSql/qsqlerror.h>
#include <QtSql/qsqlquery.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace BenchDataDb {

// Indexed by a result's sub-item group and by curve number modulo five; the subitems below start
// with these names, so a row's item and subitem agree.
inline const char *const items[] = {"PT", "APTT", "FIB", "TT", "DD"};
inline const char *const subitems[]
    = {"PT.T", "PT.%", "PT.INR", "PT.R", "APTT.T", "APTT.R", "FIB.T", "FIB.C", "TT.T", "DD.C"};

// Prints the message after the application name and exits with status 2, so a benchmark never
// times a database that was built only in part.
[[noreturn]] inline void fail(const QString &what)
{
    std::fprintf(
        stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()), qUtf8Printable(what));
    std::exit(2);
}

// Feeds @p script to the sqlite3 shell on @p database; -bail stops it at the first failing
// statement, which makes the exit code non-zero. The time in @p elapsed includes starting the
// shell.
inline bool runShell(const QString &database, const QString &script, qint64 *elapsed = nullptr)
{
    QProcess shell;
    shell.setStandardInputFile(script);
    QElapsedTimer timer;
    timer.start();
    shell.start(QStandardPaths::findExecutable(QStringLiteral("sqlite3")),
        {QStringLiteral("-bail"), database});
    const bool ok = shell.waitForFinished(-1) && shell.exitCode() == 0;
    if (elapsed)
        *elapsed = timer.elapsed();
    if (!ok)
        std::fprintf(stderr, "%s", shell.readAllStandardError().constData());
    return ok;
}

inline void exec(QSqlQuery &query)
{
    if (!query.exec())
        fail(query.lastError().text());
}

// data.db at version 2: the fixture's schema and rows, then the bulk.
inline void buildDatabase(const QString &fileName, int results, int curves, int points)
{
    if (!runShell(fileName, QStringLiteral(LEGACY_FIXTURES "/data_v2.sql")))
        fail(QStringLiteral("cannot load the version-2 fixture"));

    // A named connection, so the default connection of the program is left untouched; it is
    // removed again at the end.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("build"));
    db.setDatabaseName(fileName);
    if (!db.open())
        fail(db.lastError().text());
    // Fixed seed: results and curves are the same from one run to the next.
    QRandomGenerator random(20110321);
    {
        QSqlQuery query(db);
        query.exec(QStringLiteral("begin transaction"));
        // At least one patient per curve and one per ten results; for example 50000 results and
        // 2000 curves give 5000 patients.
        const int patients = std::max(curves, results / 10);
        query.prepare(
            QStringLiteral("insert into patient(id, sampleNo, date, name) values(?, ?, ?, ?)"));
        for (int p = 0; p < patients; ++p) {
            query.addBindValue(1000 + p);
            // Sample numbers run 1 to 400, and the date changes every 400 patients: patient 5000
            // gets month 5000/400 % 12 + 1 = 1 and day 5000/4800 + 1 = 2, so "2012-01-02".
            query.addBindValue(QString::number(p % 400 + 1));
            query.addBindValue(QStringLiteral("2012-%1-%2")
                                   .arg(p / 400 % 12 + 1, 2, 10, QLatin1Char('0'))
                                   .arg(p / 4800 % 28 + 1, 2, 10, QLatin1Char('0')));
            query.addBindValue(QStringLiteral("病人%1").arg(p));
            exec(query);
        }
        query.prepare(QStringLiteral(
            "insert into result(patientId, item, subitem, abbr, code, result, unit, flag, "
            "displayOrder, lowerMarkLimit, upperMarkLimit) values(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
            "?)"));
        for (int r = 0; r < results; ++r) {
            // Ten consecutive results belong to one patient, one per sub-item: 0 to 3 are PT, 4
            // and 5 APTT, 6 and 7 FIB, 8 TT and 9 DD.
            const int sub = r % 10;
            query.addBindValue(1000 + r / 10 % patients);
            query.addBindValue(QLatin1String(items[sub < 4 ? 0
                    : sub < 6                              ? 1
                    : sub < 8                              ? 2
                    : sub < 9                              ? 3
                                                           : 4]));
            query.addBindValue(QLatin1String(subitems[sub]));
            // The first four characters: "PT.T" stays whole, "APTT.R" becomes "APTT".
            query.addBindValue(QLatin1String(subitems[sub]).left(4));
            query.addBindValue(QStringLiteral("凝血项目"));
            query.addBindValue(5.0 + random.bounded(40.0));
            query.addBindValue(QStringLiteral("s"));
            query.addBindValue(r % 7 == 0 ? 1 : 0);
            query.addBindValue(sub + 1);
            query.addBindValue(10.0);
            query.addBindValue(40.0);
            exec(query);
        }
        query.prepare(QStringLiteral("insert into curve(patientId, item, curve) values(?, ?, ?)"));
        QSqlQuery detail(db);
        detail.prepare(QStringLiteral("insert into detail(patientId, item, info) values(?, ?, ?)"));
        for (int c = 0; c < curves; ++c) {
            // As patients is never below curves, c % patients is c and each curve has a patient of
            // its own.
            query.addBindValue(1000 + c % patients);
            query.addBindValue(QLatin1String(items[c % 5]));
            query.addBindValue(benchCurveBlob(points, random));
            exec(query);
            detail.addBindValue(1000 + c % patients);
            detail.addBindValue(QLatin1String(items[c % 5]));
            detail.addBindValue(QStringLiteral("通道 %1; 杯号 %2").arg(c % 4 + 1).arg(c % 300));
            exec(detail);
        }
        query.exec(QStringLiteral("end transaction"));
    }
    db.close();
    // Drops the last handle, which removeDatabase() needs before it can remove the connection.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("build"));
}

} // namespace BenchDataDb

#endif // BENCHDATADB_H
