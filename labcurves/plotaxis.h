#ifndef PLOTAXIS_H
#define PLOTAXIS_H

#include <QtCore/qlist.h>
#include <QtCore/qstring.h>

// The range and ticks of one plot axis: the data range widened to whole
// multiples of a round step (1, 2 or 5 times a power of ten), with about
// `targetTicks` ticks. A range without width is widened around its value.
class PlotAxis
{
public:
    PlotAxis(double minimum, double maximum, int targetTicks);

    double lower() const { return m_lower; }
    double upper() const { return m_upper; }
    QList<double> ticks() const { return m_ticks; }
    QString label(double tick) const;

    // The position of `value` between `from` (at lower()) and `to` (at upper()).
    double map(double value, double from, double to) const;

private:
    double m_lower = 0.0;
    double m_upper = 1.0;
    double m_step = 0.0;
    QList<double> m_ticks;
};

#endif // PLOTAXIS_H
