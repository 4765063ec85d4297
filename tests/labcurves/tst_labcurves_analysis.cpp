// Drives the real labcurves program through what analysts use it for: several
// curves in one plot, derivatives, the results stored with a curve, lists in
// CSV and JSON and the long export of many curves, on data.db files built
// here and on the demo's data.db after the real dbupdate.

#include "curvedatabase.h"
#include "labcurvesprocess.h"
#include "testworkdir.h"

#include <analysisresult.h>

#include <QtCore/qdir.h>
#include <QtCore/qfile.h>
#include <QtCore/qjsonarray.h>
#include <QtCore/qjsondocument.h>
#include <QtCore/qjsonobject.h>
#include <QtCore/qprocess.h>
#include <QtCore/qset.h>
#include <QtCore/qstandardpaths.h>
#include <QtCore/qxmlstream.h>
#include <QtSql/qsqldatabase.h>
#include <QtSql/qsqlquery.h>
#include <QtTest/qtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

// Returns the raw bit pattern of a double, so comparePoints can demand an exact x: two values
// match only when every bit matches, which also tells 0.0 from -0.0.
quint64 bits(double value)
{
    quint64 b;
    std::memcpy(&b, &value, sizeof b);
    return b;
}

// Parses one CSV field with strtod. *ok is true only when the field is non-empty and strtod
// consumed it to its end, so "1.5x" or an empty field fails. This relies on constData being
// null-terminated, which QByteArray guarantees.
double parseNumber(const QByteArray &text, bool *ok)
{
    char *end = nullptr;
    const double value = std::strtod(text.constData(), &end);
    *ok = !text.isEmpty() && *end == '\0';
    return value;
}

// One exported sample: the time on x, and the value or slope on y.
struct Point
{
    double x;
    double y;
};

// y = x² on a segment of its own: central differences give 2x exactly inside,
// the ends x0 + x1 and x(n-2) + x(n-1); then a line, a segment of one point
// (no slope) and one of two points (both ends one-sided).
const QList<StoredSegment> knownSegments = {
    {0.0, 0.5, {0.0, 0.25, 1.0, 2.25, 4.0, 6.25}},
    {10.0, 0.25, {31.0, 31.75, 32.5, 33.25}},
    {20.0, 1.0, {5.0}},
    {30.0, 2.0, {1.0, 5.0}},
};

// The rule, written out apart from the program: central differences inside
// a segment, one-sided at its ends; a segment of one point has none.
QList<StoredSegment> derivativeOf(const QList<StoredSegment> &segments)
{
    // Each segment is differentiated on its own, so a slope never bridges the gap between two
    // segments. The result keeps each segment's start and step, and each value is the y difference
    // over the x difference of the point's neighbours.
    QList<StoredSegment> result;
    for (const StoredSegment &segment : segments) {
        const int n = int(segment.values.size());
        // A segment of one point has no neighbour to take a slope against, so it is dropped. The
        // output then has fewer segments than the input, and a second pass keeps that.
        if (n < 2)
            continue;
        StoredSegment slope {segment.start, segment.step, {}};
        for (int k = 0; k < n; ++k) {
            // a and b clamp to the segment's ends. Inside, they are k-1 and k+1 (central, over
            // 2·step); at k = 0 or n-1 they are the point itself and its one neighbour (one-sided,
            // over one step). For y = x² with step 0.5, k = 0 gives (0.25 - 0) / 0.5 = 0.5 and k =
            // 2 gives (2.25 - 0.25) / 1 = 2.
            const int a = std::max(0, k - 1);
            const int b = std::min(n - 1, k + 1);
            // x is computed as index times step plus start, the same formula pointsOf uses, rather
            // than being accumulated step by step.
            const double xa = double(a) * segment.step + segment.start;
            const double xb = double(b) * segment.step + segment.start;
            slope.values << (segment.values.at(b) - segment.values.at(a)) / (xb - xa);
        }
        result << slope;
    }
    return result;
}

// Copies a decoded curve's segments into the stored form, so the stored curve and derivativeOf's
// output can be handled alike.
QList<StoredSegment> segmentsOf(const ClotCurve &curve)
{
    QList<StoredSegment> result;
    const QVector<ClotCurve::Segment> segments = curve.segments();
    for (const ClotCurve::Segment &segment : segments)
        result << StoredSegment {segment.start, segment.step, segment.values};
    return result;
}

// Flattens segments into points with x = k·step + start, in this order. comparePoints compares x
// bit for bit, so the test passes only if the program prints these same doubles.
QList<Point> pointsOf(const QList<StoredSegment> &segments)
{
    QList<Point> points;
    for (const StoredSegment &segment : segments) {
        for (int k = 0; k < segment.values.size(); ++k)
            points << Point {double(k) * segment.step + segment.start, segment.values.at(k)};
    }
    return points;
}

// The points of an export (header x,y).
QList<Point> readCsv(const QByteArray &csv, bool *ok)
{
    *ok = false;
    // The export must start with the header line "x,y" and end with a line break, which split
    // leaves as a trailing empty element. "x,y\n" alone passes with no points, while empty output
    // (one element) fails.
    QList<QByteArray> lines = csv.split('\n');
    if (lines.size() < 2 || lines.first() != "x,y" || !lines.last().isEmpty())
        return {};
    // Dropping the header and the empty trailing element leaves one element per data line.
    lines.removeFirst();
    lines.removeLast();
    QList<Point> points;
    for (const QByteArray &line : std::as_const(lines)) {
        const QList<QByteArray> fields = line.split(',');
        bool okX = false, okY = false;
        // A line that is not exactly two fields, or a field that does not parse fully, rejects the
        // whole export: nothing is returned and *ok stays false.
        if (fields.size() != 2)
            return {};
        points << Point {parseNumber(fields.at(0), &okX), parseNumber(fields.at(1), &okY)};
        if (!okX || !okY)
            return {};
    }
    *ok = true;
    return points;
}

// Checks the count, then each point's x exactly and its y within tolerance scaled by max(1,
// |expected y|). With tolerance 1e-12, a y of 2000 may differ by 2e-9 and a y of 0.5 by 1e-12.
// Messages print 17 significant digits, so a one-bit difference shows.
void comparePoints(const QList<Point> &actual, const QList<Point> &expected, double tolerance)
{
    QCOMPARE(actual.size(), expected.size());
    for (int i = 0; i < actual.size(); ++i) {
        const double scale = std::max(1.0, std::fabs(expected.at(i).y));
        QVERIFY2(bits(actual.at(i).x) == bits(expected.at(i).x),
            qPrintable(QStringLiteral("point %1: x %2, expected %3")
                           .arg(i)
                           .arg(actual.at(i).x, 0, 'g', 17)
                           .arg(expected.at(i).x, 0, 'g', 17)));
        QVERIFY2(std::fabs(actual.at(i).y - expected.at(i).y) <= tolerance * scale,
            qPrintable(QStringLiteral("point %1 (x %2): y %3, expected %4")
                           .arg(i)
                           .arg(actual.at(i).x)
                           .arg(actual.at(i).y, 0, 'g', 17)
                           .arg(expected.at(i).y, 0, 'g', 17)));
    }
}

