#ifndef LABCURVES_H
#define LABCURVES_H

#include "commandline.h"

class ClotCurve;
class CurveCatalogue;
class OutputFile;
struct CurveEntry;

// Runs one command of labcurves. Every failure is one line on standard error
// and exit status 1, and leaves no output file behind.
class LabCurves
{
public:
    explicit LabCurves(const CommandLine::Options &options);

    int run();

    static void printError(const QString &message);

private:
    int list();
    int exportCurve();
    int plot();
    // The curve of options.curveId, checked and decoded (and converted with
    // --od), once `out` has been found fit to take the result.
    bool load(OutputFile *out, CurveEntry *entry, ClotCurve *curve);
    int fail(const QString &message);
    // "cannot write NAME: reason", or "cannot write WHAT to standard output: reason".
    int writeFailed(const OutputFile &out, const char *what);

    CommandLine::Options m_options;
};

#endif // LABCURVES_H
