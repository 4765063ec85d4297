#include "csvwriter.h"

#include <analysisresult.h>

#include <QtCore/qiodevice.h>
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

bool CsvWriter::write(const ClotCurve &curve, QIODevice *device)
{
    constexpr qsizetype chunk = 64 * 1024;
    QByteArray text("x,y\n");
    text.reserve(chunk + 64);
    const int size = curve.size();
    for (int i = 0; i < size; ++i) {
        // x and y through the curve's own accessors, so that x is computed
        // exactly as the workstation computes it.
        text += number(curve.x(i));
        text += ',';
        text += number(curve.y(i));
        text += '\n';
        if (text.size() >= chunk) {
            if (device->write(text) != text.size())
                return false;
            text.resize(0); // keeps the capacity
        }
    }
    return device->write(text) == text.size();
}
