/*
 * Exercises the shared upgrader base through a minimal subclass and two real steps, UpdateSyslog
 * and UpdateQc, against SQLite files made fresh for each test. A test usually opens an upgrader,
 * which takes over the default connection, seeds tables with exec, starts a MessageCapture, runs
 * statements, renames or copies, and then reads results back with column. Setup upgraders live in
 * their own scope so that the data is written before the upgrader under test opens its connection.
 * The checks cover reading the version, missing, unopenable and non-database files, logging and
 * counting failed statements, progress reports to an observer, renames under a trigger, and
 * copyTable's handling of columns, storage classes, failing rows and transactions.
 */
#include "updatebase.h"
#include "updateqc.h"
#include "updatesyslog.h"

#include "messagecapture.h"
#include "recordingobserver.h"
#include "testworkdir.h"

#include <QtCore/qfile.h>
#include <QtCore/qregularexpression.h>
#include <QtSql/qsqldatabase.h>
#include <QtSql/qsqldriver.h>
#include <QtSql/qsqlerror.h>
#include <QtSql/qsqlfield.h>
#include <QtSql/qsqlquery.h>
#include <QtTest/qtest.h>

#include <cmath>

namespace {

// An upgrader without a step of its own, to drive the base class.
class Upgrader : public UpdateBase
{
public:
    // The file name defaults to test.db, the name most tests and the helpers expect; update runs
    // nothing and reports success, so each test calls the base's helpers directly.
    explicit Upgrader(const QString &fileName = QStringLiteral("test.db"))
        : UpdateBase(fileName) { }
    bool update() override { return true; }
};

// Runs statements on the default connection, failing the test on an error.
void exec(const QStringList &statements)
{
    // Each statement gets its own QSqlQuery on the default connection. A failed QVERIFY2 here
    // returns only from this helper: the test is marked failed, but the caller's next lines still
    // run.
    for (const QString &sql : statements) {
        QSqlQuery query;
        QVERIFY2(query.exec(sql), qPrintable(sql + QLatin1String(": ") + query.lastError().text()));
    }
}

// Collects the first column of every row through the default connection. On a failed query it
// returns a single "error: ..." entry instead of an empty list, so a comparison fails and shows
// the error rather than matching an expected empty result.
QVariantList column(const QString &sql)
{
    QVariantList values;
    QSqlQuery query;
    if (!query.exec(sql))
        return {QStringLiteral("error: ") + query.lastError().text()};
    while (query.next())
        values.append(query.value(0));
    return values;
}

QString errorLine(const char *file, int line, const QString &error, const QString &statement)
{
    // Builds the line the test expects for a failed statement. For example, errorLine("a.cpp", 7,
    // "e", "s") gives "a.cpp ( 7 ):  e : [ s ] ", with two spaces after the colon and a trailing
    // space, which the comparisons must match exactly.
    return QStringLiteral("%1 ( %2 ):  %3 : [ %4 ] ")
        .arg(QString::fromUtf8(file))
        .arg(line)
        .arg(error, statement);
}

} // namespace

// QtTest runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name without it.
class tst_UpdateBase : public QObject
{
    Q_OBJECT
private slots:
    void version_data();
    void version();
    void missingFileIsCreatedEmpty();
    void unopenableFileIsReportedAndStepGoesOn();
    void eachUpgraderReplacesTheConnection();
    void failedStatementLogsOneLineAndGoesOn();
    void eachUpgraderCountsItsFailedStatements();
    void watchedConnectionReportsLongStatements();
    void renameKeepsTriggersAsWritten_data();
    void renameKeepsTriggersAsWritten();
    void copyTable_data();
    void copyTable();
    void copyKeepsEveryStorageClass();
    void copyKeepsTextBytes_data();
    void copyKeepsTextBytes();
    void copyWritesTheDriversStatement();
    void copyWithMissingSourceSucceeds();
    void copyStopsAtFirstFailedRow();
    void copyInsideCallersTransaction_data();
    void copyInsideCallersTransaction();
    void garbageFile();
    void syslogStep_data();
    void syslogStep();
    void qcStepRunsNothing();
};

