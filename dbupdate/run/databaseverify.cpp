/*
 * Checks every database the program knows while reading only, and builds one line per database
 * plus an outcome. verify() first asks DatabaseSurvey, with writing off, to sort out files that
 * are refused, missing, held by another program, left with an interrupted write or unreadable.
 * Only a readable file gets a read-only connection of its own, where checkRows() runs the
 * integrity check and then the foreign key check on one query. run() gathers all the lines, prints
 * them in one write, and turns any unsound database, or a failed write of the output, into exit
 * status 1.
 */
#include "databaseverify.h"

#include "databasesurvey.h"
#include "oneline.h"
#include "updatebase.h"
#include "upgrade.h"

#include <QtCore/qdir.h>
#include <QtCore/qstringlist.h>
#include <QtSql/qsqldatabase.h>
#include <QtSql/qsqlerror.h>
#include <QtSql/qsqlquery.h>
#include <QtSql/qsqlrecord.h>

#include <cstdio>

namespace {

// The rows of a check, the first few of them; `count` gets their number.
// False when the check cannot run.
bool checkRows(
    QSqlQuery &query, const QString &pragma, QStringList *rows, int *count, QString *error)
{
    query.setForwardOnly(true);
    if (!query.exec(pragma)) {
        *error = query.lastError().text();
        // On failure `count` and `rows` are left as they were, so a caller's count that started at
        // 0 stays 0.
        return false;
    }
    *count = 0;
    while (query.next()) {
        ++*count;
        // Every row is counted but at most three are kept; ten integrity problems give a count of
        // 10 and three joined lines.
        if (rows->size() < 3) {
            QStringList values;
            for (int i = 0; i < query.record().count(); ++i)
                values.append(query.value(i).toString());
            rows->append(values.join(QLatin1Char(' ')));
        }
    }
    query.finish();
    return true;
}

QString versionText(const Upgrade &upgrade, int version)
{
    // A target of 0 or less means the program writes no version; with target 5 and version 4 this
    // reads "version 4 (this program's version 5)".
    return upgrade.targetVersion > 0
        ? DatabaseVerify::tr("version %1 (this program's version %2)")
              .arg(version)
              .arg(upgrade.targetVersion)
        : DatabaseVerify::tr("version %1 (no version of its own)").arg(version);
}

// The line of one database; `sound` tells whether it is.
QString verify(const Upgrade &upgrade, bool *sound)
{
    *sound = false;
    const QString name = upgrade.name();
    // A read-only survey never rolls back an interrupted write, so a hot journal leaves the file
    // reading as unreadable; the tests below rely on that.
    const DatabaseSurvey survey = DatabaseSurvey::of(name, true);
    if (!survey.refusal.isEmpty())
        return DatabaseVerify::tr("%1: not opened: %2").arg(name, survey.refusal);
    if (!survey.exists)
        return DatabaseVerify::tr("%1: missing (a run creates it)").arg(name);
    // This test comes before the busy and unreadable tests, so a file made unreadable only by its
    // journal is reported as an interrupted write, not as a read error.
    if (survey.hotJournal && !survey.busy && !survey.readable) {
        return DatabaseVerify::tr(
            "%1: a write to it was interrupted, its journal is still beside it (a run rolls "
            "that write back)")
            .arg(name);
    }
    if (survey.busy)
        return DatabaseVerify::tr("%1: in use by another program (%2)").arg(name, survey.error);
    if (!survey.readable) {
        return DatabaseVerify::tr("%1: cannot be read as a database (%2)").arg(name, survey.error);
    }

    const QString connection = QStringLiteral("dbupdate-verify");
    QStringList findings;
    QString line;
    {
        // The braces end db and query before removeDatabase(), which Qt expects once no handle to
        // the connection is left.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(name);
        db.setConnectOptions(DatabaseSurvey::readOnlyOptions());
        QSqlQuery query(db);
        QStringList integrity;
        QStringList foreignKeys;
        int integrityCount = 0;
        int foreignKeyCount = 0;
        QString error;
        if (!db.open()) {
            line = DatabaseVerify::tr("%1: cannot be read as a database (%2)")
                       .arg(name, db.lastError().text());
        } else if (!checkRows(query, QStringLiteral("PRAGMA integrity_check"), &integrity,
                       &integrityCount, &error)) {
            line = DatabaseVerify::tr("%1: its integrity check cannot run (%2)").arg(name, error);
        } else if (const bool intact
                   = integrityCount == 1 && integrity.first() == QLatin1String("ok");
                   !checkRows(query, QStringLiteral("PRAGMA foreign_key_check"), &foreignKeys,
                       &foreignKeyCount, &error)
                   && intact) {
            // Reached only for an intact database; on a damaged one a failed foreign key check
            // falls through to the findings with `error` set and foreignKeyCount still 0.
            line = DatabaseVerify::tr("%1: its foreign key check cannot run (%2)").arg(name, error);
        } else {
            // A damaged database may well stop the foreign key check: the
            // damage is the finding then.
            const bool foreignKeysChecked = error.isEmpty();
            const int version = UpdateBase::readVersion(db);
            // `intact` needs exactly one row that reads "ok"; otherwise the count and the first
            // kept row, put on one line, are shown.
            findings.append(intact ? DatabaseVerify::tr("integrity ok")
                                   : DatabaseVerify::tr("integrity check: %1 problems (first: %2)")
                                         .arg(integrityCount)
                                         .arg(oneLine(integrity.first())));
            findings.append(!foreignKeysChecked
                    ? DatabaseVerify::tr("foreign key check cannot run (%1)").arg(oneLine(error))
                    : foreignKeyCount == 0
                    ? DatabaseVerify::tr("foreign keys ok")
                    : DatabaseVerify::tr("foreign key check: %1 rows refer to missing rows "
                                         "(first: table, row, parent table, key: %2)")
                          .arg(foreignKeyCount)
                          .arg(foreignKeys.first()));
            QStringList problems;
            if (!intact || foreignKeyCount > 0)
                problems.append(DatabaseVerify::tr("damaged"));
            // With target 5, version 6 is "newer" and version 3 is "not upgraded"; damage and a
            // version problem can both appear, joined by commas.
            if (upgrade.targetVersion > 0 && version > upgrade.targetVersion)
                problems.append(DatabaseVerify::tr("newer than this program"));
            else if (upgrade.targetVersion > 0 && version < upgrade.targetVersion)
                problems.append(DatabaseVerify::tr("not upgraded (a run upgrades it)"));
            *sound = problems.isEmpty();
            const QString verdict
                = *sound ? DatabaseVerify::tr("sound") : problems.join(QLatin1String(", "));
            line = DatabaseVerify::tr("%1: %2, %3: %4")
                       .arg(name, versionText(upgrade, version), findings.join(QLatin1String(", ")),
                           verdict);
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return line;
}

} // namespace

int DatabaseVerify::run()
{
    QString text;
    QStringList unsound;
    for (const Upgrade &upgrade : Upgrade::all()) {
        bool sound = false;
        // Every database is verified even after one fails, so the report lists all of them.
        text += verify(upgrade, &sound) + QLatin1Char('\n');
        if (!sound)
            unsound.append(upgrade.name());
    }
    const int status = unsound.isEmpty() ? 0 : 1;
    const QString outcome = unsound.isEmpty()
        ? tr("every database is sound in %1").arg(QDir::currentPath())
        : tr("not every database is sound and current in %1: %2")
              .arg(QDir::currentPath(), unsound.join(QLatin1String(", ")));
    text += tr("Outcome: %1 (exit status %2)").arg(outcome).arg(status) + QLatin1Char('\n');
    std::fputs(text.toLocal8Bit().constData(), stdout);
    // A failed flush or a stream error returns 1 even when every database is sound, so a lost
    // report is not taken for success.
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? status : 1;
}
