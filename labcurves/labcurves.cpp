#include "labcurves.h"
#include "csvwriter.h"
#include "curveblob.h"
#include "curvecatalogue.h"
#include "curveplot.h"

#include <analysisresult.h>

#include <QtCore/qfile.h>
#include <QtCore/qsavefile.h>

#include <cstdio>

namespace {

QByteArray text(const QVariant &value)
{
    return value.isNull() ? QByteArrayLiteral("-") : value.toString().toUtf8();
}

void appendColumn(QByteArray *line, const QByteArray &value, int width)
{
    *line += value;
    if (value.size() < width)
        line->append(width - value.size(), ' ');
    *line += ' ';
}

QByteArray listLine(const QByteArray &id, const QByteArray &patient, const QByteArray &sample,
    const QByteArray &date, const QByteArray &item, const QByteArray &version,
    const QByteArray &segments, const QByteArray &points)
{
    QByteArray line;
    appendColumn(&line, id, 8);
    appendColumn(&line, patient, 8);
    appendColumn(&line, sample, 8);
    appendColumn(&line, date, 10);
    appendColumn(&line, item, 6);
    appendColumn(&line, version, 7);
    appendColumn(&line, segments, 8);
    line += points;
    return line;
}

} // namespace

LabCurves::LabCurves(const CommandLine::Options &options) : m_options(options) { }

void LabCurves::printError(const QString &message)
{
    std::fprintf(stderr, "labcurves: %s\n", message.toUtf8().constData());
    std::fflush(stderr);
}

int LabCurves::fail(const QString &message)
{
    printError(message);
    return 1;
}

int LabCurves::run()
{
    switch (m_options.command) {
    case CommandLine::List:
        return list();
    case CommandLine::Export:
        return exportCurve();
    case CommandLine::Plot:
        return plot();
    default:
        return fail(QStringLiteral("no command"));
    }
}

int LabCurves::list()
{
    CurveCatalogue catalogue(m_options.database);
    if (!catalogue.open())
        return fail(catalogue.errorString());

    // One buffered stream of lines; a write error (disk full, closed pipe) is
    // seen at the end and fails the run.
    QByteArray out
        = listLine("curve", "patient", "sample", "date", "item", "version", "segments", "points")
        + '\n';
    const CurveCatalogue::Filter filter {m_options.date, m_options.sampleNo, m_options.item};
    const bool ok = catalogue.list(filter, [&out](const CurveEntry &entry) {
        const CurveBlob blob = CurveBlob::inspect(entry.blob);
        QByteArray line = listLine(QByteArray::number(entry.id), text(entry.patientId),
            text(entry.sampleNo), text(entry.date), text(entry.item), text(entry.version),
            QByteArray::number(blob.segmentCount), QByteArray::number(blob.points));
        if (!blob.isSound())
            line += "  damaged: " + blob.damage.toUtf8();
        out += line;
        out += '\n';
        if (out.size() > 64 * 1024) {
            std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
            out.resize(0);
        }
    });
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        return fail(QStringLiteral("cannot write the list to standard output"));
    if (!ok)
        return fail(catalogue.errorString());
    return 0;
}

bool LabCurves::load(CurveEntry *entry, ClotCurve *curve)
{
    CurveCatalogue catalogue(m_options.database);
    if (!catalogue.open()) {
        printError(catalogue.errorString());
        return false;
    }
    bool found = false;
    if (!catalogue.find(m_options.curveId, entry, &found)) {
        printError(catalogue.errorString());
        return false;
    }
    if (!found) {
        printError(QStringLiteral("%1: no curve with id %2")
                       .arg(m_options.database)
                       .arg(m_options.curveId));
        return false;
    }
    const CurveBlob blob = CurveBlob::inspect(entry->blob);
    if (!blob.isSound()) {
        printError(QStringLiteral("%1: curve %2 is damaged: %3; %4")
                       .arg(m_options.database)
                       .arg(m_options.curveId)
                       .arg(blob.damage, blob.readableText()));
        return false;
    }
    *curve = ClotCurve::fromBuffer(entry->blob);
    if (curve->size() != blob.points || curve->segments().size() != qsizetype(blob.segmentCount)) {
        printError(QStringLiteral("%1: curve %2 could not be decoded")
                       .arg(m_options.database)
                       .arg(m_options.curveId));
        return false;
    }
    if (m_options.opticalDensity)
        *curve = curve->toType(ClotCurve::OpticalDensity);
    return true;
}

int LabCurves::exportCurve()
{
    CurveEntry entry;
    ClotCurve curve;
    if (!load(&entry, &curve))
        return 1;

    if (m_options.output.isEmpty()) {
        QFile out;
        if (!out.open(stdout, QIODevice::WriteOnly) || !CsvWriter::write(curve, &out)
            || !out.flush())
            return fail(QStringLiteral("cannot write the curve to standard output"));
        return 0;
    }
    QSaveFile out(m_options.output);
    if (!out.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("cannot write %1: %2").arg(m_options.output, out.errorString()));
    if (!CsvWriter::write(curve, &out) || !out.commit())
        return fail(QStringLiteral("cannot write %1: %2").arg(m_options.output, out.errorString()));
    return 0;
}

int LabCurves::plot()
{
    CurveEntry entry;
    ClotCurve curve;
    if (!load(&entry, &curve))
        return 1;

    const QString title
        = QStringLiteral("%1 · sample %2 · %3 · result version %4 · curve %5")
              .arg(QString::fromUtf8(text(entry.item)), QString::fromUtf8(text(entry.sampleNo)),
                  QString::fromUtf8(text(entry.date)), QString::fromUtf8(text(entry.version)))
              .arg(entry.id);
    QString error;
    if (!CurvePlot(curve, title).save(m_options.output, m_options.size, &error))
        return fail(error);
    return 0;
}
