#include "curveplot.h"
#include "columnreducer.h"
#include "plotaxis.h"

#include <QtCore/qbuffer.h>
#include <QtGui/qfontmetrics.h>
#include <QtGui/qimage.h>
#include <QtGui/qimagewriter.h>
#include <QtGui/qpainter.h>
#include <QtGui/qpainterpath.h>
#include <QtSvg/qsvggenerator.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Distinct, saturated colours for the segments of one curve, or for the
// curves of an overlay; text, frame and grid are grey, so that a curve stands
// out (and tests can find it by its colour).
const QColor curveColours[] = {QColor(0x1f, 0x5f, 0xbf), QColor(0xd9, 0x54, 0x1a),
    QColor(0x2a, 0x9d, 0x4b), QColor(0x8e, 0x44, 0xad), QColor(0xb8, 0x86, 0x0b),
    QColor(0x0b, 0x8a, 0x8a), QColor(0xc2, 0x18, 0x5b), QColor(0x8b, 0x45, 0x13),
    QColor(0x6b, 0x8e, 0x23), QColor(0x39, 0x49, 0xab)};
constexpr int segmentColourCount = 4; // a single curve's segments cycle through the first four
// Grey print loses the colours: the curves of an overlay differ in line
// style, and from the sixth on also in markers.
const Qt::PenStyle curveStyles[]
    = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine, Qt::DashDotDotLine};
const QColor frameColour(0x40, 0x40, 0x40);
const QColor gridColour(0xe4, 0xe4, 0xe4);
const QColor textColour(0x20, 0x20, 0x20);

struct Ranges
{
    double minX = std::numeric_limits<double>::infinity();
    double maxX = -std::numeric_limits<double>::infinity();
    double minY = std::numeric_limits<double>::infinity();
    double maxY = -std::numeric_limits<double>::infinity();
};

void widenRanges(const ClotCurve &curve, Ranges *ranges)
{
    Ranges &r = *ranges;
    const QVector<ClotCurve::Segment> segments = curve.segments();
    for (const ClotCurve::Segment &segment : segments) {
        const qsizetype size = segment.values.size();
        for (qsizetype k = 0; k < size; ++k) {
            const double x = double(k) * segment.step + segment.start;
            const double y = segment.values.at(k);
            if (!std::isfinite(x) || !std::isfinite(y))
                continue;
            r.minX = std::min(r.minX, x);
            r.maxX = std::max(r.maxX, x);
            r.minY = std::min(r.minY, y);
            r.maxY = std::max(r.maxY, y);
        }
    }
}

struct CurveLook
{
    QColor colour;
    Qt::PenStyle style = Qt::SolidLine;
    bool markers = false;
};

CurveLook overlayLook(int index)
{
    CurveLook look;
    look.colour = curveColours[index % std::size(curveColours)];
    look.style = curveStyles[index % std::size(curveStyles)];
    look.markers = index % 10 >= 5;
    return look;
}

void drawMarker(QPainter *painter, const QPointF &at, qreal half)
{
    painter->drawRect(QRectF(at.x() - half, at.y() - half, 2 * half, 2 * half));
}

// Pixel coordinates far outside the image only slow the rasteriser down;
// the plot area clips what lies outside anyway.
double clampPixel(double v)
{
    return std::clamp(v, -1e6, 1e6);
}

QFont pixelFont(int pixels, bool bold = false)
{
    QFont font;
    font.setPixelSize(std::max(8, pixels));
    font.setBold(bold);
    return font;
}

} // namespace

CurvePlot::CurvePlot(
    const QList<PlottedCurve> &curves, const QString &title, const QString &caption, int derivative)
    : m_curves(curves), m_title(title), m_caption(caption), m_derivative(derivative)
{ }

QString CurvePlot::yTitle(const QList<ClotCurve::PointType> &types, int derivative)
{
    const bool allDensity = std::all_of(types.cbegin(), types.cend(),
        [](ClotCurve::PointType type) { return type == ClotCurve::OpticalDensity; });
    const bool allIntensity = std::all_of(types.cbegin(), types.cend(),
        [](ClotCurve::PointType type) { return type == ClotCurve::Intensity; });
    const QString quantity = allDensity ? QStringLiteral("optical density")
        : allIntensity                  ? QStringLiteral("intensity")
                                        : QStringLiteral("intensity or optical density");
    switch (derivative) {
    case 1:
        return QStringLiteral("First derivative of %1 (per second)").arg(quantity);
    case 2:
        return QStringLiteral("Second derivative of %1 (per second squared)").arg(quantity);
    default:
        return quantity.at(0).toUpper() + quantity.mid(1);
    }
}

