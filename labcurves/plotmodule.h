#ifndef PLOTMODULE_H
#define PLOTMODULE_H

#include <clotcurve.h>

#include <QtCore/qbytearray.h>
#include <QtCore/qlist.h>
#include <QtCore/qsize.h>
#include <QtCore/qstring.h>

class QCoreApplication;

// One curve of a plot, with the text that names it in the legend.
struct PlottedCurve
{
    ClotCurve curve;
    QString label;
};

// What a plot shows, and the image file to make of it.
struct PlotRequest
{
    enum Format { Png, Svg };

    QList<PlottedCurve> curves;
    QString title;
    QString caption;
    int derivative = 0; // what the curves hold: 0, 1 or 2
    Format format = Png;
    QSize size;
};

// Drawing needs Qt GUI (fonts, the raster engine, a platform plugin), whose
// loading costs a command-line tool more than listing or exporting a curve
// takes. The drawing code therefore lives in a module of its own that
// labcurves loads for plot only; this is the module's interface, which
// labcurves_plotModule() returns.
struct PlotModule
{
    static constexpr int InterfaceVersion = 1;
    int version;
    // The application object for a plot: a QGuiApplication on a platform
    // that needs no display.
    QCoreApplication *(*createApplication)(int &argc, char **argv);
    // The plot as the contents of an image file; empty, with *error, when it
    // cannot be made.
    QByteArray (*render)(const PlotRequest &request, QString *error);
};

#define LABCURVES_PLOT_MODULE_ENTRY "labcurves_plotModule"
using PlotModuleEntry = const PlotModule *(*)();

#endif // PLOTMODULE_H
