#include "databasesurvey.h"

#include "databasefiles.h"
#include "filekind.h"
#include "sqliteconnection.h"
#include "updatebase.h"

#include <QtCore/qfile.h>
#include <QtCore/qfileinfo.h>
#include <QtSql/qsqldatabase.h>
#include <QtSql/qsqlerror.h>
#include <QtSql/qsqlquery.h>

namespace {

// A journal whose header is intact still holds the pages of a write that was
// never committed; a committed or rolled-back one is deleted, truncated or
// has its header zeroed.
bool isHotJournal(const QString &fileName)
{
    static const char magic[] = "\xd9\xd5\x05\xf9\x20\xa1\x63\xd7";
    QFile journal(fileName + QLatin1String("-journal"));
    if (!journal.open(QIODevice::ReadOnly))
        return false;
    return journal.read(8) == QByteArray::fromRawData(magic, 8);
}

} // namespace

QString DatabaseSurvey::readOnlyOptions()
{
    return QStringLiteral("QSQLITE_BUSY_TIMEOUT=1000;QSQLITE_OPEN_READONLY");
}

DatabaseSurvey DatabaseSurvey::of(const QString &fileName, bool readOnly)
{
    DatabaseSurvey result;
    // A missing database is created beside whatever lies under its
    // journal's names, so those are looked at too.
    result.refusal = DatabaseFiles::refusal(fileName);
    result.exists = FileKind::of(fileName).exists();
    if (!result.refusal.isEmpty()) {
        result.error = result.refusal;
        return result;
    }
    if (!result.exists)
        return result;
    result.size = QFileInfo(fileName).size();
    result.interruptedWrite = isHotJournal(fileName);
    const QString connection = QStringLiteral("dbupdate-survey");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(fileName);
        // Its turn comes later; here the survey only notes that it is held.
        db.setConnectOptions(
            readOnly ? readOnlyOptions() : QStringLiteral("QSQLITE_BUSY_TIMEOUT=1000"));
        QSqlQuery query(db);
        if (!db.open()) {
            result.error = db.lastError().text();
        } else if (!query.exec(QStringLiteral("select count(*) from sqlite_master"))) {
            result.error = query.lastError().text();
            result.busy = SqliteConnection::isBusy(query.lastError());
        } else {
            result.readable = true;
            result.version = UpdateBase::readVersion(db);
        }
        // A journal that is still there was not SQLite's to roll back (the
        // file is held by another program): nothing was interrupted yet.
        result.hotJournal = isHotJournal(fileName);
        if (result.interruptedWrite && result.hotJournal)
            result.interruptedWrite = false;
    }
    QSqlDatabase::removeDatabase(connection);
    return result;
}