void CurvePlot::render(QPainter *painter, const QSize &size) const
{
    const int unit = std::min(size.width(), size.height());
    const QFont labelFont = pixelFont(unit / 50);
    const QFont titleFont = pixelFont(unit / 38, true);
    const QFontMetrics labelMetrics(labelFont, painter->device());
    const QFontMetrics titleMetrics(titleFont, painter->device());
    const bool overlay = m_curves.size() > 1;

    Ranges ranges;
    QList<ClotCurve::PointType> types;
    for (const PlottedCurve &plotted : m_curves) {
        widenRanges(plotted.curve, &ranges);
        types << plotted.curve.type();
    }
    const PlotAxis xAxis(ranges.minX, ranges.maxX, std::max(2, size.width() / 150));
    const PlotAxis yAxis(ranges.minY, ranges.maxY, std::max(2, size.height() / 100));

    int widestYLabel = 0;
    for (double tick : yAxis.ticks())
        widestYLabel = std::max(widestYLabel, labelMetrics.horizontalAdvance(yAxis.label(tick)));
    const int gap = labelMetrics.height() / 2;
    const int tickLength = gap;
    const int captionHeight = m_caption.isEmpty() ? 0 : labelMetrics.height();
    const int legendHeight = overlay ? gap + int(m_curves.size()) * labelMetrics.height() : 0;
    const int left = gap + labelMetrics.height() + gap + widestYLabel + gap + tickLength;
    const int top = gap + titleMetrics.height() + captionHeight + gap;
    const int right
        = size.width() - gap - labelMetrics.horizontalAdvance(QStringLiteral("0000")) / 2;
    // Many curves on a small plot: the legend may take what it needs, but the
    // plot area keeps a few pixels.
    const int bottom = std::max(top + 8,
        size.height()
            - (gap + labelMetrics.height() + gap + labelMetrics.height() + tickLength + gap
                + legendHeight));
    const QRect area(QPoint(left, top), QPoint(right, bottom));

    painter->fillRect(QRect(QPoint(0, 0), size), Qt::white);

    // Grid, then the frame and ticks, drawn sharp on whole pixels.
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(QPen(gridColour, 1));
    for (double tick : xAxis.ticks()) {
        const int x = qRound(xAxis.map(tick, area.left(), area.right()));
        painter->drawLine(x, area.top(), x, area.bottom());
    }
    for (double tick : yAxis.ticks()) {
        const int y = qRound(yAxis.map(tick, area.bottom(), area.top()));
        painter->drawLine(area.left(), y, area.right(), y);
    }
    painter->setPen(QPen(frameColour, 1));
    painter->drawRect(area);
    painter->setFont(labelFont);
    for (double tick : xAxis.ticks()) {
        const int x = qRound(xAxis.map(tick, area.left(), area.right()));
        painter->setPen(QPen(frameColour, 1));
        painter->drawLine(x, area.bottom(), x, area.bottom() + tickLength);
        const QString text = xAxis.label(tick);
        const int width = labelMetrics.horizontalAdvance(text);
        painter->setPen(textColour);
        painter->drawText(QRect(x - width, area.bottom() + tickLength + gap / 2, 2 * width,
                              labelMetrics.height()),
            Qt::AlignHCenter | Qt::AlignTop, text);
    }
    for (double tick : yAxis.ticks()) {
        const int y = qRound(yAxis.map(tick, area.bottom(), area.top()));
        painter->setPen(QPen(frameColour, 1));
        painter->drawLine(area.left() - tickLength, y, area.left(), y);
        painter->setPen(textColour);
        painter->drawText(QRect(area.left() - tickLength - gap / 2 - widestYLabel,
                              y - labelMetrics.height(), widestYLabel, 2 * labelMetrics.height()),
            Qt::AlignRight | Qt::AlignVCenter, yAxis.label(tick));
    }

    // Titles: the plot's above the area with the caption under it, the axes'
    // below and to the left.
    painter->setRenderHint(QPainter::TextAntialiasing, true);
    painter->setPen(textColour);
    painter->setFont(titleFont);
    painter->drawText(QRect(area.left(), gap, area.width(), titleMetrics.height()),
        Qt::AlignHCenter | Qt::AlignVCenter, m_title);
    painter->setFont(labelFont);
    if (!m_caption.isEmpty())
        painter->drawText(
            QRect(area.left(), gap + titleMetrics.height(), area.width(), labelMetrics.height()),
            Qt::AlignHCenter | Qt::AlignVCenter,
            labelMetrics.elidedText(m_caption, Qt::ElideRight, area.width()));
    const int xTitleTop = area.bottom() + tickLength + gap + labelMetrics.height() + gap;
    painter->drawText(QRect(area.left(), xTitleTop, area.width(), labelMetrics.height()),
        Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("Time (s)"));
    painter->save();
    painter->translate(gap, area.center().y());
    painter->rotate(-90);
    painter->drawText(QRect(-area.height() / 2, 0, area.height(), labelMetrics.height()),
        Qt::AlignHCenter | Qt::AlignVCenter, yTitle(types, m_derivative));
    painter->restore();

    const qreal penWidth = std::max(2.0, unit / 400.0);
    const qreal markerHalf = penWidth * 2;
    const double markerSpacing = std::max(12, unit / 16);

    // The legend: a stretch of each curve's line, and its name.
    if (overlay) {
        const int sampleWidth = labelMetrics.horizontalAdvance(QStringLiteral("00000000"));
        int y = xTitleTop + labelMetrics.height() + gap;
        for (int c = 0; c < m_curves.size(); ++c, y += labelMetrics.height()) {
            const CurveLook look = overlayLook(c);
            const QPointF from(area.left(), y + labelMetrics.height() / 2.0);
            const QPointF to(area.left() + sampleWidth, from.y());
            painter->setRenderHint(QPainter::Antialiasing, true);
            painter->setPen(QPen(look.colour, penWidth, look.style, Qt::FlatCap, Qt::RoundJoin));
            painter->drawLine(from, to);
            if (look.markers) {
                painter->setPen(QPen(look.colour, penWidth / 2));
                painter->setBrush(Qt::NoBrush);
                drawMarker(painter, (from + to) / 2, markerHalf);
            }
            painter->setPen(textColour);
            painter->drawText(
                QRect(area.left() + sampleWidth + gap, y,
                    area.right() - area.left() - sampleWidth - gap, labelMetrics.height()),
                Qt::AlignLeft | Qt::AlignVCenter,
                labelMetrics.elidedText(m_curves.at(c).label, Qt::ElideRight,
                    area.right() - area.left() - sampleWidth - gap));
        }
    }

    // The segments, each as one path broken where a value is not finite.
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setClipRect(area.adjusted(1, 1, 0, 0));
    painter->setBrush(Qt::NoBrush);
    for (int c = 0; c < m_curves.size(); ++c) {
        const CurveLook look = overlayLook(c);
        const QVector<ClotCurve::Segment> segments = m_curves.at(c).curve.segments();
        QList<QPointF> markers;
        double nextMarker = -std::numeric_limits<double>::infinity();
        for (int s = 0; s < segments.size(); ++s) {
            const ClotCurve::Segment &segment = segments.at(s);
            QPainterPath path;
            QList<QPointF> dots; // points without a neighbour to join
            // A few points per pixel column instead of every point: the
            // picture is the same, and the cost no longer grows with the
            // curve's length.
            ColumnReducer line(&path, &dots);
            for (qsizetype k = 0; k < segment.values.size(); ++k) {
                const double x = double(k) * segment.step + segment.start;
                const double y = segment.values.at(k);
                if (!std::isfinite(x) || !std::isfinite(y)) {
                    line.breakLine();
                    continue;
                }
                const QPointF at(clampPixel(xAxis.map(x, area.left(), area.right())),
                    clampPixel(yAxis.map(y, area.bottom(), area.top())));
                line.add(at);
                if (look.markers && overlay && at.x() >= nextMarker) {
                    markers << at;
                    nextMarker = at.x() + markerSpacing;
                }
            }
            line.breakLine();
            const QColor colour = overlay ? look.colour : curveColours[s % segmentColourCount];
            const Qt::PenStyle style = overlay ? look.style : Qt::SolidLine;
            if (!path.isEmpty()) { // not just the starts of single points
                painter->setPen(QPen(colour, penWidth, style, Qt::RoundCap, Qt::RoundJoin));
                painter->drawPath(path);
            }
            if (!dots.isEmpty()) {
                // A dot of twice the line's width across on each side: a round
                // cap on a point draws it in one call for all of them, where a
                // stroked ellipse each costs microseconds (a million one-point
                // segments).
                painter->setPen(QPen(colour, penWidth * 4, Qt::SolidLine, Qt::RoundCap));
                painter->drawPoints(dots.constData(), int(dots.size()));
            }
        }
        if (!markers.isEmpty()) {
            painter->setPen(QPen(look.colour, penWidth / 2));
            for (const QPointF &at : std::as_const(markers))
                drawMarker(painter, at, markerHalf);
        }
    }
}

