#ifndef CLOTCURVE_H
#define CLOTCURVE_H

#include "labcore_global.h"

#include <QtCore/qbytearray.h>
#include <QtCore/qstring.h>
#include <QtCore/qvector.h>

#include <utility>

// The measured signal of one test: runs of equally spaced points, each run
// a segment with its own start and spacing, addressed by one running index.
// Copies share their storage; a write copies only what it touches.
class LABCORE_EXPORT ClotCurve
{
public:
    enum PointType : qint32 { Intensity = 0, OpticalDensity = 1 };

    struct Segment
    {
        double start = 0.0;
        double step = 0.0;
        QVector<double> values;
    };

    constexpr ClotCurve() noexcept = default;

    void swap(ClotCurve &other) noexcept
    {
        std::swap(m_type, other.m_type);
        m_segments.swap(other.m_segments);
    }

    PointType type() const noexcept { return m_type; }
    void setType(PointType type) noexcept { m_type = type; }

    QVector<Segment> segments() const { return m_segments; }
    void setSegments(const QVector<Segment> &segments) { m_segments = segments; }

    bool isEmpty() const noexcept { return m_segments.isEmpty(); }
    int size() const;
    double x(int i) const;
    double y(int i) const;

    void append(const Segment &segment);
    void append(double start, double step, const QVector<double> &values);
    void remove(int index, int count);

    [[nodiscard]] ClotCurve simplified() const;
    // Only Intensity to OpticalDensity is converted (the first segment,
    // against its baseline); any other pair gives an unchanged copy. A step
    // of 0 or below gives densities without meaning, but no fault.
    [[nodiscard]] ClotCurve toType(PointType type) const;

    // Inserts the curve as a new row of the curve table of data.db. A curve
    // without segments is not stored. Failures are reported as warnings.
    void save(int patientId, const QString &item, int version) const;

    // Rebuilds a curve from its stored form. A blob that ends early reads
    // as if it went on with zero bytes: a missing count is 0 and missing
    // values are 0.0; bytes after the last segment are ignored.
    //
    // Damaged blobs: a blob whose counts describe a stored form longer than
    // MaxStoredSize bytes is not a cut curve but a damaged one (no curve the
    // analyser measures comes near it): it gives an empty curve of type
    // Intensity and a warning, before anything is allocated for its counts.
    // Decoding thus holds at most about twice MaxStoredSize bytes (segment
    // records take 40 bytes in memory for 20 stored), whatever the counts say.
    [[nodiscard]] static ClotCurve fromBuffer(const QByteArray &buffer);

    // 512 MiB: room for 2^26 points less a few for the headers.
    static constexpr qint64 MaxStoredSize = qint64(1) << 29;

private:
    PointType m_type = Intensity;
    QVector<Segment> m_segments;
};

Q_DECLARE_TYPEINFO(ClotCurve::Segment, Q_RELOCATABLE_TYPE);
Q_DECLARE_SHARED(ClotCurve)

#endif // CLOTCURVE_H
