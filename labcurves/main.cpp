#include "commandline.h"
#include "labcurves.h"
#include "plotmodule.h"
#include "plotmoduleloader.h"

#include <QtCore/qcoreapplication.h>

#include <cerrno>
#include <clocale>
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

    // Only plot loads Qt GUI, through the drawing module, and needs an
    // application object (fonts, the platform plugin). The other commands use
    // nothing that one sets up but the user's locale, and of that only what
    // the system's error texts are written in (strerror(), also behind Qt's
    // file errors): their language and character set. Loading just these two
    // categories, without the event dispatcher and logging set-up of an
    // application object, is a good part of a short command's start-up.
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
        std::setlocale(LC_CTYPE, "");
        std::setlocale(LC_MESSAGES, "");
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
