/*
 * Formats the curve listing as an aligned text table, as CSV or as a JSON array, with one row per
 * curve giving its stored columns and its blob's segment and point counts. The constructor puts
 * the header or the opening bracket into the chunk. add() appends one row and writes the chunk
 * once it reaches 64 KiB, and finish() closes the JSON array and writes the rest. After the first
 * refused write, add() does nothing and finish() reports false.
 */
#include "curvelistwriter.h"
#include "curvecatalogue.h"
#include "curvecodec_p.h"
#include "outputfile.h"
#include "printabletext.h"

namespace {

constexpr qsizetype ChunkSize = 64 * 1024;

// A stored value as the text list shows it: one line, whatever the value holds.
QByteArray text(const QVariant &value)
{
    // A null column shows as "-" rather than as an empty cell.
    return value.isNull() ? QByteArrayLiteral("-")
                          : PrintableText::unambiguous(value.toString()).toUtf8();
}

void appendColumn(QByteArray *line, const QByteArray &value, int width)
{
    *line += value;
    // A value wider than its column is not cut; it pushes the later columns right by its excess.
    if (value.size() < width)
        line->append(width - value.size(), ' ');
    *line += ' ';
}

QByteArray textLine(const QByteArray &id, const QByteArray &patient, const QByteArray &sample,
    const QByteArray &date, const QByteArray &item, const QByteArray &version,
    const QByteArray &segments, const QByteArray &points)
{
    QByteArray line;
    appendColumn(&line, id, 8);
    appendColumn(&line, patient, 8);
    appendColumn(&line, sample, 8);
    appendColumn(&line, date, 10);
    appendColumn(&line, item, 6);
    appendColumn(&line, version, 7);
    appendColumn(&line, segments, 8);
    line += points;
    return line;
}

// A field quoted where a comma, quote or line break would otherwise split it.
QByteArray csvField(const QString &value)
{
    QByteArray bytes = value.toUtf8();
    // Example: a"b,c holds a comma and a quote, so it becomes "a""b,c" with the quote doubled.
    if (!bytes.contains(',') && !bytes.contains('"') && !bytes.contains('\n')
        && !bytes.contains('\r'))
        return bytes;
    bytes.replace('"', "\"\"");
    return '"' + bytes + '"';
}

QByteArray csvField(const QVariant &value)
{
    // A null value and an empty string both give an empty field.
    return value.isNull() ? QByteArray() : csvField(value.toString());
}

QByteArray jsonString(const QString &value)
{
    const QByteArray bytes = value.toUtf8();
    QByteArray result;
    result.reserve(bytes.size() + 2);
    result += '"';
    for (const char c : bytes) {
        switch (c) {
        case '"':
            result += "\\\"";
            break;
        case '\\':
            result += "\\\\";
            break;
        case '\n':
            result += "\\n";
            break;
        case '\r':
            result += "\\r";
            break;
        case '\t':
            result += "\\t";
            break;
        default:
            if (uchar(c) < 0x20) {
                static const char hex[] = "0123456789abcdef";
                result += "\\u00";
                result += hex[uchar(c) >> 4];
                result += hex[uchar(c) & 0xf];
            } else {
                result += c;
            }
        }
    }
    result += '"';
    return result;
}

QByteArray jsonString(const QVariant &value)
{
    return value.isNull() ? QByteArrayLiteral("null") : jsonString(value.toString());
}

// Ids and versions are numbers as SQLite keeps integers; anything else a
// column happens to hold stays a string.
QByteArray jsonNumber(const QVariant &value)
{
    if (value.isNull())
        return QByteArrayLiteral("null");
    // Only Int and LongLong are written bare; a double or text from the column comes out quoted.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        return QByteArray::number(value.toLongLong());
    default:
        return jsonString(value.toString());
    }
}

} // namespace

CurveListWriter::CurveListWriter(CommandLine::Format format, OutputFile *out)
    : m_format(format), m_out(out)
{
    switch (m_format) {
    case CommandLine::Text:
        // Built with textLine() so that the header's columns line up with every row's.
        m_chunk = textLine(
                      "curve", "patient", "sample", "date", "item", "version", "segments", "points")
            + '\n';
        break;
    case CommandLine::Csv:
        m_chunk = "curve,patient,sample,date,item,version,segments,points,damage\n";
        break;
    case CommandLine::Json:
        m_chunk = "[";
        break;
    }
    m_chunk.reserve(ChunkSize + 1024);
}

void CurveListWriter::add(const CurveEntry &entry, const CurveCodec::Inspection &blob)
{
    if (!m_written)
        return;
    const QByteArray id = QByteArray::number(entry.id);
    const QByteArray segments = QByteArray::number(blob.segmentCount);
    const QByteArray points = QByteArray::number(blob.points);
    switch (m_format) {
    case CommandLine::Text:
        m_chunk += textLine(id, text(entry.patientId), text(entry.sampleNo), text(entry.date),
            text(entry.item), text(entry.version), segments, points);
        // The damage text follows the points column on the same line, after two spaces.
        if (!blob.isSound())
            m_chunk += "  damaged: " + blob.damage.toUtf8();
        m_chunk += '\n';
        break;
    case CommandLine::Csv:
        m_chunk += id + ',' + csvField(entry.patientId) + ',' + csvField(entry.sampleNo) + ','
            + csvField(entry.date) + ',' + csvField(entry.item) + ',' + csvField(entry.version)
            + ',' + segments + ',' + points + ',' + csvField(blob.damage) + '\n';
        break;
    case CommandLine::Json:
        // The first row is led by a bare line break and every later one by a comma first, so the
        // array never has a trailing comma.
        m_chunk += m_first ? "\n" : ",\n";
        m_chunk += "{\"curve\":" + id + ",\"patient\":" + jsonNumber(entry.patientId)
            + ",\"sample\":" + jsonString(entry.sampleNo) + ",\"date\":" + jsonString(entry.date)
            + ",\"item\":" + jsonString(entry.item) + ",\"version\":" + jsonNumber(entry.version)
            + ",\"segments\":" + segments + ",\"points\":" + points + ",\"damage\":"
            + (blob.isSound() ? QByteArrayLiteral("null") : jsonString(blob.damage)) + '}';
        break;
    }
    m_first = false;
    flushIfFull();
}

void CurveListWriter::flushIfFull()
{
    if (m_chunk.size() < ChunkSize)
        return;
    // m_written may be replaced here without losing a failure, because add() returns before
    // reaching this once a write was refused.
    m_written = m_out->write(m_chunk);
    m_chunk.resize(0);
}

bool CurveListWriter::finish()
{
    // An empty JSON list comes out as [].
    if (m_format == CommandLine::Json)
        m_chunk += m_first ? "]\n" : "\n]\n";
    // The && skips the last write once an earlier chunk was refused.
    return m_written && m_out->write(m_chunk);
}
