/*
 * Checks AnalysisResult, a value type whose handles share one reference-counted
 * AnalysisResultPrivate record and copy it on the first write, with default handles pointing at
 * one shared null record. Several tests read that record's reference count directly, to prove that
 * defaults, moves and assignments take and release exactly the references they should, and use
 * isCopyOf to tell whether two handles still share a record. Other tests pin how a stored value is
 * classified into an error code, which text errorText returns for each code or caller-given text,
 * and how flag bits are set and cleared. The last test copies and writes handles of one record
 * from four threads at once.
 */
#include "analysisresult.h"
#include "analysisresult_p.h"

#include <QtCore/qthread.h>
#include <QtTest/qtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

// Registers the enum with the metatype system, so QTest data columns can hold it and QFETCH can
// read it back.
Q_DECLARE_METATYPE(AnalysisResult::ErrorCode)

class tst_AnalysisResult : public QObject
{
    Q_OBJECT

private slots:
    void defaultIsNull();
    void defaultsShareTheNullRecord();
    void moveLeavesANullResult();
    // Each _data slot fills the table that QTest runs its same-named test over, one row at a time.
    void classification_data();
    void classification();
    void errorTexts_data();
    void errorTexts();
    void errorTextPrecedence();
    void errorCodeConstructor();
    void setErrorKeepsValue();
    void flags();
    void fieldsSurviveDetach();
    void detachCopiesRecordNotCurve();
    void copiesAcrossThreads();
};

void tst_AnalysisResult::defaultIsNull()
{
    const AnalysisResult result;
    QVERIFY(result.isNull());
    QVERIFY(!result.isValid());
    QCOMPARE(result.error(), AnalysisResult::NullResult);
    QCOMPARE(result.value(), 0.0);
    QCOMPARE(double(result), 0.0);
    QCOMPARE(result.od(), 0.0);
    QCOMPARE(result.flags(), 0);
    QCOMPARE(result.id(), 0);
    QCOMPARE(result.ch(), 0);
    QCOMPARE(result.version(), 0);
    QCOMPARE(result.recordId(), 0);
    QVERIFY(result.curve().isEmpty());
    // Even an empty curve carries a point type, and a default one reports Intensity.
    QCOMPARE(result.curve().type(), ClotCurve::Intensity);
    QCOMPARE(result.errorText(), QStringLiteral("结果为空"));
}

void tst_AnalysisResult::defaultsShareTheNullRecord()
{
    // The count is taken as a baseline, so whatever else already holds the null record does not
    // matter; only the change made inside the block is checked.
    const int before = AnalysisResultPrivate::sharedNull().ref.loadRelaxed();
    QVERIFY(before >= 1);
    {
        AnalysisResult a;
        AnalysisResult b;
        QVERIFY(a.isCopyOf(b));
        QCOMPARE(AnalysisResultPrivate::sharedNull().ref.loadRelaxed(), before + 2);

        // Writing detaches b into a record of its own, so the null record keeps id 0 and its count
        // drops from before + 2 to before + 1.
        b.setId(5);
        QVERIFY(!a.isCopyOf(b));
        QCOMPARE(a.id(), 0);
        QCOMPARE(b.id(), 5);
        QCOMPARE(AnalysisResultPrivate::sharedNull().id, 0);
        QCOMPARE(AnalysisResultPrivate::sharedNull().ref.loadRelaxed(), before + 1);

        // Assigning a null result back shares the null record again.
        b = a;
        QVERIFY(b.isCopyOf(a));
        AnalysisResult moved;
        // Move-assigning a temporary into a default handle replaces its null reference; the count
        // check after the block shows that reference was released.
        moved = AnalysisResult(2.0);
        QCOMPARE(moved.value(), 2.0);
    }
    QCOMPARE(AnalysisResultPrivate::sharedNull().ref.loadRelaxed(), before);
}

void tst_AnalysisResult::moveLeavesANullResult()
{
    const int before = AnalysisResultPrivate::sharedNull().ref.loadRelaxed();
    {
        AnalysisResult source(12.5);
        const AnalysisResult copy = source;

        // The record moves; the source is a null result, usable as any.
        AnalysisResult target(std::move(source));
        QVERIFY(target.isCopyOf(copy));
        // After the move the source holds the shared null record, not an empty handle, so it can
        // be read, and setId detaches it without touching copy's record.
        QVERIFY(source.isNull());
        QCOMPARE(source.value(), 0.0);
        QVERIFY(source.isCopyOf(AnalysisResult()));
        source.setId(3);
        QCOMPARE(copy.id(), 0);

        // Move assignment exchanges records here: target receives source's detached id-3 record,
        // which is why source reads id 3 again after the swap below.
        source = std::move(target);
        QVERIFY(source.isCopyOf(copy));
        swap(source, target);
        QVERIFY(target.isCopyOf(copy));
        QCOMPARE(source.id(), 3);
        QCOMPARE(target.value(), 12.5);
    }
    QCOMPARE(AnalysisResultPrivate::sharedNull().ref.loadRelaxed(), before);
}

