/*
 * Tests a settings store that loads an SQLite profile table into memory when it is built, answers
 * reads from memory and writes saved changes to the table. It checks the store's warnings at
 * start, the form values take in the table, and its behaviour when several threads change or read
 * the same key. init() gives every test row a fresh working directory, and each test builds its
 * database files before it constructs a Profile. HeldThread and ReadWhileHeld install the
 * process-wide profileTestHook, which the store calls at named ProfileTestPoints, so a test can
 * stop one thread at an exact point. Scenarios that need a whole process lifetime run a separate
 * program through runProgram, which kills it if it hangs.
 */
#include "messageboxcatcher.h"
#include "profile.h"
#include "profile_p.h"
#include "testdatabase.h"
#include "testworkdir.h"

#include <QtCore/qprocess.h>
#include <QtCore/qsemaphore.h>
#include <QtCore/qthread.h>
#include <QtCore/qtranslator.h>
#include <QtSql/qsqlquery.h>
#include <QtTest/qsignalspy.h>
#include <QtTest/qtest.h>

#include <atomic>
#include <functional>
#include <memory>

using SettingRows = QList<std::pair<QString, QVariant>>; // name, value

// A thread that is waited for before it is deleted, also when a test fails
// early.
struct WaitAndDelete
{
    // Waits with no timeout, so a thread that never ends blocks the test here instead of being
    // deleted while it still runs, which QThread does not allow.
    void operator()(QThread *thread) const
    {
        thread->wait();
        delete thread;
    }
};
using Worker = std::unique_ptr<QThread, WaitAndDelete>;

// Holds the first thread that reaches point for key in the store until the
// test releases it, so that the test decides the interleaving instead of
// hoping for it. Releases the thread when it goes out of scope.
class HeldThread
{
public:
    // Sets s_current before it installs the hook, so that the static hook finds this object. Both
    // helper classes share the one profileTestHook, so only one of them may be alive at a time.
    HeldThread(ProfileTestPoint point, const QString &key) : m_point(point), m_key(key)
    {
        s_current = this;
        profileTestHook = &hook;
    }
    // Removes the hook first, so that no later call gets held. It then lets the held thread go in
    // case a failed check returned before the test released it.
    ~HeldThread()
    {
        profileTestHook = nullptr;
        release();
    }

    // Waits up to 30 s for a thread to arrive at the point. False means that no thread came, and
    // the test fails instead of hanging.
    bool waitUntilHeld() { return m_held.tryAcquire(1, 30000); }
    // The exchange makes this one-shot: an explicit release() followed by the destructor's
    // release() adds a single permit, not two.
    void release()
    {
        if (!m_released.exchange(true))
            m_release.release();
    }

private:
    // Runs on whichever thread calls into the store. Only the first call that matches both point
    // and key clears m_armed and is held; every later call, including calls on the same key,
    // passes straight through. It signals m_held so that waitUntilHeld() returns, then blocks on
    // m_release.
    static void hook(ProfileTestPoint point, const QString &key)
    {
        HeldThread *self = s_current;
        if (point != self->m_point || key != self->m_key || !self->m_armed.exchange(false))
            return;
        self->m_held.release();
        self->m_release.acquire();
    }

    // A plain function pointer carries no state, so the hook reaches the active object through
    // this static.
    static inline HeldThread *s_current = nullptr;
    const ProfileTestPoint m_point;
    const QString m_key;
    // True until the first matching call takes it.
    std::atomic<bool> m_armed {true};
    std::atomic<bool> m_released {false};
    // Gets a permit when the thread reaches the point; m_release gets one when the test lets that
    // thread go.
    QSemaphore m_held;
    QSemaphore m_release;
};

// Runs read on a worker thread while the first thread that reaches point for
// key waits there, and lets that thread go on once the worker has ended: the
// worker reads in the middle of the held thread's call.
class ReadWhileHeld
{
public:
    // Installs the hook the same way as HeldThread, so only one of the two helpers may be alive at
    // a time.
    ReadWhileHeld(ProfileTestPoint point, const QString &key, std::function<void()> read)
        : m_point(point), m_key(key), m_read(std::move(read))
    {
        s_current = this;
        profileTestHook = &hook;
    }
    // Needs no release step: the hook blocks its thread only while the reader runs.
    ~ReadWhileHeld() { profileTestHook = nullptr; }

    bool hasRead() const { return m_hasRead; }

private:
    // Runs m_read on a new thread while the calling thread is stopped at the point, then waits up
    // to 30 s for it. If the read itself waits for the stopped thread, wait() times out and
    // m_hasRead stays false. Worker still waits for the reader before the hook returns.
    static void hook(ProfileTestPoint point, const QString &key)
    {
        ReadWhileHeld *self = s_current;
        if (point != self->m_point || key != self->m_key || !self->m_armed.exchange(false))
            return;
        Worker reader(QThread::create(self->m_read));
        reader->start();
        self->m_hasRead = reader->wait(30000);
    }

    static inline ReadWhileHeld *s_current = nullptr;
    const ProfileTestPoint m_point;
    const QString m_key;
    const std::function<void()> m_read;
    std::atomic<bool> m_armed {true};
    // Written inside the hook and read by hasRead() once the held call has returned.
    bool m_hasRead = false;
};