// RFC 4180: fields separated by commas, quoted when they hold a comma, quote
// or line break, a quote doubled inside quotes.
QList<QStringList> parseCsv(const QByteArray &data, bool *ok)
{
    // A small state machine over bytes. quoted means the scanner is inside quotes; wasQuoted means
    // the current field opened with a quote. Records are added only at line breaks.
    QList<QStringList> records;
    QStringList record;
    QByteArray field;
    bool quoted = false;
    bool wasQuoted = false;
    *ok = true;
    for (qsizetype i = 0; i < data.size(); ++i) {
        const char c = data.at(i);
        if (quoted) {
            // Inside quotes, a doubled quote becomes one literal quote and its partner is skipped.
            // A single quote closes the quoting, while commas and line breaks inside quotes stay
            // part of the field.
            if (c == '"' && i + 1 < data.size() && data.at(i + 1) == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            // A quote after unquoted text, or a second opening quote in the same field, marks the
            // input bad, but parsing goes on, so the caller must check *ok after the call.
            if (!field.isEmpty() || wasQuoted)
                *ok = false; // a quote inside an unquoted field
            quoted = wasQuoted = true;
        } else if (c == ',') {
            // A field is decoded as UTF-8 only once it is complete, so multi-byte characters such
            // as the stored item's CJK text are never split.
            record << QString::fromUtf8(field);
            field.clear();
            wasQuoted = false;
        } else if (c == '\n') {
            // An unquoted line break ends both the field and the record, and resets the field and
            // wasQuoted for the next record.
            record << QString::fromUtf8(field);
            records << record;
            record.clear();
            field.clear();
            wasQuoted = false;
        } else {
            field += c;
        }
    }
    // Leftover text, an open quote or a part-built record means the data did not end with a line
    // break. Empty input yields no records and stays ok.
    if (quoted || !field.isEmpty() || !record.isEmpty())
        *ok = false; // not ended by a line break
    return records;
}

// The text list's columns, split at runs of spaces.
QList<QStringList> textList(const QByteArray &out)
{
    // removeLast drops the empty element after the final line break, so the output must end with
    // one; otherwise its last real line would be lost.
    QList<QStringList> rows;
    QList<QByteArray> lines = out.split('\n');
    lines.removeLast();
    for (const QByteArray &line : std::as_const(lines)) {
        QByteArray columns = line;
        // The damage note is cut off before splitting, because its own spaces would otherwise add
        // columns. Each row keeps only its regular columns.
        const qsizetype damaged = columns.indexOf("  damaged: ");
        if (damaged >= 0)
            columns.truncate(damaged);
        // Splitting on single spaces and skipping empty parts turns a run of padding into one
        // separator. A column holding a space would split too; the texts stored here hold none.
        rows << QString::fromUtf8(columns).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }
    return rows;
}

// A stored text as the text list shows it (only what these tests store).
QString escapedForText(const QString &text)
{
    QString result = text;
    // Backslashes are doubled first. Done later, the doubling would also hit the backslashes the
    // other two replacements add, turning a line break into two backslashes and n instead of one.
    result.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    result.replace(QLatin1String("\n"), QLatin1String("\\n"));
    result.replace(QLatin1String("\x1b"), QLatin1String("\\x1b"));
    return result;
}

// One drawing element of an SVG: its stroke and dash pattern, as Qt SVG
// writes them on the group around it.
struct SvgContent
{
    // The content of every text element, whitespace simplified, in document order.
    QStringList texts;
    QSet<QString> strokes; // of groups that hold a path or polyline
    QHash<QString, QSet<QString>> dashes; // stroke -> dash patterns
    // False when the file could not be opened or the XML reader reported an error.
    bool valid = false;
};

// Walks the SVG once, keeping a stack of the attributes of the open g elements. A path or polyline
// takes its stroke and dash pattern from the innermost group; one outside any group is ignored.
SvgContent readSvg(const QString &fileName)
{
    SvgContent content;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return content;
    QXmlStreamReader xml(&file);
    QList<QXmlStreamAttributes> groups;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("g")) {
                groups << xml.attributes();
            } else if (xml.name() == QLatin1String("text")) {
                // readElementText with IncludeChildElements joins the text of nested elements, so
                // a label split into spans still reads as one string.
                content.texts
                    << xml.readElementText(QXmlStreamReader::IncludeChildElements).simplified();
            } else if ((xml.name() == QLatin1String("path")
                           || xml.name() == QLatin1String("polyline"))
                && !groups.isEmpty()) {
                const QString stroke = groups.last().value(QLatin1String("stroke")).toString();
                content.strokes << stroke;
                // A group without stroke-dasharray adds an empty string, so a solid line counts as
                // a pattern of its own. The set holds each distinct pattern once per stroke.
                content.dashes[stroke]
                    << groups.last().value(QLatin1String("stroke-dasharray")).toString();
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("g")) {
            // Popping on each closing g keeps the stack in step with the nesting of groups.
            groups.removeLast();
        }
    }
    content.valid = !xml.hasError();
    return content;
}

