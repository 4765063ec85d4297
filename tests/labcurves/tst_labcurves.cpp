// Drives the real labcurves program: list, export and plot against data.db files
// at version 3 built here with real stored curves, every kind of bad input, and the
// demo's data.db after the real dbupdate.

#include "curvedatabase.h"
#include "labcurvesprocess.h"
#include "testworkdir.h"

#include <analysisresult.h>

#include <QtCore/qcryptographichash.h>
#include <QtCore/qdir.h>
#include <QtCore/qfile.h>
#include <QtCore/qprocess.h>
#include <QtCore/qstandardpaths.h>
#include <QtGui/qimage.h>
#include <QtSql/qsqldatabase.h>
#include <QtSql/qsqlquery.h>
#include <QtSvg/qsvgrenderer.h>
#include <QtTest/qtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Compares doubles by their bit patterns, so -0.0 and 0.0 differ here even though == treats them
// as equal.
quint64 bits(double value)
{
    quint64 b;
    std::memcpy(&b, &value, sizeof b);
    return b;
}

// The awkward doubles: signed zero, denormals, values without an exact binary
// form, the ends of the range.
const QList<double> awkward = {-0.0, 0.0, std::numeric_limits<double>::denorm_min(),
    2.2250738585072009e-308, std::numeric_limits<double>::min(), 0.1, 0.30000000000000004,
    1.0 / 3.0, -2.5e-7, 123456789.12345679, 9007199254740993.0, 1e300,
    std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(), 4321.0};

// Curve 1 has 5 + 15 + 2 = 22 points in 3 segments. The third segment starts at -0.0 with the
// smallest denormal as its step, so x = k * step + start gives 0 and denorm_min.
const QList<StoredSegment> threeSegments = {
    {0.0, 0.1, {1000.0, 1000.5, 999.75, 1001.25, 998.0}},
    {5.0, 0.05, awkward},
    {-0.0, std::numeric_limits<double>::denorm_min(), {0.1, -0.0}},
};

// A raw curve long enough for the baseline of the optical-density conversion
// (it starts at 3 s), with a clot: readings fall from 2000 to 1200.
QList<StoredSegment> clottingCurve()
{
    // 80 points every 0.05 s cover 0 to 3.95 s, then 300 points every 0.1 s follow from 4 s. That
    // makes 380 points in a blob of 8 + (20 + 640) + (20 + 2400) = 3088 bytes.
    QList<double> fast;
    for (int k = 0; k < 80; ++k)
        fast << 2000.0 + (k % 3) * 0.1;
    QList<double> slow;
    for (int k = 0; k < 300; ++k)
        slow << 1600.0 - 400.0 * std::tanh((k - 150) / 20.0) / 3.0 * 3.0 + (k % 7) * 0.01;
    return {{0.0, 0.05, fast}, {4.0, 0.1, slow}};
}

// The curve the plot test draws: straight lines whose pixels the test can predict.
// x spans 0 to 100 s and y 0 to 1000, so the axes end at the data.
const QList<StoredSegment> linesCurve = {
    {0.0, 0.5,
        [] {
            // 81 points from x = 0 to 40 and 41 points from x = 60 to 100 leave a gap from 40 to
            // 60 that the plot must not bridge.
            QList<double> v;
            for (int k = 0; k <= 80; ++k)
                v << 10.0 * (k * 0.5); // y = 10 x, x from 0 to 40
            return v;
        }()},
    {60.0, 1.0,
        [] {
            QList<double> v;
            for (int k = 0; k <= 40; ++k)
                v << 1000.0 - 10.0 * k; // from (60, 1000) down to (100, 600)
            return v;
        }()},
};

// Lines of CSV, checked against a curve bit for bit.
void compareCsv(const QByteArray &csv, const ClotCurve &expected)
{
    // The output must end with a line end, so splitting leaves one empty last element, which is
    // dropped; what remains is the header and one line per point.
    QList<QByteArray> lines = csv.split('\n');
    QVERIFY2(csv.endsWith('\n'), csv.right(40).constData());
    lines.removeLast();
    QCOMPARE(lines.value(0), QByteArray("x,y"));
    QCOMPARE(lines.size() - 1, expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        const QList<QByteArray> fields = lines.at(i + 1).split(',');
        QCOMPARE(fields.size(), 2);
        // strtod must consume each whole field, so trailing characters fail. The bit comparison
        // then requires every double to be printed in a form that reads back exactly.
        char *end = nullptr;
        const double x = std::strtod(fields.at(0).constData(), &end);
        QVERIFY2(*end == '\0', fields.at(0).constData());
        const double y = std::strtod(fields.at(1).constData(), &end);
        QVERIFY2(*end == '\0', fields.at(1).constData());
        if (bits(x) != bits(expected.x(i)) || bits(y) != bits(expected.y(i)))
            QFAIL(qPrintable(QStringLiteral("point %1: read %2 (%3,%4), expected (%5,%6)")
                                 .arg(i)
                                 .arg(QString::fromLatin1(lines.at(i + 1)))
                                 .arg(x, 0, 'g', 17)
                                 .arg(y, 0, 'g', 17)
                                 .arg(expected.x(i), 0, 'g', 17)
                                 .arg(expected.y(i), 0, 'g', 17)));
    }
}

// A file that cannot be opened gives an empty hash instead of failing.
QByteArray fileHash(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Worked colours: the segment colours #1f5fbf (channels 31 to 191) and #d9541a (26 to 217) spread
// by far more than 80, while any grey has equal channels and a spread of 0.
bool isCurvePixel(QRgb pixel)
{
    const int high = std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)});
    const int low = std::min({qRed(pixel), qGreen(pixel), qBlue(pixel)});
    return high - low > 80; // text, frame and grid are grey
}

