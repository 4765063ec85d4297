// Times of the settings store, each beside its reference in the same run.
// Run in an empty directory: it writes profile.db, data.db, qc.db,
// syslog.db and settings.ini there.
#include "profile.h"

#include <QtCore/qcoreapplication.h>
#include <QtCore/qelapsedtimer.h>
#include <QtCore/qhash.h>
#include <QtCore/qreadwritelock.h>
#include <QtCore/qsettings.h>
#include <QtCore/qthread.h>
#include <QtSql/qsqldatabase.h>
#include <QtSql/qsqlquery.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

// The profile table ends up with two more rows than this: max_qc_file and hospital.
const int keyCount = 10000;

// Keys run from schedule/test/0 to schedule/test/9999.
QStringList makeKeys()
{
    QStringList keys;
    for (int i = 0; i < keyCount; ++i)
        keys << QStringLiteral("schedule/test/%1").arg(i);
    return keys;
}

// Values alternate by parity: odd keys store the integer (i = 1 gives 1), even keys store text (i
// = 2 gives "text 2"). Getters and lookups therefore meet both kinds.
void createDatabases(const QStringList &keys)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "setup");
        db.setDatabaseName(QStringLiteral("profile.db"));
        db.open();
        QSqlQuery query(db);
        // Dropping first makes each run start from the same rows. The unique name keeps one row
        // per key.
        query.exec(QStringLiteral("drop table if exists profile"));
        query.exec(QStringLiteral("create table profile (name text unique, value)"));
        // One transaction around all 10002 inserts, so the file is synced once at commit rather
        // than once per row.
        db.transaction();
        query.prepare(QStringLiteral("insert into profile values(?,?)"));
        for (int i = 0; i < keys.size(); ++i) {
            query.addBindValue(keys.at(i));
            query.addBindValue(i % 2 ? QVariant(i) : QVariant(QStringLiteral("text %1").arg(i)));
            query.exec();
        }
        // The two settings the named getters in main read: max_qc_file as 30 and hospital as text.
        query.addBindValue(QStringLiteral("max_qc_file"));
        query.addBindValue(30);
        query.exec();
        query.addBindValue(QStringLiteral("hospital"));
        query.addBindValue(QStringLiteral("Central Hospital"));
        query.exec();
        db.commit();
        // Each of the other three files is created with a version table.
        for (const char *name : {"data.db", "qc.db", "syslog.db"}) {
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            other.setDatabaseName(QString::fromLatin1(name));
            other.open();
            QSqlQuery(other).exec(
                QStringLiteral("create table if not exists version(version integer)"));
        }
    }
    // Removed only after the scope closes, when no QSqlDatabase or QSqlQuery still holds these
    // connections.
    for (const char *name : {"setup", "data.db", "qc.db", "syslog.db"})
        QSqlDatabase::removeDatabase(QString::fromLatin1(name));
}

// Nanoseconds per call of `measured` and of `reference`, each the best of
// several runs of `calls` calls; the two take turns so that both see the
// same machine load.
std::pair<double, double> nsPerCall(
    int calls, const std::function<void(int)> &measured, const std::function<void(int)> &reference)
{
    // Returns the mean time of one call over `calls` calls, so loop overhead is spread over every
    // call.
    const auto time = [calls](const std::function<void(int)> &body) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < calls; ++i)
            body(i);
        return double(timer.nsecsElapsed()) / calls;
    };
    double best = 1e300;
    double bestReference = 1e300;
    // Nine runs, measured and reference alternating. Each keeps its own best, so both minimums
    // come from the same stretch of load.
    for (int run = 0; run < 9; ++run) {
        best = std::min(best, time(measured));
        bestReference = std::min(bestReference, time(reference));
    }
    return {best, bestReference};
}