void tst_UpdateBase::version_data()
{
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<int>("expected");

    const QString create = QStringLiteral("create table version(version integer)");
    QTest::newRow("no table") << QStringList() << 0;
    QTest::newRow("empty table") << QStringList {create} << 0;
    // A single row of 2 reads back as 2; an empty table or no table reads as 0.
    QTest::newRow("one row") << QStringList {create,
        QStringLiteral("insert into version values(2)")}
                             << 2;
    // Both orders of 1 and 3 give 3, so the version is the largest row, not the first or last one
    // inserted.
    QTest::newRow("rows 1 and 3") << QStringList {create,
        QStringLiteral("insert into version values(1)"),
        QStringLiteral("insert into version values(3)")}
                                  << 3;
    QTest::newRow("rows 3 and 1") << QStringList {create,
        QStringLiteral("insert into version values(3)"),
        QStringLiteral("insert into version values(1)")}
                                  << 3;
    // A text value that is not a number reads as 0, like a missing table.
    QTest::newRow("not a number") << QStringList {create,
        QStringLiteral("insert into version values('abc')")}
                                  << 0;
}

void tst_UpdateBase::version()
{
    QFETCH(QStringList, statements);
    QFETCH(int, expected);
    TestWorkDir dir;
    {
        Upgrader setup;
        exec(statements);
    }
    // The capture starts after setup, so only messages from opening and reading the version are
    // checked.
    MessageCapture log;
    Upgrader upgrader;
    QCOMPARE(upgrader.version(), expected);
    // Reading the version logs nothing, not even for a missing table.
    QVERIFY2(!log.messages().join('\n').contains(QLatin1String("version")),
        qPrintable(log.messages().join('\n')));
}

void tst_UpdateBase::missingFileIsCreatedEmpty()
{
    TestWorkDir dir;
    Upgrader upgrader(QStringLiteral("new.db"));
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("new.db"))));
    QCOMPARE(upgrader.version(), 0);
    // No table in sqlite_master shows that the file was created without any schema.
    QCOMPARE(column(QStringLiteral("select count(*) from sqlite_master")), QVariantList {0});
}

// A database in a folder that does not exist cannot be created: the upgrader
// says so, still reads version 0, and each statement gets its own error line.
void tst_UpdateBase::unopenableFileIsReportedAndStepGoesOn()
{
    TestWorkDir dir;
    MessageCapture log;
    Upgrader upgrader(QStringLiteral("missing/test.db"));
    QCOMPARE(upgrader.version(), 0);
    const QStringList notes
        = log.messages().filter(QRegularExpression(QStringLiteral("^Can't open")));
    QCOMPARE(notes.size(), 1);
    QVERIFY2(notes.first().startsWith(QLatin1String("Can't open missing/test.db: ")),
        qPrintable(notes.first()));
    // Messages logged up to this point are skipped, so only lines caused by the statement below
    // are counted.
    const qsizetype before = log.messages().size();
    // EXECUTE still returns true although the statement cannot run; the test expects the failure
    // only as a log line naming this file.
    QVERIFY(upgrader.EXECUTE(QStringLiteral("create table t(x)")));
    const QStringList errorLines = log.messages().mid(before).filter(
        QRegularExpression(QStringLiteral("^tst_updatebase\\.cpp \\( \\d+ \\):  .* : "
                                          "\\[ create table t\\(x\\) \\] $")));
    QCOMPARE(errorLines.size(), 1);
    // Neither the folder nor the file appears, so a failing open creates nothing on disk.
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("missing/test.db"))));
}

void tst_UpdateBase::eachUpgraderReplacesTheConnection()
{
    TestWorkDir dir;
    {
        Upgrader first(QStringLiteral("first.db"));
        first.EXECUTE(QStringLiteral("create table a(x)"));
    }
    // The connection stays open after its upgrader is gone.
    QVERIFY(QSqlDatabase::database(QSqlDatabase::defaultConnection, false).isOpen());
    // QTest fails the test if the ignored warning never arrives, so this also asserts that opening
    // the second upgrader replaces the old default connection with a warning.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("duplicate connection")));
    Upgrader second(QStringLiteral("second.db"));
    second.EXECUTE(QStringLiteral("create table b(x)"));
    QCOMPARE(QSqlDatabase::database().databaseName(), QStringLiteral("second.db"));
    // Only b is listed, which shows that table a went into first.db and that the second upgrader's
    // statements reach second.db.
    QCOMPARE(column(QStringLiteral("select name from sqlite_master")), QVariantList {"b"});
}

