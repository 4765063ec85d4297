#include "curvecatalogue.h"

#include <QtCore/qfileinfo.h>
#include <QtCore/qhash.h>

#include <cstring>

namespace {

// SQLite's primary result codes.
constexpr int SqliteReadOnly = 8;
constexpr int SqliteCorrupt = 11;
constexpr int SqliteNotADatabase = 26;

const QString selectColumns
    = QStringLiteral("select c.id, c.patientId, p.sampleNo, p.date, c.item, c.version, c.curve ");
const QString selectCurves
    = selectColumns + QStringLiteral("from curve c left join patient p on p.id = c.patientId");
// The curve table has no index on patientId. With a condition on the patient,
// SQLite turns the left join into an inner one and walks the patients of the
// day first, scanning every curve for each of them (seconds for one day of a
// large file); a cross join keeps the curves outside and finds each one's
// patient by its row id. Curves without a patient cannot match such a filter.
const QString selectCurvesOfPatients
    = selectColumns + QStringLiteral("from curve c cross join patient p on p.id = c.patientId");

// The sorted columns without the blob.
const QString selectMetadata = QStringLiteral(
    "select c.id, c.patientId, p.sampleNo, p.date, c.item, c.version from curve c left join "
    "patient p on p.id = c.patientId order by p.date, cast(p.sampleNo as integer), p.sampleNo, "
    "c.id");

CurveEntry entryFrom(const SqliteStatement &query)
{
    CurveEntry entry;
    entry.id = query.value(0).toLongLong();
    entry.patientId = query.value(1);
    entry.sampleNo = query.value(2);
    entry.date = query.value(3);
    entry.item = query.value(4);
    entry.version = query.value(5);
    if (query.columnCount() > 6)
        entry.blob = query.value(6).toByteArray();
    return entry;
}

} // namespace

CurveCatalogue::CurveCatalogue(const QString &fileName) : m_fileName(fileName) { }

CurveCatalogue::~CurveCatalogue() = default;

bool CurveCatalogue::fail(const QString &message)
{
    m_error = m_fileName + QStringLiteral(": ") + message;
    return false;
}

bool CurveCatalogue::open()
{
    // SQLite would create a missing file even read-only in some builds, and its
    // own message ("unable to open database file") does not say why. A FIFO
    // would stop its open until a writer comes, and a device is no database:
    // the file and the journal SQLite would read with it are looked at first.
    m_kind = FileKind::of(m_fileName);
    if (m_kind.error != 0)
        return fail(QString::fromLocal8Bit(std::strerror(m_kind.error)));
    if (!m_kind.exists())
        return fail(QStringLiteral("no such file"));
    if (!m_kind.isRegular())
        return fail(m_kind.description() + QStringLiteral(", not a database file"));
    for (const char *suffix : {"-journal", "-wal", "-shm"}) {
        const QString companion = m_fileName + QLatin1String(suffix);
        const FileKind kind = FileKind::of(companion);
        if (kind.exists() && !kind.isRegular()) {
            m_error = companion + QStringLiteral(": ") + kind.description()
                + QStringLiteral(", not a file SQLite can read beside ") + m_fileName;
            return false;
        }
    }

    if (!m_db.open(m_fileName))
        return fail(QStringLiteral("cannot open: ") + m_db.lastError().text());
    return checkSchema();
}

bool CurveCatalogue::failQuery(const QString &what, const SqliteError &error)
{
    const int code = error.primaryCode();
    // A read-only connection cannot roll back what a writer left half-done,
    // and SQLite then says "attempt to write a readonly database".
    if (code == SqliteReadOnly) {
        const QFileInfo journal(m_fileName + QStringLiteral("-journal"));
        if (journal.isFile() && journal.size() > 0)
            return fail(QStringLiteral("a change to this database was not finished (%1 is left "
                                       "over); run dbupdate or start the workstation "
                                       "application once to repair it, then try again")
                            .arg(journal.fileName()));
    }
    if (code == SqliteCorrupt)
        return fail(QStringLiteral("the database is damaged (%1)").arg(error.databaseText));
    return fail(what + error.text());
}

QStringList CurveCatalogue::columns(const QString &table, bool *ok)
{
    QStringList names;
    SqliteStatement query(m_db);
    *ok = query.prepare(QStringLiteral("pragma table_info(%1)").arg(table));
    if (*ok) {
        while (query.next())
            names << query.value(1).toString().toLower();
        *ok = !query.lastError().isValid();
    }
    if (!*ok) {
        const SqliteError error = query.lastError();
        if (error.code == SqliteNotADatabase)
            fail(QStringLiteral("not a SQLite database (%1)").arg(error.databaseText));
        else
            failQuery(QStringLiteral("cannot read the schema: "), error);
    }
    return names;
}

int CurveCatalogue::recordedVersion()
{
    SqliteStatement query(m_db);
    if (query.prepare(QStringLiteral("select max(version) from version")) && query.next())
        return query.value(0).toInt();
    return 0;
}

bool CurveCatalogue::checkSchema()
{
    bool ok = false;
    const QStringList curve = columns(QStringLiteral("curve"), &ok);
    if (!ok)
        return false;
    if (curve.isEmpty())
        return fail(QStringLiteral("no curve table (not a data database?)"));
    for (const char *name : {"id", "patientid", "item", "version", "curve"}) {
        if (!curve.contains(QLatin1String(name)))
            return fail(QStringLiteral("the curve table has no %1 column: data.db records version "
                                       "%2, run dbupdate to bring it to version 3")
                            .arg(QLatin1String(name))
                            .arg(recordedVersion()));
    }
    const QStringList patient = columns(QStringLiteral("patient"), &ok);
    if (!ok)
        return false;
    for (const char *name : {"id", "sampleno", "date"}) {
        if (!patient.contains(QLatin1String(name)))
            return fail(patient.isEmpty() ? QStringLiteral("no patient table")
                                          : QStringLiteral("the patient table has no %1 column")
                                                .arg(QLatin1String(name)));
    }
    return true;
}

