#ifndef CURVECODEC_P_H
#define CURVECODEC_P_H

#include "clotcurve.h"

// The stored form of a curve: big-endian, as a data stream with default
// settings writes a 32-bit integer, a vector length and 64-bit doubles.
//
//   qint32 point type, quint32 segment count, then per segment:
//   double start, double step, quint32 point count, that many doubles.
//
// Private to the library; the tests and the fuzz target compile it in.
namespace CurveCodec {

qsizetype encodedSize(const ClotCurve &curve);
QByteArray encode(const ClotCurve &curve);

// Fills *curve from the blob. Returns false, leaving an empty curve, when
// the blob's counts describe a stored form longer than maxStoredSize bytes;
// that is checked before anything is allocated for the counts. The fuzz
// target and the corpus test pass a smaller bound than the library's own.
bool decode(
    const QByteArray &buffer, ClotCurve *curve, qint64 maxStoredSize = ClotCurve::MaxStoredSize);

} // namespace CurveCodec

#endif // CURVECODEC_P_H