// The plot area, found as the frame: the columns and rows that hold the most
// pixels of the frame's colour.
QRect frameOf(const QImage &image)
{
    // A column belongs to the frame when more than half of its pixels are exactly 0x404040; the
    // first and last such columns give the left and right edges, and rows give top and bottom the
    // same way. If no column or row qualifies, that edge stays -1, and the rectangle includes both
    // corner points.
    const QRgb frame = qRgb(0x40, 0x40, 0x40);
    int left = -1, right = -1, top = -1, bottom = -1;
    for (int x = 0; x < image.width(); ++x) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            count += image.pixel(x, y) == frame;
        if (count > image.height() / 2) {
            if (left < 0)
                left = x;
            right = x;
        }
    }
    for (int y = 0; y < image.height(); ++y) {
        int count = 0;
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) == frame;
        if (count > image.width() / 2) {
            if (top < 0)
                top = y;
            bottom = y;
        }
    }
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// Looks for a curve pixel in the square of side 2 * radius + 1 around the rounded point, skipping
// positions outside the image; radius 3 gives a 7 by 7 square.
bool curveNear(const QImage &image, QPointF at, int radius)
{
    for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx) {
            const QPoint p = at.toPoint() + QPoint(dx, dy);
            if (image.rect().contains(p) && isCurvePixel(image.pixel(p)))
                return true;
        }
    }
    return false;
}

// List rows pad their columns with runs of spaces, so empty parts are skipped.
QStringList columnsOf(const QByteArray &line)
{
    return QString::fromUtf8(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

// Each test runs the built labcurves binary as a separate process in the working directory and
// checks its exit code, its standard output and error, and the files it leaves behind.
class tst_LabCurves : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void helpAndVersion();
    void list_data();
    void list();
    void listDamaged();
    void exportCsv_data();
    void exportCsv();
    void exportToFile();
    void plotPng_data();
    void plotPng();
    void plotSvg();
    void plotAnyCurve_data();
    void plotAnyCurve();
    void databaseUnchanged();
    void badInput_data();
    void badInput();
    void failureKeepsExistingOutput_data();
    void failureKeepsExistingOutput();
    void fullRangeIds();
    void plotDenseCurve();
    void demoDatabase();

private:
    void buildDatabase();
    // A fresh directory for every test function; cleanup() removes it, so no file or change
    // carries over to the next test.
    std::unique_ptr<TestWorkDir> m_dir;
};

// QtTest calls init() before each data row as well, so every row starts from the same data.db.
void tst_LabCurves::init()
{
    m_dir = std::make_unique<TestWorkDir>();
    buildDatabase();
}

void tst_LabCurves::cleanup()
{
    m_dir.reset();
}

// Two days, sample numbers that sort differently as text and as numbers, an
// orphan curve, a curve whose segment is empty, and damaged blobs.
void tst_LabCurves::buildDatabase()
{
    // Patients 1 to 3 share the first day with sample numbers "10", "2" and "S1", and patient 4 is
    // alone on the next day. Curve 6 points at patient 99, which does not exist. Curve 3 is stored
    // with point type 1, and curve 5 has one segment without values. Curve 7 is the 3088-byte
    // clotting blob with its last 100 bytes removed.
    CurveDatabase db(QStringLiteral("data.db"));
    QVERIFY(db.createSchema());
    QVERIFY(db.addPatient(1, QStringLiteral("10"), QStringLiteral("2024-03-01")));
    QVERIFY(db.addPatient(2, QStringLiteral("2"), QStringLiteral("2024-03-01")));
    QVERIFY(db.addPatient(3, QStringLiteral("S1"), QStringLiteral("2024-03-01")));
    QVERIFY(db.addPatient(4, QStringLiteral("1"), QStringLiteral("2024-03-02")));
    QVERIFY(db.addCurve(1, 1, QStringLiteral("PT"), 1, curveBlob(0, threeSegments)));
    QVERIFY(db.addCurve(2, 2, QStringLiteral("APTT"), 2, curveBlob(0, clottingCurve())));
    QVERIFY(db.addCurve(3, 1, QStringLiteral("FIB"), 1, curveBlob(1, {{0.0, 0.5, {0.0, 0.25}}})));
    QVERIFY(db.addCurve(4, 4, QStringLiteral("PT"), 3, curveBlob(0, linesCurve)));
    QVERIFY(db.addCurve(5, 3, QStringLiteral("TT"), 1, curveBlob(0, {{0.0, 1.0, {}}})));
    QVERIFY(db.addCurve(6, 99, QStringLiteral("DD"), 1, curveBlob(0, {{0.0, 1.0, {7.0}}})));
    QVERIFY(db.addCurve(7, 2, QStringLiteral("PT"), 1, curveBlob(0, clottingCurve()).chopped(100)));
    QVERIFY(db.addCurve(8, 2, QStringLiteral("PT"), 2, curveBlob(0, linesCurve)));
}

void tst_LabCurves::helpAndVersion()
{
    // The help text must appear on standard output and name every command and option listed below,
    // with nothing on standard error.
    const Run help = labcurves({QStringLiteral("--help")});
    QCOMPARE(help.exitCode, 0);
    QVERIFY(help.out.startsWith("Usage: labcurves"));
    for (const char *word : {"list", "export", "plot", "--od", "--size", "--db"})
        QVERIFY2(help.out.contains(word), word);
    QVERIFY(help.err.isEmpty());

    const Run version = labcurves({QStringLiteral("--version")});
    QCOMPARE(version.exitCode, 0);
    // The version line is the program name followed by the build's PROJECT_VERSION_TEXT and a line
    // end.
    QCOMPARE(version.out, QByteArray("labcurves " PROJECT_VERSION_TEXT "\n"));
}

void tst_LabCurves::list_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("ids"); // the curve ids, in the order listed

    // Orphans first (no date), then by date, numeric sample number, curve id.
    QTest::newRow("all") << QStringList() << QStringList {"6", "5", "2", "7", "8", "1", "3", "4"};
    QTest::newRow("date") << QStringList {"--date", "2024-03-02"} << QStringList {"4"};
    QTest::newRow("sample") << QStringList {"--sample", "10"} << QStringList {"1", "3"};
    QTest::newRow("item") << QStringList {"--item", "PT"} << QStringList {"7", "8", "1", "4"};
    QTest::newRow("all three") << QStringList {"--date", "2024-03-01", "--sample", "2", "--item",
        "PT"} << QStringList {"7", "8"};
    // A filter that matches nothing still succeeds and prints only the header.
    QTest::newRow("nothing") << QStringList {"--date", "2023-01-01"} << QStringList();
}