// Returns the file's bytes, or an empty array when it cannot be opened, so a missing file compares
// unequal to any expected content.
QByteArray readFile(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Names of the regular and hidden files in the current directory, sorted by name. Tests compare
// this list before and after a run to show the program left no new file behind, temporary or
// otherwise.
QStringList filesHere()
{
    return QDir().entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

// Each test function runs the labcurves program on the data.db that init builds, and the helpers
// above decode its CSV, JSON, text and SVG output.
class tst_LabCurvesAnalysis : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void derivative_data();
    void derivative();
    void derivativePlot();
    void overlaySvg();
    void overlayPng();
    void overlayRefusesWhole_data();
    void overlayRefusesWhole();
    void results();
    void resultsCaption();
    void listFormats_data();
    void listFormats();
    void longExport_data();
    void longExport();
    void longExportRefusesDamage();
    void badInput_data();
    void badInput();
    void guiOnlyForPlot();
    void helpNamesTheNewCommands();
    void demoDatabase();

private:
    void buildDatabase();
    ClotCurve storedCurve(int id);
    // Created in init and released in cleanup, so each test function gets its own. data.db and all
    // outputs are named relative to the current directory.
    std::unique_ptr<TestWorkDir> m_dir;
};

// Runs before every test function: a new working directory object first, then the database every
// test starts from.
void tst_LabCurvesAnalysis::init()
{
    m_dir = std::make_unique<TestWorkDir>();
    buildDatabase();
}

// Releases the working directory object after each test function, before init makes the next one.
void tst_LabCurvesAnalysis::cleanup()
{
    m_dir.reset();
}

// A patient with two result versions of PT (a rerun), their curves, a control
// on another day, stored texts that CSV and JSON must quote, and a damaged
// curve on a day of its own.
void tst_LabCurvesAnalysis::buildDatabase()
{
    CurveDatabase db(QStringLiteral("data.db"));
    // The schema must exist before any patient, curve or result row is added.
    QVERIFY(db.createSchema());
    QVERIFY(db.addPatient(1, QStringLiteral("12"), QStringLiteral("2024-05-06")));
    QVERIFY(db.addPatient(2, QStringLiteral("3"), QStringLiteral("2024-05-06")));
    QVERIFY(db.addPatient(3, QStringLiteral("QC-1"), QStringLiteral("2024-05-07")));
    QVERIFY(db.addPatient(4, QStringLiteral("7"), QStringLiteral("2024-05-08")));
    // Patient 5's sample holds a line break and an escape character. The text list must escape
    // them, while CSV and JSON must carry them unchanged.
    QVERIFY(db.addPatient(5, QStringLiteral("A\nB\x1b"), QStringLiteral("2024-05-09")));

    QList<double> clot;
    // 200 points falling from about 2000 to about 1400 along a tanh step centred at k = 100 (10 s
    // at step 0.1). They are split after 40 points, so the second segment starts at 4.0 s, right
    // after the first ends at 3.9 s.
    for (int k = 0; k < 200; ++k)
        clot << 2000.0 - 600.0 * (1.0 + std::tanh((k - 100) / 15.0)) / 2.0;
    const QList<StoredSegment> clotting = {{0.0, 0.1, clot.mid(0, 40)}, {4.0, 0.1, clot.mid(40)}};
    QList<double> line;
    // 41 points from 100 to 900 in steps of 20. The segment below places them from 60 s to 100 s.
    for (int k = 0; k <= 40; ++k)
        line << 100.0 + 20.0 * k;

    // Curves 1 and 2 are patient 1's PT in versions 1 and 2 (the rerun). Curve 3 is patient 2's
    // APTT, and curve 4 is the control's PT.
    QVERIFY(db.addCurve(1, 1, QStringLiteral("PT"), 1, curveBlob(0, knownSegments)));
    QVERIFY(db.addCurve(2, 1, QStringLiteral("PT"), 2, curveBlob(0, clotting)));
    QVERIFY(db.addCurve(3, 2, QStringLiteral("APTT"), 1, curveBlob(0, {{60.0, 1.0, line}})));
    QVERIFY(db.addCurve(4, 3, QStringLiteral("PT"), 1, curveBlob(1, {{0.0, 0.5, {0.1, 0.2}}})));
    // Curve 5's item holds a comma, quotes, a line break and non-ASCII text, so CSV must quote it
    // and JSON must escape it.
    QVERIFY(db.addCurve(
        5, 2, QStringLiteral("F,\"8\"\n因子"), 1, curveBlob(0, {{0.0, 1.0, {1.0, 2.0, 4.0}}})));
    // Curve 6 is curve 2's blob with its last 30 bytes cut off. The damage messages the tests
    // expect for curve 6 come from this cut.
    QVERIFY(db.addCurve(6, 4, QStringLiteral("PT"), 1, curveBlob(0, clotting).chopped(30)));
    // Curve 7, a single point, belongs to patient 5, so the odd sample text shows up in the lists.
    QVERIFY(db.addCurve(7, 5, QStringLiteral("TT"), 1, curveBlob(0, {{0.0, 1.0, {1.0}}})));

    const QString insert = QStringLiteral(
        "insert into results(id, patientId, item, subitem, version, result, unit, flag, "
        "displayOrder) values(?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // Version 1 of patient 1's PT, then the rerun's version 2; APTT and
    // another patient's PT that must not show up.
    QVERIFY(db.exec(insert, {1, 1, "PT", "PT.T", 1, 14.5, "s", 0, 1}));
    // INR has no stored unit (null), which the results list shows as "-". This row's flag of 1
    // sets version 1 apart from version 2.
    QVERIFY(db.exec(insert, {2, 1, "PT", "PT.INR", 1, 1.31, QVariant(), 1, 2}));
    QVERIFY(db.exec(insert, {3, 1, "PT", "PT.T", 2, 12.3, "s", 0, 1}));
    QVERIFY(db.exec(insert, {4, 1, "PT", "PT.INR", 2, 1.07, QVariant(), 0, 2}));
    // This row is an APTT result for patient 1, who has no APTT curve; the next is a version 2 PT
    // for patient 3, whose curve is version 1. Results must therefore match patient, item and
    // version together.
    QVERIFY(db.exec(insert, {5, 1, "APTT", "APTT.T", 2, 31.2, "s", 0, 1}));
    QVERIFY(db.exec(insert, {6, 3, "PT", "PT.T", 2, 11.0, "s", 0, 1}));
}

// Reads a curve's blob straight from data.db through a connection named "read", without the
// program. It returns an empty curve when the row is missing or the database cannot be opened.
ClotCurve tst_LabCurvesAnalysis::storedCurve(int id)
{
    ClotCurve curve;
    {
        // The connection and query live in this block so both are destroyed before removeDatabase,
        // which Qt requires when removing a connection.
        QSqlDatabase db
            = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("read"));
        db.setDatabaseName(QStringLiteral("data.db"));
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(QStringLiteral("select curve from curve where id = %1").arg(id))
                && query.next())
                curve = ClotCurve::fromBuffer(query.value(0).toByteArray());
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("read"));
    return curve;
}

void tst_LabCurvesAnalysis::derivative_data()
{
    // Each row gives a stored curve, the derivative order as the program's argument text, and
    // whether to convert to optical density first.
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("order");
    QTest::addColumn<bool>("od");

    // Curve 1 holds the hand-checked segments. Curve 2 is the two-segment clotting curve, checked
    // only against the rule.
    QTest::newRow("x², a line, one point, two points: first") << 1 << "1" << false;
    QTest::newRow("the same: second") << 1 << "2" << false;
    QTest::newRow("clotting curve: first") << 2 << "1" << false;
    QTest::newRow("clotting curve: second") << 2 << "2" << false;
    QTest::newRow("clotting curve, --od: first") << 2 << "1" << true;
    QTest::newRow("clotting curve, --od: second") << 2 << "2" << true;
}

