#ifndef CLOTCURVE_H
#define CLOTCURVE_H

#include "labcore_global.h"

#include <QtCore/qbytearray.h>
#include <QtCore/qstring.h>
#include <QtCore/qvector.h>

#include <utility>

/**
 * @file clotcurve.h
 * @brief The measured clotting curve of one test.
 */

/**
 * @brief The signal the analyser measured for one test.
 *
 * A curve is made of segments: runs of equally spaced points, each with its
 * own start and spacing on the time axis, so that a curve may have gaps or
 * change its sampling rate. All points of all segments are addressed by one
 * running index, from 0 to size() - 1, through x() and y(). The points are
 * either raw light intensity, as measured, or optical density, which
 * toType() computes from them.
 *
 * ClotCurve is an implicitly shared value type: copies share their points,
 * and a write copies only what it changes, so curves are cheap to pass and
 * to keep in a result (AnalysisResult::setCurve()). Different objects may
 * be used from different threads at the same time, including copies of one
 * another; one object must not be written from two threads at once.
 *
 * @code
 * ClotCurve curve;
 * curve.append(0.0, 0.1, readings); // a reading every 0.1 s from 0 s on
 * const ClotCurve density = curve.toType(ClotCurve::OpticalDensity);
 * density.save(patientRowId, QStringLiteral("PT"), resultVersion);
 * @endcode
 */
class LABCORE_EXPORT ClotCurve
{
public:
    /** @brief What the points of a curve stand for. */
    enum PointType : qint32 {
        Intensity = 0, ///< Raw light intensity as measured.
        OpticalDensity = 1 ///< Optical density, as toType() computes it.
    };

    /** @brief One run of equally spaced points. */
    struct Segment
    {
        double start = 0.0; ///< The x of the first point.
        double step = 0.0; ///< The distance in x between two neighbouring points.
        QVector<double> values; ///< The y of each point, in order.
    };

    /** Constructs an empty curve of type Intensity. */
    constexpr ClotCurve() noexcept = default;

    /** Swaps this curve with @p other; never fails. */
    void swap(ClotCurve &other) noexcept
    {
        std::swap(m_type, other.m_type);
        m_segments.swap(other.m_segments);
    }

    /** Returns what the points stand for. */
    PointType type() const noexcept { return m_type; }
    /** Declares what the points stand for, without converting them (see toType()). */
    void setType(PointType type) noexcept { m_type = type; }

    /** Returns the segments in order (a shared copy). */
    QVector<Segment> segments() const { return m_segments; }
    /** Replaces all segments by @p segments. */
    void setSegments(const QVector<Segment> &segments) { m_segments = segments; }

    /** Returns true when the curve has no segments. */
    bool isEmpty() const noexcept { return m_segments.isEmpty(); }
    /** Returns the number of points in all segments (at most INT_MAX). */
    int size() const;
    /** Returns the x of point @p i: its segment's start plus its place times the step; 0 outside
     * the curve. */
    double x(int i) const;
    /** Returns the y of point @p i; 0 outside the curve. */
    double y(int i) const;

    /** Adds @p segment after the last one. */
    void append(const Segment &segment);
    /** Adds a segment of @p values, the first at @p start, spaced by @p step. */
    void append(double start, double step, const QVector<double> &values);
    /**
     * @brief Removes @p count points from the running index @p index on.
     *
     * The points may span several segments. Within a segment the points
     * that follow move up and take the places (and so the x) of the removed
     * ones; a segment left without points is dropped. A negative @p index,
     * a @p count of 0 or less, or points beyond the end are ignored.
     */
    void remove(int index, int count);

    /**
     * @brief Returns the curve in its simplest form.
     *
     * The stored form has nothing to merge or drop, so the result is an
     * equal copy; the function exists for code that simplifies curves before
     * converting them.
     */
    [[nodiscard]] ClotCurve simplified() const;
    /**
     * @brief Returns the curve converted to points of @p type.
     *
     * Only Intensity to OpticalDensity converts; any other pair gives an
     * unchanged copy. The first segment is converted against its baseline,
     * the mean reading over one unit of x from x = 3 (or from the segment's
     * start if it starts later): each point from the middle of that window
     * on becomes log10(baseline / reading), at most 5, and the points before
     * it become 0. Readings of 0 or below count as the smallest positive
     * double. Further segments keep their values. A step of 0 or below gives
     * densities without meaning, but no fault.
     *
     * The function has no effect on this curve: use its result.
     */
    [[nodiscard]] ClotCurve toType(PointType type) const;

    /**
     * @brief Stores the curve as a new row of the curve table of data.db.
     *
     * The row holds @p patientId (the patient's row id), @p item (the
     * assay, such as "PT"), @p version (the result's version) and the
     * curve's stored form. A curve without segments is not stored.
     *
     * Runs on the data.db connection of Profile::instance(): call it on the
     * thread that owns the store. A failed statement (no curve table, a
     * locked database) is logged as a warning in the category
     * labcore.results, with the database error; nothing is returned.
     */
    void save(int patientId, const QString &item, int version) const;

    /**
     * @brief Rebuilds a curve from its stored form, as save() wrote it.
     *
     * The form is big-endian: the point type (32 bits), the number of
     * segments (32 bits), then per segment its start and step (64-bit
     * doubles), its number of points (32 bits) and the points (doubles). A
     * blob that ends early reads as if it went on with zero bytes; bytes
     * after the last segment are ignored.
     *
     * A blob whose counts describe more than MaxStoredSize bytes is damaged
     * (no measured curve comes near that size): it gives an empty curve of
     * type Intensity and a warning in the category labcore.results, before
     * anything is allocated for the counts. Decoding never holds more than
     * about twice MaxStoredSize bytes, whatever the blob says.
     *
     * Reentrant.
     */
    [[nodiscard]] static ClotCurve fromBuffer(const QByteArray &buffer);

    /** The largest stored form fromBuffer() reads: 512 MiB, room for about 2^26 points. */
    static constexpr qint64 MaxStoredSize = qint64(1) << 29;

private:
    PointType m_type = Intensity;
    QVector<Segment> m_segments;
};

Q_DECLARE_TYPEINFO(ClotCurve::Segment, Q_RELOCATABLE_TYPE);
Q_DECLARE_SHARED(ClotCurve)

#endif // CLOTCURVE_H
