// Discards the result of every function whose only effect is its result;
// each line must draw the compiler's "ignoring return value" warning
// (checked by nodiscard.cmake, which also counts them). Never linked.
#include <labcore/analysisresult.h>
#include <labcore/clotcurve.h>
#include <labcore/crc16.h>
#include <labcore/numbers.h>
#include <labcore/samplenumbering.h>

void discardResults(const AnalysisResult &result, const ClotCurve &curve)
{
    curve.toType(ClotCurve::OpticalDensity); // PROBE
    curve.simplified(); // PROBE
    ClotCurve::fromBuffer(QByteArray()); // PROBE
    result.toString(); // PROBE
    result.prefix(); // PROBE
    result.suffix(); // PROBE
    result.toVariant(); // PROBE
    crc16("", 0); // PROBE
    fraction(QString()); // PROBE
    round(1.0, 1); // PROBE
    humanReadableVolume(1); // PROBE
    humanReadableVolume(4096, 1); // PROBE
    dilutionList(); // PROBE
    samplePrefix(lab::StatimSample); // PROBE
}
