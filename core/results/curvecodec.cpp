/*
 * Converts a ClotCurve to and from its big-endian stored form, and checks a stored blob's layout.
 * encode() asks encodedSize() for the exact length and lets Writer fill that buffer without bounds
 * checks, so the two must agree field for field. decode() reads through Reader, which yields zeros
 * past the end, and caps the length the counts describe before allocating. inspect() walks the
 * same records strictly and reports where a blob falls short.
 */
#include "curvecodec_p.h"

#include <QtCore/qendian.h>

#include <cstring>
#include <limits>

namespace {

// The header is the 32-bit point type plus the 32-bit segment count; a segment header is two
// 8-byte doubles plus a 4-byte point count, 20 bytes.
constexpr qsizetype HeaderSize = 8; // point type, segment count
constexpr qsizetype SegmentHeaderSize = 20; // start, step, point count
constexpr qsizetype ValueSize = 8;

// Writes into a buffer sized in advance by encodedSize().
class Writer
{
public:
    explicit Writer(char *out) : m_out(reinterpret_cast<uchar *>(out)) { }

    void putInt32(qint32 value) { putUInt32(quint32(value)); }
    void putUInt32(quint32 value)
    {
        qToBigEndian(value, m_out);
        m_out += 4;
    }
    void putDouble(double value)
    {
        quint64 bits;
        // Copying the bytes yields the double's bit pattern as an integer without breaking
        // aliasing rules; takeDouble() reverses it.
        std::memcpy(&bits, &value, sizeof bits);
        qToBigEndian(bits, m_out);
        m_out += 8;
    }
    void putDoubles(const QVector<double> &values)
    {
        qToBigEndian<quint64>(values.constData(), values.size(), m_out);
        m_out += values.size() * ValueSize;
    }

private:
    uchar *m_out;
};

// Reads the blob as if it went on with zero bytes after its end.
class Reader
{
public:
    explicit Reader(const QByteArray &buffer)
        : m_data(reinterpret_cast<const uchar *>(buffer.constData())), m_size(buffer.size())
    { }

    // A number that lies wholly or partly past the end reads as 0.
    template<typename T> T take()
    {
        T value = 0;
        // The position moves on even when nothing is read, so remaining() turns negative and later
        // reads stay zero.
        if (m_position + qsizetype(sizeof(T)) <= m_size)
            value = qFromBigEndian<T>(m_data + m_position);
        m_position += sizeof(T);
        return value;
    }
    double takeDouble()
    {
        const quint64 bits = take<quint64>();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // Fills count values: those wholly inside the blob from it, the rest
    // with 0.0.
    void takeDoubles(double *out, qsizetype count)
    {
        // Only whole values count: with 12 bytes left and count 3, 12 / 8 gives 1 value from the
        // blob and 2 zeros; a position already past the end gives a negative quotient, clamped to
        // 0.
        const qsizetype inside = qBound<qsizetype>(0, (m_size - m_position) / ValueSize, count);
        qFromBigEndian<quint64>(m_data + m_position, inside, out);
        std::fill(out + inside, out + count, 0.0);
        m_position += count * ValueSize;
    }
    void skip(qsizetype bytes) { m_position += bytes; }
    // Negative once the reader has gone past the end.
    [[nodiscard]] qsizetype remaining() const { return m_size - m_position; }

private:
    const uchar *m_data;
    qsizetype m_size;
    qsizetype m_position = 0;
};

QString plural(qint64 count, const char *one, const char *many)
{
    return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? one : many));
}

} // namespace

