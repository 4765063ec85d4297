#ifndef CURVEPLOT_H
#define CURVEPLOT_H

#include "plotmodule.h"

#include <QtCore/qlist.h>
#include <QtCore/qsize.h>
#include <QtCore/qstring.h>

class QPainter;

// Draws curves into a rectangle of a paint device: title and caption, framed
// plot area with grid, ticks and their labels, axis titles, and each segment
// as a line of its own (segments are not joined across gaps). Values that are
// not finite break the line and are left out of the axis ranges, which fit
// all curves.
//
// A single curve shows each segment in its own colour. Several curves each
// get a colour, a line style and, from the sixth on, markers, so that they
// can be told apart in grey print too, and a legend below the plot names
// them.
class CurvePlot
{
public:
    // `derivative` (0, 1 or 2) is what the curves hold, for the axis title.
    CurvePlot(const QList<PlottedCurve> &curves, const QString &title, const QString &caption,
        int derivative);

    void render(QPainter *painter, const QSize &size) const;

    enum Format { Png, Svg };

    // The plot as the contents of an image file: rendered with QPainter on an
    // image (PNG) or through Qt SVG. Empty, with *error, when it cannot be made.
    [[nodiscard]] QByteArray image(Format format, const QSize &size, QString *error) const;

    // "Optical density", "First derivative of intensity (per second)", ...
    static QString yTitle(const QList<ClotCurve::PointType> &types, int derivative);

private:
    QList<PlottedCurve> m_curves;
    QString m_title;
    QString m_caption;
    int m_derivative = 0;
};

#endif // CURVEPLOT_H
