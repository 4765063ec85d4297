// A whole workstation program around the settings store, run by tst_profile
// in a prepared working directory. Each scenario is one program life; the
// test reads profile.db afterwards, and a program that hangs is killed by the
// test's watchdog. Exit status 0 when the scenario ran to its end.
#include "profile.h"

#include <QtCore/qmutex.h>
#include <QtCore/qsemaphore.h>
#include <QtCore/qthread.h>
#include <QtCore/qtimer.h>
#include <QtSql/qsqldatabase.h>
#include <QtSql/qsqlquery.h>
#include <QtWidgets/qapplication.h>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

// The "GUI" side waits this long for a step of a worker that must come; a
// missing step ends the program with a failure instead of a hang.
const int stepTimeout = 30000;

int fail(const char *what)
{
    std::fprintf(stderr, "%s\n", what);
    return 2;
}

void runEventLoopOnce(QApplication &app)
{
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    app.exec();
}

// A receiver of valueChanged connected without a context object runs in the
// thread that emits. In the worker it waits for the owning thread, which is
// changing a setting itself at that moment.
int receiverWaitsForOwner(int argc, char *argv[], bool blockingCall)
{
    QApplication app(argc, argv);
    Profile profile;
    QThread *worker = nullptr;
    QMutex ownerBusy;
    QSemaphore inReceiver;
    QObject ownerObject;

    QObject::connect(&profile, &Profile::valueChanged, [&](const QString &, const QVariant &) {
        if (QThread::currentThread() != worker)
            return;
        inReceiver.release();
        if (blockingCall) {
            QMetaObject::invokeMethod(
                &ownerObject, [] {}, Qt::BlockingQueuedConnection);
        } else {
            QMutexLocker waitForOwner(&ownerBusy);
        }
    });

    ownerBusy.lock();
    std::unique_ptr<QThread> thread(QThread::create([&] { profile.setValue("worker", 1, true); }));
    worker = thread.get();
    thread->start();
    if (!inReceiver.tryAcquire(1, stepTimeout))
        return fail("the worker's receiver never ran");

    profile.setValue("owner", 2, true); // must not wait for the worker
    ownerBusy.unlock();
    while (!thread->wait(10))
        app.processEvents();
    runEventLoopOnce(app); // the worker's queued write
    return 0;
}

// Whether profile.db has a row for name, seen through a connection of its
// own as another process would see it.
bool hasRow(const QString &name)
{
    bool found = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "check");
        db.setDatabaseName(QStringLiteral("profile.db"));
        QSqlQuery query(db);
        found = db.open()
            && query.exec(QStringLiteral("select 1 from profile where name = '%1'").arg(name))
            && query.next();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return found;
}

// Workers are typically stopped after exec() has returned; what they save
// then must still reach the table, and does so when the application object
// goes away (checked with writtenWithApplication). runAfterExec runs in a
// worker after the event loop has ended, runAfterApplication after the
// application object is gone; main() returns at once afterwards.
int processWideStore(int argc, char *argv[], const std::function<void(Profile &)> &runAfterExec,
    const char *writtenWithApplication, const std::function<void(Profile &)> &runAfterApplication)
{
    {
        QApplication app(argc, argv);
        Profile &profile = Profile::instance();
        runEventLoopOnce(app);
        std::unique_ptr<QThread> worker(QThread::create([&] { runAfterExec(profile); }));
        worker->start();
        worker->wait();
    }
    if (writtenWithApplication && !hasRow(QString::fromUtf8(writtenWithApplication)))
        return fail("not written when the application object went away");
    std::unique_ptr<QThread> worker(
        QThread::create([&] { runAfterApplication(Profile::instance()); }));
    worker->start();
    worker->wait();
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    const QByteArray scenario = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (scenario == "receiver-waits-for-lock")
        return receiverWaitsForOwner(argc, argv, false);
    if (scenario == "receiver-calls-owner")
        return receiverWaitsForOwner(argc, argv, true);
    if (scenario == "save-after-exec") {
        return processWideStore(
            argc, argv,
            [](Profile &profile) {
                profile.setValue("after/exec", 42, true);
                profile.setValue("hospital", QString::fromUtf8("中心医院"), true);
                profile.remove("gone");
            },
            "after/exec", [](Profile &) {});
    }
    if (scenario == "save-after-application") {
        return processWideStore(
            argc, argv, [](Profile &) {}, nullptr,
            [](Profile &profile) {
                profile.setValue("after/application", 43, true);
                profile.remove("gone");
            });
    }
    return fail("unknown scenario");
}
