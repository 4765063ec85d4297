/*
 * Carries out each command: it opens the catalogue and the output, reads and checks curves,
 * converts them as the options ask, and writes a list, CSV, a plot image or a results table. Each
 * error is printed to standard error as one line starting with "labcurves:", and the command then
 * returns 1; success returns 0. In export, plot and results the output is opened only after the
 * curves it needs have been read and found sound.
 */
#include "labcurves.h"
#include "csvwriter.h"
#include "curvecatalogue.h"
#include "curvecodec_p.h"
#include "curvederivative.h"
#include "curvelistwriter.h"
#include "outputfile.h"
#include "plotmodule.h"
#include "printabletext.h"

#include <clotcurve.h>

#include <QtCore/qfileinfo.h>

#include <cstdio>

namespace {

// A stored value as a title or table shows it: one line, whatever it holds.
QString text(const QVariant &value)
{
    // A null value, as opposed to an empty text, shows as "-".
    return value.isNull() ? QStringLiteral("-") : PrintableText::unambiguous(value.toString());
}

// A result value as exact as stored: the shortest form of a real, or the
// text that the column happens to hold.
QString resultText(const QVariant &value)
{
    // Only a real goes through CsvWriter::number; integers and texts go through text(), so a null
    // result also shows as "-".
    if (value.typeId() == QMetaType::Double)
        return QString::fromLatin1(CsvWriter::number(value.toDouble()));
    return text(value);
}

// "PT.T 12.3 s · PT.INR 1.07"
QString resultsCaption(const QList<StoredResult> &rows)
{
    QStringList parts;
    for (const StoredResult &row : rows) {
        // For example, subitem PT.T, result 12.3 and unit s give "PT.T 12.3 s". The unit is left
        // out when it is null or empty, and no rows give an empty caption.
        QString part = text(row.subitem) + QLatin1Char(' ') + resultText(row.result);
        if (!row.unit.isNull() && !row.unit.toString().isEmpty())
            part += QLatin1Char(' ') + text(row.unit);
        parts << part;
    }
    return parts.join(QStringLiteral(" · "));
}

// Pads by the length of the QString, not by its UTF-8 bytes. For example, "unit" in width 8 gets
// four spaces and then the separator. A longer value is not cut; it pushes the later columns to
// the right. One space always follows the value.
void appendColumn(QByteArray *line, const QString &value, int width)
{
    const QByteArray bytes = value.toUtf8();
    *line += bytes;
    if (value.size() < width)
        line->append(width - value.size(), ' ');
    *line += ' ';
}

} // namespace

LabCurves::LabCurves(const CommandLine::Options &options, const PlotModule *plotModule)
    : m_options(options), m_plotModule(plotModule)
{ }

void LabCurves::printError(const QString &message)
{
    // Names from the command line and texts from the database can hold
    // control characters; a message stays one line all the same.
    std::fprintf(stderr, "labcurves: %s\n", PrintableText::oneLine(message).toUtf8().constData());
    std::fflush(stderr);
}

// Returns 1, so a command can return fail(...) directly as its exit status.
int LabCurves::fail(const QString &message)
{
    printError(message);
    return 1;
}

// Export with no ids writes every curve that matches the filter; with ids, it writes only the
// first one.
int LabCurves::run()
{
    switch (m_options.command) {
    case CommandLine::List:
        return list();
    case CommandLine::Export:
        return m_options.curveIds.isEmpty() ? exportMatching() : exportCurve();
    case CommandLine::Plot:
        return plot();
    case CommandLine::Results:
        return results();
    default:
        return fail(QStringLiteral("no command"));
    }
}

int LabCurves::list()
{
    CurveCatalogue catalogue(m_options.database);
    if (!catalogue.open())
        return fail(catalogue.errorString());

    // Here the output is opened before the listing starts, and each entry is written as it is
    // found.
    OutputFile out(QLatin1String(OutputFile::StandardOutputName));
    if (!out.open())
        return writeFailed(out, "the list");
    CurveListWriter writer(m_options.format, &out);
    const CurveCatalogue::Filter filter {m_options.date, m_options.sampleNo, m_options.item};
    const bool ok = catalogue.listLayouts(
        filter, [&writer](const CurveEntry &entry, const CurveCodec::Inspection &blob) {
            writer.add(entry, blob);
        });
    // A write failure is reported before a catalogue failure. When the catalogue fails part-way,
    // the entries listed so far have already been committed.
    if (!writer.finish() || !out.commit())
        return writeFailed(out, "the list");
    if (!ok)
        return fail(catalogue.errorString());
    return 0;
}

int LabCurves::writeFailed(const OutputFile &out, const char *what)
{
    // Standard output is named as such; a file is named by its path.
    if (out.isStandardOutput())
        return fail(QStringLiteral("cannot write %1 to standard output: %2")
                        .arg(QLatin1String(what), out.errorString()));
    return fail(QStringLiteral("cannot write %1: %2").arg(out.name(), out.errorString()));
}

