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

// Distinct, saturated colours for the segments; text, frame and grid are grey,
// so that a curve stands out (and tests can find it by its colour).
const QColor segmentColours[] = {QColor(0x1f, 0x5f, 0xbf), QColor(0xd9, 0x54, 0x1a),
    QColor(0x2a, 0x9d, 0x4b), QColor(0x8e, 0x44, 0xad)};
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

Ranges finiteRanges(const ClotCurve &curve)
{
    Ranges r;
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
    return r;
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

CurvePlot::CurvePlot(const ClotCurve &curve, const QString &title) : m_curve(curve), m_title(title)
{ }

QString CurvePlot::yTitle(ClotCurve::PointType type)
{
    return type == ClotCurve::OpticalDensity ? QStringLiteral("Optical density")
                                             : QStringLiteral("Intensity");
}

void CurvePlot::render(QPainter *painter, const QSize &size) const
{
    const int unit = std::min(size.width(), size.height());
    const QFont labelFont = pixelFont(unit / 50);
    const QFont titleFont = pixelFont(unit / 38, true);
    const QFontMetrics labelMetrics(labelFont, painter->device());
    const QFontMetrics titleMetrics(titleFont, painter->device());

    const Ranges ranges = finiteRanges(m_curve);
    const PlotAxis xAxis(ranges.minX, ranges.maxX, std::max(2, size.width() / 150));
    const PlotAxis yAxis(ranges.minY, ranges.maxY, std::max(2, size.height() / 100));

    int widestYLabel = 0;
    for (double tick : yAxis.ticks())
        widestYLabel = std::max(widestYLabel, labelMetrics.horizontalAdvance(yAxis.label(tick)));
    const int gap = labelMetrics.height() / 2;
    const int tickLength = gap;
    const int left = gap + labelMetrics.height() + gap + widestYLabel + gap + tickLength;
    const int top = gap + titleMetrics.height() + gap;
    const int right
        = size.width() - gap - labelMetrics.horizontalAdvance(QStringLiteral("0000")) / 2;
    const int bottom = size.height()
        - (gap + labelMetrics.height() + gap + labelMetrics.height() + tickLength + gap);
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

    // Titles: the plot's above the area, the axes' below and to the left.
    painter->setRenderHint(QPainter::TextAntialiasing, true);
    painter->setPen(textColour);
    painter->setFont(titleFont);
    painter->drawText(QRect(area.left(), gap, area.width(), titleMetrics.height()),
        Qt::AlignHCenter | Qt::AlignVCenter, m_title);
    painter->setFont(labelFont);
    painter->drawText(QRect(area.left(), size.height() - gap - labelMetrics.height(), area.width(),
                          labelMetrics.height()),
        Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("Time (s)"));
    painter->save();
    painter->translate(gap, area.center().y());
    painter->rotate(-90);
    painter->drawText(QRect(-area.height() / 2, 0, area.height(), labelMetrics.height()),
        Qt::AlignHCenter | Qt::AlignVCenter, yTitle(m_curve.type()));
    painter->restore();

    // The segments, each as one path broken where a value is not finite.
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setClipRect(area.adjusted(1, 1, 0, 0));
    painter->setBrush(Qt::NoBrush);
    const qreal penWidth = std::max(2.0, unit / 400.0);
    const QVector<ClotCurve::Segment> segments = m_curve.segments();
    for (int s = 0; s < segments.size(); ++s) {
        const ClotCurve::Segment &segment = segments.at(s);
        QPainterPath path;
        QList<QPointF> dots; // points without a neighbour to join
        // A few points per pixel column instead of every point: the picture
        // is the same, and the cost no longer grows with the curve's length.
        ColumnReducer line(&path, &dots);
        for (qsizetype k = 0; k < segment.values.size(); ++k) {
            const double x = double(k) * segment.step + segment.start;
            const double y = segment.values.at(k);
            if (!std::isfinite(x) || !std::isfinite(y)) {
                line.breakLine();
                continue;
            }
            line.add(QPointF(clampPixel(xAxis.map(x, area.left(), area.right())),
                clampPixel(yAxis.map(y, area.bottom(), area.top()))));
        }
        line.breakLine();
        const QColor colour = segmentColours[s % std::size(segmentColours)];
        if (!path.isEmpty()) { // not just the starts of single points
            painter->setPen(QPen(colour, penWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter->drawPath(path);
        }
        if (!dots.isEmpty()) {
            // A dot of twice the line's width across on each side: a round cap
            // on a point draws it in one call for all of them, where a stroked
            // ellipse each costs microseconds (a million one-point segments).
            painter->setPen(QPen(colour, penWidth * 4, Qt::SolidLine, Qt::RoundCap));
            painter->drawPoints(dots.constData(), int(dots.size()));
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
