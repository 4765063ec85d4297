#include "plotaxis.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

double roundStep(double rough)
{
    const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
    const double fraction = rough / magnitude;
    const double nice = fraction <= 1.0 ? 1.0
        : fraction <= 2.0               ? 2.0
        : fraction <= 5.0               ? 5.0
                                        : 10.0;
    return nice * magnitude;
}

} // namespace

PlotAxis::PlotAxis(double minimum, double maximum, int targetTicks)
{
    if (!std::isfinite(minimum) || !std::isfinite(maximum) || minimum > maximum) {
        minimum = 0.0; // no finite data at all
        maximum = 1.0;
    }
    const double largest = std::max(std::fabs(minimum), std::fabs(maximum));
    // A flat curve, or one whose spread is lost in rounding (denormals beside
    // zero, or 1e300 beside 1e300 + 1): centre a range on it.
    if (maximum - minimum <= largest * 1e-12 || maximum - minimum < 1e-290) {
        const double centre = minimum / 2 + maximum / 2;
        const double half = std::fabs(centre) > 1e-290 ? std::fabs(centre) * 0.1 : 1.0;
        minimum = centre - half;
        maximum = centre + half;
    }

    const double range = maximum / 2 - minimum / 2; // half, so that it cannot overflow
    const double step = roundStep(range * 2 / std::max(1, targetTicks));
    if (!std::isfinite(step) || step <= 0.0) {
        // Only near the limits of double: plain evenly spaced ticks.
        m_lower = minimum;
        m_upper = maximum;
        for (int i = 0; i <= targetTicks; ++i) {
            const double f = double(i) / targetTicks; // weights, so that no sum overflows
            m_ticks << minimum * (1.0 - f) + maximum * f;
        }
        return;
    }
    m_step = step;
    m_lower = std::floor(minimum / step) * step;
    m_upper = std::ceil(maximum / step) * step;
    const double count = std::round((m_upper / step) - (m_lower / step));
    for (int i = 0; i <= count && i <= 100; ++i) {
        double tick = m_lower + i * step;
        if (std::fabs(tick) < step * 1e-9)
            tick = 0.0; // no "-1.4e-17" beside the zero line
        m_ticks << tick;
    }
}

QString PlotAxis::label(double tick) const
{
    const double largest = std::max(std::fabs(m_lower), std::fabs(m_upper));
    if (m_step > 0.0 && largest < 1e7 && m_step >= 1e-6) {
        const int decimals = std::max(0, int(-std::floor(std::log10(m_step) + 1e-9)));
        return QString::number(tick, 'f', decimals);
    }
    return QString::number(tick, 'g', 6);
}

double PlotAxis::map(double value, double from, double to) const
{
    const double span = m_upper / 2 - m_lower / 2;
    const double fraction = (value / 2 - m_lower / 2) / span;
    return from + fraction * (to - from);
}
