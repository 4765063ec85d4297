// Times `labprofile get NAME` beside the sqlite3 shell running the select it
// stands for, on the same profile.db, in turns, in the same run.
//
//   bench_labprofile [rounds] [settings] [work-dir]
//
// Defaults: 101 rounds, a profile table of 500 settings, a temporary
// directory. Each figure is the median of its rounds; output goes to
// /dev/null for both programs.

#include "benchprocess.h"

#include <QtCore/qcoreapplication.h>
#include <QtCore/qelapsedtimer.h>
#include <QtCore/qfile.h>
#include <QtCore/qprocess.h>
#include <QtCore/qstandardpaths.h>
#include <QtCore/qtemporarydir.h>
#include <QtSql/qsqldatabase.h>
#include <QtSql/qsqlerror.h>
#include <QtSql/qsqlquery.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const QString &what)
{
    std::fprintf(stderr, "bench_labprofile: %s\n", qUtf8Printable(what));
    std::exit(2);
}

// A settings table of the size a workstation has: texts, integers and reals
// under path-like names, the hospital among them.
void buildDatabase(const QString &fileName, int settings)
{
    {
        QSqlDatabase db
            = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("build"));
        db.setDatabaseName(fileName);
        if (!db.open())
            fail(db.lastError().text());
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("create table profile(name text unique, value)"))
            || !query.exec(QStringLiteral("begin")))
            fail(query.lastError().text());
        query.prepare(QStringLiteral("insert into profile values(?, ?)"));
        for (int i = 0; i < settings; ++i) {
            query.addBindValue(i == settings / 2
                    ? QStringLiteral("hospital")
                    : QStringLiteral("group%1/key%2").arg(i % 20).arg(i));
            if (i == settings / 2)
                query.addBindValue(QStringLiteral("第一人民医院"));
            else if (i % 3 == 0)
                query.addBindValue(QStringLiteral("text value %1").arg(i));
            else if (i % 3 == 1)
                query.addBindValue(i);
            else
                query.addBindValue(i / 7.0);
            if (!query.exec())
                fail(query.lastError().text());
        }
        if (!query.exec(QStringLiteral("commit")))
            fail(query.lastError().text());
    }
    QSqlDatabase::removeDatabase(QStringLiteral("build"));
}

void compare(const char *what, const QStringList &labprofile, const QString &shell,
    const QStringList &shellArguments, int rounds)
{
    QList<qint64> ours, theirs;
    for (int r = 0; r < rounds; ++r) {
        ours << benchTimedRun(QStringLiteral(LABPROFILE_PROGRAM), labprofile);
        theirs << benchTimedRun(shell, shellArguments);
    }
    const double a = benchMedianMs(ours);
    const double b = benchMedianMs(theirs);
    std::printf("%-32s labprofile %7.2f ms   sqlite3 %7.2f ms   ratio %.2f\n", what, a, b, a / b);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int rounds = args.value(1, QStringLiteral("101")).toInt();
    const int settings = args.value(2, QStringLiteral("500")).toInt();
    QTemporaryDir temporary;
    const QString dir = args.size() > 3 ? args.at(3) : temporary.path();
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (rounds < 1 || settings < 1 || shell.isEmpty())
        fail(QStringLiteral("usage: bench_labprofile [rounds] [settings] [work-dir]; needs the "
                            "sqlite3 shell"));

    const QString file = dir + QStringLiteral("/profile.db");
    QFile::remove(file);
    buildDatabase(file, settings);
    std::printf("profile.db: %d settings, %d rounds each\n", settings, rounds);

    const QString db = QStringLiteral("--db");
    // Both read the file once before the first timed round.
    benchTimedRun(shell, {file, QStringLiteral("select count(*) from profile")});

    compare("start-up (--version / -version)", {QStringLiteral("--version")}, shell,
        {QStringLiteral("-version")}, rounds);
    compare("get hospital / select", {db, file, QStringLiteral("get"), QStringLiteral("hospital")},
        shell, {file, QStringLiteral("select value from profile where name='hospital'")}, rounds);
    compare("list / select ordered", {db, file, QStringLiteral("list")}, shell,
        {file, QStringLiteral("select name, typeof(value), value from profile order by name")},
        rounds);
    return 0;
}