class tst_Profile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void loadsTableAtStart();
    void nullValueReadsAsDefault();
    void value2_data();
    void value2();
    void setValueInMemoryOnly();
    void setValueWritesRowBeforeReturning();
    void setInvalidValueDeletesRow();
    void removeForgetsAndDeletes();
    void removeUnseenKeyStillDeletes();
    void storedForm_data();
    void storedForm();
    void receiverMayCallBack();

    void startupWarnings_data();
    void startupWarnings();
    void warningsAreTranslated();
    void writesWithoutTableAreReported();
    void constructorsRegisterProfileConnection();
    void instanceIsProcessWide();

    void writesFromAnotherThreadAreQueuedInOrder();
    void queuedWritesOutliveTheEventLoop_data();
    void queuedWritesOutliveTheEventLoop();
    void concurrentChangesLeaveTableAndMemoryAgreeing_data();
    void concurrentChangesLeaveTableAndMemoryAgreeing();
    void storeDestroyedOffItsThreadReportsUnwrittenChanges();
    void placeholdersNeverReplaceStoredValues_data();
    void placeholdersNeverReplaceStoredValues();
    void setValueRunsNoForeignQueuedCalls();
    void namedGetterNeverCachesOverASetter_data();
    void namedGetterNeverCachesOverASetter();
    void namedSettingReadDuringItsSetter_data();
    void namedSettingReadDuringItsSetter();
    void receiverOnWorkerMayWaitForOwner_data();
    void receiverOnWorkerMayWaitForOwner();
    void processWideStoreWritesBeforeExit_data();
    void processWideStoreWritesBeforeExit();

private:
    // Starts PROFILE_PROGRAM with scenario as its one argument, and fails the test if the program
    // hangs, crashes or exits with a nonzero code.
    void runProgram(const QString &scenario);

    // Replaced in init() and dropped in cleanup(), so each test row starts without database files
    // from an earlier row.
    std::unique_ptr<TestWorkDir> m_workDir;
};

// Qt Test calls this before every test function and every data row.
void tst_Profile::init()
{
    m_workDir = std::make_unique<TestWorkDir>();
}

void tst_Profile::cleanup()
{
    m_workDir.reset();
}

void tst_Profile::loadsTableAtStart()
{
    // Creates a profile table holding the rows A = 1 and B = "x".
    createProfileDatabase(QStringLiteral("profile.db"), {{"A", 1}, {"B", "x"}});
    createOtherDatabases();
    // Built before the Profile, so that any message box shown during construction is caught. None
    // is expected here.
    MessageBoxCatcher catcher;
    Profile profile;
    QCOMPARE(catcher.boxes.size(), 0);

    QCOMPARE(profile.value("A", 0), QVariant(1));
    QCOMPARE(profile.value("B", 0), QVariant("x"));
    QCOMPARE(profile.value("C", 5), QVariant(5));

    // C was never stored but is listed: reading an absent key adds it to memory with no value.
    QStringList keys = profile.keys();
    keys.sort();
    QCOMPARE(keys, QStringList({"A", "B", "C"}));
}

void tst_Profile::nullValueReadsAsDefault()
{
    // A row whose value is NULL.
    createProfileDatabase(QStringLiteral("profile.db"), {{"N", QVariant()}});
    createOtherDatabases();
    Profile profile;
    // A NULL row reads as the default, but its key is still known.
    QCOMPARE(profile.value("N", 5), QVariant(5));
    QVERIFY(profile.keys().contains("N"));
}

void tst_Profile::value2_data()
{
    QTest::addColumn<QVariant>("first");
    QTest::addColumn<QVariant>("second");
    QTest::addColumn<QVariant>("expected");

    // value2 returns the first key's value if it has one, otherwise the second's, otherwise the
    // default. For example, with first unset and second = 2, the result is 2.
    QTest::newRow("only the second set") << QVariant() << QVariant(2) << QVariant(2);
    QTest::newRow("both set") << QVariant(1) << QVariant(2) << QVariant(1);
    QTest::newRow("neither set") << QVariant() << QVariant() << QVariant("default");
}

void tst_Profile::value2()
{
    QFETCH(QVariant, first);
    QFETCH(QVariant, second);
    QFETCH(QVariant, expected);

    createProfileDatabase(QStringLiteral("profile.db"));
    createOtherDatabases();
    Profile profile;
    // save = false changes memory only; the table stays empty in this test.
    if (first.isValid())
        profile.setValue("assay/PT/first", first, false);
    if (second.isValid())
        profile.setValue("assay/PT/second", second, false);

    QCOMPARE(profile.value2("assay/PT/first", "assay/PT/second", "default"), expected);
    // Both lookups leave an entry behind.
    QVERIFY(profile.keys().contains("assay/PT/first"));
    QVERIFY(profile.keys().contains("assay/PT/second"));
}

