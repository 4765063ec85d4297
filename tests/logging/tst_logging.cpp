/*
 * Checks that each warning path of the lab library logs under its expected category. Every row of
 * categoryOfEachWarning_data pairs a Trigger lambda with a category name and a text prefix.
 * categoryOfEachWarning wraps the trigger in a MessageCapture and stops it. It then requires at
 * least one message, and every captured message must start with the prefix and carry the category.
 * initTestCase first prepares a working directory and its databases, which the storage rows rely
 * on.
 */
#include "analysisresult.h"
#include "labglobal.h"
#include "messagecapture.h"
#include "profile.h"
#include "propertyitem.h"
#include "serial.h"
#include "testdatabase.h"
#include "testworkdir.h"

#include <QtCore/qdatetime.h>
#include <QtCore/qthread.h>
#include <QtTest/qtest.h>

#include <functional>
#include <memory>

// Each row makes the library write one kind of warning; the test checks the
// category and the text's beginning (the texts themselves are the business
// of the subsystems' own tests).
class tst_Logging : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void categoryOfEachWarning_data();
    void categoryOfEachWarning();

private:
    // Owns the working directory for the whole run; released in cleanupTestCase after the last
    // row.
    std::unique_ptr<TestWorkDir> m_workDir;
};

using Trigger = std::function<void()>;
// Registering the std::function type lets QTest data columns hold it and QFETCH read it back.
Q_DECLARE_METATYPE(Trigger)

void tst_Logging::initTestCase()
{
    // The process-wide store, for the helpers that reach data.db through it;
    // data.db has neither a curve nor a patient table.
    m_workDir = std::make_unique<TestWorkDir>();
    // Nothing below can work without the directory, so the whole test stops here if it is invalid.
    QVERIFY(m_workDir->isValid());
    createProfileDatabase(QStringLiteral("profile.db"));
    createOtherDatabases();
    Profile::instance();
}

void tst_Logging::cleanupTestCase()
{
    // Runs after every row, so the directory outlives all triggers.
    m_workDir.reset();
}

void tst_Logging::categoryOfEachWarning_data()
{
    QTest::addColumn<Trigger>("trigger");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("start");

    QTest::newRow("settings: a failed write") << Trigger([] {
        Profile profile;
        // The table is dropped only after the Profile is built and before setValue, so the write
        // is the step that meets the missing table.
        TestDatabase(QStringLiteral("profile.db")).exec(QStringLiteral("drop table profile"));
        profile.setValue(QStringLiteral("key"), 1, true);
    }) << "labcore.settings"
                                              << "core/settings/profile(";
    QTest::newRow("results: a failed curve insert") << Trigger([] {
        ClotCurve curve;
        curve.append(0.0, 0.5, {1.0, 2.0});
        // data.db has no curve table, so the save is expected to fail and warn.
        curve.save(1, QStringLiteral("PT"), 1);
    }) << "labcore.results"
                                                    << "core/results/analysisresult(";
    QTest::newRow("results: a damaged stored curve") << Trigger([] {
        // Point type, then a segment count far beyond any real curve.
        const QByteArray blob = QByteArray::fromHex("00000000ffffffff");
        // A failed check inside a lambda returns from the lambda only, and QTest has already
        // recorded the failure.
        QVERIFY(ClotCurve::fromBuffer(blob).isEmpty());
    }) << "labcore.results"
                                                     << "ClotCurve::fromBuffer: ";
    QTest::newRow("common: a failed sample-number query")
        << Trigger([] { QCOMPARE(nextSampleNo(QDate(2024, 1, 2)), 1); }) << "labcore.common"
        << ".\\labglobal(";
    QTest::newRow("serial: settings on a closed port") << Trigger([] {
        Serial serial;
        // A freshly built Serial has no open port, so the call must refuse.
        QVERIFY(!serial.setSettings(9600, 8, Serial::NoParity, Serial::OneStop));
    }) << "labcore.serial"
                                                       << "Serial::setSettings: ";
    QTest::newRow("ui: a message box nobody can answer") << Trigger([] {
        std::unique_ptr<QThread> worker(
            QThread::create([] { information(QStringLiteral("无人应答")); }));
        worker->start();
        worker->wait();
    }) << "labcore.ui"
                                                         << "无人应答";
    QTest::newRow("ui: a misused property tree") << Trigger([] {
        PropertyItem item;
        item.append(nullptr);
    }) << "labcore.ui"
                                                 << "PropertyItem::append: ";
}

void tst_Logging::categoryOfEachWarning()
{
    QFETCH(Trigger, trigger);
    QFETCH(QString, category);
    QFETCH(QString, start);

    MessageCapture capture;
    trigger();
    // Capturing ends right after the trigger, so only what the trigger wrote is checked.
    capture.stop();

    // An empty capture would pass the loop without checking anything, hence this guard.
    QVERIFY(!capture.messages().isEmpty());
    for (qsizetype i = 0; i < capture.messages().size(); ++i) {
        // On failure the offending message itself is printed.
        QVERIFY2(capture.messages().at(i).startsWith(start), qPrintable(capture.messages().at(i)));
        // categories() is read at the same index as messages(), one category per message.
        QCOMPARE(capture.categories().at(i), category);
    }
}

QTEST_MAIN(tst_Logging)
#include "tst_logging.moc"