void tst_UpdateBase::failedStatementLogsOneLineAndGoesOn()
{
    TestWorkDir dir;
    Upgrader upgrader;
    // Started after the upgrader, so the one expected message is the failed statement's.
    MessageCapture log;
    const QString bad = QStringLiteral("create tabel t(x)");
    // The error line carries the line of the EXECUTE call, so the expected number is taken from
    // the line just below.
    const int line = __LINE__ + 1;
    QVERIFY(upgrader.EXECUTE(bad));
    QVERIFY(upgrader.EXECUTE(QStringLiteral("create table t(x)")));
    QCOMPARE(log.messages().size(), 1);
    QCOMPARE(log.messages().first(),
        errorLine("tst_updatebase.cpp", line,
            QStringLiteral("near \"tabel\": syntax error Unable to execute statement"), bad));
    // The later statement still ran, so a failed statement does not stop the step.
    QCOMPARE(column(QStringLiteral("select name from sqlite_master")), QVariantList {"t"});
}

// A failed statement is counted by the upgrader it ran on, also a copy's
// failing row, and every statement tells the upgrader's observer that the
// step goes on, whether it failed or not. Nothing is shared between two
// upgraders: the second starts at nought and has no observer of its own.
void tst_UpdateBase::eachUpgraderCountsItsFailedStatements()
{
    TestWorkDir dir;
    // Every message is counted: the last test's connection goes in silence.
    QSqlDatabase::removeDatabase(QSqlDatabase::defaultConnection);
    RecordingObserver observer;
    MessageCapture log;
    {
        Upgrader first(QStringLiteral("first.db"));
        QCOMPARE(first.observer(), nullptr);
        first.setObserver(&observer);
        // Four statements: the misspelt create fails, the create and the first insert succeed, and
        // the second insert of 1 breaks the unique column. That gives 2 failures, and each of the
        // 4 statements reports progress once.
        QVERIFY(first.EXECUTE(QStringLiteral("create tabel t(x)")));
        QVERIFY(first.EXECUTE(QStringLiteral("create table t(x unique)")));
        QVERIFY(first.EXECUTE(QStringLiteral("insert into t values(1)")));
        QVERIFY(first.EXECUTE(QStringLiteral("insert into t values(1)")));
        QCOMPARE(first.failedStatements(), 2);
        QCOMPARE(observer.progress, 4);
        QVERIFY(first.EXECUTE(QStringLiteral("create table source(x)")));
        // The copy's first row of 2 goes in and the second breaks the unique column, so copyTable
        // returns false and the count rises by one to 3.
        QVERIFY(first.EXECUTE(QStringLiteral("insert into source values(2), (2)")));
        QVERIFY(!first.copyTable(QStringLiteral("t"), QStringLiteral("source")));
        QCOMPARE(first.failedStatements(), 3);
        // The 3 messages are the two failed statements and the failed row; the select on source
        // succeeded and logged nothing.
        QCOMPARE(log.messages().size(), 3);
    }
    // Removing the connection first keeps the second upgrader from logging a duplicate-connection
    // warning, so the log grows only by the failed select.
    QSqlDatabase::removeDatabase(QSqlDatabase::defaultConnection);
    const int heard = observer.progress;
    Upgrader second(QStringLiteral("second.db"));
    QCOMPARE(second.failedStatements(), 0);
    QVERIFY(second.EXECUTE(QStringLiteral("select * from missing")));
    QCOMPARE(second.failedStatements(), 1);
    // The observer set on the first upgrader hears nothing from the second one.
    QCOMPARE(observer.progress, heard);
    QCOMPARE(log.messages().size(), 4);
    QCOMPARE(observer.events, QStringList());
}

// SQLite tells the observer of a watched connection that a long statement
// is still running, and nobody once the connection is no longer watched.
// The calls come after a number of SQLite's instructions, not of seconds.
void tst_UpdateBase::watchedConnectionReportsLongStatements()
{
    TestWorkDir dir;
    Upgrader upgrader;
    RecordingObserver observer;
    // The recursive query counts to 100000 in SQL, enough instructions to trigger many progress
    // calls while it runs.
    const QString longStatement = QStringLiteral("with recursive n(i) as (select 1 union all "
                                                 "select i + 1 from n where i < 100000) "
                                                 "select count(*) from n");
    RunObserver::watch(QSqlDatabase::database(), &observer);
    QCOMPARE(column(longStatement), QVariantList {100000});
    // More than 10 calls shows the callback fires repeatedly during one statement; the count is
    // printed when the check fails.
    QVERIFY2(observer.progress > 10, qPrintable(QString::number(observer.progress)));
    const int heard = observer.progress;
    // Passing nullptr stops the reports, and the same query then leaves the count unchanged.
    RunObserver::watch(QSqlDatabase::database(), nullptr);
    QCOMPARE(column(longStatement), QVariantList {100000});
    QCOMPARE(observer.progress, heard);
}