void tst_Profile::setValueInMemoryOnly()
{
    createProfileDatabase(QStringLiteral("profile.db"));
    createOtherDatabases();
    Profile profile;
    QSignalSpy changed(&profile, &Profile::valueChanged);

    // Without save, no valueChanged signal is emitted and no row is written.
    profile.setValue("K", 7, false);
    QCOMPARE(profile.value("K", 0), QVariant(7));
    QCOMPARE(changed.size(), 0);
    QVERIFY(!TestDatabase("profile.db").hasRow("K"));
}

void tst_Profile::setValueWritesRowBeforeReturning()
{
    createProfileDatabase(QStringLiteral("profile.db"));
    createOtherDatabases();
    Profile profile;
    TestDatabase db(QStringLiteral("profile.db"));
    QSignalSpy changed(&profile, &Profile::valueChanged);

    // With save, the row exists as soon as setValue returns, with no event loop run between.
    profile.setValue("K", 7, true);
    QCOMPARE(db.row("K").first, QVariant(7));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0), QVariantList({"K", 7}));

    // The same value again is announced and written again.
    QVERIFY(db.exec(QStringLiteral("update profile set value = 8 where name = 'K'")));
    // The table now holds 8 while memory holds 7. Setting 7 again still rewrites the row and
    // signals again, so the store does not skip a write whose value equals memory.
    profile.setValue("K", 7, true);
    QCOMPARE(changed.size(), 2);
    QCOMPARE(db.row("K").first, QVariant(7));
    // One row in total: the second write replaced the row rather than adding another.
    QCOMPARE(db.column(QStringLiteral("select count(*) from profile")), QVariantList({1}));
}

void tst_Profile::setInvalidValueDeletesRow()
{
    createProfileDatabase(QStringLiteral("profile.db"), {{"K", 7}});
    createOtherDatabases();
    Profile profile;

    // An invalid QVariant with save deletes the row. The key stays listed and reads as the
    // default.
    profile.setValue("K", QVariant(), true);
    QVERIFY(!TestDatabase("profile.db").hasRow("K"));
    QCOMPARE(profile.value("K", "default"), QVariant("default"));
    QVERIFY(profile.keys().contains("K"));
}

void tst_Profile::removeForgetsAndDeletes()
{
    createProfileDatabase(QStringLiteral("profile.db"), {{"K", 7}, {"L", 8}});
    createOtherDatabases();
    Profile profile;
    QSignalSpy removed(&profile, &Profile::keyRemoved);

    // remove drops the key from memory and from keys(), deletes its row and emits keyRemoved once
    // with the key.
    profile.remove("K");
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed.at(0), QVariantList({"K"}));
    QCOMPARE(profile.keys(), QStringList({"L"}));
    QCOMPARE(profile.value("K", 0), QVariant(0));
    TestDatabase db(QStringLiteral("profile.db"));
    QVERIFY(!db.hasRow("K"));
    QVERIFY(db.hasRow("L"));
}

void tst_Profile::removeUnseenKeyStillDeletes()
{
    createProfileDatabase(QStringLiteral("profile.db"));
    createOtherDatabases();
    Profile profile;
    QSignalSpy removed(&profile, &Profile::keyRemoved);

    // A row written by another process after the start is not in memory.
    TestDatabase db(QStringLiteral("profile.db"));
    // Inserted through a separate connection after the store loaded the table, so the key is
    // absent from memory.
    QVERIFY(db.exec(QStringLiteral("insert into profile values('ghost', 1)")));
    // The delete and the signal happen even for a key that memory never held.
    profile.remove("ghost");
    QCOMPARE(removed.size(), 1);
    QVERIFY(!db.hasRow("ghost"));
    QVERIFY(!profile.keys().contains("ghost"));
}

void tst_Profile::storedForm_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("storedType");
    QTest::addColumn<QVariant>("afterRestart");

    // Columns: the value given, the value the table then holds, the type the table reports for it,
    // and what a fresh store reads back. Bools become 0 or 1, colours become #rrggbb text without
    // alpha, and an invalid colour becomes empty text. After a restart the table form comes back,
    // not the caller's type.
    QTest::newRow("text") << QVariant("不凝") << QVariant("不凝") << "text" << QVariant("不凝");
    QTest::newRow("integer") << QVariant(42) << QVariant(42) << "integer" << QVariant(42);
    QTest::newRow("real") << QVariant(1.5) << QVariant(1.5) << "real" << QVariant(1.5);
    QTest::newRow("true") << QVariant(true) << QVariant(1) << "integer" << QVariant(1);
    QTest::newRow("false") << QVariant(false) << QVariant(0) << "integer" << QVariant(0);
    QTest::newRow("colour") << QVariant(QColor(10, 20, 30)) << QVariant("#0a141e") << "text"
                            << QVariant("#0a141e");
    QTest::newRow("translucent colour") << QVariant(QColor(10, 20, 30, 100)) << QVariant("#0a141e")
                                        << "text" << QVariant("#0a141e");
    QTest::newRow("invalid colour") << QVariant(QColor()) << QVariant("") << "text" << QVariant("");
}

