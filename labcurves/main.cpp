#include "commandline.h"
#include "labcurves.h"
#include "plotmodule.h"
#include "plotmoduleloader.h"

#include <QtCore/qcoreapplication.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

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
    // only plot pays for the GUI start-up (the module, fonts and the platform
    // plugin).
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    CommandLine commandLine;
    if (!commandLine.parse(arguments)) {
        LabCurves::printError(commandLine.errorString());
        return 1;
    }

    // Only plot loads Qt GUI, through the drawing module: a list or an
    // export starts as fast as Qt Core and SQL allow.
    std::unique_ptr<QCoreApplication> app;
    const PlotModule *plotModule = nullptr;
    if (commandLine.options().command == CommandLine::Plot) {
        QString error;
        plotModule = loadPlotModule(&error);
        if (!plotModule) {
            LabCurves::printError(error);
            return 1;
        }
        app.reset(plotModule->createApplication(argc, argv));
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
        return LabCurves(commandLine.options(), plotModule).run();
    }
}
