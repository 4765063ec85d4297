/*
 * Tests samplePrefix() and nextSampleNo() against SQLite files that initTestCase() builds in a
 * fresh working directory: profile.db with a stored statim prefix, the other databases, and
 * data.db with an empty patient table. QtTest runs the slots in declaration order, and here that
 * order matters: the first slot checks that asking for a prefix that needs no store leaves the
 * store uncreated, and every later slot goes through the Profile singleton and its connections.
 * The nextSampleNo cases fill the patient table through a separate TestDatabase connection, then
 * make the query fail by dropping the table, locking the file or calling from another thread. The
 * cases that alter data.db undo the change before their checks. Any message box the store raises
 * is collected and must be absent at the end.
 */
#include "analysisresult.h"
#include "labglobal.h"
#include "profile.h"

#include "messageboxcatcher.h"
#include "messagecapture.h"
#include "testdatabase.h"
#include "testworkdir.h"

#include <QtCore/qdatetime.h>
#include <QtCore/qthread.h>
#include <QtSql/qsqldatabase.h>
#include <QtSql/qsqlerror.h>
#include <QtSql/qsqlquery.h>
#include <QtTest/qtest.h>

#include <memory>

namespace {

using SampleRows = QList<QPair<QVariant, QString>>; // sampleNo, date

// Dates are stored as ISO text, the form the data rows insert; the same statement recreates the
// table after nextSampleNoWithoutPatientTable() drops it.
const QString createPatient
    = QStringLiteral("create table patient(id integer primary key, sampleNo text, date text)");

} // namespace

class tst_SampleNumbering : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void samplePrefixOfOtherKindsLeavesStoreAlone();
    void samplePrefix();

    void nextSampleNo_data();
    void nextSampleNo();
    void nextSampleNoWithoutPatientTable();
    void nextSampleNoWhileDatabaseBusy();
    void nextSampleNoOffOwningThread();

private:
    // Working directory for the whole test case, created before any database file so that every
    // file lands in it.
    std::unique_ptr<TestWorkDir> m_dir;
    // Collects every message box shown while the test case runs; cleanupTestCase() requires it to
    // stay empty.
    std::unique_ptr<MessageBoxCatcher> m_boxes;
};

void tst_SampleNumbering::initTestCase()
{
    m_dir = std::make_unique<TestWorkDir>();
    m_boxes = std::make_unique<MessageBoxCatcher>();

    // Every database has a table before the store opens it, so that the
    // store starts without warning boxes.
    createProfileDatabase(QStringLiteral("profile.db"),
        {{QStringLiteral("statim_sample_prefix"), QString::fromUtf8("急")}});
    createOtherDatabases();
    // data.db starts with an empty patient table; nextSampleNo() empties and refills it for each
    // data row.
    QVERIFY(TestDatabase(QStringLiteral("data.db")).exec(createPatient));
}

void tst_SampleNumbering::cleanupTestCase()
{
    // The fixture's databases all have tables: the store had nothing to say.
    QCOMPARE(m_boxes->boxes.size(), 0);
}

// Runs before anything has created the Profile store. Kinds without a prefix, including the
// out-of-range values 7 and -1, must give an empty string without creating the store; the last
// check confirms this because no profile.db connection is registered.
void tst_SampleNumbering::samplePrefixOfOtherKindsLeavesStoreAlone()
{
    QCOMPARE(::samplePrefix(lab::NormalSample), QString());
    QCOMPARE(::samplePrefix(lab::SampleType(7)), QString());
    QCOMPARE(::samplePrefix(lab::SampleType(-1)), QString());
    // The store registers its connections when it is created.
    QVERIFY(!QSqlDatabase::contains(QStringLiteral("profile.db")));
}

// This is the store's first use. The QC prefix is not in profile.db, so it falls back to the
// default "QC" until set_qc_sample_prefix() supplies one; the last call puts "QC" back for the
// code that follows.
void tst_SampleNumbering::samplePrefix()
{
    // A stored prefix wins over the default; a missing one gives the default.
    QCOMPARE(::samplePrefix(lab::StatimSample), QString::fromUtf8("急"));
    QCOMPARE(::samplePrefix(lab::QcSample), QStringLiteral("QC"));

    Profile::instance().set_qc_sample_prefix(QStringLiteral("Q-"), false);
    QCOMPARE(::samplePrefix(lab::QcSample), QStringLiteral("Q-"));
    Profile::instance().set_qc_sample_prefix(QStringLiteral("QC"), false);
}

// Each row holds patient rows and the number nextSampleNo() must give for the queried day: one
// more than the largest sample number on that day that reads as an integer. For example, "1", "2"
// and "10" give 11, because 10 is compared as a number and not as the text "2". "12A" counts as
// 12, prefixed numbers such as "S40" and "QC50" do not count, an integer or null value is
// accepted, and rows of other days are left out.
void tst_SampleNumbering::nextSampleNo_data()
{
    QTest::addColumn<SampleRows>("rows");
    QTest::addColumn<int>("expected");

    const QString day = QStringLiteral("2026-03-01");
    const QString otherDay = QStringLiteral("2026-02-28");

    QTest::newRow("no rows") << SampleRows() << 1;
    QTest::newRow("numeric maximum") << SampleRows {{"1", day}, {"2", day}, {"10", day}} << 11;
    QTest::newRow("prefixed only") << SampleRows {{"S1", day}, {"QC2", day}} << 1;
    QTest::newRow("prefixed beside numbers")
        << SampleRows {{"S40", day}, {"3", day}, {"QC50", day}} << 4;
    QTest::newRow("leading integer") << SampleRows {{"12A", day}, {"9", day}} << 13;
    QTest::newRow("stored as integer") << SampleRows {{7, day}, {"5", day}} << 8;
    QTest::newRow("null sample number") << SampleRows {{QVariant(), day}, {"2", day}} << 3;
    QTest::newRow("other days ignored")
        << SampleRows {{"50", otherDay}, {"4", day}, {"60", QStringLiteral("2026-03-02")}} << 5;
    QTest::newRow("only other days") << SampleRows {{"50", otherDay}} << 1;
}

