#include "labprofilerun.h"
#include "testdatabase.h"
#include "testworkdir.h"

#include <analysisresult.h>
#include <profile.h>
#include <samplenumbering.h>

#include <QtCore/qmap.h>
#include <QtCore/qprocess.h>
#include <QtGui/qcolor.h>
#include <QtSql/qsqlquery.h>
#include <QtTest/qtest.h>

#include <functional>

namespace {

// One setting of `labprofile list --known`.
struct Known
{
    QString type;
    QString defaultValue;
};

// The known settings in the order the program lists them.
QList<std::pair<QString, Known>> knownSettings()
{
    createProfileDatabase(QStringLiteral("known.db"));
    const LabProfileRun run = runLabProfile({QStringLiteral("--db"), QStringLiteral("known.db"),
        QStringLiteral("list"), QStringLiteral("--known")});
    QList<std::pair<QString, Known>> known;
    if (run.exitCode != 0)
        return known;
    for (const QByteArray &line : run.out.split('\n')) {
        const QStringList fields = QString::fromUtf8(line).split(QLatin1Char('\t'));
        if (fields.size() >= 4)
            known.append({fields.at(0), {fields.at(1), fields.at(2)}});
    }
    return known;
}

// How the settings store's accessors are typed, in labprofile's words, with a
// value of that type and the text that says the same on labprofile's command line.
template<typename T> struct Sample;
template<> struct Sample<QString>
{
    static QString type() { return QStringLiteral("text"); }
    static QString value() { return QStringLiteral("Probe 探针"); }
    static QString text() { return value(); }
};
template<> struct Sample<int>
{
    static QString type() { return QStringLiteral("integer"); }
    static int value() { return -42; }
    static QString text() { return QStringLiteral("-42"); }
};
template<> struct Sample<bool>
{
    static QString type() { return QStringLiteral("bool"); }
    static bool value() { return true; }
    static QString text() { return QStringLiteral("yes"); }
};
template<> struct Sample<QColor>
{
    static QString type() { return QStringLiteral("color"); }
    static QColor value() { return QColor(0x12, 0x34, 0xab); }
    static QString text() { return QStringLiteral("#1234AB"); }
};

struct NamedSetting
{
    QString name;
    QString type;
    // Stores the sample through the store's own setter.
    std::function<void(Profile &)> store;
    QString text;
};

const QList<NamedSetting> &namedSettings()
{
#define LABPROFILE_TEST_NAMED(Type, name)                                          \
    {QStringLiteral(#name), Sample<Type>::type(),                                  \
        [](Profile &profile) { profile.set_##name(Sample<Type>::value(), true); }, \
        Sample<Type>::text()},
    static const QList<NamedSetting> settings
        = {LABCORE_PROFILE_NAMED_SETTINGS(LABPROFILE_TEST_NAMED)};
#undef LABPROFILE_TEST_NAMED
    return settings;
}

} // namespace

class tst_KnownSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void namedSettingsAreKnown();
    void storedAsTheStoreStores();
    void libraryDefaultsAreKnown();
    void dbupdateDefaultsAreKnown();
};

// The first entries of the known list are the store's named settings, in
// the store's order and with the types of their accessors.
void tst_KnownSettings::namedSettingsAreKnown()
{
    const TestWorkDir dir;
    const QList<std::pair<QString, Known>> known = knownSettings();
    QCOMPARE(namedSettings().size(), 24);
    QVERIFY(known.size() > namedSettings().size());
    for (qsizetype i = 0; i < namedSettings().size(); ++i) {
        const NamedSetting &named = namedSettings().at(i);
        QCOMPARE(known.at(i).first, named.name);
        QVERIFY2(known.at(i).second.type == named.type, qPrintable(named.name));
    }
}

// labprofile set leaves the same row as the store's own setter: the same
// storage class and the same value.
void tst_KnownSettings::storedAsTheStoreStores()
{
    const TestWorkDir dir;
    createOtherDatabases();
    createProfileDatabase(QStringLiteral("store.db"));
    createProfileDatabase(QStringLiteral("tool.db"));
    {
        Profile store(QStringLiteral("store.db"));
        for (const NamedSetting &named : namedSettings())
            named.store(store);
    }
    const TestDatabase byStore(QStringLiteral("store.db"));
    const TestDatabase byTool(QStringLiteral("tool.db"));
    for (const NamedSetting &named : namedSettings()) {
        const LabProfileRun run = runLabProfile({QStringLiteral("--db"), QStringLiteral("tool.db"),
            QStringLiteral("set"), named.name, named.text});
        QVERIFY2(run.exitCode == 0, run.err.constData());
        const auto expected = byStore.row(named.name);
        QVERIFY2(!expected.second.isEmpty(), qPrintable(named.name));
        QCOMPARE(byTool.row(named.name), expected);
    }
}

// The defaults the library passes for the markers, the placeholder texts and
// the sample prefixes, as a workstation without those rows shows them, are
// the defaults labprofile lists.
void tst_KnownSettings::libraryDefaultsAreKnown()
{
    const TestWorkDir dir;
    createOtherDatabases();
    createProfileDatabase(QStringLiteral("profile.db"));
    QMap<QString, QString> defaults;
    for (const auto &[name, setting] : knownSettings())
        defaults.insert(name, setting.defaultValue);

    QCOMPARE(samplePrefix(lab::StatimSample), defaults.value("statim_sample_prefix"));
    QCOMPARE(samplePrefix(lab::QcSample), defaults.value("qc_sample_prefix"));
    QCOMPARE(AnalysisResult(AnalysisResult::NotClotted).toString(),
        defaults.value("result_not_clotted"));
    QCOMPARE(AnalysisResult(AnalysisResult::InvalidMethod).toString(),
        defaults.value("result_can_not_be_calculated"));

    const QList<std::pair<lab::ResultFlag, QString>> markers
        = {{lab::ManualInput, "manual_input_flag"}, {lab::DilutionResult, "dilution_result_flag"},
            {lab::LowerReportLimit, "lower_report_limit_flag"},
            {lab::UpperReportLimit, "upper_report_limit_flag"},
            {lab::LowerMarkLimit, "lower_mark_limit_flag"},
            {lab::UpperMarkLimit, "upper_mark_limit_flag"}};
    for (const auto &[flag, name] : markers) {
        AnalysisResult result(12.5);
        result.setFlag(flag);
        const QString marker = result.toString().remove(QStringLiteral("12.5")).trimmed();
        QVERIFY2(!marker.isEmpty(), qPrintable(name));
        QCOMPARE(marker, defaults.value(name));
    }
}

// Every row that dbupdate writes as a default into an empty profile table is
// a known setting with that type and that default, and every known setting
// besides the store's named ones is such a row.
void tst_KnownSettings::dbupdateDefaultsAreKnown()
{
    const TestWorkDir dir;
    for (const char *name : {"profile", "data", "qc", "syslog"}) {
        QString error;
        const QByteArray extra = qstrcmp(name, "profile") == 0 ? "delete from profile;" : "";
        QVERIFY2(loadSql(QStringLiteral(LEGACY_FIXTURES "/%1_v0.sql").arg(QLatin1String(name)),
                     QStringLiteral("%1.db").arg(QLatin1String(name)), &error, extra),
            qPrintable(error));
    }
    QProcess dbupdate;
    dbupdate.start(QStringLiteral(DBUPDATE_PROGRAM), {QStringLiteral("update.log")});
    QVERIFY(dbupdate.waitForFinished(60000));
    QCOMPARE(dbupdate.exitCode(), 0);

    const QList<std::pair<QString, Known>> listed = knownSettings();
    QMap<QString, Known> known;
    for (const auto &[name, setting] : listed)
        known.insert(name, setting);

    QStringList written;
    const TestDatabase db(QStringLiteral("profile.db"));
    QSqlQuery query(db.database());
    QVERIFY(query.exec(QStringLiteral("select name, typeof(value), value from profile")));
    while (query.next()) {
        const QString name = query.value(0).toString();
        const QString storage = query.value(1).toString();
        written << name;
        QVERIFY2(known.contains(name), qPrintable(name + QLatin1String(" is not known")));
        const Known &setting = known.value(name);
        QVERIFY2(setting.type == storage, qPrintable(name));
        const QString value = storage == QLatin1String("real")
            ? QString::number(query.value(2).toDouble())
            : query.value(2).toString();
        QVERIFY2(setting.defaultValue == value, qPrintable(name));
    }
    QVERIFY(!written.isEmpty());

    for (qsizetype i = namedSettings().size(); i < listed.size(); ++i) {
        const QString name = listed.at(i).first;
        QVERIFY2(written.contains(name), qPrintable(name + QLatin1String(" is not written")));
    }
}

QTEST_MAIN(tst_KnownSettings)
#include "tst_knownsettings.moc"