// The statements of data.db's third block as the workstation ran them. With
// triggers rewritten on rename (the connection's pragma switched back off
// here to show it), the last rename fails on the trigger that then names the
// dropped old_curve, and detail keeps its old form.
void tst_UpdateBase::renameKeepsTriggersAsWritten_data()
{
    QTest::addColumn<bool>("legacyRename");
    QTest::newRow("as every upgrader connects") << true;
    QTest::newRow("pragma switched off") << false;
}

void tst_UpdateBase::renameKeepsTriggersAsWritten()
{
    QFETCH(bool, legacyRename);
    TestWorkDir dir;
    Upgrader upgrader;
    // The trigger names curve and detail, so every rename of those tables has to deal with it.
    exec({QStringLiteral("create table patient(id integer primary key)"),
        QStringLiteral("create table curve(id integer primary key, patientId integer, curve blob)"),
        QStringLiteral("create table detail(id integer primary key, patientId integer, info text)"),
        QStringLiteral("create trigger on_delete_patient after delete on patient\nbegin\n"
                       "\tdelete from curve where old.id = curve.patientId;\n"
                       "\tdelete from detail where old.id = detail.patientId;\nend")});
    // Turns SQLite's legacy rename mode off on this connection, so a rename also rewrites the
    // trigger's text to name the new table.
    if (!legacyRename)
        exec({QStringLiteral("PRAGMA legacy_alter_table=OFF")});
    MessageCapture log;
    // EXECUTE returns true even when a statement fails, so each line here passes, and the outcome
    // is judged by the log and the schema afterwards.
    QVERIFY(upgrader.EXECUTE(QStringLiteral("begin transaction")));
    QVERIFY(upgrader.renameTable(QStringLiteral("curve"), QStringLiteral("old_curve")));
    QVERIFY(upgrader.EXECUTE(QStringLiteral("create table curve(id integer primary key, "
                                            "patientId integer, version integer, curve blob)")));
    QVERIFY(upgrader.EXECUTE(QStringLiteral("drop table old_curve")));
    QVERIFY(upgrader.renameTable(QStringLiteral("detail"), QStringLiteral("old_detail")));
    QVERIFY(upgrader.EXECUTE(QStringLiteral("create table detail(id integer primary key, "
                                            "patientId integer, version integer, info text)")));
    QVERIFY(upgrader.EXECUTE(QStringLiteral("drop table old_detail")));
    QVERIFY(upgrader.EXECUTE(QStringLiteral("end transaction")));
    // In legacy mode the trigger keeps naming curve, which is the new table by then, and nothing
    // fails. Otherwise the rename of detail fails, so the new detail cannot be created and
    // old_detail cannot be dropped.
    if (legacyRename) {
        QCOMPARE(log.messages(), QStringList());
    } else {
        QVERIFY2(log.messages().join('\n').contains(QLatin1String(
                     "error in trigger on_delete_patient: no such table: main.old_curve")),
            qPrintable(log.messages().join('\n')));
    }
    // The result is 1 only if detail was replaced by the new form with its version column.
    QCOMPARE(column(QStringLiteral("select sql like '%version integer%' from sqlite_master "
                                   "where name = 'detail'")),
        QVariantList {legacyRename ? 1 : 0});
}

void tst_UpdateBase::copyTable_data()
{
    QTest::addColumn<QStringList>("dropColumns");
    QTest::addColumn<QSqlRecord>("extra");
    // Each expected row joins id, name, note and added with "|", and a NULL shows as an empty
    // field.
    QTest::addColumn<QStringList>("expected"); // rows of target as "id|name|note|added"

    QTest::newRow("plain") << QStringList() << QSqlRecord()
                           << QStringList {"1|PT|it's|", "2|APTT||"};

    // Dropping note empties that field; "absent" is not a column of source, and the test expects
    // it to be ignored without a log line.
    QTest::newRow("drop") << QStringList {"note", "absent"} << QSqlRecord()
                          << QStringList {"1|PT||", "2|APTT||"};

    // The extra record's name replaces the copied name in every row, and added, which has no
    // source column, gets 7 in every row.
    QSqlRecord extra;
    QSqlField replaced(QStringLiteral("name"), QMetaType(QMetaType::QString));
    replaced.setValue(QStringLiteral("凝血"));
    QSqlField appended(QStringLiteral("added"), QMetaType(QMetaType::Int));
    appended.setValue(7);
    extra.append(replaced);
    extra.append(appended);
    QTest::newRow("extra") << QStringList() << extra << QStringList {"1|凝血|it's|7", "2|凝血||7"};
    // Dropping name and then supplying it through extra gives the same rows as extra alone.
    QTest::newRow("drop then extra")
        << QStringList {"name"} << extra << QStringList {"1|凝血|it's|7", "2|凝血||7"};
}