// The exported derivative against the rule, and for y = x² against the slopes
// worked out by hand.
void tst_LabCurvesAnalysis::derivative()
{
    QFETCH(int, id);
    QFETCH(QString, order);
    QFETCH(bool, od);

    const ClotCurve stored = storedCurve(id);
    QVERIFY(!stored.isEmpty());
    // The expected result starts from the stored blob, converted first when --od is given, then
    // passes through derivativeOf once per order. So the second derivative is the rule applied to
    // the first.
    QList<StoredSegment> expected
        = segmentsOf(od ? stored.toType(ClotCurve::OpticalDensity) : stored);
    for (int i = 0; i < order.toInt(); ++i)
        expected = derivativeOf(expected);

    QStringList arguments {
        QStringLiteral("export"), QString::number(id), QStringLiteral("--derivative"), order};
    if (od)
        arguments << QStringLiteral("--od");
    // Standard error must be empty and the exit code 0 before the CSV is read.
    const Run run = labcurves(arguments);
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.exitCode, 0);
    bool ok = false;
    const QList<Point> points = readCsv(run.out, &ok);
    // On a parse failure, the message shows the first 200 bytes of the output.
    QVERIFY2(ok, run.out.left(200).constData());
    // Relative tolerance 1e-12 on y, exact match on x.
    comparePoints(points, pointsOf(expected), 1e-12);

    // First slopes of curve 1: the x² segment gives 0.5 at x = 0, 2x inside and 4.5 at x = 2.5.
    // The line gives 3 at each of its four points. The pair gives (5 - 1) / 2 = 2 at both ends.
    // That makes 6 + 4 + 2 = 12 slopes.
    if (id == 1) {
        // The segment of one point is gone; the others keep their times.
        const QList<double> first = {0.5, 1.0, 2.0, 3.0, 4.0, 4.5, 3.0, 3.0, 3.0, 3.0, 2.0, 2.0};
        // The second pass over the x² slopes gives (1 - 0.5) / 0.5 = 1 at x = 0, then (next -
        // previous) / 1 inside, e.g. (3 - 1) / 1 = 2. The constant slopes of the line and the pair
        // give zeros.
        const QList<double> second = {1.0, 1.5, 2.0, 2.0, 1.5, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
        const QList<double> &slopes = order == QLatin1String("1") ? first : second;
        QCOMPARE(points.size(), slopes.size());
        for (int i = 0; i < slopes.size(); ++i)
            QVERIFY2(std::fabs(points.at(i).y - slopes.at(i)) < 1e-12,
                qPrintable(QStringLiteral("point %1: %2, expected %3")
                               .arg(i)
                               .arg(points.at(i).y)
                               .arg(slopes.at(i))));
        // Points 10 and 11 are the two-point segment, still at 30 s and 32 s once the one-point
        // segment at 20 s is gone.
        QCOMPARE(points.at(10).x, 30.0);
        QCOMPARE(points.at(11).x, 32.0);
    }
}

void tst_LabCurvesAnalysis::derivativePlot()
{
    // Plots curve 2 as optical density for each derivative order. Only the axis label is checked:
    // it names the derivative and its unit, per second or per second squared.
    for (const QString &order : {QStringLiteral("1"), QStringLiteral("2")}) {
        const Run run = labcurves({QStringLiteral("plot"), QStringLiteral("2"),
            QStringLiteral("--od"), QStringLiteral("--derivative"), order, QStringLiteral("-o"),
            QStringLiteral("slope.svg")});
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(run.exitCode, 0);
        const SvgContent svg = readSvg(QStringLiteral("slope.svg"));
        QVERIFY(svg.valid);
        QVERIFY2(
            svg.texts.contains(order == QLatin1String("1")
                    ? QStringLiteral("First derivative of optical density (per second)")
                    : QStringLiteral("Second derivative of optical density (per second squared)")),
            qPrintable(svg.texts.join(QLatin1Char('|'))));
    }
}

// Three curves over each other: a legend entry each, a colour each, and line
// styles that tell them apart without colour; the axes take in all of them.
void tst_LabCurvesAnalysis::overlaySvg()
{
    const Run run = labcurves({QStringLiteral("plot"), QStringLiteral("1"), QStringLiteral("2"),
        QStringLiteral("3"), QStringLiteral("-o"), QStringLiteral("three.svg")});
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.exitCode, 0);
    const SvgContent svg = readSvg(QStringLiteral("three.svg"));
    QVERIFY(svg.valid);
    const QString all = svg.texts.join(QLatin1Char('|'));
    // Each legend entry names the curve, sample, item, date and result version, followed by that
    // version's results. Curve 3 has no results, so its entry stops at the version.
    QVERIFY2(svg.texts.contains(QStringLiteral(
                 "curve 1 · sample 12 · PT · 2024-05-06 · result version 1: PT.T 14.5 s · PT.INR "
                 "1.31")),
        qPrintable(all));
    QVERIFY2(svg.texts.contains(QStringLiteral(
                 "curve 2 · sample 12 · PT · 2024-05-06 · result version 2: PT.T 12.3 s · PT.INR "
                 "1.07")),
        qPrintable(all));
    QVERIFY2(svg.texts.contains(
                 QStringLiteral("curve 3 · sample 3 · APTT · 2024-05-06 · result version 1")),
        qPrintable(all));
    // A text stating the number of curves, plus the value axis label "Intensity".
    QVERIFY(svg.texts.contains(QStringLiteral("3 curves")));
    QVERIFY(svg.texts.contains(QStringLiteral("Intensity")));

    // Each curve's colour, with one dash pattern of its own (the legend's
    // sample of the line and the curve itself).
    const QStringList colours = {"#1f5fbf", "#d9541a", "#2a9d4b"};
    QSet<QString> patterns;
    // Each colour must draw at least one path, and all paths in that colour must share one dash
    // pattern, so the legend sample matches its curve. Three distinct patterns then tell the
    // curves apart without colour.
    for (const QString &colour : colours) {
        QVERIFY2(svg.strokes.contains(colour), qPrintable(colour));
        QCOMPARE(svg.dashes.value(colour).size(), 1);
        // The set has exactly one element here, so cbegin is that pattern.
        patterns << *svg.dashes.value(colour).cbegin();
    }
    QCOMPARE(patterns.size(), 3);

    // Curve 1 starts at 0 s, curve 3 ends at 100 s with 900: the axes reach both.
    QVERIFY2(svg.texts.contains(QStringLiteral("0")), qPrintable(all));
    // These tick labels come from curve 1's start at 0 s, curve 3's last time at 100 s and the
    // clotting curve's start value near 2000.
    QVERIFY2(svg.texts.contains(QStringLiteral("100")), qPrintable(all));
    QVERIFY2(svg.texts.contains(QStringLiteral("2000")), qPrintable(all));
}

// Ten curves in a PNG: every one of the ten colours is drawn.
void tst_LabCurvesAnalysis::overlayPng()
{
    {
        // Ten extra curves, ids 100 to 109, all for patient 1. Each has 100 points rising by one
        // per second, offset by c in time and c·100 in value, so their value ranges do not
        // overlap.
        CurveDatabase db(QStringLiteral("data.db"));
        for (int c = 0; c < 10; ++c) {
            QList<double> values;
            for (int k = 0; k < 100; ++k)
                values << c * 100.0 + k;
            QVERIFY(db.addCurve(
                100 + c, 1, QStringLiteral("PT"), 1, curveBlob(0, {{double(c), 1.0, values}})));
        }
    }
    // Without -o, the file is named after the ids joined by '-', which is the name checked below.
    QStringList arguments {QStringLiteral("plot")};
    for (int c = 0; c < 10; ++c)
        arguments << QString::number(100 + c);
    const Run run = labcurves(arguments);
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.exitCode, 0);
    const QString name = QStringLiteral("curve-100-101-102-103-104-105-106-107-108-109.png");
    QImage image;
    // On failure, the message lists the directory, to show which name the program did use.
    QVERIFY2(image.load(name, "PNG"), qPrintable(filesHere().join(QLatin1Char(' '))));
    QCOMPARE(image.size(), QSize(1200, 800));
    // Collects every distinct colour in the image. OR-ing in 0xff000000 makes alpha irrelevant, so
    // each of the ten colours must appear with its exact RGB on at least one pixel.
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            seen << (image.pixel(x, y) | 0xff000000);
    }
    // The first three are the colours the SVG overlay test expects.
    const QList<QRgb> colours = {0xff1f5fbf, 0xffd9541a, 0xff2a9d4b, 0xff8e44ad, 0xffb8860b,
        0xff0b8a8a, 0xffc2185b, 0xff8b4513, 0xff6b8e23, 0xff3949ab};
    for (QRgb colour : colours)
        QVERIFY2(seen.contains(colour), qPrintable(QString::number(colour, 16)));
}

