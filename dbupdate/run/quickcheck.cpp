#include "quickcheck.h"

#include "oneline.h"

#include <QtSql/qsqldatabase.h>
#include <QtSql/qsqlerror.h>
#include <QtSql/qsqlquery.h>

QuickCheck QuickCheck::of(const QSqlDatabase &db)
{
    QuickCheck check;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // A statement that fails or yields no row leaves the result at CannotRun, with SQLite's error
    // as the detail.
    if (!query.exec(QStringLiteral("PRAGMA quick_check")) || !query.next()) {
        check.detail = oneLine(query.lastError().text());
        return check;
    }
    const QString first = query.value(0).toString();
    query.finish();
    check.result = first == QLatin1String("ok") ? Sound : Damaged;
    if (check.result == Damaged)
        check.detail = oneLine(first);
    return check;
}

QuickCheck QuickCheck::ofFile(const QString &fileName, const QString &options)
{
    const QString connection = QStringLiteral("dbupdate-quick-check");
    QuickCheck check;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(fileName);
        db.setConnectOptions(options);
        if (db.open())
            check = of(db);
        else
            check.detail = oneLine(db.lastError().text());
    }
    QSqlDatabase::removeDatabase(connection);
    return check;
}