void tst_Profile::storedForm()
{
    QFETCH(QVariant, value);
    QFETCH(QVariant, stored);
    QFETCH(QString, storedType);
    QFETCH(QVariant, afterRestart);

    createProfileDatabase(QStringLiteral("profile.db"));
    createOtherDatabases();
    {
        // The inner scope destroys this store before the table is read and before a second store
        // loads it.
        Profile profile;
        profile.setValue("K", value, true);
        // Memory keeps the type the caller gave.
        QCOMPARE(profile.value("K"), value);
    }
    QCOMPARE(TestDatabase("profile.db").row("K"), std::make_pair(stored, storedType));
    // A new store reads only the table, so it sees the stored form.
    Profile restarted;
    QCOMPARE(restarted.value("K"), afterRestart);
}

void tst_Profile::receiverMayCallBack()
{
    createProfileDatabase(QStringLiteral("profile.db"));
    createOtherDatabases();
    Profile profile;
    TestDatabase db(QStringLiteral("profile.db"));

    QVariant seenInStore;
    QVariant seenInTable;
    // The receiver runs on the same thread, so it is called from inside setValue. It reads the
    // store and the table and calls setValue again; the test checks that this works and sees the
    // new value in both places.
    connect(&profile, &Profile::valueChanged, this, [&](const QString &key, const QVariant &) {
        seenInStore = profile.value(key);
        seenInTable = db.row(key).first; // the store's own slot ran first
        profile.setValue(key + "/echo", 1, false);
    });
    profile.setValue("K", 3, true);
    QCOMPARE(seenInStore, QVariant(3));
    QCOMPARE(seenInTable, QVariant(3));
    QCOMPARE(profile.value("K/echo"), QVariant(1));
}

void tst_Profile::startupWarnings_data()
{
    // Files in missing are deleted; files in unopenable are replaced by a directory; files in
    // empty are replaced by a zero-length file. warnings lists the expected box texts in order. A
    // text that ends in a newline is only the start of the box text, because the driver's error
    // follows it.
    QTest::addColumn<QStringList>("missing");
    QTest::addColumn<QStringList>("unopenable");
    QTest::addColumn<QStringList>("empty");
    QTest::addColumn<QStringList>("warnings");

    QTest::newRow("all present") << QStringList() << QStringList() << QStringList()
                                 << QStringList();
    QTest::newRow("missing profile.db")
        << QStringList {"profile.db"} << QStringList() << QStringList()
        << QStringList {"错误的配置文件 profile.db"};
    QTest::newRow("empty profile.db")
        << QStringList() << QStringList() << QStringList {"profile.db"}
        << QStringList {"错误的配置文件 profile.db"};
    QTest::newRow("unopenable profile.db")
        << QStringList() << QStringList {"profile.db"} << QStringList()
        << QStringList {"无法加载配置文件 profile.db\n", "错误的配置文件 profile.db"};
    QTest::newRow("unopenable data.db")
        << QStringList() << QStringList {"data.db"} << QStringList()
        << QStringList {"无法打开数据库文件 data.db", "错误的数据库文件 data.db"};
    QTest::newRow("empty qc.db") << QStringList() << QStringList() << QStringList {"qc.db"}
                                 << QStringList {"错误的数据库文件 qc.db"};
    // With every file broken, the boxes come in file order: the profile file, then data.db, qc.db
    // and syslog.db. An unopenable file gives an open warning before its wrong-file warning.
    QTest::newRow("nothing but an unopenable syslog.db")
        << QStringList {"profile.db", "data.db", "qc.db"} << QStringList {"syslog.db"}
        << QStringList()
        << QStringList {"错误的配置文件 profile.db", "错误的数据库文件 data.db",
               "错误的数据库文件 qc.db", "无法打开数据库文件 syslog.db",
               "错误的数据库文件 syslog.db"};
}

void tst_Profile::startupWarnings()
{
    QFETCH(QStringList, missing);
    QFETCH(QStringList, unopenable);
    QFETCH(QStringList, empty);
    QFETCH(QStringList, warnings);

    createProfileDatabase(QStringLiteral("profile.db"), {{"A", 1}});
    createOtherDatabases();
    // Every listed file is deleted first, so unopenable and empty names can be recreated in their
    // new form.
    for (const QString &name : missing + unopenable + empty)
        QVERIFY(QFile::remove(name));
    for (const QString &name : unopenable)
        QVERIFY(QDir().mkdir(name)); // a directory cannot be opened as a database
    for (const QString &name : empty) {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    MessageBoxCatcher catcher;
    Profile profile;

    // Both the count and the order of the boxes are checked.
    QCOMPARE(catcher.boxes.size(), warnings.size());
    for (int i = 0; i < warnings.size(); ++i) {
        const CaughtBox &box = catcher.boxes.at(i);
        // The open error's text comes from the driver; the first line is ours.
        if (warnings.at(i).endsWith('\n'))
            QVERIFY2(box.text.startsWith(warnings.at(i)) && box.text.size() > warnings.at(i).size(),
                qPrintable(box.text));
        else
            QCOMPARE(box.text, warnings.at(i));
        // Each box is a warning with an Ok button only.
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(box.buttons, QMessageBox::Ok);
    }

    // The store stays usable in memory whatever failed.
    QCOMPARE(profile.value("A", 0),
        QVariant(missing.contains("profile.db") || unopenable.contains("profile.db")
                    || empty.contains("profile.db")
                ? 0
                : 1));
    // Saving is off, so this passes even where the table is missing.
    profile.setValue("K", 7, false);
    QCOMPARE(profile.value("K", 0), QVariant(7));
}

void tst_Profile::warningsAreTranslated()
{
    // Loads the English translation, so that the warnings' translated texts can be checked.
    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(PROFILE_EN_QM)));
    QCoreApplication::installTranslator(&translator);

    // data.db becomes a directory. No other database file is created, so qc.db and syslog.db are
    // missing.
    QVERIFY(QDir().mkdir("data.db"));
    MessageBoxCatcher catcher;
    // The settings file lies in a directory that does not exist, so it can be neither opened nor
    // created.
    Profile profile(QStringLiteral("missing/settings.db"), nullptr);
    // Removed right after construction, so later tests see the untranslated texts again.
    QCoreApplication::removeTranslator(&translator);

    // Six boxes: two for the settings file, two for data.db and one each for qc.db and syslog.db.
    QCOMPARE(catcher.boxes.size(), 6);
    QVERIFY2(catcher.boxes.at(0).text.startsWith(
                 "Cannot load the configuration file missing/settings.db\n"),
        qPrintable(catcher.boxes.at(0).text));
    QCOMPARE(catcher.texts().mid(1),
        QStringList({"Wrong configuration file missing/settings.db",
            "Cannot open the database file data.db", "Wrong database file data.db",
            "Wrong database file qc.db", "Wrong database file syslog.db"}));
}

