#ifndef CSVWRITER_H
#define CSVWRITER_H

#include <QtCore/qbytearray.h>

class ClotCurve;
class OutputFile;

// Writes a curve as CSV: the header line "x,y", then one line per point in
// running order. Numbers take the shortest form that reads back to the same
// double, so that a CSV compares bit for bit with the stored curve.
class CsvWriter
{
public:
    static QByteArray number(double value);
    // False when the output refuses the data (its errorString() says why).
    [[nodiscard]] static bool write(const ClotCurve &curve, OutputFile *out);
};

#endif // CSVWRITER_H
