#ifndef LABCURVES_H
#define LABCURVES_H

#include "commandline.h"

#include <QtCore/qlist.h>

class ClotCurve;
class CurveCatalogue;
class OutputFile;
struct CurveEntry;
struct PlotModule;
struct StoredResult;

// Runs one command of labcurves. Every failure is one line on standard error
// and exit status 1, and leaves no output file behind.
class LabCurves
{
public:
    // plotModule: the drawing module, loaded for plot.
    explicit LabCurves(const CommandLine::Options &options, const PlotModule *plotModule = nullptr);

    int run();

    static void printError(const QString &message);

private:
    int list();
    int exportCurve();
    int exportMatching();
    int plot();
    int results();
    // Opens the catalogue once `out` (if any) has been found fit to take the
    // result, and checks again that `out` is not the database itself.
    bool open(CurveCatalogue *catalogue, OutputFile *out, const char *what);
    // The curve `id`, checked and decoded, converted as the options ask
    // (--od, then --derivative).
    bool load(CurveCatalogue *catalogue, qint64 id, CurveEntry *entry, ClotCurve *curve);
    bool find(CurveCatalogue *catalogue, qint64 id, CurveEntry *entry);
    ClotCurve converted(const ClotCurve &curve) const;
    int fail(const QString &message);
    // "cannot write NAME: reason", or "cannot write WHAT to standard output: reason".
    int writeFailed(const OutputFile &out, const char *what);

    CommandLine::Options m_options;
    const PlotModule *m_plotModule;
};

#endif // LABCURVES_H