void tst_AnalysisResult::classification_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<AnalysisResult::ErrorCode>("error");

    QTest::newRow("zero") << 0.0 << AnalysisResult::NullResult;
    // -0.0 counts as zero, so it is a null result as well; the bit check in the test still
    // requires it to be stored as -0.0.
    QTest::newRow("negative zero") << -0.0 << AnalysisResult::NullResult;
    QTest::newRow("not clotted") << 999.9 << AnalysisResult::NotClotted;
    // Only 999.9 exactly means not clotted; the very next double above it is an ordinary value, so
    // the test is an exact comparison, not a range.
    QTest::newRow("next to not clotted")
        << std::nextafter(999.9, 1000.0) << AnalysisResult::NoError;
    QTest::newRow("ordinary") << 12.5 << AnalysisResult::NoError;
    QTest::newRow("negative") << -3.0 << AnalysisResult::NoError;
    // The smallest denormal is tiny but not zero, so it is valid; only an exact zero makes a null
    // result.
    QTest::newRow("smallest denormal")
        << std::numeric_limits<double>::denorm_min() << AnalysisResult::NoError;
    QTest::newRow("largest") << std::numeric_limits<double>::max() << AnalysisResult::NoError;
    // A value that is no number is an invalid value, never a valid result.
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity()
                              << AnalysisResult::InvalidValue;
    QTest::newRow("negative infinity")
        << -std::numeric_limits<double>::infinity() << AnalysisResult::InvalidValue;
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN()
                         << AnalysisResult::InvalidValue;
    QTest::newRow("negative NaN") << -std::numeric_limits<double>::quiet_NaN()
                                  << AnalysisResult::InvalidValue;
    QTest::newRow("signalling NaN")
        << std::numeric_limits<double>::signaling_NaN() << AnalysisResult::InvalidValue;
}

void tst_AnalysisResult::classification()
{
    QFETCH(double, value);
    QFETCH(AnalysisResult::ErrorCode, error);

    // The constructor and setValue classify alike, whatever the state was.
    const AnalysisResult constructed(value);
    QCOMPARE(constructed.error(), error);
    QCOMPARE(constructed.isValid(), error == AnalysisResult::NoError);
    QCOMPARE(constructed.isNull(), error == AnalysisResult::NullResult);
    if (error == AnalysisResult::InvalidValue)
        QCOMPARE(constructed.errorText(), QStringLiteral("无效的值"));

    // Each starting code, whatever it was, must be replaced by the classification that setValue
    // makes of the new value.
    for (AnalysisResult::ErrorCode before :
        {AnalysisResult::NullResult, AnalysisResult::InvalidMethod, AnalysisResult::NotClotted}) {
        AnalysisResult result(before);
        result.setValue(value);
        QCOMPARE(result.error(), error);
        const double stored = result.value();
        // Compared with memcmp because NaN never equals itself and -0.0 equals 0.0, so only the
        // bits show the value was kept as given.
        QVERIFY(std::memcmp(&stored, &value, sizeof value) == 0);
    }
}

void tst_AnalysisResult::errorTexts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");

    // Codes are given as ints so that values outside the enum can be set; NoError, NotClotted and
    // codes outside 1..8 yield an empty text.
    QTest::newRow("NoError") << 0 << QString();
    QTest::newRow("InvalidValue") << 1 << QStringLiteral("无效的值");
    QTest::newRow("UnknownError") << 2 << QStringLiteral("未知错误");
    QTest::newRow("NullResult") << 3 << QStringLiteral("结果为空");
    QTest::newRow("NoStandardCurve") << 4 << QStringLiteral("无标准曲线");
    QTest::newRow("InvalidStandardCurve") << 5 << QStringLiteral("标准曲线无效");
    QTest::newRow("StandardCurveSetupError") << 6 << QStringLiteral("标准曲线设置错误");
    QTest::newRow("InvalidMethod") << 7 << QStringLiteral("无效的计算方法");
    QTest::newRow("MissingParameter") << 8 << QStringLiteral("计算所需的参数不存在");
    QTest::newRow("NotClotted") << 9 << QString();
    QTest::newRow("past the table") << 10 << QString();
    QTest::newRow("negative") << -1 << QString();
    QTest::newRow("large") << 0x7fffffff << QString();
}

