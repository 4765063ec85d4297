#include "csvwriter.h"
#include "outputfile.h"

#include <analysisresult.h>

#include <QtCore/qlocale.h>

#include <cmath>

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
    constexpr qsizetype chunk = 64 * 1024;
    QByteArray text("x,y\n");
    text.reserve(chunk + 64);
    // Segment by segment: finding a point by its running index walks the
    // segments before it, which costs the square of their number.
    const QVector<ClotCurve::Segment> segments = curve.segments();
    for (const ClotCurve::Segment &segment : segments) {
        const qsizetype size = segment.values.size();
        for (qsizetype k = 0; k < size; ++k) {
            // x computed as the curve itself computes it (ClotCurve::x()).
            text += number(double(k) * segment.step + segment.start);
            text += ',';
            text += number(segment.values.at(k));
            text += '\n';
            if (text.size() >= chunk) {
                if (!out->write(text))
                    return false;
                text.resize(0); // keeps the capacity
            }
        }
    }
    return out->write(text);
}