void tst_LabCurves::list()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, ids);

    const Run run = labcurves(QStringList {QStringLiteral("list")} + arguments);
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.exitCode, 0);
    QList<QByteArray> lines = run.out.split('\n');
    // The output ends with a line end, so the last split element is empty; the first line is the
    // header, compared column by column.
    QCOMPARE(lines.takeLast(), QByteArray());
    QCOMPARE(columnsOf(lines.takeFirst()),
        QStringList(
            {"curve", "patient", "sample", "date", "item", "version", "segments", "points"}));
    QStringList listed;
    // The first column of each row is the curve id, collected in output order.
    for (const QByteArray &line : std::as_const(lines))
        listed << columnsOf(line).value(0);
    QCOMPARE(listed, ids);

    // Every column of two rows.
    for (const QByteArray &line : std::as_const(lines)) {
        const QStringList columns = columnsOf(line);
        // Curve 1 lists 3 segments and 22 points (5 + 15 + 2).
        if (columns.first() == QLatin1String("1"))
            QCOMPARE(columns, QStringList({"1", "1", "10", "2024-03-01", "PT", "1", "3", "22"}));
        if (columns.first() == QLatin1String("6")) // its patient row is gone
            QCOMPARE(columns, QStringList({"6", "99", "-", "-", "DD", "1", "1", "1"}));
        if (columns.first() == QLatin1String("5")) // one segment without points
            QCOMPARE(columns, QStringList({"5", "3", "S1", "2024-03-01", "TT", "1", "1", "0"}));
    }
}

// Curve 7 still appears in the listing; its row ends with the reason it is damaged and counts only
// what could be read.
void tst_LabCurves::listDamaged()
{
    const Run run
        = labcurves({QStringLiteral("list"), QStringLiteral("--sample"), QStringLiteral("2")});
    QCOMPARE(run.exitCode, 0);
    QByteArray line;
    for (const QByteArray &l : run.out.split('\n')) {
        if (l.startsWith("7 "))
            line = l;
    }
    // 380 points promised; 100 bytes (12.5 values) are missing.
    QVERIFY2(line.contains("damaged: the stored curve (2988 bytes) ends in segment 2 of 2 after "
                           "287 of 300 points"),
        line.constData());
    // 2988 bytes minus the 8-byte header, the first segment's 660 bytes and the second segment's
    // 20-byte header leave 2300 bytes, which hold 287 whole values. The segments and points
    // columns therefore show 2 and 80 + 287 = 367.
    QCOMPARE(columnsOf(line).mid(6, 2), QStringList({"2", "367"}));
}

// Curves chosen to cover each kind of stored content; od adds --od, which asks for the
// optical-density form.
void tst_LabCurves::exportCsv_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<bool>("od");

    QTest::newRow("awkward doubles, three segments") << 1 << false;
    QTest::newRow("awkward doubles, --od") << 1 << true;
    QTest::newRow("clotting curve") << 2 << false;
    QTest::newRow("clotting curve, --od") << 2 << true;
    QTest::newRow("optical density stored, --od") << 3 << true;
    QTest::newRow("segment without points") << 5 << false;
    QTest::newRow("orphan curve") << 6 << false;
}

void tst_LabCurves::exportCsv()
{
    QFETCH(int, id);
    QFETCH(bool, od);

    // Reads the curve's blob through a separate connection named "read" and decodes it with
    // ClotCurve::fromBuffer, so the CSV is checked against the library's reading of the same
    // bytes.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("read"));
    db.setDatabaseName(QStringLiteral("data.db"));
    QVERIFY(db.open());
    QByteArray blob;
    {
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("select curve from curve where id = %1").arg(id)));
        QVERIFY(query.next());
        blob = query.value(0).toByteArray();
    }
    db.close();
    // The query ends with its block, and the handle is cleared before removeDatabase(), so no
    // handle still uses the connection when it is removed.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("read"));

    const ClotCurve stored = ClotCurve::fromBuffer(blob);
    QStringList arguments {QStringLiteral("export"), QString::number(id)};
    if (od)
        arguments << QStringLiteral("--od");
    const Run run = labcurves(arguments);
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.exitCode, 0);
    // With --od, the expected points are the library's own conversion of the stored curve.
    compareCsv(run.out, od ? stored.toType(ClotCurve::OpticalDensity) : stored);

    // And against the values written into the blob, apart from the library.
    if (id == 1 && !od) {
        QList<QByteArray> lines = run.out.split('\n');
        int line = 1;
        for (const StoredSegment &segment : threeSegments) {
            for (int k = 0; k < segment.values.size(); ++k, ++line) {
                const QList<QByteArray> fields = lines.at(line).split(',');
                QCOMPARE(bits(std::strtod(fields.at(0).constData(), nullptr)),
                    bits(double(k) * segment.step + segment.start));
                QCOMPARE(bits(std::strtod(fields.at(1).constData(), nullptr)),
                    bits(segment.values.at(k)));
            }
        }
        QVERIFY(run.out.contains("\n5,-0\n")); // signed zero kept
        QVERIFY(run.out.contains(",5e-324\n"));
        QVERIFY(run.out.contains(",0.1\n")); // shortest form, not 0.10000000000000001
    }
}