bool LabCurves::open(CurveCatalogue *catalogue, OutputFile *out, const char *what)
{
    // The output is looked at before any work is done, and again once the
    // database is known, so that it cannot replace the database itself.
    if (out && !out->check()) {
        writeFailed(*out, what);
        return false;
    }
    // Results passes no output, so only the catalogue is opened.
    if (!catalogue->open()) {
        printError(catalogue->errorString());
        return false;
    }
    if (out && !out->check(catalogue->fileKind())) {
        writeFailed(*out, what);
        return false;
    }
    return true;
}

bool LabCurves::find(CurveCatalogue *catalogue, qint64 id, CurveEntry *entry)
{
    bool found = false;
    // Both a failed query and an id that is not present print their own message, so callers only
    // return false.
    if (!catalogue->find(id, entry, &found)) {
        printError(catalogue->errorString());
        return false;
    }
    if (!found) {
        printError(QStringLiteral("%1: no curve with id %2").arg(m_options.database).arg(id));
        return false;
    }
    return true;
}

bool LabCurves::load(CurveCatalogue *catalogue, qint64 id, CurveEntry *entry, ClotCurve *curve)
{
    if (!find(catalogue, id, entry))
        return false;
    // The blob is inspected before it is decoded, so a damaged curve is refused with what is wrong
    // with it and a readable form of its bytes.
    const CurveCodec::Inspection blob = CurveCodec::inspect(entry->blob);
    if (!blob.isSound()) {
        printError(QStringLiteral("%1: curve %2 is damaged: %3; %4")
                       .arg(m_options.database)
                       .arg(id)
                       .arg(blob.damage, blob.readableText()));
        return false;
    }
    *curve = ClotCurve::fromBuffer(entry->blob);
    // A sound curve is refused (with the library's own warning) only for
    // being longer than the library stores.
    const bool tooLong = entry->blob.size() > ClotCurve::MaxStoredSize;
    entry->blob.clear(); // a long curve is held once, decoded, from here on
    if (tooLong) {
        printError(
            QStringLiteral("%1: curve %2 could not be decoded").arg(m_options.database).arg(id));
        return false;
    }
    *curve = converted(*curve);
    return true;
}

ClotCurve LabCurves::converted(const ClotCurve &curve) const
{
    // The derivative of the optical density, when both are asked for.
    const ClotCurve readings
        = m_options.opticalDensity ? curve.toType(ClotCurve::OpticalDensity) : curve;
    return CurveDerivative::of(readings, m_options.derivative);
}

int LabCurves::exportCurve()
{
    // An empty output option means standard output.
    OutputFile out(m_options.output.isEmpty() ? QLatin1String(OutputFile::StandardOutputName)
                                              : m_options.output);
    CurveCatalogue catalogue(m_options.database);
    CurveEntry entry;
    ClotCurve curve;
    // open and load print their own messages, so only the exit status is returned here.
    if (!open(&catalogue, &out, "the curve")
        || !load(&catalogue, m_options.curveIds.constFirst(), &entry, &curve))
        return 1;
    // The CSV is written only once the curve has been decoded and converted.
    if (!out.open() || !CsvWriter::write(curve, &out) || !out.commit())
        return writeFailed(out, "the curve");
    return 0;
}

int LabCurves::exportMatching()
{
    OutputFile out(m_options.output.isEmpty() ? QLatin1String(OutputFile::StandardOutputName)
                                              : m_options.output);
    CurveCatalogue catalogue(m_options.database);
    if (!open(&catalogue, &out, "the curves"))
        return 1;
    const CurveCatalogue::Filter filter {m_options.date, m_options.sampleNo, m_options.item};

    // Every matching curve is checked before anything is written: standard
    // output cannot take back what it has been given, and half an export
    // would read as all of it.
    qint64 damagedId = 0;
    CurveCodec::Inspection damage;
    bool ok = catalogue.list(filter, [&](const CurveEntry &entry) {
        // Once a damaged curve has been found, the remaining entries return at once, so damagedId
        // and damage describe the first damaged curve.
        if (!damage.isSound())
            return;
        const CurveCodec::Inspection blob = CurveCodec::inspect(entry.blob);
        if (!blob.isSound()) {
            damagedId = entry.id;
            damage = blob;
        }
    });
    if (!ok)
        return fail(catalogue.errorString());
    if (!damage.isSound())
        return fail(QStringLiteral("%1: curve %2 is damaged: %3; %4")
                        .arg(m_options.database)
                        .arg(damagedId)
                        .arg(damage.damage, damage.readableText()));

    if (!out.open())
        return writeFailed(out, "the curves");
    CsvWriter writer(&out);
    writer.addLine("curve,x,y");
    // The second pass runs the same filter again and decodes each blob directly, since the first
    // pass found them all sound. Each line starts with the curve id and a comma, for the "curve"
    // column.
    ok = catalogue.list(filter, [&](const CurveEntry &entry) {
        writer.addCurve(
            converted(ClotCurve::fromBuffer(entry.blob)), QByteArray::number(entry.id) + ',');
    });
    // A catalogue failure here returns before finish and commit.
    if (!ok)
        return fail(catalogue.errorString());
    if (!writer.finish() || !out.commit())
        return writeFailed(out, "the curves");
    return 0;
}

