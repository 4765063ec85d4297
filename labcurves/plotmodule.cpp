// The drawing half of labcurves, loaded for plot only (see plotmodule.h).

#include "plotmodule.h"
#include "curveplot.h"

#include <QtGui/qguiapplication.h>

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

QCoreApplication *createApplication(int &argc, char **argv)
{
    // A console tool, run over ssh as often as at the workstation: it never
    // opens a window, and drawing and fonts work without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    defaultHandler = qInstallMessageHandler(startupHandler);
    auto *app = new QGuiApplication(argc, argv);
    qInstallMessageHandler(defaultHandler);
    return app;
}

QByteArray render(const PlotRequest &request, QString *error)
{
    return CurvePlot(request.curves, request.title, request.caption, request.derivative)
        .image(request.format == PlotRequest::Svg ? CurvePlot::Svg : CurvePlot::Png, request.size,
            error);
}

const PlotModule module = {PlotModule::InterfaceVersion, createApplication, render};

} // namespace

extern "C" Q_DECL_EXPORT const PlotModule *labcurves_plotModule()
{
    return &module;
}