// -o must write exactly the bytes that go to standard output and print nothing itself.
void tst_LabCurves::exportToFile()
{
    const Run toStdout = labcurves({QStringLiteral("export"), QStringLiteral("2")});
    QCOMPARE(toStdout.exitCode, 0);
    const Run toFile = labcurves({QStringLiteral("export"), QStringLiteral("2"),
        QStringLiteral("-o"), QStringLiteral("curve.csv")});
    QCOMPARE(toFile.exitCode, 0);
    QCOMPARE(toFile.out, QByteArray());
    QCOMPARE(toFile.err, QByteArray());
    QFile file(QStringLiteral("curve.csv"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), toStdout.out);
}

void tst_LabCurves::plotPng_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("size");

    // Without -o, the file is named after the curve id. The second row shows that an upper-case
    // .PNG extension is accepted.
    QTest::newRow("defaults") << QStringList() << QStringLiteral("curve-4.png") << QSize(1200, 800);
    QTest::newRow("size and name") << QStringList {"--size", "640x480", "-o", "lines.PNG"}
                                   << QStringLiteral("lines.PNG") << QSize(640, 480);
    QTest::newRow("tall") << QStringList {"--size", "300x900", "-o", "tall.png"}
                          << QStringLiteral("tall.png") << QSize(300, 900);
}

void tst_LabCurves::plotPng()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, file);
    QFETCH(QSize, size);

    const Run run
        = labcurves(QStringList {QStringLiteral("plot"), QStringLiteral("4")} + arguments);
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.exitCode, 0);
    QStringList expected {QStringLiteral("data.db"), file};
    expected.sort();
    // Only data.db and the image may be in the directory, so no temporary file may be left behind.
    QCOMPARE(QDir().entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);

    QImage image;
    QVERIFY(image.load(file, "PNG"));
    QCOMPARE(image.size(), size);
    // The frame must span more than half of each side; otherwise the pixel mapping below would
    // test the wrong places.
    const QRect frame = frameOf(image);
    QVERIFY2(frame.width() > size.width() / 2 && frame.height() > size.height() / 2,
        qPrintable(QStringLiteral("frame %1,%2 %3x%4")
                       .arg(frame.x())
                       .arg(frame.y())
                       .arg(frame.width())
                       .arg(frame.height())));
    // Maps data to pixels with the axes ending at the data: x from 0 to 100 across the frame, and
    // y from 0 to 1000 upwards from its bottom edge. For example, (20, 200) lands a fifth of the
    // way across and a fifth of the way up.
    const auto pixel = [&frame](double x, double y) {
        return QPointF(
            frame.left() + x / 100.0 * frame.width(), frame.bottom() - y / 1000.0 * frame.height());
    };
    // Along both segments, the curve is where the data puts it.
    for (double x = 1.0; x <= 39.0; x += 2.0)
        QVERIFY2(curveNear(image, pixel(x, 10.0 * x), 3), qPrintable(QString::number(x)));
    for (double x = 61.0; x <= 99.0; x += 2.0)
        QVERIFY2(curveNear(image, pixel(x, 1000.0 - 10.0 * (x - 60.0)), 3),
            qPrintable(QString::number(x)));
    // Nowhere else: not in the gap between the segments, nor above or below them.
    for (double y = 10.0; y < 1000.0; y += 10.0) {
        // At x = 50, inside the gap, no height may show the curve, so the two segments must not be
        // joined by a line.
        QVERIFY2(!curveNear(image, pixel(50.0, y), 2), qPrintable(QString::number(y)));
        // At x = 20 the first line is at y = 200; a hit is allowed only within 60 of that height,
        // which leaves room for the drawn line's width along its slope.
        QVERIFY2(!curveNear(image, pixel(20.0, y), 2) || std::fabs(y - 200.0) < 60.0,
            qPrintable(QString::number(y)));
    }
    // At x = 80 the second line is at 800, so nothing may be drawn at 200.
    QVERIFY(!curveNear(image, pixel(80.0, 200.0), 3));
}

// Plots the clotting curve as optical density into an SVG whose view box must equal the asked
// size.
void tst_LabCurves::plotSvg()
{
    const Run run = labcurves(
        {QStringLiteral("plot"), QStringLiteral("2"), QStringLiteral("--od"), QStringLiteral("-o"),
            QStringLiteral("clot.svg"), QStringLiteral("--size"), QStringLiteral("900x600")});
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.exitCode, 0);
    QSvgRenderer svg(QStringLiteral("clot.svg"));
    QVERIFY(svg.isValid());
    QCOMPARE(svg.viewBox(), QRect(0, 0, 900, 600));
    // Cross-multiplying checks the 900:600 proportion of the default size without integer
    // division.
    QVERIFY(svg.defaultSize().width() * 600 == svg.defaultSize().height() * 900);
    QFile file(QStringLiteral("clot.svg"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The title words and axis labels are looked for in the file's text.
    for (const char *words :
        {"APTT", "sample 2", "2024-03-01", "result version 2", "Optical density", "Time (s)"})
        QVERIFY2(text.contains(words), words);
    // Both segments, each in its own colour.
    QVERIFY(text.contains("#1f5fbf"));
    QVERIFY(text.contains("#d9541a"));
}

// hasPoints is false only for curve 5, whose only segment has no values.
void tst_LabCurves::plotAnyCurve_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("hasPoints");

    QTest::newRow("denormals beside the largest doubles") << QStringList {"1"} << true;
    QTest::newRow("the same, --od") << QStringList {"1", "--od"} << true;
    QTest::newRow("optical density stored") << QStringList {"3"} << true;
    QTest::newRow("no points") << QStringList {"5"} << false;
    QTest::newRow("one point, no patient") << QStringList {"6"} << true;
    QTest::newRow("clotting curve, smallest size")
        << QStringList {"2", "--size", "200x200"} << true;
}

