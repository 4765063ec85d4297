#ifndef CSVWRITER_H
#define CSVWRITER_H

#include <QtCore/qbytearray.h>

class ClotCurve;
class OutputFile;

// Writes curves as CSV, one line per point in running order, gathered into
// chunks. Numbers take the shortest form that reads back to the same double,
// so that a CSV compares bit for bit with the stored curve.
class CsvWriter
{
public:
    explicit CsvWriter(OutputFile *out);

    static QByteArray number(double value);

    // One curve with the header line "x,y".
    [[nodiscard]] static bool write(const ClotCurve &curve, OutputFile *out);

    // A line of its own, such as the header.
    void addLine(const QByteArray &line);
    // The points of a curve, each line led by `prefix` (the curve's id and a
    // comma in the long form of several curves).
    void addCurve(const ClotCurve &curve, const QByteArray &prefix = {});
    // Writes what is left. False when the output refused any of the data
    // (its errorString() says why); nothing more is written after that.
    [[nodiscard]] bool finish();

private:
    void flushIfFull();

    OutputFile *m_out;
    QByteArray m_text;
    bool m_written = true;
};

#endif // CSVWRITER_H
