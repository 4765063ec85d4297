/*
 * Reads a stored curve's byte layout without decoding any value. inspect() walks the big-endian
 * header, then each segment record in turn, counting the segments and values present in full. It
 * stops at the first shortfall with a damage text saying where the bytes ran out. Trailing bytes,
 * and after them an unknown point type, are checked only once every promised segment was found.
 * readableText() phrases the counts for a message.
 */
#include "curveblob.h"

#include <QtCore/qendian.h>

namespace {

constexpr qsizetype HeaderSize = 8; // point type, segment count
constexpr qsizetype SegmentHeaderSize = 20; // start, step, point count
constexpr qsizetype ValueSize = 8;

// Picks the singular noun only for exactly one, so 0 gives "0 points".
QString plural(qint64 count, const char *one, const char *many)
{
    return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? one : many));
}

} // namespace

QString CurveBlob::readableText() const
{
    return QStringLiteral("%1 and %2 could be read")
        .arg(plural(wholeSegments, "whole segment", "whole segments"),
            plural(points, "point", "points"));
}

CurveBlob CurveBlob::inspect(const QByteArray &blob)
{
    CurveBlob result;
    const auto *data = reinterpret_cast<const uchar *>(blob.constData());
    const qsizetype size = blob.size();
    if (size < HeaderSize) {
        result.damage = size == 0 ? QStringLiteral("the stored curve is empty")
                                  : QStringLiteral("the stored curve is %1 long, shorter than "
                                                   "its 8-byte header")
                                        .arg(plural(size, "byte", "bytes"));
        return result;
    }
    result.pointType = qFromBigEndian<qint32>(data);
    result.segmentCount = qFromBigEndian<quint32>(data + 4);

    qsizetype offset = HeaderSize;
    for (quint32 segment = 0; segment < result.segmentCount; ++segment) {
        // Only a damaged curve pays for the text: a sound one may have a
        // million segments.
        const auto where = [&] {
            return QStringLiteral("the stored curve (%1) ends in segment %2 of %3")
                .arg(plural(size, "byte", "bytes"))
                .arg(segment + 1)
                .arg(result.segmentCount);
        };
        if (size - offset < SegmentHeaderSize) {
            result.damage = where() + QStringLiteral(", before its point count");
            return result;
        }
        // The point count follows the two 8-byte fields start and step.
        const quint32 count = qFromBigEndian<quint32>(data + offset + 16);
        offset += SegmentHeaderSize;
        // Example: a 50-byte blob with one segment promising 5 points leaves 22 bytes after the
        // segment header, so 2 values are present. points becomes 2, wholeSegments stays 0, and
        // the damage ends in " after 2 of 5 points".
        const qint64 present = (size - offset) / ValueSize;
        if (present < count) {
            result.points += present;
            result.damage
                = where() + QStringLiteral(" after %1 of %2 points").arg(present).arg(count);
            return result;
        }
        result.points += count;
        // count is never above present here, so the offset stays within the blob.
        offset += qsizetype(count) * ValueSize;
        ++result.wholeSegments;
    }

    if (offset < size)
        result.damage = QStringLiteral("the stored curve has %1 after its last segment")
                            .arg(plural(size - offset, "byte", "bytes"));
    else if (result.pointType != 0 && result.pointType != 1)
        result.damage = QStringLiteral("the stored curve has the unknown point type %1")
                            .arg(result.pointType);
    return result;
}