void tst_Profile::writesWithoutTableAreReported()
{
    // No profile.db is created before the store is built.
    createOtherDatabases();
    MessageBoxCatcher catcher;
    Profile profile; // creates an empty profile.db
    QCOMPARE(catcher.texts(), QStringList({"错误的配置文件 profile.db"}));

    // ignoreMessage also fails the test if the warning never comes, so each saved write must log
    // exactly this SQL error under the core/settings/profile category.
    QTest::ignoreMessage(QtWarningMsg,
        QRegularExpression(R"(^core/settings/profile\(\d+\): QSqlError\("1", "Unable to )"
                           R"(execute statement", "no such table: profile"\)$)"));
    profile.setValue("K", 7, true);
    // A failed write still leaves the value in memory.
    QCOMPARE(profile.value("K", 0), QVariant(7));
    QTest::ignoreMessage(QtWarningMsg,
        QRegularExpression(R"(^core/settings/profile\(\d+\): QSqlError\("1", "Unable to )"
                           R"(execute statement", "no such table: profile"\)$)"));
    profile.remove("K");
}

void tst_Profile::constructorsRegisterProfileConnection()
{
    createProfileDatabase(QStringLiteral("profile.db"), {{"file", "default"}});
    createProfileDatabase(QStringLiteral("other.db"), {{"file", "other"}});
    createOtherDatabases();

    Profile profile;
    // The default constructor opens profile.db under the connection name "profile.db".
    QCOMPARE(profile.database().connectionName(), QStringLiteral("profile.db"));
    QCOMPARE(profile.database().databaseName(), QStringLiteral("profile.db"));
    QCOMPARE(profile.value("file"), QVariant("default"));

    Profile other(QStringLiteral("other.db"), nullptr);
    // The second constructor keeps the same connection name but points it at other.db, and reads
    // and writes go to that file only.
    QCOMPARE(other.database().connectionName(), QStringLiteral("profile.db"));
    QCOMPARE(other.database().databaseName(), QStringLiteral("other.db"));
    QCOMPARE(other.value("file"), QVariant("other"));
    other.setValue("written", 1, true);
    QVERIFY(TestDatabase("other.db").hasRow("written"));
    QVERIFY(!TestDatabase("profile.db").hasRow("written"));

    // The other three databases keep their fixed file names whichever settings file is used.
    QCOMPARE(other.dataDatabase().databaseName(), QStringLiteral("data.db"));
    QCOMPARE(other.qcDatabase().databaseName(), QStringLiteral("qc.db"));
    QCOMPARE(other.syslogDatabase().databaseName(), QStringLiteral("syslog.db"));
    QVERIFY(other.dataDatabase().isOpen());
    QVERIFY(other.dataDatabase().tables().contains("version"));
}

void tst_Profile::instanceIsProcessWide()
{
    createProfileDatabase(QStringLiteral("profile.db"), {{"A", 1}});
    createOtherDatabases();
    MessageBoxCatcher catcher;
    // instance() returns the same parentless object on every call, and building it shows no
    // warnings here.
    Profile &profile = Profile::instance();
    QCOMPARE(&Profile::instance(), &profile);
    QCOMPARE(profile.parent(), nullptr);
    QCOMPARE(catcher.boxes.size(), 0);
    QCOMPARE(profile.value("A", 0), QVariant(1));
}

