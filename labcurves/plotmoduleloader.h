#ifndef PLOTMODULELOADER_H
#define PLOTMODULELOADER_H

#include <QtCore/qstring.h>

struct PlotModule;

// Finds and loads the drawing module: installed under the library folder
// (lib/labcurves/, relative to the program), or beside the program in a
// build tree. Null, with *error, when there is none that fits. The module
// stays loaded until the program ends.
[[nodiscard]] const PlotModule *loadPlotModule(QString *error);

#endif // PLOTMODULELOADER_H