// Whatever the values, a plot of the asked size with the curve in it.
void tst_LabCurves::plotAnyCurve()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, hasPoints);

    const Run run = labcurves(
        QStringList {QStringLiteral("plot")} + arguments + QStringList {"-o", "any.png"});
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.exitCode, 0);
    QImage image;
    QVERIFY(image.load(QStringLiteral("any.png"), "PNG"));
    // Only the 200x200 row asks for a size; every other row gets the default 1200 by 800.
    QCOMPARE(image.size(),
        arguments.contains(QLatin1String("200x200")) ? QSize(200, 200) : QSize(1200, 800));
    // Counts colourful pixels over the whole image. Frame, grid and text are grey, so a count
    // above zero means the curve was drawn, and a curve without points must leave none.
    int curvePixels = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            curvePixels += isCurvePixel(image.pixel(x, y));
    }
    QCOMPARE(curvePixels > 0, hasPoints);
}

// Hashes data.db and records its modification time, then makes it read-only for owner and group
// before running the reading commands. Any write, or any journal or WAL file left behind, then
// shows up in the checks.
void tst_LabCurves::databaseUnchanged()
{
    const QByteArray before = fileHash(QStringLiteral("data.db"));
    const QDateTime modified = QFileInfo(QStringLiteral("data.db")).lastModified();
    QFile::setPermissions(QStringLiteral("data.db"), QFile::ReadOwner | QFile::ReadGroup);
    for (const QStringList &arguments : {QStringList {"list"}, QStringList {"export", "1", "--od"},
             QStringList {"plot", "2"}, QStringList {"export", "7"}}) {
        const Run run = labcurves(arguments);
        // export 7 may fail because curve 7 is damaged; the other commands must succeed, and
        // standard error is shown if they do not.
        QVERIFY2(run.exitCode == 0 || arguments.last() == QLatin1String("7"), run.err.constData());
    }
    QCOMPARE(fileHash(QStringLiteral("data.db")), before);
    QCOMPARE(QFileInfo(QStringLiteral("data.db")).lastModified(), modified);
    QVERIFY(!QFile::exists(QStringLiteral("data.db-journal")));
    QVERIFY(!QFile::exists(QStringLiteral("data.db-wal")));
}

