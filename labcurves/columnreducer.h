#ifndef COLUMNREDUCER_H
#define COLUMNREDUCER_H

#include <QtCore/qlist.h>
#include <QtCore/qpoint.h>

class QPainterPath;

// Thins the points of a line, given in pixels, to what a raster of pixel
// columns can show. Of the points that fall into one column one after the
// other it keeps the first, the lowest, the highest and the last, in their
// order along the line: the line through them reaches the same heights in
// that column and meets the neighbouring columns at the same points, so a
// curve of millions of points becomes a few points per column.
//
// The columns are a fraction of a pixel wide: a pen wider than a pixel paints
// beside each point, into the neighbouring columns, so a dropped point must
// lie close to the kept ones for the picture to stay the same. At a quarter
// of a pixel, what differs is the shading of the line's edge pixels.
//
// The kept points are added to a path, one subpath per unbroken run; a run of
// a single point, which a line cannot show, goes to the list of dots.
class ColumnReducer
{
public:
    static constexpr double ColumnWidth = 0.25; // pixels

    ColumnReducer(QPainterPath *path, QList<QPointF> *dots);

    void add(const QPointF &point);
    // The line stops here (a value that is not finite); the next point starts
    // a new run.
    void breakLine();

private:
    struct Kept
    {
        QPointF point;
        qint64 index = 0; // in the column's points, in running order
    };

    void flushColumn();
    void append(const QPointF &point);

    QPainterPath *m_path;
    QList<QPointF> *m_dots;
    qint64 m_runPoints = 0;
    QPointF m_runStart;
    double m_column = 0.0;
    qint64 m_count = 0; // points in the current column
    Kept m_first, m_lowest, m_highest, m_last;
};

#endif // COLUMNREDUCER_H
