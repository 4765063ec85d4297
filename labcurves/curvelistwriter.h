#ifndef CURVELISTWRITER_H
#define CURVELISTWRITER_H

#include "commandline.h"

#include <QtCore/qbytearray.h>

class OutputFile;
namespace CurveCodec {
struct Inspection;
}
struct CurveEntry;

// Writes the list of curves in one of three forms: aligned columns for
// people (stored texts escaped so that a curve is one line), CSV with a
// header line, or a JSON array of objects named like the columns (both with
// the stored texts as they are, quoted as the format requires). A damaged
// curve carries what is wrong with it: after its line, in the CSV column
// "damage", in the JSON member "damage" (null for a sound curve).
//
// Lines are gathered into chunks; the first write that fails (a full disk, a
// closed pipe) ends the list, and the rest is not written.
class CurveListWriter
{
public:
    CurveListWriter(CommandLine::Format format, OutputFile *out);

    void add(const CurveEntry &entry, const CurveCodec::Inspection &blob);
    // Writes what is left; false when any write failed.
    [[nodiscard]] bool finish();

private:
    void flushIfFull();

    CommandLine::Format m_format;
    OutputFile *m_out;
    QByteArray m_chunk;
    bool m_first = true;
    bool m_written = true;
};

#endif // CURVELISTWRITER_H