void tst_LabCurvesAnalysis::overlayRefusesWhole_data()
{
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QString>("message");

    // Each row lists the plot's ids and the one line expected on standard error. The bad id comes
    // last, comes first, sits among good ones, or an id is given twice.
    QTest::newRow("missing last") << QStringList {"1", "2", "77"}
                                  << "labcurves: data.db: no curve with id 77";
    QTest::newRow("missing first")
        << QStringList {"77", "1"} << "labcurves: data.db: no curve with id 77";
    // The expected text is the message curve 6's truncated blob produces, compared verbatim.
    QTest::newRow("damaged") << QStringList {"1", "6", "3"}
                             << "labcurves: data.db: curve 6 is damaged: the stored curve (1618 "
                                "bytes) ends in segment 2 of 2 after 156 of 160 points; 1 whole "
                                "segment and 196 points could be read";
    QTest::newRow("twice") << QStringList {"1", "2", "1"} << "labcurves: curve 1 named twice";
}

// One bad curve among several: one message, and neither a new file nor a
// change to the previous one.
void tst_LabCurvesAnalysis::overlayRefusesWhole()
{
    QFETCH(QStringList, ids);
    QFETCH(QString, message);

    // Runs once for each output format, each time with a file already present under the target
    // name.
    for (const QString &name : {QStringLiteral("over.png"), QStringLiteral("over.svg")}) {
        {
            QFile previous(name);
            QVERIFY(previous.open(QIODevice::WriteOnly));
            previous.write("the previous plot");
        }
        // The list is taken after the previous file is written, so the comparison below catches
        // any extra file the run leaves, not the previous file itself.
        const QStringList before = filesHere();
        const Run run = labcurves(
            QStringList {QStringLiteral("plot")} + ids + QStringList {QStringLiteral("-o"), name});
        // The run must exit 1 and print exactly the expected message plus one line break, and the
        // previous content must survive unchanged.
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(QString::fromUtf8(run.err), message + QLatin1Char('\n'));
        QCOMPARE(readFile(name), QByteArray("the previous plot"));
        QCOMPARE(filesHere(), before);
    }
    // And without -o, no default file.
    const Run run = labcurves(QStringList {QStringLiteral("plot")} + ids);
    QCOMPARE(run.exitCode, 1);
    // The default name for these ids, e.g. curve-1-2-77.png for the first row.
    QVERIFY(!filesHere().contains(QStringLiteral("curve-%1.png").arg(ids.join(QLatin1Char('-')))));
}

// The results of the curve's own version; not those of the other version,
// item or patient.
void tst_LabCurvesAnalysis::results()
{
    // rowsOf only forwards to textList.
    const auto rowsOf = [](const QByteArray &out) {
        QList<QStringList> rows = textList(out);
        return rows;
    };
    // Curve 2 is version 2, so its rows are 12.3 and 1.07 with flag 0. The missing unit prints as
    // "-".
    const Run second = labcurves({QStringLiteral("results"), QStringLiteral("2")});
    QCOMPARE(second.err, QByteArray());
    QCOMPARE(second.exitCode, 0);
    QCOMPARE(rowsOf(second.out),
        QList<QStringList>({{"subitem", "result", "unit", "flag"}, {"PT.T", "12.3", "s", "0"},
            {"PT.INR", "1.07", "-", "0"}}));

    // Curve 1 is version 1, so its rows are 14.5 and 1.31, with the latter flagged 1.
    const Run first = labcurves({QStringLiteral("results"), QStringLiteral("1")});
    QCOMPARE(first.exitCode, 0);
    QCOMPARE(rowsOf(first.out),
        QList<QStringList>({{"subitem", "result", "unit", "flag"}, {"PT.T", "14.5", "s", "0"},
            {"PT.INR", "1.31", "-", "1"}}));

    // A curve without results: the header alone.
    const Run none = labcurves({QStringLiteral("results"), QStringLiteral("5")});
    // Curve 5 belongs to patient 2 and its item has no rows in the results table.
    QCOMPARE(none.exitCode, 0);
    QCOMPARE(rowsOf(none.out), QList<QStringList>({{"subitem", "result", "unit", "flag"}}));
}

// A single-curve plot shows the results as a text of their own, and a title that starts with the
// item and ends with the curve id.
void tst_LabCurvesAnalysis::resultsCaption()
{
    const Run run = labcurves({QStringLiteral("plot"), QStringLiteral("2"), QStringLiteral("-o"),
        QStringLiteral("rerun.svg")});
    QCOMPARE(run.exitCode, 0);
    const SvgContent svg = readSvg(QStringLiteral("rerun.svg"));
    QVERIFY(svg.valid);
    QVERIFY2(svg.texts.contains(QStringLiteral("PT.T 12.3 s · PT.INR 1.07")),
        qPrintable(svg.texts.join(QLatin1Char('|'))));
    QVERIFY(svg.texts.contains(
        QStringLiteral("PT · sample 12 · 2024-05-06 · result version 2 · curve 2")));
}

void tst_LabCurvesAnalysis::listFormats_data()
{
    QTest::addColumn<QStringList>("filters");

    // Filters passed unchanged to every list run: none, one day, and an item that matches nothing.
    // The empty case must still print the header row, an empty CSV body and an empty JSON array.
    QTest::newRow("all") << QStringList();
    QTest::newRow("one day") << QStringList {"--date", "2024-05-06"};
    QTest::newRow("nothing") << QStringList {"--item", "XX"};
}

