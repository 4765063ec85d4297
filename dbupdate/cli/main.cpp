#include "backuplist.h"
#include "commandline.h"
#include "databasecheck.h"
#include "databasecompact.h"
#include "databaserestore.h"
#include "databaseverify.h"
#include "logfile.h"
#include "oneline.h"
#include "stepprogress.h"
#include "translations.h"
#include "updaterunner.h"

#include <QtCore/qcoreapplication.h>
#include <QtCore/qtranslator.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Where the message handlers send a message. Qt takes a plain function as
// its handler, so this is the one place the handlers find the run's log and
// its progress line through; main() points it at them for as long as they
// live. Plain pointers only: a message sent while the program exits finds
// the handler Qt had before and nothing that is gone.
struct MessageRoute
{
    QtMessageHandler standard = nullptr;
    LogFile *log = nullptr;
    StepProgress *progress = nullptr;
};
MessageRoute route;

// Without a log file the messages go to the standard error stream as Qt
// writes them; a progress line on the same terminal is erased first.
void toStandardError(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (route.progress)
        route.progress->interrupt();
    route.standard(type, context, oneLine(text));
}

// Each message is one line of the log, written at once: a run that is killed
// keeps its log. Once a write fails, this message and every later one go to
// the standard error stream, after a line that says why.
void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    const char *prefix = nullptr;
    switch (type) {
    case QtDebugMsg:
        prefix = "Debug: ";
        break;
    case QtWarningMsg:
        prefix = "Warning: ";
        break;
    case QtCriticalMsg:
        prefix = "Critical: ";
        break;
    case QtFatalMsg:
        prefix = "Fatal: ";
        break;
    default:
        return;
    }
    LogFile *const logFile = route.log;
    const bool wasOpen = logFile && logFile->isOpen();
    if (!wasOpen || !logFile->write(prefix + oneLine(text).toUtf8() + '\n')) {
        if (wasOpen) {
            if (route.progress)
                route.progress->interrupt();
            std::fprintf(stderr, "%s\n", logFile->notice().toLocal8Bit().constData());
        }
        toStandardError(type, context, text);
    }
    if (type == QtFatalMsg)
        std::abort();
}

// Points the message route at the run's log and progress line while this
// lives.
class RouteScope
{
public:
    RouteScope(LogFile *log, StepProgress *progress)
    {
        route.log = log;
        route.progress = progress;
    }
    ~RouteScope()
    {
        route.log = nullptr;
        route.progress = nullptr;
    }

private:
    Q_DISABLE_COPY(RouteScope)
};

bool loadTranslator(QTranslator *translator, const QStringList &dirs, const QString &name)
{
    for (const QString &dir : dirs) {
        if (translator->load(name, dir))
            return true;
    }
    return false;
}

// Every argument from `first` on names a translation. Before `warnFrom` a
// name found nowhere is passed over in silence.
void loadTranslations(QCoreApplication *app, int argc, char **argv, int first, int warnFrom)
{
    const QStringList dirs = translationDirectories();
    for (int i = first; i < argc; ++i) {
        auto translator = std::make_unique<QTranslator>(app);
        const QString name = QString::fromLocal8Bit(argv[i]);
        if (loadTranslator(translator.get(), dirs, name))
            QCoreApplication::installTranslator(translator.release());
        else if (i >= warnFrom)
            warnTranslationNotFound(name, dirs);
    }
}

// The screen's text goes to the standard output directly, never through the
// message handler: the log's lines stay as they are.
void printScreen(const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    // --help and --version answer before anything is opened or created.
    const CommandLine commandLine(argc, argv);
    if (commandLine.option() == CommandLine::Help || commandLine.option() == CommandLine::Version)
        return commandLine.answer();
    // --check, --verify and --list-backups read the databases and write
    // nothing; --restore and --compact print what they did. Their texts may
    // be translated by the arguments after them.
    switch (commandLine.option()) {
    case CommandLine::Check:
    case CommandLine::Verify:
    case CommandLine::ListBackups:
    case CommandLine::Restore:
    case CommandLine::Compact: {
        QCoreApplication app(argc, argv);
        const int first = commandLine.firstTranslation();
        loadTranslations(&app, argc, argv, first, first);
        if (commandLine.option() == CommandLine::Check)
            return DatabaseCheck::run();
        if (commandLine.option() == CommandLine::Verify)
            return DatabaseVerify::run();
        if (commandLine.option() == CommandLine::ListBackups)
            return BackupList::run();
        if (commandLine.option() == CommandLine::Compact)
            return DatabaseCompact::run();
        if (commandLine.restoreFile().isEmpty())
            return commandLine.missingRestoreFile();
        return DatabaseRestore::run(commandLine.restoreFile());
    }
    default:
        break;
    }
    std::fputs(commandLine.logFileHint().toLocal8Bit().constData(), stderr);

    // The log is opened before anything else, so that it gets every message;
    // why it cannot be used is said once the translations are loaded.
    LogFile logFile;
    StepProgress progress;
    const RouteScope routeScope(&logFile, &progress);
    const bool logNamed = argc > 1;
    route.standard = logNamed && logFile.open(QString::fromLocal8Bit(argv[1]))
        ? qInstallMessageHandler(messageHandler)
        : qInstallMessageHandler(toStandardError);

    QCoreApplication app(argc, argv);

    // The first argument is the log file, tried as a translation on the off
    // chance.
    loadTranslations(&app, argc, argv, 1, 2);

    if (logNamed && !logFile.isOpen())
        std::fprintf(stderr, "%s\n", logFile.notice().toLocal8Bit().constData());

    // The progress line watches the run only where it can be seen.
    UpdateRunner runner(progress.enabled() ? &progress : nullptr);
    const int status = runner.run() != 0 ? 1 : 0;
    // Messages of the framework after this go to the standard error stream.
    qInstallMessageHandler(toStandardError);
    if (logFile.isOpen() && !logFile.close())
        std::fprintf(stderr, "%s\n", logFile.notice().toLocal8Bit().constData());
    printScreen(runner.summary().text(status, logNamed ? logFile.summary() : QString()));
    return status;
}