// setup names the fixture that badInput() prepares. An empty string removes data.db, and "curves"
// matches no branch and keeps the database from buildDatabase(). The other values create the files
// named in the arguments or add damaged curves to data.db. message is all of standard error
// without its line end.
void tst_LabCurves::badInput_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    const QString curves = QStringLiteral("curves");

    QTest::newRow("missing file") << curves << QStringList {"--db", "none.db", "list"}
                                  << "labcurves: none.db: no such file";
    QTest::newRow("default file missing")
        << QString() << QStringList {"list"} << "labcurves: data.db: no such file";
    QTest::newRow("directory") << curves << QStringList {"--db", ".", "export", "1"}
                               << "labcurves: .: a directory, not a database file";
    QTest::newRow("not a database") << "text" << QStringList {"--db", "notes.txt", "list"}
                                    << "labcurves: notes.txt: not a SQLite database (file is not a "
                                       "database)";
    QTest::newRow("no curve table") << "empty" << QStringList {"--db", "empty.db", "plot", "1"}
                                    << "labcurves: empty.db: no curve table (not a data database?)";
    QTest::newRow("version 2")
        << "v2" << QStringList {"--db", "old.db", "list"}
        << "labcurves: old.db: the curve table has no version column: "
           "data.db records version 2, run dbupdate to bring it to version 3";
    QTest::newRow("no patient table")
        << "nopatient" << QStringList {"--db", "nopatient.db", "export", "1"}
        << "labcurves: nopatient.db: no patient table";
    // SQLite's own words, and what was being done when it gave them.
    QTest::newRow("patient view of a missing table")
        << "brokenview" << QStringList {"--db", "view.db", "list"}
        << "labcurves: view.db: cannot read the schema: no such table: main.gone Unable to "
           "execute statement";
    QTest::newRow("unknown id") << curves << QStringList {"export", "42"}
                                << "labcurves: data.db: no curve with id 42";
    QTest::newRow("unknown id, plot") << curves << QStringList {"plot", "42", "-o", "x.svg"}
                                      << "labcurves: data.db: no curve with id 42";
    QTest::newRow("cut blob") << curves << QStringList {"export", "7", "-o", "x.csv"}
                              << "labcurves: data.db: curve 7 is damaged: the stored curve (2988 "
                                 "bytes) ends in segment 2 of 2 after 287 of 300 points; 1 whole "
                                 "segment and 367 points could be read";
    // 4 bytes is half of the 8-byte header that holds the point type and segment count.
    QTest::newRow("cut header")
        << "damaged" << QStringList {"plot", "101"}
        << "labcurves: data.db: curve 101 is damaged: the stored curve is 4 "
           "bytes long, shorter than its 8-byte header; 0 whole segments "
           "and 0 points could be read";
    QTest::newRow("empty blob") << "damaged" << QStringList {"export", "102"}
                                << "labcurves: data.db: curve 102 is damaged: the stored curve is "
                                   "empty; 0 whole segments and 0 points could be read";
    QTest::newRow("null blob") << "damaged" << QStringList {"export", "103"}
                               << "labcurves: data.db: curve 103 is damaged: the stored curve is "
                                  "empty; 0 whole segments and 0 points could be read";
    // 42 bytes: the 8-byte header and the first segment's 20 + 8 bytes take 36, leaving 6 bytes of
    // the second segment's start value, so its point count is never reached.
    QTest::newRow("cut segment header")
        << "damaged" << QStringList {"export", "104"}
        << "labcurves: data.db: curve 104 is damaged: the stored curve (42 bytes) ends in segment "
           "2 "
           "of 2, before its point count; 1 whole segment and 1 point could be read";
    // The 44-byte sound blob with its point count set to 0xffffffff; its 16 value bytes still give
    // 2 points.
    QTest::newRow("huge count") << "damaged" << QStringList {"export", "105"}
                                << "labcurves: data.db: curve 105 is damaged: the stored curve (44 "
                                   "bytes) ends in segment 1 of 1 after 2 of 4294967295 points; 0 "
                                   "whole segments and 2 points could be read";
    // The sound blob parses completely and 3 bytes remain after it.
    QTest::newRow("bytes after the end")
        << "damaged" << QStringList {"export", "106"}
        << "labcurves: data.db: curve 106 is damaged: the stored curve has 3 bytes after its last "
           "segment; 1 whole segment and 2 points could be read";
    QTest::newRow("unknown point type")
        << "damaged" << QStringList {"export", "107"}
        << "labcurves: data.db: curve 107 is damaged: the stored curve has the unknown point type "
           "7; 1 whole segment and 2 points could be read";
    QTest::newRow("unknown option")
        << curves << QStringList {"list", "--colour"} << "labcurves: unknown option 'colour'";
    QTest::newRow("no command") << curves << QStringList()
                                << "labcurves: no command given (list, "
                                   "export, plot or results; see --help)";
    QTest::newRow("unknown command") << curves << QStringList {"show", "1"}
                                     << "labcurves: unknown command 'show' (list, export, plot or "
                                        "results)";
    QTest::newRow("option of another command")
        << curves << QStringList {"export", "1", "--size", "800x600"}
        << "labcurves: option --size does not apply to export";
    QTest::newRow("filter on export") << curves << QStringList {"export", "1", "--item", "PT"}
                                      << "labcurves: option --item does not apply to export with a "
                                         "curve id";
    QTest::newRow("option twice") << curves
                                  << QStringList {"list", "--date", "2024-03-01", "--date",
                                         "2024-03-02"}
                                  << "labcurves: option --date given more than once";
    QTest::newRow("no id") << curves << QStringList {"plot"} << "labcurves: plot needs a curve id";
    QTest::newRow("bad id") << curves << QStringList {"export", "1x"}
                            << "labcurves: bad curve id '1x' (expected a number)";
    QTest::newRow("empty id") << curves << QStringList {"export", ""}
                              << "labcurves: bad curve id '' (expected a number)";
    // After "--" a lone "-" is taken as the id, and it is not a number.
    QTest::newRow("sign alone") << curves << QStringList {"export", "--", "-"}
                                << "labcurves: bad curve id '-' (expected a number)";
    QTest::newRow("full-width digits") << curves << QStringList {"export", "１２"}
                                       << "labcurves: bad curve id '１２' (expected a number)";
    // Standard error shows the line ends escaped; a single trailing line end is accepted, as
    // fullRangeIds() shows.
    QTest::newRow("two line ends") << curves << QStringList {"export", "1\n\n"}
                                   << "labcurves: bad curve id '1\\n\\n' (expected a number)";
    // 2^63, one past the largest signed 64-bit id.
    QTest::newRow("id beyond 64 bits")
        << curves << QStringList {"export", "9223372036854775808"}
        << "labcurves: bad curve id '9223372036854775808' (curve ids go from "
           "-9223372036854775808 to 9223372036854775807)";
    QTest::newRow("empty item") << curves << QStringList {"list", "--item", ""}
                                << "labcurves: option --item needs an item name";
    QTest::newRow("empty sample") << curves << QStringList {"list", "--sample", ""}
                                  << "labcurves: option --sample needs a sample number";
    QTest::newRow("two ids") << curves << QStringList {"export", "1", "2"}
                             << "labcurves: unexpected argument '2' after the curve id";
    QTest::newRow("argument after list")
        << curves << QStringList {"list", "1"} << "labcurves: unexpected argument '1' after list";
    // A date that does not exist is rejected as well as a date in another form.
    QTest::newRow("bad date") << curves << QStringList {"list", "--date", "2024-02-30"}
                              << "labcurves: bad date '2024-02-30' (expected YYYY-MM-DD)";
    QTest::newRow("date form") << curves << QStringList {"list", "--date", "1.3.2024"}
                               << "labcurves: bad date '1.3.2024' (expected YYYY-MM-DD)";
    QTest::newRow("bad size") << curves << QStringList {"plot", "1", "--size", "1200"}
                              << "labcurves: bad size '1200' (expected WxH, each side 200 to 8000 "
                                 "pixels)";
    // 199 and 8001 lie just outside the accepted range of 200 to 8000 pixels.
    QTest::newRow("size too small") << curves << QStringList {"plot", "1", "--size", "199x800"}
                                    << "labcurves: bad size '199x800' (expected WxH, each side 200 "
                                       "to 8000 pixels)";
    QTest::newRow("size too large") << curves << QStringList {"plot", "1", "--size", "800x8001"}
                                    << "labcurves: bad size '800x8001' (expected WxH, each side "
                                       "200 to 8000 pixels)";
    // Only .png and .svg names pick an image format.
    QTest::newRow("image format") << curves << QStringList {"plot", "1", "-o", "curve.jpg"}
                                  << "labcurves: cannot tell the image format of 'curve.jpg' (name "
                                     "it .png or .svg)";
    QTest::newRow("output folder missing")
        << curves << QStringList {"export", "1", "-o", "no/such/dir/x.csv"}
        << "labcurves: cannot write no/such/dir/x.csv: No such file or directory";
    QTest::newRow("plot folder missing")
        << curves << QStringList {"plot", "1", "-o", "no/such/dir/x.png"}
        << "labcurves: cannot write no/such/dir/x.png: No such file or directory";
}