void tst_AnalysisResult::errorTexts()
{
    QFETCH(int, code);
    QFETCH(QString, text);

    // Starts from a valid value, so that isValid and isNull are seen to follow the code that was
    // set, not the value.
    AnalysisResult result(3.5);
    result.setError(AnalysisResult::ErrorCode(code));
    QCOMPARE(result.errorText(), text);
    QCOMPARE(int(result.error()), code);
    QCOMPARE(result.isValid(), code == 0);
    QCOMPARE(result.isNull(), code == 3);
}

void tst_AnalysisResult::errorTextPrecedence()
{
    AnalysisResult result;
    // Giving a caller text to a null result switches its code to UnknownError.
    result.setErrorText(QStringLiteral("试剂不足"));
    QCOMPARE(result.error(), AnalysisResult::UnknownError);
    QCOMPARE(result.errorText(), QStringLiteral("试剂不足"));

    // setValue re-classifies but keeps the caller's text.
    result.setValue(12.5);
    QVERIFY(result.isValid());
    QCOMPARE(result.errorText(), QStringLiteral("试剂不足"));

    // setError drops it.
    result.setErrorText(QStringLiteral("试剂不足"));
    result.setError(AnalysisResult::InvalidMethod);
    QCOMPARE(result.errorText(), QStringLiteral("无效的计算方法"));

    // An empty text still sets UnknownError, whose built-in text then shows.
    result.setErrorText(QString());
    QCOMPARE(result.error(), AnalysisResult::UnknownError);
    QCOMPARE(result.errorText(), QStringLiteral("未知错误"));

    // clearErrorText keeps the code.
    result.setErrorText(QStringLiteral("x"));
    result.clearErrorText();
    QCOMPARE(result.error(), AnalysisResult::UnknownError);
    QCOMPARE(result.errorText(), QStringLiteral("未知错误"));
}

void tst_AnalysisResult::errorCodeConstructor()
{
    const AnalysisResult result(AnalysisResult::MissingParameter);
    QCOMPARE(result.value(), 0.0);
    QCOMPARE(result.error(), AnalysisResult::MissingParameter);
    QCOMPARE(result.errorText(), QStringLiteral("计算所需的参数不存在"));
    // A result built from a code gets its own record, even though its value is 0.0 like the null
    // record's.
    QVERIFY(!result.isCopyOf(AnalysisResult()));
}

void tst_AnalysisResult::setErrorKeepsValue()
{
    AnalysisResult result;
    // setError changes only the code: a null result marked NoError keeps 0.0, and 999.9 stays
    // stored under NullResult although setValue alone would make it NotClotted.
    result.setError(AnalysisResult::NoError);
    QVERIFY(result.isValid());
    QCOMPARE(result.value(), 0.0);

    result.setValue(999.9);
    result.setError(AnalysisResult::NullResult);
    QVERIFY(result.isNull());
    QCOMPARE(result.value(), 999.9);
}

void tst_AnalysisResult::flags()
{
    AnalysisResult result;
    // 0x1000 is the bit behind isManualTest, as the clearing and setting below confirm.
    result.setFlags(0x1000);
    QVERIFY(result.isManualTest());

    // Bits that mean nothing to the library are kept.
    result.setFlags(0x1000 | 0x40000 | lab::DilutionResult);
    result.setManualTest(false);
    QVERIFY(!result.isManualTest());
    // Clearing the manual-test bit removes only 0x1000 and leaves 0x40000 and DilutionResult.
    QCOMPARE(result.flags(), 0x40000 | lab::DilutionResult);
    result.setManualTest(true);
    QCOMPARE(result.flags(), 0x1000 | 0x40000 | lab::DilutionResult);

    // A mask of two bits tests true when one of them is set.
    const auto limits = lab::ResultFlag(lab::LowerReportLimit | lab::UpperReportLimit);
    QVERIFY(!result.testFlag(limits));
    result.setFlag(lab::UpperReportLimit, true);
    // For a mask, testFlag is true if any bit is set: UpperReportLimit alone passes the two-bit
    // mask, while LowerReportLimit alone still reads false.
    QVERIFY(result.testFlag(limits));
    QVERIFY(!result.testFlag(lab::LowerReportLimit));

    // Clearing a mask clears all its bits and nothing else.
    result.setFlag(lab::LowerReportLimit, true);
    result.setFlag(limits, false);
    QCOMPARE(result.flags(), 0x1000 | 0x40000 | lab::DilutionResult);

    // Flags leave the state alone.
    QVERIFY(result.isNull());
}

