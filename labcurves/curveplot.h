#ifndef CURVEPLOT_H
#define CURVEPLOT_H

#include <analysisresult.h>

#include <QtCore/qsize.h>
#include <QtCore/qstring.h>

class QPainter;

// Draws a curve into a rectangle of a paint device: title, framed plot area
// with grid, ticks and their labels, axis titles, and each segment as a line
// of its own (segments are not joined across gaps). Values that are not
// finite break the line and are left out of the axis ranges.
class CurvePlot
{
public:
    CurvePlot(const ClotCurve &curve, const QString &title);

    void render(QPainter *painter, const QSize &size) const;

    enum Format { Png, Svg };

    // The plot as the contents of an image file: rendered with QPainter on an
    // image (PNG) or through Qt SVG. Empty, with *error, when it cannot be made.
    [[nodiscard]] QByteArray image(Format format, const QSize &size, QString *error) const;

    static QString yTitle(ClotCurve::PointType type);

private:
    ClotCurve m_curve;
    QString m_title;
};

#endif // CURVEPLOT_H