// Refills patient through its own connection, then asks both overloads about the same day; they
// must agree, and ok must be set even when the answer is 1.
void tst_SampleNumbering::nextSampleNo()
{
    QFETCH(SampleRows, rows);
    QFETCH(int, expected);

    TestDatabase db(QStringLiteral("data.db"));
    // Emptied first so that the rows of one data row never reach the next.
    QVERIFY(db.exec(QStringLiteral("delete from patient")));
    for (const auto &row : rows) {
        QVERIFY(db.exec(QStringLiteral("insert into patient(sampleNo, date) values(?, ?)"),
            {row.first, row.second}));
    }

    QCOMPARE(::nextSampleNo(QDate(2026, 3, 1)), expected);
    // A day's first sample is told apart from a failure only by ok.
    bool ok = false;
    QCOMPARE(::nextSampleNo(QDate(2026, 3, 1), &ok), expected);
    QVERIFY(ok);
}

void tst_SampleNumbering::nextSampleNoWithoutPatientTable()
{
    // Dropped through the store's own connection: another connection's drop
    // is noticed only when the statement runs, and preparing would succeed.
    QSqlQuery schema(Profile::instance().dataDatabase());
    QVERIFY2(
        schema.exec(QStringLiteral("drop table patient")), qPrintable(schema.lastError().text()));

    // Warnings are captured only around the call, so the two QSqlError lines can come only from
    // nextSampleNo() itself.
    MessageCapture capture;
    bool ok = true;
    const int next = ::nextSampleNo(QDate(2026, 3, 1), &ok);
    capture.stop();
    const QStringList capturedWarnings = capture.messages();

    // The table is recreated before any check, so a failing check does not leave data.db without
    // patient for the tests that follow.
    QVERIFY2(schema.exec(createPatient), qPrintable(schema.lastError().text()));

    // On failure the result is 1, the same as a day's first sample, and only ok tells the two
    // apart.
    QCOMPARE(next, 1);
    QVERIFY(!ok);
    // Exactly two warnings, each carrying labglobal's source position and a QSqlError; the first
    // names the missing table.
    QCOMPARE(capturedWarnings.size(), 2);
    QVERIFY2(capturedWarnings.at(0).startsWith(QLatin1String(".\\labglobal(158): QSqlError(")),
        qPrintable(capturedWarnings.at(0)));
    QVERIFY2(capturedWarnings.at(1).startsWith(QLatin1String(".\\labglobal(161): QSqlError(")),
        qPrintable(capturedWarnings.at(1)));
    QVERIFY2(capturedWarnings.at(0).contains(QLatin1String("no such table: patient")),
        qPrintable(capturedWarnings.at(0)));
}

// A second connection takes an exclusive lock, so the store's read fails with "database is
// locked". The row '7' makes the success value 8 distinct from the failure value 1.
void tst_SampleNumbering::nextSampleNoWhileDatabaseBusy()
{
    TestDatabase db(QStringLiteral("data.db"));
    QVERIFY(db.exec(QStringLiteral("delete from patient")));
    QVERIFY(
        db.exec(QStringLiteral("insert into patient(sampleNo, date) values('7', '2026-03-01')")));
    // Another process writes and keeps readers out beyond the driver's
    // busy time-out.
    QVERIFY(db.exec(QStringLiteral("begin exclusive")));

    MessageCapture capture;
    bool ok = true;
    const int next = ::nextSampleNo(QDate(2026, 3, 1), &ok);
    capture.stop();
    const QStringList capturedWarnings = capture.messages();
    // The lock is released before the checks, so a failing check cannot leave data.db locked, and
    // the retry then reads the row and gives 8.
    QVERIFY(db.exec(QStringLiteral("rollback")));

    QCOMPARE(next, 1);
    QVERIFY(!ok);
    QVERIFY2(capturedWarnings.join('\n').contains(QLatin1String("database is locked")),
        qPrintable(capturedWarnings.join('\n')));
    QCOMPARE(::nextSampleNo(QDate(2026, 3, 1), &ok), 8);
    QVERIFY(ok);
}

void tst_SampleNumbering::nextSampleNoOffOwningThread()
{
    // The data.db connection belongs to the thread that created the store.
    Profile::instance();
    // The worker writes next and ok, and they are read only after wait() has returned. ok starts
    // true so the check shows that the call cleared it.
    int next = 0;
    bool ok = true;
    MessageCapture capture;
    std::unique_ptr<QThread> worker(
        QThread::create([&] { next = ::nextSampleNo(QDate(2026, 3, 1), &ok); }));
    worker->start();
    // The run is bounded at 30 seconds; a worker that is still running at that point fails the
    // finished check.
    const bool finished = worker->wait(30000);
    capture.stop();
    const QStringList capturedWarnings = capture.messages();

    QVERIFY(finished);
    QCOMPARE(next, 1);
    QVERIFY(!ok);
    QVERIFY(!capturedWarnings.isEmpty());
}

QTEST_MAIN(tst_SampleNumbering)
#include "tst_samplenumbering.moc"
