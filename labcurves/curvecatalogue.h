#ifndef CURVECATALOGUE_H
#define CURVECATALOGUE_H

#include "curvecodec_p.h"
#include "filekind.h"
#include "sqlitereader.h"

#include <QtCore/qbytearray.h>
#include <QtCore/qstring.h>
#include <QtCore/qvariant.h>

#include <functional>

// One row of the curve table with the patient it belongs to. A curve whose
// patient row is gone keeps null sample number and date.
struct CurveEntry
{
    qint64 id = 0;
    QVariant patientId;
    QVariant sampleNo;
    QVariant date;
    QVariant item;
    QVariant version;
    QByteArray blob;
};

// A row of the results table: one computed value of a test (sub-item PT.T,
// PT.INR, ...).
struct StoredResult
{
    QVariant subitem;
    QVariant result;
    QVariant unit;
    QVariant flag;
};

// The stored curves of one data.db, opened read-only on a connection of its
// own. open() checks that the file is a data database at version 3 (a curve
// table with a result version, and the patient table) before anything is read.
class CurveCatalogue
{
public:
    struct Filter
    {
        QString date; // YYYY-MM-DD, as the patient table keeps days
        QString sampleNo;
        QString item;
    };

    explicit CurveCatalogue(const QString &fileName);
    ~CurveCatalogue();
    CurveCatalogue(const CurveCatalogue &) = delete;
    CurveCatalogue &operator=(const CurveCatalogue &) = delete;

    [[nodiscard]] bool open();
    QString errorString() const { return m_error; }
    // The database file as open() found it (to keep an output from replacing it).
    FileKind fileKind() const { return m_kind; }

    // Calls `visit` for every matching curve, ordered by date, sample number
    // (numerically first, as the workstation numbers samples) and curve id.
    bool list(const Filter &filter, const std::function<void(const CurveEntry &)> &visit);
    // The same curves in the same order, each with the layout of its blob
    // (entry.blob stays empty).
    bool listLayouts(const Filter &filter,
        const std::function<void(const CurveEntry &, const CurveCodec::Inspection &)> &visit);
    // False with an error when the query fails; true with *found false when
    // there is no such curve.
    bool find(qint64 id, CurveEntry *entry, bool *found);
    // The results computed from the curve: those of its patient, item and
    // result version, in the order they were saved.
    bool results(const CurveEntry &entry, QList<StoredResult> *rows);
    // Whether there is a results table to read: a data.db put together by
    // hand may lack it, and its curves can be drawn all the same.
    bool hasResultsTable();

private:
    bool fail(const QString &message);
    // A failed statement: what was being done, and SQLite's reason, in words
    // for the user where SQLite's own would mislead.
    bool failQuery(const QString &what, const SqliteError &error);
    bool checkSchema();
    QStringList columns(const QString &table, bool *ok);
    int recordedVersion();

    QString m_fileName;
    SqliteConnection m_db;
    QString m_error;
    FileKind m_kind;
};

#endif // CURVECATALOGUE_H