QByteArray CurvePlot::image(Format format, const QSize &size, QString *error) const
{
    // Drawn and encoded in memory, where nothing can fail half-way; only the
    // finished bytes go to the output, whose every write is checked. (An image
    // writer or SVG generator that writes to a file itself loses the reason of
    // a failed write, and Qt's PNG encoder prints one of its own.)
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly)) {
        *error = buffer.errorString();
        return {};
    }
    if (format == Svg) {
        QSvgGenerator generator;
        generator.setOutputDevice(&buffer);
        generator.setSize(size);
        // CSS pixels: a browser shows the drawing at the size asked for.
        generator.setResolution(96);
        generator.setViewBox(QRect(QPoint(0, 0), size));
        generator.setTitle(m_title);
        QPainter painter;
        if (!painter.begin(&generator)) {
            *error = QStringLiteral("the SVG drawing could not be started");
            return {};
        }
        render(&painter, size);
        if (!painter.end()) {
            *error = QStringLiteral("the SVG drawing could not be finished");
            return {};
        }
        return bytes;
    }

    QImage picture(size, QImage::Format_RGB32);
    if (picture.isNull()) {
        *error = QStringLiteral("not enough memory for an image of %1x%2 pixels")
                     .arg(size.width())
                     .arg(size.height());
        return {};
    }
    {
        QPainter painter(&picture);
        render(&painter, size);
    }
    QImageWriter writer(&buffer, "png");
    if (!writer.write(picture)) {
        *error = QStringLiteral("the PNG image could not be encoded: ") + writer.errorString();
        return {};
    }
    return bytes;
}