// CSV and JSON hold what the text list shows, row for row, with the stored
// texts as they are.
void tst_LabCurvesAnalysis::listFormats()
{
    QFETCH(QStringList, filters);

    // Four runs with the same filters: default, CSV, JSON, and text named explicitly, which must
    // match the default byte for byte.
    const Run text = labcurves(QStringList {QStringLiteral("list")} + filters);
    const Run csv = labcurves(QStringList {QStringLiteral("list")} + filters
        + QStringList {QStringLiteral("--format"), QStringLiteral("csv")});
    const Run json = labcurves(QStringList {QStringLiteral("list")} + filters
        + QStringList {QStringLiteral("--format"), QStringLiteral("json")});
    const Run explicitText = labcurves(QStringList {QStringLiteral("list")} + filters
        + QStringList {QStringLiteral("--format"), QStringLiteral("text")});
    for (const Run *run : {&text, &csv, &json, &explicitText}) {
        QCOMPARE(run->err, QByteArray());
        QCOMPARE(run->exitCode, 0);
    }
    QCOMPARE(explicitText.out, text.out);

    QList<QStringList> textRows = textList(text.out);
    // The text list must always start with its header row, even when no curve matches, because
    // takeFirst needs a non-empty list.
    const QStringList columns = textRows.takeFirst();
    QCOMPARE(columns,
        QStringList(
            {"curve", "patient", "sample", "date", "item", "version", "segments", "points"}));

    bool ok = false;
    QList<QStringList> csvRows = parseCsv(csv.out, &ok);
    QVERIFY2(ok, csv.out.constData());
    // CSV adds a damage column after the text list's columns.
    QCOMPARE(csvRows.takeFirst(), columns + QStringList {QStringLiteral("damage")});

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json.out, &error);
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    QVERIFY(document.isArray());
    const QJsonArray objects = document.array();
    // Control characters inside strings escaped, as JSON requires (Qt's
    // reader would take them raw): the only raw one is the line break that
    // ends each object's line.
    for (const char c : json.out)
        QVERIFY2(uchar(c) >= 0x20 || c == '\n', qPrintable(QString::number(uchar(c), 16)));

    // Row counts must agree across all three formats.
    QCOMPARE(csvRows.size(), textRows.size());
    QCOMPARE(objects.size(), textRows.size());
    for (int i = 0; i < textRows.size(); ++i) {
        const QStringList &row = textRows.at(i);
        const QStringList &csvRow = csvRows.at(i);
        const QJsonObject object = objects.at(i).toObject();
        // Each CSV row and each JSON object must hold exactly the text columns plus damage, so any
        // extra or missing key fails.
        QCOMPARE(csvRow.size(), columns.size() + 1);
        QCOMPARE(object.keys().size(), columns.size() + 1);
        for (int c = 0; c < columns.size(); ++c) {
            const QJsonValue value = object.value(columns.at(c));
            QString jsonText;
            // Turns the JSON value into what the text list prints: null as "-", numbers as
            // integers, and strings with the same escaping. For example, the sample A, line break,
            // B, escape character becomes A\nB\x1b.
            if (value.isNull())
                jsonText = QStringLiteral("-");
            else if (value.isDouble())
                jsonText = QString::number(value.toInteger());
            else
                jsonText = escapedForText(value.toString());
            QVERIFY2(!value.isUndefined(), qPrintable(columns.at(c)));
            QCOMPARE(jsonText, row.at(c));
            // An empty CSV field must be a value the text list shows as "-". Other fields are
            // escaped the same way before comparing.
            QCOMPARE(csvRow.at(c).isEmpty() ? QStringLiteral("-") : escapedForText(csvRow.at(c)),
                row.at(c));
        }
        // Numbers as numbers, texts as texts.
        QVERIFY(object.value(QLatin1String("curve")).isDouble());
        // These keys must be JSON numbers or strings, not number-like text. The sample stays a
        // string even when it reads "12".
        QVERIFY(object.value(QLatin1String("points")).isDouble());
        QVERIFY(object.value(QLatin1String("sample")).isString());
        QVERIFY(object.value(QLatin1String("patient")).isDouble());
        QVERIFY(object.value(QLatin1String("version")).isDouble());
        // Only curve 6, the truncated one, carries a damage text: a string in JSON and a non-empty
        // last field in CSV. Every other row must have neither.
        const bool damaged = row.first() == QLatin1String("6");
        QCOMPARE(object.value(QLatin1String("damage")).isString(), damaged);
        QCOMPARE(!csvRow.last().isEmpty(), damaged);
        // Curves 5 and 7 check the raw stored texts: JSON and CSV must give back the comma,
        // quotes, line break, CJK text and escape character unchanged.
        if (row.first() == QLatin1String("5")) {
            QCOMPARE(
                object.value(QLatin1String("item")).toString(), QString::fromUtf8("F,\"8\"\n因子"));
            QCOMPARE(csvRow.at(4), QString::fromUtf8("F,\"8\"\n因子"));
        }
        if (row.first() == QLatin1String("7")) {
            QCOMPARE(object.value(QLatin1String("sample")).toString(), QStringLiteral("A\nB\x1b"));
            QCOMPARE(csvRow.at(2), QStringLiteral("A\nB\x1b"));
        }
    }
}

void tst_LabCurvesAnalysis::longExport_data()
{
    // Each row lists the export's arguments: filters, conversions and an optional output file, in
    // any order.
    QTest::addColumn<QStringList>("arguments");

    QTest::newRow("one day") << QStringList {"--date", "2024-05-06"};
    // PT on 2024-05-06 matches curves 1 and 2, exported as optical density.
    QTest::newRow("one item, --od") << QStringList {"--item", "PT", "--date", "2024-05-06", "--od"};
    // Sample 12 is patient 1's, so this selects curves 1 and 2 again, exported as second
    // derivatives.
    QTest::newRow("one sample, derivative") << QStringList {"--sample", "12", "--derivative", "2"};
    QTest::newRow("to a file") << QStringList {"--date", "2024-05-06", "-o", "long.csv"};
}

// The long form holds each matching curve, in the list's order, point for
// point as the export of that curve alone.
void tst_LabCurvesAnalysis::longExport()
{
    QFETCH(QStringList, arguments);

    QStringList filters;
    QStringList conversion;
    QString output;
    // Sorts the arguments. Filters go to list; --od, and --derivative with its value, go to each
    // single export; -o names the file to read instead of standard output. An option's value is
    // taken with ++i, so it must follow the option in the row.
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        if (a == QLatin1String("--od"))
            conversion << a;
        else if (a == QLatin1String("--derivative"))
            conversion << a << arguments.at(++i);
        else if (a == QLatin1String("-o"))
            output = arguments.at(++i);
        else
            filters << a;
    }

    const Run run = labcurves(QStringList {QStringLiteral("export")} + arguments);
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.exitCode, 0);
    // With -o, standard output must stay empty and the CSV is read from the file.
    const QByteArray csv = output.isEmpty() ? run.out : readFile(output);
    if (!output.isEmpty())
        QCOMPARE(run.out, QByteArray());

    // The output must end with a line break and start with the header curve,x,y.
    QList<QByteArray> lines = csv.split('\n');
    QCOMPARE(lines.takeLast(), QByteArray());
    QCOMPARE(lines.takeFirst(), QByteArray("curve,x,y"));
    QStringList order;
    QHash<QString, QByteArray> perCurve;
    for (const QByteArray &line : std::as_const(lines)) {
        // The id runs up to the first comma. The rest of the line, x,y, is gathered per curve with
        // its line break restored, to match a single export's body.
        const qsizetype comma = line.indexOf(',');
        QVERIFY(comma > 0);
        const QString id = QString::fromLatin1(line.left(comma));
        // A new id starts a block. An id that reappears after another curve means its rows were
        // split up.
        if (order.isEmpty() || order.last() != id) {
            QVERIFY2(!order.contains(id), qPrintable(id)); // each curve in one piece
            order << id;
        }
        perCurve[id] += line.mid(comma + 1) + '\n';
    }

    // list with the same filters gives the expected curves and their order. Requiring at least two
    // makes this a real long export.
    const Run listed = labcurves(QStringList {QStringLiteral("list")} + filters);
    QList<QStringList> rows = textList(listed.out);
    rows.removeFirst();
    QStringList listedIds;
    for (const QStringList &row : std::as_const(rows))
        listedIds << row.first();
    QVERIFY(listedIds.size() >= 2);
    QCOMPARE(order, listedIds);

    for (const QString &id : std::as_const(order)) {
        // Each curve's block, behind the single export's header x,y, must equal that curve
        // exported alone with the same conversion, byte for byte.
        const Run single = labcurves(QStringList {QStringLiteral("export"), id} + conversion);
        QCOMPARE(single.exitCode, 0);
        QCOMPARE(QByteArray("x,y\n") + perCurve.value(id), single.out);
    }
}