void tst_Profile::writesFromAnotherThreadAreQueuedInOrder()
{
    createProfileDatabase(QStringLiteral("profile.db"));
    createOtherDatabases();
    TestDatabase db(QStringLiteral("profile.db"));
    // The trigger copies every value inserted into profile into written, in insert order. The
    // expected list below therefore needs one insert per setValue call, 1 to 200, and then -1
    // after the remove.
    QVERIFY(db.exec(QStringLiteral("create table written(value)")));
    QVERIFY(db.exec(QStringLiteral("create trigger log after insert on profile "
                                   "begin insert into written values(new.value); end")));
    Profile profile;
    // Set on the store's own connection to make the 201 writes faster.
    QSqlQuery(profile.database()).exec(QStringLiteral("pragma synchronous = off"));

    const int count = 200;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        for (int i = 1; i <= count; ++i)
            profile.setValue("K", i, true);
        profile.remove("K");
        profile.setValue("K", -1, true);
    }));
    worker->start();
    QVERIFY(worker->wait(30000));

    // Memory has the last state at once; the table once the owning thread ran
    // the calls the worker queued, all posted by now: delivering them is
    // enough, however long the machine takes.
    QCOMPARE(profile.value("K"), QVariant(-1));
    // The worker has ended, yet the table is still untouched: no write ran on the worker thread.
    QVERIFY(!db.hasRow("K"));
    // Delivers the posted calls on this thread, which performs the queued writes in the order they
    // were queued.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(db.row("K").first, QVariant(-1));

    QVariantList expected;
    for (int i = 1; i <= count; ++i)
        expected << i;
    expected << -1;
    QCOMPARE(db.column(QStringLiteral("select value from written order by rowid")), expected);
}

void tst_Profile::queuedWritesOutliveTheEventLoop_data()
{
    QTest::addColumn<bool>("quitApplication");

    QTest::newRow("store destroyed") << false;
    QTest::newRow("application quits") << true;
}

void tst_Profile::queuedWritesOutliveTheEventLoop()
{
    QFETCH(bool, quitApplication);

    createProfileDatabase(QStringLiteral("profile.db"), {{"gone", 1}});
    createOtherDatabases();
    auto profile = std::make_unique<Profile>();
    std::unique_ptr<QThread> worker(QThread::create([&] {
        profile->setValue("K", 5, true);
        profile->remove("gone");
    }));
    worker->start();
    QVERIFY(worker->wait(30000));

    // No event loop runs between the change and the end.
    if (quitApplication)
        QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit"));
    else
        profile.reset();
    TestDatabase db(QStringLiteral("profile.db"));
    QCOMPARE(db.row("K").first, QVariant(5));
    QVERIFY(!db.hasRow("gone"));
}

void tst_Profile::concurrentChangesLeaveTableAndMemoryAgreeing_data()
{
    QTest::addColumn<bool>("onOwningThread");
    QTest::addColumn<bool>("removes");
    QTest::addColumn<QVariant>("expected"); // in memory and in the table

    QTest::newRow("owning thread sets") << true << false << QVariant(2);
    QTest::newRow("owning thread removes") << true << true << QVariant();
    QTest::newRow("another worker sets") << false << false << QVariant(2);
    QTest::newRow("another worker removes") << false << true << QVariant();
}

void tst_Profile::concurrentChangesLeaveTableAndMemoryAgreeing()
{
    QFETCH(bool, onOwningThread);
    QFETCH(bool, removes);
    QFETCH(QVariant, expected);

    createProfileDatabase(QStringLiteral("profile.db"));
    createOtherDatabases();
    TestDatabase db(QStringLiteral("profile.db"));
    Profile profile;
    const QString key = QStringLiteral("shared");

    // A worker's change is in memory but not yet announced when a second
    // change of the same key comes along; the second comes last in memory
    // and must come last in the table too.
    Worker first; // declared first, so that it is released before it is waited for
    // Holds the first worker after its change is in memory and before it is announced.
    HeldThread held(ProfileTestPoint::ChangeQueued, key);
    // The first change sets the key to 1.
    first.reset(QThread::create([&] { profile.setValue(key, 1, true); }));
    first->start();
    QVERIFY(held.waitUntilHeld());
    const auto change = [&] {
        if (removes)
            profile.remove(key);
        else
            profile.setValue(key, 2, true);
    };
    // The second change, a set to 2 or a remove, runs either on the owning thread or on a second
    // worker while the first is held.
    if (onOwningThread) {
        change();
    } else {
        Worker second(QThread::create(change));
        second->start();
        QVERIFY(second->wait(30000));
    }
    // The first worker now goes on with its stale change of 1.
    held.release();
    QVERIFY(first->wait(30000));
    QCoreApplication::sendPostedEvents(); // the queued announcements

    // Memory and table must both show the second change: 2, or no value after a remove. The held
    // change of 1 must not be written last.
    QCOMPARE(profile.value(key), expected);
    QCOMPARE(db.row(key).first, expected);
}

