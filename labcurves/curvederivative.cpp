/*
 * Differentiates a curve segment by segment. of() applies firstDerivative() order times, and each
 * pass rebuilds the curve from the slopes of every segment with at least two values.
 */
#include "curvederivative.h"

namespace {

// x as the curve computes it, so that the differences use the same times an
// export shows.
double timeOf(const ClotCurve::Segment &segment, qsizetype k)
{
    return double(k) * segment.step + segment.start;
}

QVector<double> slopes(const ClotCurve::Segment &segment)
{
    const QVector<double> &y = segment.values;
    const qsizetype n = y.size();
    QVector<double> result(n);
    for (qsizetype k = 0; k < n; ++k) {
        const qsizetype before = k == 0 ? 0 : k - 1;
        const qsizetype after = k == n - 1 ? n - 1 : k + 1;
        // Example: values y0, y1, y2 at times 0, 1, 2 give (y1-y0)/1, (y2-y0)/2 and (y2-y1)/1.
        result[k]
            = (y.at(after) - y.at(before)) / (timeOf(segment, after) - timeOf(segment, before));
    }
    return result;
}

ClotCurve firstDerivative(const ClotCurve &curve)
{
    ClotCurve result;
    result.setType(curve.type());
    const QVector<ClotCurve::Segment> segments = curve.segments();
    for (const ClotCurve::Segment &segment : segments) {
        // A single value would make before and after both 0 and divide zero by zero.
        if (segment.values.size() >= 2)
            result.append(segment.start, segment.step, slopes(segment));
    }
    return result;
}

} // namespace

ClotCurve CurveDerivative::of(const ClotCurve &curve, int order)
{
    ClotCurve result = curve;
    for (int i = 0; i < order; ++i)
        result = firstDerivative(result);
    return result;
}
