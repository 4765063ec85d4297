#include "labcurves.h"
#include "csvwriter.h"
#include "curveblob.h"
#include "curvecatalogue.h"
#include "curveplot.h"
#include "outputfile.h"
#include "printabletext.h"

#include <analysisresult.h>

#include <QtCore/qfileinfo.h>

#include <cstdio>

namespace {

// A stored value as a list shows it: one line, whatever the value holds.
QByteArray text(const QVariant &value)
{
    return value.isNull() ? QByteArrayLiteral("-")
                          : PrintableText::unambiguous(value.toString()).toUtf8();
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
    // Names from the command line and texts from the database can hold
    // control characters; a message stays one line all the same.
    std::fprintf(stderr, "labcurves: %s\n", PrintableText::oneLine(message).toUtf8().constData());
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

    OutputFile out(QLatin1String(OutputFile::StandardOutputName));
    if (!out.open())
        return writeFailed(out, "the list");
    // Lines gathered into chunks; the first write that fails (disk full,
    // closed pipe) ends the listing.
    QByteArray chunk
        = listLine("curve", "patient", "sample", "date", "item", "version", "segments", "points")
        + '\n';
    bool written = true;
    const CurveCatalogue::Filter filter {m_options.date, m_options.sampleNo, m_options.item};
    const bool ok = catalogue.list(filter, [&](const CurveEntry &entry) {
        if (!written)
            return;
        const CurveBlob blob = CurveBlob::inspect(entry.blob);
        QByteArray line = listLine(QByteArray::number(entry.id), text(entry.patientId),
            text(entry.sampleNo), text(entry.date), text(entry.item), text(entry.version),
            QByteArray::number(blob.segmentCount), QByteArray::number(blob.points));
        if (!blob.isSound())
            line += "  damaged: " + blob.damage.toUtf8();
        chunk += line;
        chunk += '\n';
        if (chunk.size() > 64 * 1024) {
            written = out.write(chunk);
            chunk.resize(0);
        }
    });
    if (!written || !out.write(chunk) || !out.commit())
        return writeFailed(out, "the list");
    if (!ok)
        return fail(catalogue.errorString());
    return 0;
}

int LabCurves::writeFailed(const OutputFile &out, const char *what)
{
    if (out.isStandardOutput())
        return fail(QStringLiteral("cannot write %1 to standard output: %2")
                        .arg(QLatin1String(what), out.errorString()));
    return fail(QStringLiteral("cannot write %1: %2").arg(out.name(), out.errorString()));
}

bool LabCurves::load(OutputFile *out, CurveEntry *entry, ClotCurve *curve)
{
    // The output is looked at before any work is done, and again once the
    // database is known, so that it cannot replace the database itself.
    if (!out->check()) {
        writeFailed(*out, "the curve");
        return false;
    }
    CurveCatalogue catalogue(m_options.database);
    if (!catalogue.open()) {
        printError(catalogue.errorString());
        return false;
    }
    if (!out->check(catalogue.fileKind())) {
        writeFailed(*out, "the curve");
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
    entry->blob.clear(); // a long curve is held once, decoded, from here on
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
    OutputFile out(m_options.output.isEmpty() ? QLatin1String(OutputFile::StandardOutputName)
                                              : m_options.output);
    CurveEntry entry;
    ClotCurve curve;
    if (!load(&out, &entry, &curve))
        return 1;
    if (!out.open() || !CsvWriter::write(curve, &out) || !out.commit())
        return writeFailed(out, "the curve");
    return 0;
}

int LabCurves::plot()
{
    OutputFile out(m_options.output);
    CurveEntry entry;
    ClotCurve curve;
    if (!load(&out, &entry, &curve))
        return 1;

    const QString title
        = QStringLiteral("%1 · sample %2 · %3 · result version %4 · curve %5")
              .arg(QString::fromUtf8(text(entry.item)), QString::fromUtf8(text(entry.sampleNo)),
                  QString::fromUtf8(text(entry.date)), QString::fromUtf8(text(entry.version)))
              .arg(entry.id);
    const bool svg = !out.isStandardOutput()
        && QFileInfo(m_options.output).suffix().compare(QLatin1String("svg"), Qt::CaseInsensitive)
            == 0;
    QString error;
    const QByteArray image
        = CurvePlot(curve, title)
              .image(svg ? CurvePlot::Svg : CurvePlot::Png, m_options.size, &error);
    if (image.isEmpty())
        return fail(QStringLiteral("cannot draw %1: %2").arg(m_options.output, error));
    if (!out.open() || !out.write(image) || !out.commit())
        return writeFailed(out, "the plot");
    return 0;
}
