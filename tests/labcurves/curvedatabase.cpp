/*
 * Builds data.db fixtures at schema version 3 for the labcurves tests. curveBlob() serialises a
 * curve with QDataStream, whose defaults are big-endian with 64-bit doubles. The layout is a
 * qint32 point type and a quint32 segment count (an 8-byte header), then for each segment its
 * start, its step and a quint32 point count (20 bytes), followed by 8 bytes per value.
 * CurveDatabase runs SQL through a TestDatabase on the named file, and createSchema() must run
 * before addPatient() or addCurve() on a new file.
 */
#include "curvedatabase.h"

#include <QtCore/qdatastream.h>
#include <QtCore/qiodevice.h>

QByteArray curveBlob(qint32 pointType, const QList<StoredSegment> &segments)
{
    QByteArray blob;
    QDataStream out(&blob, QIODevice::WriteOnly);
    // Worked size: one segment of two values takes 8 + 20 + 2 * 8 = 44 bytes.
    out << pointType << quint32(segments.size());
    for (const StoredSegment &segment : segments) {
        out << segment.start << segment.step << quint32(segment.values.size());
        for (double value : segment.values)
            out << value;
    }
    return blob;
}

CurveDatabase::CurveDatabase(const QString &fileName) : m_db(fileName) { }

bool CurveDatabase::createSchema() const
{
    // Statements run in this order and the first failure stops the rest; the result view needs
    // results and checkedResult to exist already. The curve statement keeps its SQL comments
    // inside its text, and fromUtf8 preserves their non-ASCII characters.
    const char *const schema[] = {
        "create table patient(id integer primary key, sampleNo text, date date, name text, "
        "sampleType text, hospitalNo text)",
        "create table version(version integer)",
        "insert into version values(3)",
        "create table results(id integer primary key, patientId integer references patient, "
        "item text, subitem text, version integer, abbr text, code text, date date, time time, "
        "result real, unit text, flag integer, displayOrder integer, lowerMarkLimit real, "
        "upperMarkLimit real)",
        "create table checkedResult(id integer primary key, patientId integer references "
        "patient, item text, subitem text, resultsId integer references results, "
        "unique(patientId, item, subitem) on conflict replace)",
        "create view result as select results.* from results, checkedResult where results.id = "
        "checkedResult.resultsId",
        "-- 测量曲线\ncreate table curve(\n\tid integer primary key,\n\tpatientId integer "
        "references patient,\n\titem text,\t\t-- 测量项目, 如PT\n\tversion integer,\t\t-- "
        "结果版本\n\tcurve blob\t\t-- 测量曲线\n\t)",
        "create table detail(id integer primary key, patientId integer references patient, item "
        "text, version integer, info text)",
    };
    for (const char *sql : schema) {
        if (!exec(QString::fromUtf8(sql)))
            return false;
    }
    return true;
}

bool CurveDatabase::exec(const QString &sql, const QVariantList &values) const
{
    return m_db.exec(sql, values);
}

// Every patient gets the same name. sampleNo and date are QVariants, so a test can store text,
// numbers or null.
bool CurveDatabase::addPatient(int id, const QVariant &sampleNo, const QVariant &date) const
{
    return exec(QStringLiteral("insert into patient(id, sampleNo, date, name) values(?, ?, ?, ?)"),
        {id, sampleNo, date, QStringLiteral("张三")});
}

// id is 64-bit so that tests can use the whole row-id range, and blob is a QVariant so that a null
// curve can be stored as well as a byte array.
bool CurveDatabase::addCurve(qint64 id, const QVariant &patientId, const QString &item, int version,
    const QVariant &blob) const
{
    return exec(QStringLiteral(
                    "insert into curve(id, patientId, item, version, curve) values(?, ?, ?, ?, ?)"),
        {id, patientId, item, version, blob});
}
