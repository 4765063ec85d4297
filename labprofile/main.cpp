#include "commandline.h"
#include "labprofile.h"

#include <QtCore/qcoreapplication.h>
#include <QtCore/qdir.h>
#include <QtCore/qlocale.h>
#include <QtCore/qtranslator.h>

#include <cstdio>

namespace {

// The catalogue of the user's language, from beside the program (the build
// tree) or from where the package installs it.
void loadTranslation(QCoreApplication *app)
{
    const QString programDir = QCoreApplication::applicationDirPath();
    const QStringList dirs = {programDir,
        QDir::cleanPath(
            programDir + QLatin1Char('/') + QLatin1String(LABPROFILE_INSTALLED_TRANSLATIONS))};
    auto *translator = new QTranslator(app);
    for (const QString &dir : dirs) {
        if (translator->load(QLocale(), QStringLiteral("labprofile"), QStringLiteral("_"), dir)) {
            QCoreApplication::installTranslator(translator);
            return;
        }
    }
    delete translator;
}

} // namespace

int main(int argc, char *argv[])
{
    // Only Qt's core: a console tool that starts fast, needs no display and
    // never loads the GUI modules.
    QCoreApplication app(argc, argv);
    loadTranslation(&app);

    CommandLine commandLine;
    if (!commandLine.parse(QCoreApplication::arguments())) {
        LabProfile::printError(commandLine.errorString());
        return 1;
    }
    switch (commandLine.options().command) {
    case CommandLine::Help:
        std::fputs(CommandLine::helpText().toUtf8().constData(), stdout);
        return 0;
    case CommandLine::Version:
        std::printf("labprofile (LabCore) %s\n", LABPROFILE_VERSION);
        return 0;
    default:
        return LabProfile(commandLine.options()).run();
    }
}