bool CurveCatalogue::list(
    const Filter &filter, const std::function<void(const CurveEntry &)> &visit)
{
    QStringList conditions;
    if (!filter.date.isEmpty())
        conditions << QStringLiteral("p.date = :date");
    if (!filter.sampleNo.isEmpty())
        conditions << QStringLiteral("p.sampleNo = :sampleNo");
    if (!filter.item.isEmpty())
        conditions << QStringLiteral("c.item = :item");
    const bool byPatient = !filter.date.isEmpty() || !filter.sampleNo.isEmpty();
    QString statement = byPatient ? selectCurvesOfPatients : selectCurves;
    if (!conditions.isEmpty())
        statement += QStringLiteral(" where ") + conditions.join(QStringLiteral(" and "));
    statement += QStringLiteral(" order by p.date, cast(p.sampleNo as integer), p.sampleNo, c.id");

    SqliteStatement query(m_db);
    if (!query.prepare(statement))
        return failQuery(QStringLiteral("cannot list the curves: "), query.lastError());
    if (!filter.date.isEmpty())
        query.bindValue(":date", filter.date);
    if (!filter.sampleNo.isEmpty())
        query.bindValue(":sampleNo", filter.sampleNo);
    if (!filter.item.isEmpty())
        query.bindValue(":item", filter.item);
    while (query.next())
        visit(entryFrom(query));
    if (query.lastError().isValid())
        return failQuery(QStringLiteral("cannot list the curves: "), query.lastError());
    return true;
}

bool CurveCatalogue::listLayouts(const Filter &filter,
    const std::function<void(const CurveEntry &, const CurveCodec::Inspection &)> &visit)
{
    if (!filter.date.isEmpty() || !filter.sampleNo.isEmpty() || !filter.item.isEmpty()) {
        // A filter leaves few rows to sort: one statement.
        return list(filter,
            [&visit](const CurveEntry &entry) { visit(entry, CurveCodec::inspect(entry.blob)); });
    }

    // All curves: sorting whole rows, blobs included, spills to temporary
    // files and costs more than the rest of the listing. The blobs are read
    // in storage order first and only their layouts kept; the sort then
    // carries the short columns. One read transaction sees both passes as
    // one state of the file.
    if (!m_db.beginRead())
        return failQuery(QStringLiteral("cannot list the curves: "), m_db.lastError());
    const auto finish = [this](bool ok) {
        m_db.endRead();
        return ok;
    };
    QHash<qint64, CurveCodec::Inspection> layouts;
    {
        SqliteStatement query(m_db);
        if (!query.prepare(QStringLiteral("select id, curve from curve")))
            return finish(failQuery(QStringLiteral("cannot list the curves: "), query.lastError()));
        while (query.next())
            layouts.insert(
                query.value(0).toLongLong(), CurveCodec::inspect(query.value(1).toByteArray()));
        if (query.lastError().isValid())
            return finish(failQuery(QStringLiteral("cannot list the curves: "), query.lastError()));
    }
    SqliteStatement query(m_db);
    if (!query.prepare(selectMetadata))
        return finish(failQuery(QStringLiteral("cannot list the curves: "), query.lastError()));
    while (query.next()) {
        const CurveEntry entry = entryFrom(query);
        visit(entry, layouts.take(entry.id));
    }
    if (query.lastError().isValid())
        return finish(failQuery(QStringLiteral("cannot list the curves: "), query.lastError()));
    return finish(true);
}

bool CurveCatalogue::find(qint64 id, CurveEntry *entry, bool *found)
{
    *found = false;
    SqliteStatement query(m_db);
    if (!query.prepare(selectCurves + QStringLiteral(" where c.id = :id"))) // id is unique
        return failQuery(QStringLiteral("cannot read curve %1: ").arg(id), query.lastError());
    query.bindValue(":id", id);
    if (query.next()) {
        *entry = entryFrom(query);
        *found = true;
    } else if (query.lastError().isValid()) {
        return failQuery(QStringLiteral("cannot read curve %1: ").arg(id), query.lastError());
    }
    return true;
}

bool CurveCatalogue::hasResultsTable()
{
    bool ok = false;
    return !columns(QStringLiteral("results"), &ok).isEmpty() && ok;
}

bool CurveCatalogue::results(const CurveEntry &entry, QList<StoredResult> *rows)
{
    rows->clear();
    bool ok = false;
    const QStringList columns = this->columns(QStringLiteral("results"), &ok);
    if (!ok)
        return false;
    for (const char *name :
        {"patientid", "item", "subitem", "version", "result", "unit", "flag", "displayorder"}) {
        if (!columns.contains(QLatin1String(name)))
            return fail(columns.isEmpty() ? QStringLiteral("no results table")
                                          : QStringLiteral("the results table has no %1 column")
                                                .arg(QLatin1String(name)));
    }
    SqliteStatement query(m_db);
    const QString what = QStringLiteral("cannot read the results of curve %1: ").arg(entry.id);
    if (!query.prepare(QStringLiteral(
            "select subitem, result, unit, flag from results where patientId = :patientId and "
            "item = :item and version = :version order by id")))
        return failQuery(what, query.lastError());
    query.bindValue(":patientId", entry.patientId);
    query.bindValue(":item", entry.item);
    query.bindValue(":version", entry.version);
    while (query.next())
        rows->append({query.value(0), query.value(1), query.value(2), query.value(3)});
    if (query.lastError().isValid())
        return failQuery(what, query.lastError());
    return true;
}