// Prepares the fixture named by setup and runs labcurves. It then requires exit code 1, exactly
// the message on standard error, nothing on standard output, and the same files as before the run.
void tst_LabCurves::badInput()
{
    QFETCH(QString, setup);
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);

    if (setup.isEmpty()) {
        // Removing the default data.db shows the message for the default file name.
        QVERIFY(QFile::remove(QStringLiteral("data.db")));
    } else if (setup == QLatin1String("text")) {
        QFile file(QStringLiteral("notes.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 4096 bytes of text, which SQLite does not accept as a database.
        file.write(QByteArray(4096, 'x'));
    } else if (setup == QLatin1String("empty")) {
        {
            CurveDatabase db(QStringLiteral("empty.db"));
            QVERIFY(db.createSchema());
            QVERIFY(db.exec(QStringLiteral("drop view result")));
            QVERIFY(db.exec(QStringLiteral("drop table curve")));
        }
    } else if (setup == QLatin1String("v2")) {
        CurveDatabase db(QStringLiteral("old.db"));
        QVERIFY(db.createSchema());
        QVERIFY(db.exec(QStringLiteral("drop table curve")));
        // The version 2 curve table has the same columns but no version column.
        QVERIFY(db.exec(QStringLiteral("create table curve(id integer primary key, patientId "
                                       "integer, item text, curve blob)")));
        QVERIFY(db.exec(QStringLiteral("update version set version = 2")));
    } else if (setup == QLatin1String("nopatient")) {
        CurveDatabase db(QStringLiteral("nopatient.db"));
        QVERIFY(db.createSchema());
        QVERIFY(db.exec(QStringLiteral("drop table patient")));
    } else if (setup == QLatin1String("brokenview")) {
        CurveDatabase db(QStringLiteral("view.db"));
        QVERIFY(db.createSchema());
        QVERIFY(db.exec(QStringLiteral("drop view result")));
        QVERIFY(db.exec(QStringLiteral("drop table patient")));
        // The name patient now belongs to a view over a table that does not exist, so SQLite fails
        // when the schema is read.
        QVERIFY(db.exec(QStringLiteral("create view patient as select * from gone")));
    } else if (setup == QLatin1String("damaged")) {
        CurveDatabase db(QStringLiteral("data.db"));
        // sound is one segment of two values in 44 bytes: 8 of header, 20 of segment header and 16
        // of values.
        const QByteArray sound = curveBlob(0, {{0.0, 1.0, {1.0, 2.0}}});
        QByteArray huge = sound;
        // Bytes 24 to 27 are the first segment's point count, which follows the 8-byte header and
        // the 16 bytes of start and step.
        huge[24] = huge[25] = huge[26] = huge[27] = char(0xff);
        QByteArray type = sound;
        // The point type is big-endian, so byte 3 is its lowest byte and the type becomes 7.
        type[3] = 7;
        QVERIFY(db.addCurve(101, 1, QStringLiteral("PT"), 1, sound.left(4)));
        // An empty byte array here and a null value in curve 103 must both read as an empty curve.
        QVERIFY(db.addCurve(102, 1, QStringLiteral("PT"), 1, QByteArray("")));
        QVERIFY(db.addCurve(103, 1, QStringLiteral("PT"), 1, QVariant()));
        QVERIFY(db.addCurve(104, 1, QStringLiteral("PT"), 1,
            curveBlob(0, {{0.0, 1.0, {1.0}}, {2.0, 1.0, {2.0}}}).left(42)));
        QVERIFY(db.addCurve(105, 1, QStringLiteral("PT"), 1, huge));
        QVERIFY(db.addCurve(106, 1, QStringLiteral("PT"), 1, sound + QByteArray(3, '\0')));
        QVERIFY(db.addCurve(107, 1, QStringLiteral("PT"), 1, type));
    }

    // The listing is taken after the setup, so only files made by labcurves would make it differ.
    const QStringList before = QDir().entryList(QDir::Files | QDir::Hidden, QDir::Name);
    const Run run = labcurves(arguments);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(QString::fromUtf8(run.err), message + QLatin1Char('\n'));
    QCOMPARE(run.out, QByteArray());
    // No output file, and no temporary file either.
    QCOMPARE(QDir().entryList(QDir::Files | QDir::Hidden, QDir::Name), before);
}

void tst_LabCurves::failureKeepsExistingOutput_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("file");

    // Curve 7 is damaged and curve 77 does not exist, so each run fails while a file of that name
    // already exists.
    QTest::newRow("export") << QStringList {"export", "7", "-o", "out.csv"} << "out.csv";
    QTest::newRow("plot png") << QStringList {"plot", "7", "-o", "out.png"} << "out.png";
    QTest::newRow("plot svg") << QStringList {"plot", "7", "-o", "out.svg"} << "out.svg";
    QTest::newRow("unknown id") << QStringList {"plot", "77", "-o", "out.png"} << "out.png";
}

// A failed export or plot must leave the earlier output untouched byte for byte and create no
// other file.
void tst_LabCurves::failureKeepsExistingOutput()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, file);

    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("the previous export");
    }
    const Run run = labcurves(arguments);
    QCOMPARE(run.exitCode, 1);
    QFile out(file);
    QVERIFY(out.open(QIODevice::ReadOnly));
    QCOMPARE(out.readAll(), QByteArray("the previous export"));
    QStringList expected {QStringLiteral("data.db"), file};
    expected.sort();
    QCOMPARE(QDir().entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
}

// Curve ids are SQLite row ids: the whole signed 64-bit range.
void tst_LabCurves::fullRangeIds()
{
    {
        // Adds curves at both ends of the 64-bit range alongside the built ones.
        CurveDatabase db(QStringLiteral("data.db"));
        QVERIFY(db.addCurve(std::numeric_limits<qint64>::max(), 1, QStringLiteral("PT"), 1,
            curveBlob(0, {{0.0, 1.0, {1.0, 2.0}}})));
        QVERIFY(db.addCurve(std::numeric_limits<qint64>::min(), 1, QStringLiteral("PT"), 1,
            curveBlob(0, {{0.0, 1.0, {3.0}}})));
    }
    const Run largest
        = labcurves({QStringLiteral("export"), QStringLiteral("9223372036854775807")});
    QCOMPARE(largest.err, QByteArray());
    // One segment starting at 0 with step 1, so x is 0 and 1, printed as integers.
    QCOMPARE(largest.out, QByteArray("x,y\n0,1\n1,2\n"));
    // A negative id after "--", which ends the options.
    const Run smallest = labcurves(
        {QStringLiteral("export"), QStringLiteral("--"), QStringLiteral("-9223372036854775808")});
    QCOMPARE(smallest.err, QByteArray());
    QCOMPARE(smallest.out, QByteArray("x,y\n0,3\n"));
    const Run listed
        = labcurves({QStringLiteral("list"), QStringLiteral("--item"), QStringLiteral("PT")});
    // list prints each id at the start of its row, so a line end comes right before it.
    QVERIFY(listed.out.contains("\n9223372036854775807 "));
    QVERIFY(listed.out.contains("\n-9223372036854775808 "));
    // An id pasted with its line end still names the curve.
    const Run pasted
        = labcurves({QStringLiteral("export"), QStringLiteral("9223372036854775807\n")});
    QCOMPARE(pasted.err, QByteArray());
    QCOMPARE(pasted.out, largest.out);
}