// A damaged curve among those chosen: nothing written, the previous file kept.
void tst_LabCurvesAnalysis::longExportRefusesDamage()
{
    // --item PT selects curves 1, 2, 4 and 6. Curve 6 is damaged, so the whole export fails.
    const QString message = QStringLiteral(
        "labcurves: data.db: curve 6 is damaged: the stored curve (1618 bytes) ends in segment 2 "
        "of 2 after 156 of 160 points; 1 whole segment and 196 points could be read\n");
    const Run toStdout
        = labcurves({QStringLiteral("export"), QStringLiteral("--item"), QStringLiteral("PT")});
    QCOMPARE(toStdout.exitCode, 1);
    QCOMPARE(QString::fromUtf8(toStdout.err), message);
    // Standard output must be empty: not even the header or the points of curves read before the
    // damaged one.
    QCOMPARE(toStdout.out, QByteArray());

    {
        QFile previous(QStringLiteral("pt.csv"));
        QVERIFY(previous.open(QIODevice::WriteOnly));
        previous.write("the previous export");
    }
    // The list is taken after pt.csv is written, so any extra file left by the failed run would
    // show.
    const QStringList before = filesHere();
    const Run toFile = labcurves({QStringLiteral("export"), QStringLiteral("--item"),
        QStringLiteral("PT"), QStringLiteral("-o"), QStringLiteral("pt.csv")});
    QCOMPARE(toFile.exitCode, 1);
    QCOMPARE(QString::fromUtf8(toFile.err), message);
    QCOMPARE(readFile(QStringLiteral("pt.csv")), QByteArray("the previous export"));
    QCOMPARE(filesHere(), before);
}

void tst_LabCurvesAnalysis::badInput_data()
{
    // Each row gives a command line and the single line it must print on standard error.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    // Derivative orders other than exactly 1 or 2 are refused by their text: 0, 3, a negative, the
    // decimal 1.0, a word and an empty argument. The message quotes the argument as given, so the
    // empty one shows as ''.
    for (const char *order : {"0", "3", "-1", "1.0", "first", ""})
        QTest::addRow("derivative '%s'", order)
            << QStringList {"export", "1", "--derivative", order}
            << QStringLiteral("labcurves: bad derivative order '%1' (expected 1 or 2)")
                   .arg(QLatin1String(order));
    // plot applies the same order check as export.
    QTest::newRow("derivative of a plot") << QStringList {"plot", "1", "2", "--derivative",
        "4"} << "labcurves: bad derivative order '4' (expected 1 or 2)";
    QTest::newRow("derivative of a list") << QStringList {"list", "--derivative", "1"}
                                          << "labcurves: option --derivative does not apply to "
                                             "list";
    QTest::newRow("format") << QStringList {"list", "--format", "xml"}
                            << "labcurves: bad format 'xml' (expected text, csv or json)";
    // --format applies only to list; export refuses it.
    QTest::newRow("format of an export") << QStringList {"export", "1", "--format", "csv"}
                                         << "labcurves: option --format does not apply to export";
    QTest::newRow("export without id or filter")
        << QStringList {"export", "--od"}
        << "labcurves: export needs a curve id, or --date, --sample or --item to export every "
           "curve that matches";
    QTest::newRow("filter with an id") << QStringList {"export", "1", "--date",
        "2024-05-06"} << "labcurves: option --date does not apply to export with a curve id";
    // One bad id among good ones still refuses the whole plot.
    QTest::newRow("bad id among several")
        << QStringList {"plot", "1", "x2"} << "labcurves: bad curve id 'x2' (expected a number)";
    QTest::newRow("results without id")
        << QStringList {"results"} << "labcurves: results needs a curve id";
    QTest::newRow("results of two") << QStringList {"results", "1", "2"}
                                    << "labcurves: unexpected argument '2' after the curve id";
    // results with an unknown id fails in the same words as plot, naming data.db.
    QTest::newRow("results of none")
        << QStringList {"results", "77"} << "labcurves: data.db: no curve with id 77";
    QTest::newRow("results with -o") << QStringList {"results", "1", "-o", "r.txt"}
                                     << "labcurves: option -o does not apply to results";
}

void tst_LabCurvesAnalysis::badInput()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);

    // The list is taken before the run. An error must leave the directory as it was, put nothing
    // on standard output and exit with code 1.
    const QStringList before = filesHere();
    const Run run = labcurves(arguments);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(QString::fromUtf8(run.err), message + QLatin1Char('\n'));
    QCOMPARE(run.out, QByteArray());
    QCOMPARE(filesHere(), before);
}

// Only plot starts Qt GUI: with a platform that does not exist, every other
// command still works, and plot (which would need it) does not.
void tst_LabCurvesAnalysis::guiOnlyForPlot()
{
    // Starts the program directly, not through labcurves(), so it gets an environment whose
    // QT_QPA_PLATFORM names a platform that does not exist. Returns -1 if the program is still
    // running after 60 s (it is then killed), -2 if it crashed, and otherwise its exit code.
    const auto run = [](const QStringList &arguments) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform"));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(LABCURVES_PROGRAM), arguments);
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            return -1;
        }
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    };
    // Each of these commands must exit 0 even though the platform named cannot be loaded.
    for (const QStringList &arguments :
        {QStringList {"--version"}, QStringList {"--help"}, QStringList {"list"},
            QStringList {"list", "--format", "json"}, QStringList {"export", "1"},
            QStringList {"export", "--date", "2024-05-06"}, QStringList {"results", "2"}})
        QVERIFY2(run(arguments) == 0, qPrintable(arguments.join(QLatin1Char(' '))));
    // Any non-zero result counts here: a refusal, a crash (-2) or a hang (-1). In every case no
    // default output file may appear.
    QVERIFY(run({QStringLiteral("plot"), QStringLiteral("1")}) != 0);
    QVERIFY(!QFile::exists(QStringLiteral("curve-1.png")));
}

