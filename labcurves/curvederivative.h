#ifndef CURVEDERIVATIVE_H
#define CURVEDERIVATIVE_H

#include <clotcurve.h>

// The derivative of a curve over time, segment by segment: a segment is one
// run of the measurement, and a slope across the gap between two runs would
// be an artefact. Inside a segment each point gets the central difference
// of its neighbours, the first and last point the one-sided difference to
// their only neighbour. A segment of one point has no slope and is left out.
// The second derivative is the same rule applied to the first.
namespace CurveDerivative {

// `order` is 1 or 2; 0 gives the curve unchanged. The result keeps the
// curve's point type and the segments' times.
[[nodiscard]] ClotCurve of(const ClotCurve &curve, int order);

} // namespace CurveDerivative

#endif // CURVEDERIVATIVE_H