void tst_Profile::storeDestroyedOffItsThreadReportsUnwrittenChanges()
{
    createProfileDatabase(QStringLiteral("profile.db"));
    createOtherDatabases();
    auto profile = std::make_unique<Profile>();
    // Two changes queued for the owning thread, one set and one remove, and no event loop runs to
    // write them.
    Worker worker(QThread::create([&] {
        profile->setValue(QStringLiteral("K"), 1, true);
        profile->remove(QStringLiteral("L"));
    }));
    worker->start();
    QVERIFY(worker->wait(30000));

    // Only the owning thread may use the connection.
    QTest::ignoreMessage(QtWarningMsg,
        QRegularExpression(QStringLiteral("^core/settings/profile\\(\\d+\\): 2 settings changes "
                                          "not written: the store is destroyed off the thread")));
    // Destroyed on another thread, the store logs how many changes it drops instead of writing
    // them through the connection.
    Worker destroyer(QThread::create([&] { profile.reset(); }));
    destroyer->start();
    QVERIFY(destroyer->wait(30000));
    // The dropped set never reached the table.
    QVERIFY(!TestDatabase(QStringLiteral("profile.db")).hasRow(QStringLiteral("K")));
}

void tst_Profile::placeholdersNeverReplaceStoredValues_data()
{
    QTest::addColumn<bool>("save");

    QTest::newRow("stored in memory") << false;
    QTest::newRow("stored and saved") << true;
}

void tst_Profile::placeholdersNeverReplaceStoredValues()
{
    QFETCH(bool, save);

    createProfileDatabase(QStringLiteral("profile.db"));
    createOtherDatabases();
    Profile profile;
    const QString key = QStringLiteral("key");

    // A reader finds the key absent and is held before it adds the
    // placeholder; meanwhile the key gets a value.
    QVariant seen;
    Worker reader; // declared first, so that it is released before it is waited for
    // Holds the reader after it has found the key absent and before it adds an empty entry for it.
    HeldThread held(ProfileTestPoint::PlaceholderPending, key);
    reader.reset(QThread::create([&] { seen = profile.value(key, -1); }));
    reader->start();
    QVERIFY(held.waitUntilHeld());
    // The key gets a value, and a row when save is set, while the reader is held.
    profile.setValue(key, 5, save);
    held.release();
    QVERIFY(reader->wait(30000));

    // The reader may answer as before or after the change; the value stays.
    QVERIFY2(seen == QVariant(5) || seen == QVariant(-1), qPrintable(seen.toString()));
    // The reader's placeholder must not replace the value set meanwhile.
    QCOMPARE(profile.value(key, -1), QVariant(5));
    QVERIFY(profile.keys().contains(key));
    if (save)
        QCOMPARE(TestDatabase(QStringLiteral("profile.db")).row(key).first, QVariant(5));
}

void tst_Profile::namedGetterNeverCachesOverASetter_data()
{
    QTest::addColumn<bool>("save");

    QTest::newRow("set in memory") << false;
    QTest::newRow("set and saved") << true;
}

void tst_Profile::namedGetterNeverCachesOverASetter()
{
    QFETCH(bool, save);

    createProfileDatabase(QStringLiteral("profile.db"));
    createOtherDatabases();
    Profile profile;
    const QString key = QStringLiteral("hospital");
    const QString before = QStringLiteral("默认医院");
    const QString after = QStringLiteral("中心医院");

    // A worker's first read has its answer from the memory table but has
    // not cached it yet when the owning thread sets the setting.
    QString seen;
    Worker reader; // declared first, so that it is released before it is waited for
    // Holds the reader after the getter has fetched its answer from memory and before it caches
    // that answer.
    HeldThread held(ProfileTestPoint::NamedValueFetched, key);
    reader.reset(QThread::create([&] { seen = profile.hospital(before); }));
    reader->start();
    QVERIFY(held.waitUntilHeld());
    // The setter runs on the owning thread while the reader is held.
    profile.set_hospital(after, save);
    held.release();
    QVERIFY(reader->wait(30000));

    // That read may answer as before or after the change; the setter's
    // value stays for every later read, on any thread.
    QVERIFY2(seen == before || seen == after, qPrintable(seen));
    // Later reads on this thread and on a new worker both see the setter's value, so the getter
    // did not cache its stale answer over it.
    QCOMPARE(profile.hospital(before), after);
    QString seenLater;
    Worker later(QThread::create([&] { seenLater = profile.hospital(before); }));
    later->start();
    QVERIFY(later->wait(30000));
    QCOMPARE(seenLater, after);
    QCOMPARE(profile.value(key), QVariant(after));
}

void tst_Profile::namedSettingReadDuringItsSetter_data()
{
    QTest::addColumn<bool>("readFirst"); // the getter's member is valid before the set

    QTest::newRow("cached before") << true;
    QTest::newRow("never read before") << false;
}

void tst_Profile::namedSettingReadDuringItsSetter()
{
    QFETCH(bool, readFirst);

    const QString key = QStringLiteral("manual_input_flag");
    // The table holds "M" for this key at start.
    createProfileDatabase(QStringLiteral("profile.db"), {{key, "M"}});
    createOtherDatabases();
    Profile profile;
    // Reading once fills the getter's cached member before the set.
    if (readFirst)
        QCOMPARE(profile.manual_input_flag(QStringLiteral("?")), QStringLiteral("M"));

    // The owning thread's setter is held after its change and before the
    // announcement; a worker reads the setting through the getter and
    // through value(). Both must show one and the same value, the new one.
    QString named;
    QVariant generic;
    // The reads run on a worker while the owning thread is stopped inside the setter, after its
    // change and before the announcement. The reads must not wait for the stopped thread;
    // otherwise hasRead() is false.
    ReadWhileHeld reading(ProfileTestPoint::ChangeQueued, key, [&] {
        named = profile.manual_input_flag(QStringLiteral("?"));
        generic = profile.value(key);
    });
    // save = true, so the row is written as well.
    profile.set_manual_input_flag(QStringLiteral("手工"), true);
    QVERIFY(reading.hasRead());
    QCOMPARE(named, QStringLiteral("手工"));
    QCOMPARE(generic, QVariant(QStringLiteral("手工")));
    QCOMPARE(TestDatabase(QStringLiteral("profile.db")).row(key).first,
        QVariant(QStringLiteral("手工")));
}