void tst_LabCurvesAnalysis::helpNamesTheNewCommands()
{
    const Run help = labcurves({QStringLiteral("--help")});
    QCOMPARE(help.exitCode, 0);
    // Each substring must appear in the help text: the plot and results synopses, the derivative
    // and format options with the format names, the long export header, and the unit of the second
    // derivative's axis.
    for (const char *words : {"plot ID [ID ...]", "--derivative 1|2", "results ID",
             "--format FORMAT", "csv", "json", "curve,x,y", "per second squared"})
        QVERIFY2(help.out.contains(words), words);
}

// The demo's data.db, upgraded by the real dbupdate: the JSON list matches the
// text list, the long export of a day matches the single exports, an overlay
// of a sample's reruns names each of them, and the results of a curve are
// those of its patient, item and version.
void tst_LabCurvesAnalysis::demoDatabase()
{
    // The legacy SQL dumps are loaded with the sqlite3 shell; without it, the test is skipped
    // rather than failed.
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty())
        QSKIP("the sqlite3 shell is not installed");
    // init's data.db is removed so the shell creates data.db afresh from the dump.
    QVERIFY(QFile::remove(QStringLiteral("data.db")));
    // Each dump LEGACY_FIXTURES/<name>_v0.sql is fed on standard input to sqlite3 with <name>.db
    // as its database, giving four databases.
    for (const char *name : {"profile", "data", "qc", "syslog"}) {
        QProcess load;
        load.setStandardInputFile(
            QStringLiteral(LEGACY_FIXTURES "/%1_v0.sql").arg(QLatin1String(name)));
        load.start(shell, {QStringLiteral("%1.db").arg(QLatin1String(name))});
        QVERIFY(load.waitForFinished(60000));
        QCOMPARE(load.exitCode(), 0);
    }
    // The program at DBUPDATE_PROGRAM then runs with update.log as its only argument, and must
    // exit 0 before labcurves reads data.db.
    QCOMPARE(
        QProcess::execute(QStringLiteral(DBUPDATE_PROGRAM), {QStringLiteral("update.log")}), 0);

    const Run text = labcurves({QStringLiteral("list")});
    const Run json
        = labcurves({QStringLiteral("list"), QStringLiteral("--format"), QStringLiteral("json")});
    QCOMPARE(text.exitCode, 0);
    QCOMPARE(json.exitCode, 0);
    QList<QStringList> rows = textList(text.out);
    const QStringList columns = rows.takeFirst();
    const QJsonArray objects = QJsonDocument::fromJson(json.out).array();
    // The demo must list more than ten curves, and every column of every row must agree between
    // JSON and text, numbers compared as integers. Unlike listFormats, nothing maps null to "-" or
    // escapes texts, so no demo value may be null or hold a control character.
    QVERIFY(rows.size() > 10);
    QCOMPARE(objects.size(), rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        for (int c = 0; c < columns.size(); ++c) {
            const QJsonValue value = objects.at(i).toObject().value(columns.at(c));
            QCOMPARE(value.isDouble() ? QString::number(value.toInteger()) : value.toString(),
                rows.at(i).at(c));
        }
    }

    // A day's PT curves of sample 1: the long export, and one plot of them all.
    const QStringList filters {QStringLiteral("--date"), QStringLiteral("2008-05-12"),
        QStringLiteral("--item"), QStringLiteral("PT"), QStringLiteral("--sample"),
        QStringLiteral("1")};
    // Sample 1's PT curves of one day, which must include at least two reruns.
    const Run exported = labcurves(QStringList {QStringLiteral("export")} + filters);
    QCOMPARE(exported.exitCode, 0);
    QList<QStringList> reruns
        = textList(labcurves(QStringList {QStringLiteral("list")} + filters).out);
    reruns.removeFirst();
    QVERIFY(reruns.size() >= 2);
    // The expected long export is rebuilt from the single exports: each one's header and trailing
    // empty element are dropped, and each line is prefixed with the curve id, in list order.
    QByteArray expected("curve,x,y\n");
    QStringList ids;
    for (const QStringList &row : std::as_const(reruns)) {
        ids << row.first();
        const Run single = labcurves({QStringLiteral("export"), row.first()});
        QCOMPARE(single.exitCode, 0);
        QList<QByteArray> lines = single.out.split('\n');
        lines.removeFirst();
        lines.removeLast();
        for (const QByteArray &line : std::as_const(lines))
            expected += row.first().toLatin1() + ',' + line + '\n';
    }
    QCOMPARE(exported.out, expected);

    // All these reruns go into one optical-density plot. Each legend entry must start with the
    // curve, sample, item, date and result version 1, whatever results follow.
    const Run plotted = labcurves(QStringList {QStringLiteral("plot")} + ids
        + QStringList {QStringLiteral("--od"), QStringLiteral("-o"), QStringLiteral("pt.svg")});
    QCOMPARE(plotted.err, QByteArray());
    QCOMPARE(plotted.exitCode, 0);
    const SvgContent svg = readSvg(QStringLiteral("pt.svg"));
    QVERIFY(svg.valid);
    for (const QString &id : std::as_const(ids)) {
        const QString label
            = QStringLiteral("curve %1 · sample 1 · PT · 2008-05-12 · result version 1").arg(id);
        QVERIFY2(std::any_of(svg.texts.cbegin(), svg.texts.cend(),
                     [&label](const QString &t) { return t.startsWith(label); }),
            qPrintable(label));
    }

    // The results of the first PT curve, against the results table.
    QStringList expectedRows;
    {
        // Expected results read straight from the results table, joined on the first curve's
        // patient, item and version, in row id order.
        QSqlDatabase db
            = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("demo"));
        db.setDatabaseName(QStringLiteral("data.db"));
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral(
            "select r.subitem, r.result from results r join curve c on c.patientId = r.patientId "
            "and c.item = r.item and c.version = r.version where c.id = %1 order by r.id")
                               .arg(ids.first())));
        // Each row becomes subitem and result, the number with 17 significant digits. The
        // program's rows get the same treatment below, so 12.30 and 12.3 compare equal.
        while (query.next())
            expectedRows << query.value(0).toString() + QLatin1Char(' ')
                    + QString::number(query.value(1).toDouble(), 'g', 17);
    }
    // Removed only after the block's database and query objects are gone, as in storedCurve.
    QSqlDatabase::removeDatabase(QStringLiteral("demo"));
    QVERIFY(!expectedRows.isEmpty());
    const Run results = labcurves({QStringLiteral("results"), ids.first()});
    QCOMPARE(results.exitCode, 0);
    QList<QStringList> resultRows = textList(results.out);
    resultRows.removeFirst();
    QStringList actualRows;
    // The header is dropped and each row reduced to its first two columns, with the number
    // normalised the same way. The program's rows must come in the same order as r.id.
    for (const QStringList &row : std::as_const(resultRows))
        actualRows << row.at(0) + QLatin1Char(' ') + QString::number(row.at(1).toDouble(), 'g', 17);
    QCOMPARE(actualRows, expectedRows);
}

// Runs the test object with a core application only; the plots are drawn by the program in its own
// process.
QTEST_GUILESS_MAIN(tst_LabCurvesAnalysis)
#include "tst_labcurves_analysis.moc"