// A curve of many points per pixel column is drawn from a few of them: a
// spike of a single point in 200,000 still shows, at its height, and the line
// before and after it is where the data puts it.
void tst_LabCurves::plotDenseCurve()
{
    // 200,000 values at a step of 100 / 200000 = 0.0005 s span x from 0 to just under 100, which
    // puts the spike at index 100000 at x = 50.
    QList<double> values(200000, 500.0);
    values[100000] = 1000.0; // up
    values[100001] = 0.0; // and down
    {
        CurveDatabase db(QStringLiteral("data.db"));
        QVERIFY(db.addCurve(
            20, 1, QStringLiteral("PT"), 1, curveBlob(0, {{0.0, 100.0 / 200000, values}})));
    }
    const Run run = labcurves({QStringLiteral("plot"), QStringLiteral("20"), QStringLiteral("-o"),
        QStringLiteral("dense.png")});
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.exitCode, 0);
    QImage image;
    QVERIFY(image.load(QStringLiteral("dense.png"), "PNG"));
    const QRect frame = frameOf(image);
    const auto pixel = [&frame](double x, double y) {
        return QPointF(
            frame.left() + x / 100.0 * frame.width(), frame.bottom() - y / 1000.0 * frame.height());
    };
    // At x = 50 the spike must cover every height from 20 to 980, so both the rise and the fall
    // are drawn.
    for (double y = 20.0; y <= 980.0; y += 40.0)
        QVERIFY2(curveNear(image, pixel(50.0, y), 2), qPrintable(QString::number(y)));
    // Elsewhere, checked every 4 s, the flat line is at 500 and nothing reaches 300 or 700.
    for (double x = 1.0; x <= 99.0; x += 4.0) {
        QVERIFY2(curveNear(image, pixel(x, 500.0), 2), qPrintable(QString::number(x)));
        QVERIFY2(!curveNear(image, pixel(x, 700.0), 2), qPrintable(QString::number(x)));
        QVERIFY2(!curveNear(image, pixel(x, 300.0), 2), qPrintable(QString::number(x)));
    }
}

// The demo's data.db: the version-0 fixture upgraded by the real dbupdate.
void tst_LabCurves::demoDatabase()
{
    // The sqlite3 shell is needed to load the SQL fixtures; without it the test is skipped.
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty())
        QSKIP("the sqlite3 shell is not installed");
    // The built data.db is removed so the shell creates it afresh from the fixture.
    QVERIFY(QFile::remove(QStringLiteral("data.db")));
    for (const char *name : {"profile", "data", "qc", "syslog"}) {
        QProcess load;
        // Each fixture is fed to the shell on standard input, and the shell writes it into the
        // named .db file.
        load.setStandardInputFile(
            QStringLiteral(LEGACY_FIXTURES "/%1_v0.sql").arg(QLatin1String(name)));
        load.start(shell, {QStringLiteral("%1.db").arg(QLatin1String(name))});
        QVERIFY(load.waitForFinished(60000));
        QCOMPARE(load.exitCode(), 0);
    }
    // dbupdate runs with update.log as its argument and must exit with 0.
    QCOMPARE(
        QProcess::execute(QStringLiteral(DBUPDATE_PROGRAM), {QStringLiteral("update.log")}), 0);

    const Run listed = labcurves({QStringLiteral("list")});
    QCOMPARE(listed.exitCode, 0);
    QCOMPARE(listed.err, QByteArray());
    // trimmed() drops the final line end, so the line count minus the header is the number of
    // curves listed.
    const QList<QByteArray> lines = listed.out.trimmed().split('\n');
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("demo"));
    db.setDatabaseName(QStringLiteral("data.db"));
    QVERIFY(db.open());
    QSqlQuery query(db);
    QVERIFY(query.exec(QStringLiteral("select id, curve from curve order by id limit 1")));
    QVERIFY(query.next());
    const int first = query.value(0).toInt();
    const ClotCurve curve = ClotCurve::fromBuffer(query.value(1).toByteArray());
    QVERIFY(query.exec(QStringLiteral("select count(*) from curve")));
    QVERIFY(query.next());
    // Every curve in the table must appear in the listing.
    QCOMPARE(lines.size() - 1, query.value(0).toInt());
    // The query releases its statement and the handle is cleared before the "demo" connection is
    // removed.
    query = QSqlQuery();
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("demo"));

    // The first curve by id must export exactly as ClotCurve reads it, and must plot to the
    // default file name at the default size.
    const Run exported = labcurves({QStringLiteral("export"), QString::number(first)});
    QCOMPARE(exported.exitCode, 0);
    compareCsv(exported.out, curve);
    const Run plotted = labcurves({QStringLiteral("plot"), QString::number(first)});
    QCOMPARE(plotted.exitCode, 0);
    QCOMPARE(QImage(QStringLiteral("curve-%1.png").arg(first)).size(), QSize(1200, 800));
}

QTEST_GUILESS_MAIN(tst_LabCurves)
#include "tst_labcurves.moc"