void tst_UpdateBase::copyTable()
{
    QFETCH(QStringList, dropColumns);
    QFETCH(QSqlRecord, extra);
    QFETCH(QStringList, expected);
    TestWorkDir dir;
    Upgrader upgrader;
    exec({QStringLiteral("create table source(id integer primary key, name text, note text)"),
        QStringLiteral("insert into source values(1, 'PT', 'it''s')"),
        QStringLiteral("insert into source values(2, 'APTT', null)"),
        QStringLiteral("create table target(id integer primary key, name text, note text, "
                       "added integer)")});
    MessageCapture log;
    QVERIFY(
        upgrader.copyTable(QStringLiteral("target"), QStringLiteral("source"), extra, dropColumns));
    // A successful copy logs nothing.
    QCOMPARE(log.messages(), QStringList());
    QStringList rows;
    // ifnull is needed because || with a NULL operand yields NULL, which would blank out the whole
    // row string.
    for (const QVariant &row :
        column(QStringLiteral("select id || '|' || ifnull(name, '') || '|' || ifnull(note, '') "
                              "|| '|' || ifnull(added, '') from target order by id")))
        rows.append(row.toString());
    QCOMPARE(rows, expected);
}

// Values keep their storage class and their exact value whatever the
// declared type of their column says.
void tst_UpdateBase::copyKeepsEveryStorageClass()
{
    TestWorkDir dir;
    Upgrader upgrader;
    // Column u has no declared type, and each row below puts values of other storage classes into
    // the typed columns.
    const QString columns = QStringLiteral("(n integer, r real, t text, b blob, u)");
    exec({QStringLiteral("create table source") + columns,
        QStringLiteral("create table target") + columns});
    // The explicit length of 11 is needed because the literal starts with a NUL byte, which would
    // otherwise end the array at once.
    const QByteArray blob("\x00\x01'\xff\x80 curve", 11);
    QSqlQuery insert;
    QVERIFY(insert.prepare(QStringLiteral("insert into source values(?, ?, ?, ?, ?)")));
    // 9007199254740993 is 2^53 + 1, which a double cannot hold exactly, so a copy that passed it
    // through a double would change it. The reals 0.1, 1/3, -0.0 and 1e300 likewise check exact
    // floating-point values.
    const QList<QVariantList> rows = {
        {qint64(9007199254740993), 0.1, QStringLiteral("O'Brien 张三"), blob, 42},
        {QStringLiteral("text in integer"), 1.0 / 3.0, QStringLiteral("12"), QByteArray(), 2.5},
        {QVariant(), -0.0, QString(), QStringLiteral("text in blob"), QStringLiteral("x")},
        {-1, 1e300, QStringLiteral("line\nbreak"), QByteArray(1, '\0'), blob},
    };
    for (const QVariantList &row : rows) {
        for (int i = 0; i < row.size(); ++i)
            insert.bindValue(i, row.at(i));
        QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));
    }
    QVERIFY(upgrader.copyTable(QStringLiteral("target"), QStringLiteral("source")));

    // typeof shows each value's storage class and quote its exact SQL literal, so equal dumps mean
    // equal class and value in every cell.
    const QString dump = QStringLiteral(
        "select typeof(n), quote(n), typeof(r), quote(r), typeof(t), quote(t), typeof(b), "
        "quote(b), typeof(u), quote(u) from %1 order by rowid");
    // Returns one "|"-joined string per row, or the error text as the only entry if the query
    // fails.
    auto rowsOf = [&](const QString &table) {
        QStringList result;
        QSqlQuery query;
        if (!query.exec(dump.arg(table)))
            return QStringList {query.lastError().text()};
        while (query.next()) {
            QStringList fields;
            // The dump selects 10 columns, a typeof and a quote for each of the 5 table columns.
            for (int i = 0; i < 10; ++i)
                fields.append(query.value(i).toString());
            result.append(fields.join('|'));
        }
        return result;
    };
    QCOMPARE(rowsOf(QStringLiteral("target")), rowsOf(QStringLiteral("source")));
    // Also checks the row count, since two empty dumps would compare equal.
    QCOMPARE(rowsOf(QStringLiteral("target")).size(), rows.size());
}

