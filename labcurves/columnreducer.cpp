/*
 * Implements the column thinning. add collects the four kept points of the current column,
 * flushColumn writes them in line order through append, and append turns them into path segments.
 * breakLine flushes the column and ends the run, sending a run of one point to the dots.
 */
#include "columnreducer.h"

#include <QtGui/qpainterpath.h>

#include <algorithm>
#include <cmath>

ColumnReducer::ColumnReducer(QPainterPath *path, QList<QPointF> *dots) : m_path(path), m_dots(dots)
{ }

void ColumnReducer::add(const QPointF &point)
{
    // With ColumnWidth 0.25, x = 10.3 gives column 41 and x = -0.1 gives column -1, since floor
    // rounds down.
    const double column = std::floor(point.x() / ColumnWidth);
    if (m_count > 0 && column != m_column)
        flushColumn();
    if (m_count == 0) {
        m_column = column;
        m_first = m_lowest = m_highest = m_last = Kept {point, 0};
        m_count = 1;
        return;
    }
    const Kept kept {point, m_count++};
    m_last = kept;
    // Strict comparisons: of equal heights the earliest is kept.
    if (point.y() < m_lowest.point.y())
        m_lowest = kept;
    if (point.y() > m_highest.point.y())
        m_highest = kept;
}

void ColumnReducer::breakLine()
{
    flushColumn();
    // Checked after the flush, since that flush may have added the run's only point.
    if (m_runPoints == 1)
        m_dots->append(m_runStart);
    m_runPoints = 0;
}

void ColumnReducer::flushColumn()
{
    if (m_count == 0)
        return;
    // One point may hold several roles, e.g. the first that is also the lowest; after sorting by
    // index its copies sit together and only one is appended.
    Kept kept[] = {m_first, m_lowest, m_highest, m_last};
    std::sort(std::begin(kept), std::end(kept),
        [](const Kept &a, const Kept &b) { return a.index < b.index; });
    qint64 previous = -1;
    for (const Kept &k : kept) {
        if (k.index != previous)
            append(k.point);
        previous = k.index;
    }
    m_count = 0;
}

void ColumnReducer::append(const QPointF &point)
{
    if (m_runPoints == 0) {
        m_path->moveTo(point);
        m_runStart = point;
    } else {
        m_path->lineTo(point);
    }
    ++m_runPoints;
}