void tst_Profile::setValueRunsNoForeignQueuedCalls()
{
    createProfileDatabase(QStringLiteral("profile.db"));
    createOtherDatabases();
    Profile profile;
    TestDatabase db(QStringLiteral("profile.db"));

    // A change from a worker waits for the owning thread; so does a call
    // that the application queued with the store as its context.
    std::unique_ptr<QThread> worker(
        QThread::create([&] { profile.setValue(QStringLiteral("worker"), 1, true); }));
    worker->start();
    QVERIFY(worker->wait(30000));
    bool foreignCallRan = false;
    // Posted with the store as context after the worker's write, so it queues behind it.
    QMetaObject::invokeMethod(
        &profile, [&] { foreignCallRan = true; }, Qt::QueuedConnection);

    // The owning thread's change writes the worker's row first, so that the
    // table sees the changes in their order, but runs nobody else's call.
    profile.setValue(QStringLiteral("owner"), 2, true);
    QCOMPARE(db.row(QStringLiteral("worker")).first, QVariant(1));
    QCOMPARE(db.row(QStringLiteral("owner")).first, QVariant(2));
    QVERIFY(!foreignCallRan);
    // remove must not run the queued call either.
    profile.remove(QStringLiteral("owner"));
    QVERIFY(!foreignCallRan);

    // Delivers only the events posted to the store, which runs the application's call.
    QCoreApplication::sendPostedEvents(&profile);
    QVERIFY(foreignCallRan);
}

void tst_Profile::runProgram(const QString &scenario)
{
    QProcess program;
    // The program's output goes straight to this test's output.
    program.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Runs the program with Qt's offscreen platform, so it needs no display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(PROFILE_PROGRAM), {scenario});
    QVERIFY2(program.waitForStarted(30000), qPrintable(program.errorString()));
    // The watchdog: a deadlock shows up as a program that never ends.
    if (!program.waitForFinished(30000)) {
        program.kill();
        // Waits after the kill, so the QProcess is not destroyed while the program is still
        // running.
        program.waitForFinished(30000);
        QFAIL(qPrintable(QStringLiteral("%1: the program hung and was killed").arg(scenario)));
    }
    // A crash or a nonzero exit code fails the scenario.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

void tst_Profile::receiverOnWorkerMayWaitForOwner_data()
{
    QTest::addColumn<QString>("scenario");

    QTest::newRow("waits for a lock the owning thread holds") << "receiver-waits-for-lock";
    QTest::newRow("calls the owning thread and waits") << "receiver-calls-owner";
}

void tst_Profile::receiverOnWorkerMayWaitForOwner()
{
    QFETCH(QString, scenario);

    createProfileDatabase(QStringLiteral("profile.db"));
    createOtherDatabases();
    runProgram(scenario);
    // A failure inside runProgram returns only from runProgram, so the test stops here instead of
    // checking a table the program may not have written.
    if (QTest::currentTestFailed())
        return;
    TestDatabase db(QStringLiteral("profile.db"));
    // Both the worker's row and the owning thread's row must be written despite the receiver
    // waiting.
    QCOMPARE(db.row(QStringLiteral("worker")).first, QVariant(1));
    QCOMPARE(db.row(QStringLiteral("owner")).first, QVariant(2));
}

void tst_Profile::processWideStoreWritesBeforeExit_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<SettingRows>("rows");

    // Each row lists the scenario and the table rows that must exist once the program has ended.
    QTest::newRow("worker saves after exec() returned")
        << "save-after-exec"
        << SettingRows {{"after/exec", 42}, {"hospital", QString::fromUtf8("中心医院")}};
    QTest::newRow("worker saves after the application is gone")
        << "save-after-application" << SettingRows {{"after/application", 43}};
}

void tst_Profile::processWideStoreWritesBeforeExit()
{
    QFETCH(QString, scenario);
    QFETCH(SettingRows, rows);

    // The scenario must delete the row "gone" before the program exits.
    createProfileDatabase(QStringLiteral("profile.db"), {{"gone", 1}});
    createOtherDatabases();
    runProgram(scenario);
    if (QTest::currentTestFailed())
        return;
    TestDatabase db(QStringLiteral("profile.db"));
    for (const auto &[name, value] : rows)
        QCOMPARE(db.row(name).first, value);
    QVERIFY(!db.hasRow(QStringLiteral("gone")));
}

// Creates the application object the tests use, including the one whose aboutToQuit signal is
// invoked above.
QTEST_MAIN(tst_Profile)
#include "tst_profile.moc"
