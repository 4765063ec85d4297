// Feeds arbitrary blobs to the reader of ClotCurve::fromBuffer, as a damaged data.db
// would. Every curve it gives must re-encode to a blob that decodes to the
// same curve, bit for bit, and no blob may make it hold more than the bound
// on the stored form allows.
#include "clotcurve.h"
#include "curvecodec_p.h"
#include "curvecompare.h"

#include <QtCore/qbytearray.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The library's own bound (512 MiB) lets a few bytes ask for half a
// gigabyte of zeros, which is right for a cut curve but would make each such
// input cost seconds; the reader is the same with a smaller bound.
constexpr qint64 Bound = 1024 * 1024;

[[noreturn]] void fail(const char *what, const QString &detail = QString())
{
    std::fprintf(stderr, "%s %s\n", what, qPrintable(detail));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray blob
        = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    ClotCurve curve;
    if (!CurveCodec::decode(blob, &curve, Bound) && !curve.isEmpty())
        fail("a refused blob left a curve behind");

    // The bound on the stored form bounds the points.
    if (curve.size() > Bound / 8)
        fail("more points than the bound allows");

    const QByteArray encoded = CurveCodec::encode(curve);
    if (encoded.size() > Bound)
        fail("re-encoded blob larger than the bound allows");

    // Equal encodings mean equal curves bit for bit; the point-by-point
    // comparison only runs to say where they differ.
    ClotCurve again;
    if (!CurveCodec::decode(encoded, &again, Bound))
        fail("re-encoded curve refused");
    if (again.type() != curve.type() || again.segments().size() != curve.segments().size())
        fail("re-encoded curve differs in type or segments");
    if (CurveCodec::encode(again) != encoded)
        fail("re-encoded curve differs:", curveDifference(curve, again));
    return 0;
}