namespace CurveCodec {

QString Inspection::readableText() const
{
    return QStringLiteral("%1 and %2 could be read")
        .arg(plural(wholeSegments, "whole segment", "whole segments"),
            plural(points, "point", "points"));
}

Inspection inspect(const QByteArray &blob)
{
    Inspection result;
    const qsizetype size = blob.size();
    // A blob shorter than the header is reported at once, an empty one told apart from a short
    // one, with all counts left at 0.
    if (size < HeaderSize) {
        result.damage = size == 0 ? QStringLiteral("the stored curve is empty")
                                  : QStringLiteral("the stored curve is %1 long, shorter than "
                                                   "its 8-byte header")
                                        .arg(plural(size, "byte", "bytes"));
        return result;
    }
    Reader reader(blob);
    result.pointType = reader.take<qint32>();
    result.segmentCount = reader.take<quint32>();

    for (quint32 segment = 0; segment < result.segmentCount; ++segment) {
        // Only a damaged curve pays for the text: a sound one may have a
        // million segments.
        const auto where = [&] {
            return QStringLiteral("the stored curve (%1) ends in segment %2 of %3")
                .arg(plural(size, "byte", "bytes"))
                .arg(segment + 1)
                .arg(result.segmentCount);
        };
        // Fewer than 20 bytes left means the start, step or point count is cut off.
        if (reader.remaining() < SegmentHeaderSize) {
            result.damage = where() + QStringLiteral(", before its point count");
            return result;
        }
        reader.skip(SegmentHeaderSize - 4); // start and step
        const quint32 count = reader.take<quint32>();
        // Counts whole values only: 20 bytes left for a count of 3 gives present 2, which is added
        // to points before the damage is reported.
        const qint64 present = reader.remaining() / ValueSize;
        if (present < count) {
            result.points += present;
            result.damage
                = where() + QStringLiteral(" after %1 of %2 points").arg(present).arg(count);
            return result;
        }
        result.points += count;
        reader.skip(qsizetype(count) * ValueSize);
        ++result.wholeSegments;
    }

    // Only one damage is reported: trailing bytes are named before an unknown point type, and both
    // are checked only after every segment was read in full.
    if (reader.remaining() > 0)
        result.damage = QStringLiteral("the stored curve has %1 after its last segment")
                            .arg(plural(reader.remaining(), "byte", "bytes"));
    else if (result.pointType != 0 && result.pointType != 1)
        result.damage = QStringLiteral("the stored curve has the unknown point type %1")
                            .arg(result.pointType);
    return result;
}

qsizetype encodedSize(const ClotCurve &curve)
{
    // For one segment of 3 points: 8 + 20 + 3 * 8 = 52 bytes.
    qsizetype size = HeaderSize;
    for (const ClotCurve::Segment &segment : curve.segments())
        size += SegmentHeaderSize + segment.values.size() * ValueSize;
    return size;
}

QByteArray encode(const ClotCurve &curve)
{
    const QVector<ClotCurve::Segment> segments = curve.segments();
    // Left uninitialised because the writes below cover every byte, since encodedSize() counts
    // exactly the fields they put.
    QByteArray buffer(encodedSize(curve), Qt::Uninitialized);
    Writer writer(buffer.data());
    writer.putInt32(curve.type());
    writer.putUInt32(quint32(segments.size()));
    for (const ClotCurve::Segment &segment : segments) {
        writer.putDouble(segment.start);
        writer.putDouble(segment.step);
        writer.putUInt32(quint32(segment.values.size()));
        writer.putDoubles(segment.values);
    }
    return buffer;
}

bool decode(const QByteArray &buffer, ClotCurve *curve, qint64 maxStoredSize)
{
    *curve = ClotCurve();
    // The curve was reset first, so every early return leaves it empty.
    Reader reader(buffer);
    const auto type = ClotCurve::PointType(reader.take<qint32>());
    const quint32 segmentCount = reader.take<quint32>();

    // The length of the stored form that the counts read so far describe.
    // Each count is at most 2^32 - 1, so the sum cannot wrap before it
    // passes the bound; it is checked before the count is allocated.
    const quint64 bound = quint64(qMax<qint64>(maxStoredSize, 0));
    // A bound of 0 or below rejects every blob, since the header alone describes 8 bytes. A
    // segment count of 2^27 describes over 2^31 bytes, above the library's 2^29, so it fails
    // before reserve().
    quint64 described = HeaderSize + quint64(segmentCount) * SegmentHeaderSize;
    if (described > bound)
        return false;

    QVector<ClotCurve::Segment> segments;
    segments.reserve(segmentCount);
    for (quint32 i = 0; i < segmentCount; ++i) {
        ClotCurve::Segment segment;
        segment.start = reader.takeDouble();
        segment.step = reader.takeDouble();
        const quint32 pointCount = reader.take<quint32>();
        // Each point count is added before resize(): one segment of 1000 points brings the total
        // to 8 + 20 + 8000 = 8028 bytes.
        described += quint64(pointCount) * ValueSize;
        if (described > bound)
            return false;
        segment.values.resize(pointCount);
        // Points missing from a short blob read as 0.0, so decoding succeeds where inspect()
        // reports damage.
        reader.takeDoubles(segment.values.data(), pointCount);
        segments.append(std::move(segment));
    }
    curve->setType(type);
    curve->setSegments(segments);
    return true;
}

} // namespace CurveCodec