// Calls per second of `body` run by `threads` threads at once for a while.
double throughput(int threads, const std::function<void(int)> &body)
{
    std::atomic<bool> go {false};
    std::atomic<bool> stop {false};
    std::atomic<long long> total {0};
    std::vector<std::unique_ptr<QThread>> workers;
    for (int t = 0; t < threads; ++t) {
        // Every thread spins on `go` so they all start together. Thread t starts its index at t ×
        // 997, so the threads read different keys at the same moment.
        workers.emplace_back(QThread::create([&, t] {
            while (!go.load()) { }
            long long calls = 0;
            // A relaxed load is enough, as only the point of stopping matters and not ordering
            // with other memory.
            for (int i = t * 997; !stop.load(std::memory_order_relaxed); ++i, ++calls)
                body(i);
            // Each thread adds its count once at the end, so the shared atomic is not touched
            // inside the timed loop.
            total += calls;
        }));
        workers.back()->start();
    }
    QElapsedTimer timer;
    go = true;
    timer.start();
    QThread::msleep(1000);
    stop = true;
    for (auto &worker : workers)
        worker->wait();
    // Calls divided by elapsed seconds, including the join after `stop`. For example, 30,000,000
    // calls over 1.0 s gives 3e7, reported later as 30.0 M.
    return total.load() / (timer.nsecsElapsed() / 1e9);
}

