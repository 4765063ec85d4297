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

    // Rendered with QPainter on an image (PNG) or through Qt SVG, by the file
    // name's suffix, into a temporary file that replaces `fileName` only when
    // complete. False with *error when the file cannot be written.
    bool save(const QString &fileName, const QSize &size, QString *error) const;

    static QString yTitle(ClotCurve::PointType type);

private:
    ClotCurve m_curve;
    QString m_title;
};

#endif // CURVEPLOT_H
