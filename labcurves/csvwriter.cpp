#include "csvwriter.h"
#include "outputfile.h"

#include <clotcurve.h>

#include <QtCore/qlocale.h>

#include <cmath>

namespace {

constexpr qsizetype ChunkSize = 64 * 1024;

} // namespace

CsvWriter::CsvWriter(OutputFile *out) : m_out(out)
{
    m_text.reserve(ChunkSize + 1024);
}

QByteArray CsvWriter::number(double value)
{
    // Qt's shortest form drops the sign of -0.0; a reading of -0.0 must come
    // back as -0.0.
    if (value == 0.0 && std::signbit(value))
        return QByteArrayLiteral("-0");
    return QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
}

bool CsvWriter::write(const ClotCurve &curve, OutputFile *out)
{
    CsvWriter writer(out);
    writer.addLine("x,y");
    writer.addCurve(curve);
    return writer.finish();
}

void CsvWriter::addLine(const QByteArray &line)
{
    m_text += line;
    m_text += '\n';
    flushIfFull();
}

void CsvWriter::addCurve(const ClotCurve &curve, const QByteArray &prefix)
{
    // Segment by segment: finding a point by its running index walks the
    // segments before it, which costs the square of their number.
    const QVector<ClotCurve::Segment> segments = curve.segments();
    for (const ClotCurve::Segment &segment : segments) {
        const qsizetype size = segment.values.size();
        for (qsizetype k = 0; k < size && m_written; ++k) {
            m_text += prefix;
            // x computed as the curve itself computes it (ClotCurve::x()).
            m_text += number(double(k) * segment.step + segment.start);
            m_text += ',';
            m_text += number(segment.values.at(k));
            m_text += '\n';
            flushIfFull();
        }
    }
}

void CsvWriter::flushIfFull()
{
    if (m_text.size() < ChunkSize)
        return;
    if (m_written)
        m_written = m_out->write(m_text);
    m_text.resize(0); // keeps the capacity
}

bool CsvWriter::finish()
{
    if (m_written)
        m_written = m_out->write(m_text);
    m_text.resize(0);
    return m_written;
}