void tst_AnalysisResult::fieldsSurviveDetach()
{
    ClotCurve curve;
    curve.append(0.0, 0.5, {1.0, 2.0});

    AnalysisResult original(7.25);
    original.setOD(0.42);
    original.setId(11);
    original.setCh(3);
    original.setVersion(2);
    original.setRecordId(99);
    original.setFlags(0x8010);
    original.setErrorText(QStringLiteral("文本"));
    // setErrorText had switched the code to UnknownError, so setValue runs again to make 7.25
    // valid while the text is kept.
    original.setValue(7.25);
    original.setCurve(curve);

    AnalysisResult copy = original;
    QVERIFY(copy.isCopyOf(original));
    // A change to one field must detach and carry every other field, curve included, into the new
    // record.
    copy.setOD(0.5);
    QVERIFY(!copy.isCopyOf(original));

    for (const AnalysisResult *r : {&original, &copy}) {
        QCOMPARE(r->value(), 7.25);
        QCOMPARE(r->id(), 11);
        QCOMPARE(r->ch(), 3);
        QCOMPARE(r->version(), 2);
        QCOMPARE(r->recordId(), 99);
        QCOMPARE(r->flags(), 0x8010);
        QCOMPARE(r->errorText(), QStringLiteral("文本"));
        QVERIFY(r->isValid());
        QCOMPARE(r->curve().size(), 2);
    }
    QCOMPARE(original.od(), 0.42);
    QCOMPARE(copy.od(), 0.5);
}

void tst_AnalysisResult::detachCopiesRecordNotCurve()
{
    ClotCurve curve;
    curve.append(0.0, 0.1, QVector<double>(100000, 1.0));
    AnalysisResult original(5.0);
    original.setCurve(curve);
    // Address of the point buffer, used to tell whether detaching copied the points.
    const double *points = original.curve().segments().at(0).values.constData();

    AnalysisResult copy = original;
    copy.setId(1);
    // Detaching for setId copies the record, but both records still point at the same 100000-point
    // buffer.
    QCOMPARE(copy.curve().segments().at(0).values.constData(), points);
    QCOMPARE(original.curve().segments().at(0).values.constData(), points);

    // Writing the copy's curve leaves the original's curve as it was.
    ClotCurve changed = copy.curve();
    // Trimming ten points from a local curve and setting it back gives copy 100000 - 10 = 99990
    // points, while original keeps 100000.
    changed.remove(0, 10);
    copy.setCurve(changed);
    QCOMPARE(copy.curve().size(), 99990);
    QCOMPARE(original.curve().size(), 100000);
}

// Handles of one record are copied, written and released in several
// threads at once; the record's count must come out right (the sanitizer
// build also checks that nothing is freed twice or leaked).
void tst_AnalysisResult::copiesAcrossThreads()
{
    // Each lambda captures shared by value, so each thread starts with its own reference to the
    // one record.
    AnalysisResult shared(42.0);
    shared.setErrorText(QStringLiteral("共享"));
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back(QThread::create([shared, t] {
            for (int i = 0; i < 20000; ++i) {
                AnalysisResult copy = shared;
                AnalysisResult another(copy);
                // Every third pass writes, which detaches another; the assignment then drops
                // copy's reference and takes another's, so references on the same record are taken
                // and released concurrently.
                if (i % 3 == 0)
                    another.setId(t);
                copy = another;
            }
        }));
        threads.back()->start();
    }
    // Each wait is bounded at 60 seconds, so a hung thread fails the test instead of blocking it.
    for (auto &thread : threads)
        QVERIFY(thread->wait(60000));
    // Destroying the threads releases the copies of shared captured by their lambdas.
    threads.clear();

    AnalysisResult single(shared);
    QVERIFY(single.isCopyOf(shared));
    single.setId(1);
    QVERIFY(!single.isCopyOf(shared));
    // No thread's write reached shared's record, because each setId detached first.
    QCOMPARE(shared.id(), 0);
    QCOMPARE(shared.errorText(), QStringLiteral("共享"));
}

// Runs the tests without creating an application object, which none of them uses.
QTEST_APPLESS_MAIN(tst_AnalysisResult)
#include "tst_analysisresult.moc"