int LabCurves::plot()
{
    OutputFile out(m_options.output);
    CurveCatalogue catalogue(m_options.database);
    if (!open(&catalogue, &out, "the plot"))
        return 1;

    // Every curve is read, and found sound, before anything is drawn.
    QList<PlottedCurve> curves;
    // Without a results table, every curve gets an empty caption, and its label has no ": " part.
    const bool withResults = catalogue.hasResultsTable();
    QString title;
    QString caption;
    for (qint64 id : std::as_const(m_options.curveIds)) {
        CurveEntry entry;
        PlottedCurve plotted;
        QList<StoredResult> rows;
        if (!load(&catalogue, id, &entry, &plotted.curve))
            return 1;
        if (withResults && !catalogue.results(entry, &rows))
            return fail(catalogue.errorString());
        // The caption and title are overwritten on each pass. With one curve they are that
        // curve's; with several they are replaced below.
        caption = resultsCaption(rows);
        plotted.label = QStringLiteral("curve %1 · sample %2 · %3 · %4 · result version %5")
                            .arg(QString::number(entry.id), text(entry.sampleNo), text(entry.item),
                                text(entry.date), text(entry.version));
        if (!caption.isEmpty())
            plotted.label += QStringLiteral(": ") + caption;
        // A single curve is named by the title, with its results under it.
        title = QStringLiteral("%1 · sample %2 · %3 · result version %4 · curve %5")
                    .arg(text(entry.item), text(entry.sampleNo), text(entry.date),
                        text(entry.version), QString::number(entry.id));
        curves << plotted;
    }
    if (curves.size() > 1) {
        // For example, three ids give the title "3 curves".
        title = QStringLiteral("%1 curves").arg(curves.size());
        caption.clear(); // each curve's results are in its legend entry
    }

    PlotRequest request;
    request.curves = curves;
    request.title = title;
    request.caption = caption;
    request.derivative = m_options.derivative;
    request.size = m_options.size;
    const QString suffix = QFileInfo(m_options.output).suffix();
    // SVG is chosen only for a named file whose suffix is svg in any case; standard output and
    // every other suffix get PNG.
    const bool svg
        = !out.isStandardOutput() && suffix.compare(QLatin1String("svg"), Qt::CaseInsensitive) == 0;
    request.format = svg ? PlotRequest::Svg : PlotRequest::Png;
    // The module is checked only after every curve has loaded, so a missing or damaged curve is
    // reported first.
    if (!m_plotModule)
        return fail(QStringLiteral("cannot draw: the plotting module is not loaded"));
    QString error;
    const QByteArray image = m_plotModule->render(request, &error);
    // An empty image counts as failure, with error saying why.
    if (image.isEmpty())
        return fail(QStringLiteral("cannot draw %1: %2").arg(m_options.output, error));
    if (!out.open() || !out.write(image) || !out.commit())
        return writeFailed(out, "the plot");
    return 0;
}

int LabCurves::results()
{
    CurveCatalogue catalogue(m_options.database);
    CurveEntry entry;
    QList<StoredResult> rows;
    // Results has no output to check before the work, so nullptr is passed; the curve must be
    // found before its results are read.
    if (!open(&catalogue, nullptr, "the results")
        || !find(&catalogue, m_options.curveIds.constFirst(), &entry))
        return 1;
    if (!catalogue.results(entry, &rows))
        return fail(catalogue.errorString());

    OutputFile out(QLatin1String(OutputFile::StandardOutputName));
    QByteArray table;
    // The columns are 10, 12 and 8 wide; the flag comes last, unpadded, and ends the line.
    const auto addLine = [&table](const QString &subitem, const QString &result,
                             const QString &unit, const QString &flag) {
        appendColumn(&table, subitem, 10);
        appendColumn(&table, result, 12);
        appendColumn(&table, unit, 8);
        table += flag.toUtf8();
        table += '\n';
    };
    addLine(QStringLiteral("subitem"), QStringLiteral("result"), QStringLiteral("unit"),
        QStringLiteral("flag"));
    for (const StoredResult &row : std::as_const(rows))
        addLine(text(row.subitem), resultText(row.result), text(row.unit), text(row.flag));
    if (!out.open() || !out.write(table) || !out.commit())
        return writeFailed(out, "the results");
    return 0;
}