void tst_UpdateBase::copyKeepsTextBytes_data()
{
    QTest::addColumn<bool>("copyFails");
    QTest::newRow("all rows") << false;
    QTest::newRow("rows before a failing one") << true;
}

// A text that is not valid UTF-8 (as an old program may have stored it) keeps
// its exact bytes, also in the rows that stay before a failing row.
void tst_UpdateBase::copyKeepsTextBytes()
{
    QFETCH(bool, copyFails);
    TestWorkDir dir;
    Upgrader upgrader;
    // Row 2 stores '7' in an integer column, where SQLite's affinity turns it into an integer, and
    // a blob in the untyped column; row 3 puts a real into extra.
    exec({QStringLiteral("create table source(id integer primary key, name text, level integer, "
                         "extra)"),
        QStringLiteral("insert into source values(1, cast(X'C3FF41E5' as text), 3, "
                       "cast(X'80' as text))"),
        QStringLiteral("insert into source values(2, '张三', '7', X'00FF')"),
        QStringLiteral("insert into source values(3, cast(X'FEFE' as text), 5, 2.5)"),
        QStringLiteral("insert into source values(4, '张三', 1, null)"),
        copyFails ? QStringLiteral("create table target(id integer primary key, name text "
                                   "unique, level integer, extra)")
                  : QStringLiteral("create table target(id integer primary key, name text, "
                                   "level integer, extra)")});
    MessageCapture log;
    // The copy returns false and logs exactly one line only when a row fails.
    QCOMPARE(upgrader.copyTable(QStringLiteral("target"), QStringLiteral("source")), !copyFails);
    QCOMPARE(log.messages().size(), copyFails ? 1 : 0);
    const QString rows = QStringLiteral(
        "select id || '|' || typeof(name) || '|' || hex(name) || '|' || typeof(level) || '|' || "
        "level || '|' || typeof(extra) || '|' || hex(extra) from %1 where id <= %2 order by id");
    // The source rows that should reach the target: 3 when row 4 fails, otherwise all 4.
    const int copied = copyFails ? 3 : 4;
    const QVariantList expected = column(rows.arg(QStringLiteral("source")).arg(copied));
    QCOMPARE(expected.size(), copied);
    // The limit of 99 covers every target row, so any extra row in the target would also break the
    // comparison.
    QCOMPARE(column(rows.arg(QStringLiteral("target")).arg(99)), expected);
    // The first row's name keeps the exact bytes it had in source.
    QCOMPARE(column(QStringLiteral("select hex(name) from target where id = 1")),
        QVariantList {QStringLiteral("C3FF41E5")});
    QCOMPARE(column(QStringLiteral("select typeof(level) from target where id = 2")),
        QVariantList {QStringLiteral("integer")});
}

// The failing insert is shown as the driver writes it, so that the log line
// reads like a statement one could run by hand.
void tst_UpdateBase::copyWritesTheDriversStatement()
{
    TestWorkDir dir;
    Upgrader upgrader;
    exec({QStringLiteral("create table source(id integer, name text, value real)"),
        QStringLiteral("insert into source values(1, 'it''s', null)"),
        QStringLiteral("create table target(id integer)")});
    // Builds the record the test expects for the source's first row, with value left without a
    // value so that it is written as NULL.
    QSqlRecord record;
    QSqlField id(QStringLiteral("id"), QMetaType(QMetaType::LongLong));
    id.setValue(1);
    QSqlField name(QStringLiteral("name"), QMetaType(QMetaType::QString));
    name.setValue(QStringLiteral("it's"));
    QSqlField value(QStringLiteral("value"), QMetaType(QMetaType::Double));
    record.append(id);
    record.append(name);
    record.append(value);
    // With prepared set to false the driver puts the values into the statement itself, doubling
    // the quote in it's.
    const QString expected = QSqlDatabase::database().driver()->sqlStatement(
        QSqlDriver::InsertStatement, QStringLiteral("target"), record, false);
    QCOMPARE(expected,
        QStringLiteral("INSERT INTO \"target\" (\"id\", \"name\", \"value\") "
                       "VALUES (1, 'it''s', NULL)"));

    MessageCapture log;
    // Target has only id, so the first row's insert fails and the copy returns false.
    QVERIFY(!upgrader.copyTable(QStringLiteral("target"), QStringLiteral("source")));
    QCOMPARE(log.messages().size(), 1);
    // The error line names the base's source file, not this test, because the failed insert runs
    // inside copyTable.
    QVERIFY2(log.messages().first().startsWith(QLatin1String("updatebase.cpp ( ")),
        qPrintable(log.messages().first()));
    QVERIFY2(log.messages().first().endsWith(QLatin1String(":  table target has no column named "
                                                           "name Unable to execute statement : [ ")
                 + expected + QLatin1String(" ] ")),
        qPrintable(log.messages().first()));
}

