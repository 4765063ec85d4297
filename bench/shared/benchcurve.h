#ifndef BENCHCURVE_H
#define BENCHCURVE_H

#include <QtCore/qbytearray.h>
#include <QtCore/qdatastream.h>
#include <QtCore/qiodevice.h>
#include <QtCore/qrandom.h>

#include <cmath>

// A raw curve in its stored form, as the analyser stores it: a fast first
// segment, then a slower one starting `gap` seconds after the first ends,
// readings falling along a sigmoid once the sample clots.
inline QByteArray benchCurveBlob(int points, QRandomGenerator &random, double gap = 0.0)
{
    QByteArray blob;
    QDataStream out(&blob, QIODevice::WriteOnly);
    const double baseline = 1800.0 + random.bounded(1400.0);
    const double clot = 10.0 + random.bounded(30.0);
    const int first = points / 4;
    out << qint32(0) << quint32(2);
    const auto segment = [&](double start, double step, int count) {
        out << start << step << quint32(count);
        for (int k = 0; k < count; ++k) {
            const double t = start + k * step;
            out << baseline * (1.0 - 0.25 / (1.0 + std::exp(-(t - clot)))) + random.bounded(5.0);
        }
    };
    segment(0.0, 0.05, first);
    segment(first * 0.05 + gap, 0.1, points - first);
    return blob;
}

#endif // BENCHCURVE_H
