#ifndef CURVEBLOB_H
#define CURVEBLOB_H

#include <QtCore/qbytearray.h>
#include <QtCore/qstring.h>

// The layout of a stored curve as its bytes describe it, read without
// decoding the values. The library's reader fills whatever a damaged blob
// lacks with zeros; a tool that shows curves to people checking a doubtful
// result must instead refuse such a blob and say how much of it is there.
struct CurveBlob
{
    qint32 pointType = 0;
    quint32 segmentCount = 0; // as the header promises
    quint32 wholeSegments = 0; // segment records present in full
    qint64 points = 0; // values present in full
    QString damage; // empty when the blob is exactly one sound curve

    bool isSound() const { return damage.isEmpty(); }
    // "1 whole segment and 57 points could be read"
    QString readableText() const;

    static CurveBlob inspect(const QByteArray &blob);
};

#endif // CURVEBLOB_H