void tst_UpdateBase::copyWithMissingSourceSucceeds()
{
    TestWorkDir dir;
    Upgrader upgrader;
    exec({QStringLiteral("create table target(id integer)")});
    MessageCapture log;
    // A missing source still makes copyTable return true; only the failed select is logged.
    QVERIFY(upgrader.copyTable(QStringLiteral("target"), QStringLiteral("nosuch")));
    QCOMPARE(log.messages().size(), 1);
    QVERIFY2(log.messages().first().contains(QLatin1String("no such table: nosuch")),
        qPrintable(log.messages().first()));
    QVERIFY(log.messages().first().endsWith(QLatin1String(": [ select * from nosuch ] ")));
}

// Rows before the failing one stay in the target, also on disk for a
// connection that comes later.
void tst_UpdateBase::copyStopsAtFirstFailedRow()
{
    TestWorkDir dir;
    {
        Upgrader upgrader;
        // Row 3 repeats row 1's code, so inserting it breaks the unique column after ids 1 and 2.
        exec({QStringLiteral("create table source(id integer, code text)"),
            QStringLiteral("insert into source values(1, 'a')"),
            QStringLiteral("insert into source values(2, 'b')"),
            QStringLiteral("insert into source values(3, 'a')"),
            QStringLiteral("insert into source values(4, 'c')"),
            QStringLiteral("create table target(id integer, code text unique)")});
        MessageCapture log;
        QVERIFY(!upgrader.copyTable(QStringLiteral("target"), QStringLiteral("source")));
        QCOMPARE(log.messages().size(), 1);
        QVERIFY2(log.messages().first().contains(QLatin1String("UNIQUE constraint failed")),
            qPrintable(log.messages().first()));
        // The connection is left without an open transaction.
        QVERIFY(upgrader.EXECUTE(QStringLiteral("create table after(x)")));
    }
    // Drops the upgrader's connection so that a separate connection reads what was written to
    // test.db.
    QSqlDatabase::removeDatabase(QSqlDatabase::defaultConnection);
    QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "other");
    other.setDatabaseName(QStringLiteral("test.db"));
    QVERIFY(other.open());
    QSqlQuery query(other);
    QVERIFY(query.exec(QStringLiteral("select id from target order by id")));
    QVariantList ids;
    while (query.next())
        ids.append(query.value(0));
    // Ids 1 and 2 are on disk, and 4, after the failing row, was never inserted.
    QCOMPARE(ids, (QVariantList {1, 2}));
    // The table made after the failed copy is also on disk.
    QVERIFY(query.exec(QStringLiteral("select count(*) from after")));
    // The query is finished, the connection closed and the handle reset before removeDatabase, so
    // that no QSqlDatabase copy of the connection is still in use when it is removed.
    query.finish();
    other.close();
    other = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
}

// A step may wrap statements and copies in its own transaction and decide
// about it as a whole.
void tst_UpdateBase::copyInsideCallersTransaction_data()
{
    QTest::addColumn<bool>("copyFails");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QVariantList>("ids");

    // Both rows share code 'a'. Without the unique column both are copied, and the caller's commit
    // or rollback decides whether they stay.
    QTest::newRow("commit") << false << "commit" << QVariantList {1, 2};
    QTest::newRow("rollback") << false << "rollback" << QVariantList {};
    // With the unique column row 2 fails, row 1 stays in the caller's open transaction, and the
    // caller can still commit it.
    QTest::newRow("failed copy, commit") << true << "commit" << QVariantList {1};
    QTest::newRow("failed copy, rollback") << true << "rollback" << QVariantList {};
}

