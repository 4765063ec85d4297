#ifndef CURVEDATABASE_H
#define CURVEDATABASE_H

#include <QtCore/qbytearray.h>
#include <QtCore/qlist.h>
#include <QtCore/qstring.h>
#include <QtCore/qvariant.h>

#include "testdatabase.h"

// A segment as the stored form holds it: start, step and the values.
struct StoredSegment
{
    double start;
    double step;
    QList<double> values;
};

// The stored form of a curve, written here byte by byte (big-endian), apart
// from the library's own writer, so that a fault in either shows.
QByteArray curveBlob(qint32 pointType, const QList<StoredSegment> &segments);

// A data.db for the test to fill; createSchema() makes it what dbupdate leaves
// at version 3 (patient, curve, detail, results, checkedResult, the result view
// and the version table).
class CurveDatabase
{
public:
    explicit CurveDatabase(const QString &fileName);

    bool createSchema() const;
    bool exec(const QString &sql, const QVariantList &values = {}) const;
    bool addPatient(int id, const QVariant &sampleNo, const QVariant &date) const;
    bool addCurve(qint64 id, const QVariant &patientId, const QString &item, int version,
        const QVariant &blob) const;

private:
    TestDatabase m_db;
};

#endif // CURVEDATABASE_H
