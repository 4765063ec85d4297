#include "plotmoduleloader.h"
#include "plotmodule.h"

#include <QtCore/qdir.h>
#include <QtCore/qfileinfo.h>
#include <QtCore/qlibrary.h>

const PlotModule *loadPlotModule(QString *error)
{
    // Called before any application object exists: the program's folder is
    // taken from the system rather than from QCoreApplication.
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QDir folder = QFileInfo(program).dir();
    const QString name = QStringLiteral("labcurves_plot.so");
    const QStringList candidates = {
        QDir::cleanPath(
            folder.filePath(QStringLiteral(LABCURVES_MODULE_DIR) + QLatin1Char('/') + name)),
        folder.filePath(name),
    };
    // Kept loaded for the program's life (a QLibrary does not unload when it
    // goes): the application object the module makes lives until main()
    // returns.
    static QLibrary library;
    QString reasons;
    for (const QString &candidate : candidates) {
        if (!QFileInfo::exists(candidate))
            continue;
        library.setFileName(candidate);
        const auto entry
            = reinterpret_cast<PlotModuleEntry>(library.resolve(LABCURVES_PLOT_MODULE_ENTRY));
        const PlotModule *module = entry ? entry() : nullptr;
        if (module && module->version == PlotModule::InterfaceVersion)
            return module;
        reasons = entry ? QStringLiteral("made for another version of labcurves")
                        : library.errorString();
        break;
    }
    *error = reasons.isEmpty()
        ? QStringLiteral("cannot draw: the plotting module %1 is missing")
              .arg(candidates.constFirst())
        : QStringLiteral("cannot draw: the plotting module cannot be loaded: %1").arg(reasons);
    return nullptr;
}