void tst_UpdateBase::copyInsideCallersTransaction()
{
    QFETCH(bool, copyFails);
    QFETCH(QString, end);
    QFETCH(QVariantList, ids);
    TestWorkDir dir;
    Upgrader upgrader;
    exec({QStringLiteral("create table source(id integer, code text)"),
        QStringLiteral("insert into source values(1, 'a')"),
        QStringLiteral("insert into source values(2, 'a')"),
        copyFails ? QStringLiteral("create table target(id integer, code text unique)")
                  : QStringLiteral("create table target(id integer, code text)")});
    MessageCapture log;
    // The transaction is begun with exec, outside the upgrader, so the copy runs inside a
    // transaction it did not start.
    exec({QStringLiteral("begin transaction")});
    QCOMPARE(upgrader.copyTable(QStringLiteral("target"), QStringLiteral("source")), !copyFails);
    exec({end});
    QCOMPARE(log.messages().size(), copyFails ? 1 : 0);
    QCOMPARE(column(QStringLiteral("select id from target order by id")), ids);
}

// A file that is not a database is neither read nor overwritten.
void tst_UpdateBase::garbageFile()
{
    TestWorkDir dir;
    QByteArray garbage;
    // Fills 4096 bytes with a fixed pattern so the file's content can be compared byte for byte
    // afterwards.
    for (int i = 0; i < 4096; ++i)
        garbage.append(char((i * 7919) % 251));
    {
        QFile file(QStringLiteral("test.db"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(garbage);
    }
    MessageCapture log;
    Upgrader upgrader;
    // The unreadable file reads as version 0.
    QCOMPARE(upgrader.version(), 0);
    QVERIFY(upgrader.EXECUTE(QStringLiteral("create table t(x)")));
    // Copying from version, which cannot be read, still returns true, like a copy from a missing
    // table.
    QVERIFY(upgrader.copyTable(QStringLiteral("t"), QStringLiteral("version")));
    QVERIFY(!log.messages().isEmpty());
    QVERIFY2(log.messages().join('\n').contains(QLatin1String("file is not a database")),
        qPrintable(log.messages().join('\n')));
    QFile file(QStringLiteral("test.db"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file still holds exactly the bytes written above.
    QCOMPARE(file.readAll(), garbage);
}

void tst_UpdateBase::syslogStep_data()
{
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<int>("errorLines");

    QTest::newRow("no version table") << QStringList() << 0;
    QTest::newRow("version 1") << QStringList {"create table version(version integer)",
        "insert into version values(1)"}
                               << 0;
    // With rows 0, 1 and 5 the step still runs without an error, and afterwards the table holds
    // only 1.
    QTest::newRow("rows 0 and 1 and 5") << QStringList {"create table version(version integer)",
        "insert into version values(0)", "insert into version values(1)",
        "insert into version values(5)"} << 0;
    // A version table without its version column cannot take the new row.
    QTest::newRow("odd version table")
        << QStringList {"create table version(v integer, w integer)"} << 2;
}

void tst_UpdateBase::syslogStep()
{
    QFETCH(QStringList, statements);
    QFETCH(int, errorLines);
    TestWorkDir dir;
    {
        // The data is prepared in syslog.db, including a log table whose row must survive the
        // step.
        Upgrader setup(QStringLiteral("syslog.db"));
        exec(statements);
        exec({QStringLiteral("create table log(id integer primary key, text text)"),
            QStringLiteral("insert into log(text) values('系统启动')")});
    }
    MessageCapture log;
    UpdateSyslog upgrader;
    QVERIFY(upgrader.update());
    // Error lines from the step name its source file, so filtering on it counts only the step's
    // failures.
    const QStringList lines = log.messages().filter(QStringLiteral("updatesyslog.cpp"));
    QCOMPARE(lines.size(), errorLines);
    // The step's failure count matches its error lines.
    QCOMPARE(upgrader.failedStatements(), errorLines);
    if (errorLines == 0)
        QCOMPARE(column(QStringLiteral("select version from version")), QVariantList {1});
    QCOMPARE(column(QStringLiteral("select text from log")), QVariantList {"系统启动"});
}

void tst_UpdateBase::qcStepRunsNothing()
{
    TestWorkDir dir;
    UpdateQc upgrader;
    QVERIFY(upgrader.update());
    // The fresh database still has no table or other schema object after the step.
    QCOMPARE(column(QStringLiteral("select count(*) from sqlite_master")), QVariantList {0});
}

QTEST_GUILESS_MAIN(tst_UpdateBase)
#include "tst_updatebase.moc"