void report(
    const char *what, double value, const char *reference, double referenceValue, const char *unit)
{
    // The ratio is measured over reference: above 1 the store is slower, below 1 faster.
    std::printf("%-44s %10.1f %s   %-40s %10.1f %s   ratio %.2f\n", what, value, unit, reference,
        referenceValue, unit, value / referenceValue);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList keys = makeKeys();
    createDatabases(keys);

    // Start-up: the whole store against the plain select into a hash.
    std::vector<double> startTimes;
    std::vector<double> selectTimes;
    // Fifteen runs, each building and destroying a whole Profile, beside a fresh connection that
    // selects every row into a hash.
    for (int run = 0; run < 15; ++run) {
        QElapsedTimer timer;
        timer.start();
        {
            Profile profile;
        }
        startTimes.push_back(timer.nsecsElapsed() / 1e6);

        timer.restart();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "plain");
            db.setDatabaseName(QStringLiteral("profile.db"));
            db.open();
            QHash<QString, QVariant> hash;
            QSqlQuery query(db);
            query.setForwardOnly(true);
            query.exec(QStringLiteral("select name, value from profile"));
            while (query.next())
                hash.insert(query.value(0).toString(), query.value(1));
            // 10000 keys plus max_qc_file and hospital make 10002 rows.
            if (hash.size() != keyCount + 2)
                std::printf("unexpected row count %lld\n", qlonglong(hash.size()));
        }
        // Removed after each run so the name "plain" can be added again in the next one.
        QSqlDatabase::removeDatabase(QStringLiteral("plain"));
        selectTimes.push_back(timer.nsecsElapsed() / 1e6);
    }
    // Sorted, so index 7 is the median of 15 and front() the best.
    std::sort(startTimes.begin(), startTimes.end());
    std::sort(selectTimes.begin(), selectTimes.end());

    Profile profile;
    volatile int sink = 0;

    // A named getter after its first read against a bare variant conversion.
    profile.max_qc_file(0);
    // Both getters are called once before timing, so the timed calls are the ones after the first
    // read.
    profile.hospital(QString());
    // Holds 30, the same value stored for max_qc_file, so the reference converts the same number.
    const QVariant number(30);
    // Built at run time like the stored text, so that copies count references.
    const QVariant text(QString::fromUtf8("Central Hospital"));
    // `sink = sink + …` reads and writes the volatile on each of the 2,000,000 calls, so no call
    // can be dropped.
    const auto [getter, toInt] = nsPerCall(
        2000000, [&](int) { sink = sink + profile.max_qc_file(0); },
        [&](int) { sink = sink + number.toInt(); });
    const auto [textGetter, toString] = nsPerCall(
        2000000, [&](int) { sink = sink + int(profile.hospital(QString()).size()); },
        [&](int) { sink = sink + int(text.toString().size()); });

    // value() of a present key against a bare locked lookup and QSettings.
    QHash<QString, QVariant> hash;
    QReadWriteLock lock;
    {
        // Filled from the store's own values, so the hash and the INI file hold the same 10000
        // keys. The scope destroys this QSettings, which writes the file before it is opened again
        // below.
        QSettings ini(QStringLiteral("settings.ini"), QSettings::IniFormat);
        ini.clear();
        for (int i = 0; i < keyCount; ++i) {
            const QVariant v = profile.value(keys.at(i));
            hash.insert(keys.at(i), v);
            ini.setValue(keys.at(i), v);
        }
    }
    QSettings ini(QStringLiteral("settings.ini"), QSettings::IniFormat);
    // A first read outside timing, so the INI file is already loaded when the rounds start.
    ini.value(keys.first());
    // An invalid default, so isValid() is true only where the key is present.
    const QVariant none;
    const auto storeRead = [&](int i) {
        // i % keyCount walks all 10000 keys in turn, whatever the call count or a thread's
        // starting offset.
        sink = sink + int(profile.value(keys.at(i % keyCount), none).isValid());
    };
    const auto bareRead = [&](int i) {
        QReadLocker locker(&lock);
        sink = sink + int(hash.value(keys.at(i % keyCount)).isValid());
    };
    const auto [value, bare] = nsPerCall(1000000, storeRead, bareRead);
    const auto [valueAgain, settings] = nsPerCall(1000000, storeRead,
        [&](int i) { sink = sink + int(ini.value(keys.at(i % keyCount)).isValid()); });
    // setValue() in memory only against a bare locked insert, and saved on
    // the owning thread against the bare statement on a connection of its
    // own to the same file (both in autocommit mode, one sync each).
    const auto [setInMemory, bareInsert] = nsPerCall(
        1000000, [&](int i) { profile.setValue(keys.at(i % keyCount), i, false); },
        [&](int i) {
            // A write lock like an insert would take, so the reference pays for exclusive locking
            // too.
            QWriteLocker locker(&lock);
            hash.insert(keys.at(i % keyCount), i);
        });
    // Called at once, so the connection and query are destroyed before removeDatabase below.
    const auto [setAndSave, bareStatement] = [&] {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "bare");
        db.setDatabaseName(QStringLiteral("profile.db"));
        db.open();
        QSqlQuery query(db);
        // Replaces the row with the same unique name, as a saved setValue would leave it.
        query.prepare(QStringLiteral("insert or replace into profile (name, value) values(?,?)"));
        // Only 100 calls per run because each one is a sync to disk. Both sides write value i to
        // the first 100 keys, so they leave the same rows.
        const auto result = nsPerCall(
            100, [&](int i) { profile.setValue(keys.at(i), i, true); },
            [&](int i) {
                query.addBindValue(keys.at(i));
                query.addBindValue(i);
                query.exec();
            });
        // Releases the prepared statement while the connection is still open.
        query.finish();
        return result;
    }();
    QSqlDatabase::removeDatabase(QStringLiteral("bare"));

    // About one second each, with reads cycling over the keys filled earlier.
    const double oneThread = throughput(1, storeRead);
    const double twoThreads = throughput(2, storeRead);
    const double bareOne = throughput(1, bareRead);
    const double bareTwo = throughput(2, bareRead);

    std::printf(
        "threads: %d, keys in the profile table: %d\n", QThread::idealThreadCount(), keyCount + 2);
    report("named getter max_qc_file (int)", getter, "QVariant::toInt()", toInt, "ns");
    report("named getter hospital (text)", textGetter, "QVariant::toString()", toString, "ns");
    report("Profile::value, present key", value, "QHash lookup under QReadLocker", bare, "ns");
    report(
        "Profile::value, present key", value, "QSettings::value, INI, same keys", settings, "ns");
    report(
        "setValue, memory only", setInMemory, "QHash insert under QWriteLocker", bareInsert, "ns");
    // Divided by 1e3 to turn nanoseconds into microseconds.
    report("setValue, saved on the owning thread", setAndSave / 1e3,
        "insert or replace on its own connection", bareStatement / 1e3, "us");
    // Millions of calls per second. A ratio of 2.00 would mean two threads read twice as fast as
    // one.
    report("Profile::value, 2 threads (calls/s)", twoThreads / 1e6, "1 thread (calls/s)",
        oneThread / 1e6, "M");
    report("bare locked lookup, 2 threads (calls/s)", bareTwo / 1e6, "1 thread (calls/s)",
        bareOne / 1e6, "M");
    // Index 7 of the 15 sorted times is the median.
    report("start-up, median of 15", startTimes[startTimes.size() / 2],
        "open + select name, value into a hash", selectTimes[selectTimes.size() / 2], "ms");
    report("start-up, best of 15", startTimes.front(), "open + select name, value, best",
        selectTimes.front(), "ms");
    // The exit code depends on `sink`, so its writes have an observable use.
    return sink == 42 ? 1 : 0;
}
