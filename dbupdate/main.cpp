#include "backuplist.h"
#include "commandline.h"
#include "databasecheck.h"
#include "databaserestore.h"
#include "databaseverify.h"
#include "stepprogress.h"
#include "translations.h"
#include "updaterunner.h"

#include <QtCore/qcoreapplication.h>
#include <QtCore/qtranslator.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

FILE *logFile = nullptr;

void messageHandler(QtMsgType type, const QMessageLogContext &, const QString &text)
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
    // After the log file is closed at the end of a run, late messages of the
    // framework go to the standard error stream.
    FILE *out = logFile ? logFile : stderr;
    std::fprintf(out, "%s%s\n", prefix, text.toUtf8().constData());
    // Flushed line by line: a run that is killed keeps its log.
    std::fflush(out);
    if (type == QtFatalMsg)
        std::abort();
}

QtMessageHandler standardHandler = nullptr;

// Without a log file the messages go to the standard error stream as Qt
// writes them; a progress line on the same terminal is erased first.
void screenMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    StepProgress::interrupt();
    standardHandler(type, context, text);
}

// The log quotes statements and the rows that failed, so a new log file is
// readable by its owner only, never by more than the databases it comes from.
FILE *openLogFile(const char *name)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(name, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    FILE *file = ::fdopen(fd, "a");
    if (!file)
        ::close(fd);
    return file;
#else
    return std::fopen(name, "a");
#endif
}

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
    // --check reads the databases and writes nothing; its texts may be
    // translated by the arguments after it.
    // --check, --verify and --list-backups read the databases and write
    // nothing; --restore prints what it did. Their texts may be translated by
    // the arguments after them.
    switch (commandLine.option()) {
    case CommandLine::Check:
    case CommandLine::Verify:
    case CommandLine::ListBackups:
    case CommandLine::Restore: {
        QCoreApplication app(argc, argv);
        const int first = commandLine.firstTranslation();
        loadTranslations(&app, argc, argv, first, first);
        if (commandLine.option() == CommandLine::Check)
            return DatabaseCheck::run();
        if (commandLine.option() == CommandLine::Verify)
            return DatabaseVerify::run();
        if (commandLine.option() == CommandLine::ListBackups)
            return BackupList::run();
        if (commandLine.restoreFile().isEmpty())
            return commandLine.missingRestoreFile();
        return DatabaseRestore::run(commandLine.restoreFile());
    }
    default:
        break;
    }
    std::fputs(commandLine.logFileHint().toLocal8Bit().constData(), stderr);

    if (argc > 1) {
        logFile = openLogFile(argv[1]);
        if (logFile)
            qInstallMessageHandler(messageHandler);
    }
    if (!logFile)
        standardHandler = qInstallMessageHandler(screenMessageHandler);

    QCoreApplication app(argc, argv);

    // The first argument is the log file, tried as a translation on the off
    // chance.
    loadTranslations(&app, argc, argv, 1, 2);

    UpdateRunner runner;
    const int status = runner.run() != 0 ? 1 : 0;
    const QString logName = logFile ? QString::fromLocal8Bit(argv[1]) : QString();
    // On failure the log file is left to the process's end to flush and close.
    if (status == 0 && logFile) {
        FILE *file = logFile;
        logFile = nullptr;
        std::fclose(file);
    }
    printScreen(runner.summary().text(status, logName));
    return status;
}
