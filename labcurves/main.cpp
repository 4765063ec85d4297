#include "commandline.h"
#include "labcurves.h"

#include <QtGui/qguiapplication.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

QtMessageHandler defaultHandler = nullptr;

// The offscreen platform notes at start-up that XDG_RUNTIME_DIR is not set,
// which is the normal case over ssh and under service accounts; that note is
// not the user's business. Everything else reaches standard error unchanged.
void startupHandler(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type != QtFatalMsg && text.startsWith(QLatin1String("QStandardPaths: ")))
        return;
    defaultHandler(type, context, text);
}

// What went through stdio reaches standard output at the flush; a full disk
// shows there.
int finishStandardOutput(const char *what)
{
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return 0;
    LabCurves::printError(
        QStringLiteral("cannot write %1 to standard output: %2")
            .arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno))));
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    // The command line is read before the application object exists, so that
    // only plot pays for the GUI start-up (fonts and the platform plugin).
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    CommandLine commandLine;
    if (!commandLine.parse(arguments)) {
        LabCurves::printError(commandLine.errorString());
        return 1;
    }

    std::unique_ptr<QCoreApplication> app;
    if (commandLine.options().command == CommandLine::Plot) {
        // A console tool, run over ssh as often as at the workstation: it never
        // opens a window, and drawing and fonts work without a display.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        defaultHandler = qInstallMessageHandler(startupHandler);
        app = std::make_unique<QGuiApplication>(argc, argv);
        qInstallMessageHandler(defaultHandler);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }

    switch (commandLine.options().command) {
    case CommandLine::Help:
        std::fputs(CommandLine::helpText().toUtf8().constData(), stdout);
        return finishStandardOutput("the help");
    case CommandLine::Version:
        std::printf("labcurves %s\n", LABCURVES_VERSION);
        return finishStandardOutput("the version");
    default:
        return LabCurves(commandLine.options()).run();
    }
}
