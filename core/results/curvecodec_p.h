#ifndef CURVECODEC_P_H
#define CURVECODEC_P_H

#include "clotcurve.h"

#include <QtCore/qstring.h>

// The stored form of a curve: big-endian, as a data stream with default
// settings writes a 32-bit integer, a vector length and 64-bit doubles.
//
//   qint32 point type, quint32 segment count, then per segment:
//   double start, double step, quint32 point count, that many doubles.
//
// Private to the library; labcurves, the tests and the fuzz target compile it
// in.
namespace CurveCodec {

// The layout of a stored curve as its bytes describe it, read strictly:
// decode() fills whatever a damaged blob lacks with zeros, while a tool that
// shows curves to people checking a doubtful result must refuse such a blob
// and say how much of it is there.
struct Inspection
{
    qint32 pointType = 0;
    quint32 segmentCount = 0; // as the header promises
    quint32 wholeSegments = 0; // segment records present in full
    qint64 points = 0; // values present in full
    QString damage; // empty when the blob is exactly one sound curve

    [[nodiscard]] bool isSound() const { return damage.isEmpty(); }
    // "1 whole segment and 57 points could be read"
    [[nodiscard]] QString readableText() const;
};

[[nodiscard]] qsizetype encodedSize(const ClotCurve &curve);
[[nodiscard]] QByteArray encode(const ClotCurve &curve);

// Walks the header and every segment record without decoding the values.
[[nodiscard]] Inspection inspect(const QByteArray &blob);

// Fills *curve from the blob. Returns false, leaving an empty curve, when
// the blob's counts describe a stored form longer than maxStoredSize bytes;
// that is checked before anything is allocated for the counts. The fuzz
// target and the corpus test pass a smaller bound than the library's own.
bool decode(
    const QByteArray &buffer, ClotCurve *curve, qint64 maxStoredSize = ClotCurve::MaxStoredSize);

} // namespace CurveCodec

#endif // CURVECODEC_P_H
