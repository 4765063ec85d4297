/*
 * Holds the fixed list of settings the software knows, and the conversions between SettingType and
 * its command-line names. KnownSettings::all hands out the table below in row order, and
 * KnownSettings::find looks rows up by exact name through a hash built once from it, returning
 * pointers into the table itself. settingTypeFromName is the inverse of settingTypeName, so the
 * type names accepted on input are exactly those printed on output. descriptionText translates a
 * row's description at call time and fills in its argument.
 */
#include "knownsettings.h"

#include <QtCore/qhash.h>

namespace {

// Short aliases so that each table row, and the type loop in settingTypeFromName, read as plain
// type names instead of qualified enumerators.
const SettingType Text = SettingType::Text;
const SettingType Integer = SettingType::Integer;
const SettingType Real = SettingType::Real;
const SettingType Bool = SettingType::Bool;
const SettingType Color = SettingType::Color;

// The first 24 rows are the named settings of the settings store, in the
// store's order, with the defaults that the library itself passes for the
// markers, the placeholder texts and the sample prefixes. The rest are the
// rows dbupdate writes as defaults, in the order it writes them, with the
// untranslated texts of its labels.
const QList<KnownSetting> table = {
    {"statim_sample_prefix", Text, "S",
        QT_TRANSLATE_NOOP("KnownSettings", "prefix of stat sample numbers"), nullptr},
    {"qc_sample_prefix", Text, "QC",
        QT_TRANSLATE_NOOP("KnownSettings", "prefix of quality-control sample numbers"), nullptr},
    {"result_is_preparing", Text, nullptr,
        QT_TRANSLATE_NOOP("KnownSettings", "result text while the test is being prepared"),
        nullptr},
    {"result_can_not_be_calculated", Text, "---.-",
        QT_TRANSLATE_NOOP("KnownSettings", "result text when no value can be calculated"), nullptr},
    {"result_is_incubating", Text, nullptr,
        QT_TRANSLATE_NOOP("KnownSettings", "result text while the sample incubates"), nullptr},
    {"result_is_analysing", Text, nullptr,
        QT_TRANSLATE_NOOP("KnownSettings", "result text while the test is measured"), nullptr},
    {"result_not_clotted", Text, "不凝",
        QT_TRANSLATE_NOOP("KnownSettings", "result text of a sample that did not clot"), nullptr},
    {"dilution_result_flag", Text, "!",
        QT_TRANSLATE_NOOP("KnownSettings", "marker of a result of a diluted sample"), nullptr},
    {"lower_report_limit_flag", Text, "<",
        QT_TRANSLATE_NOOP("KnownSettings", "marker of a result below the report range"), nullptr},
    {"upper_report_limit_flag", Text, ">",
        QT_TRANSLATE_NOOP("KnownSettings", "marker of a result above the report range"), nullptr},
    {"lower_mark_limit_flag", Text, "↓",
        QT_TRANSLATE_NOOP("KnownSettings", "marker of a result below the normal range"), nullptr},
    {"upper_mark_limit_flag", Text, "↑",
        QT_TRANSLATE_NOOP("KnownSettings", "marker of a result above the normal range"), nullptr},
    {"manual_input_flag", Text, "M",
        QT_TRANSLATE_NOOP("KnownSettings", "marker of a result entered by hand"), nullptr},
    {"color_of_waiting", Color, nullptr,
        QT_TRANSLATE_NOOP("KnownSettings", "colour of a test that waits"), nullptr},
    {"color_of_dispensing", Color, nullptr,
        QT_TRANSLATE_NOOP("KnownSettings", "colour of a test being dispensed"), nullptr},
    {"color_of_incubating", Color, nullptr,
        QT_TRANSLATE_NOOP("KnownSettings", "colour of a test that incubates"), nullptr},
    {"color_of_analysing", Color, nullptr,
        QT_TRANSLATE_NOOP("KnownSettings", "colour of a test being measured"), nullptr},
    {"color_of_null_result", Color, nullptr,
        QT_TRANSLATE_NOOP("KnownSettings", "colour of a test without a result"), nullptr},
    {"analysis_display_assay", Text, nullptr,
        QT_TRANSLATE_NOOP("KnownSettings", "assays shown on the analysis screen"), nullptr},
    {"patient_display_fields", Text, nullptr,
        QT_TRANSLATE_NOOP("KnownSettings", "patient fields shown in lists"), nullptr},
    {"max_qc_file", Integer, nullptr,
        QT_TRANSLATE_NOOP("KnownSettings", "largest number of quality-control files"), nullptr},
    {"qc_method", Integer, nullptr, QT_TRANSLATE_NOOP("KnownSettings", "quality-control method"),
        nullptr},
    {"hospital", Text, nullptr, QT_TRANSLATE_NOOP("KnownSettings", "name of the hospital"),
        nullptr},
    {"is_touch_screen", Bool, nullptr,
        QT_TRANSLATE_NOOP("KnownSettings", "whether the workstation has a touch screen"), nullptr},

    {"FIB/report/dilution", Text, "1/10",
        QT_TRANSLATE_NOOP("KnownSettings", "dilution reported with FIB results"), nullptr},
    {"dilution", Text,
        "梯度1;1/5;1/10;1/20;1/30,梯度2;1/5;1/10;1/20;1/30;1/40,梯度3;1/1;1/2;1/4;1/8,"
        "梯度4;1/1;3/4;1/2;1/4",
        QT_TRANSLATE_NOOP("KnownSettings",
            "dilution series: groups separated by commas, each a label and its ratios"),
        nullptr},
    {"patient/sampleType", Text, "样本类型",
        QT_TRANSLATE_NOOP("KnownSettings", "label of the sample type"), nullptr},
    {"DD/mix/times", Integer, "3", QT_TRANSLATE_NOOP("KnownSettings", "mixing cycles of %1 tests"),
        "DD"},
    {"DD/max_clot_time", Integer, "120",
        QT_TRANSLATE_NOOP("KnownSettings", "longest clotting time of %1 tests"), "DD"},
    {"specialValue/DD/P", Real, "0.1", QT_TRANSLATE_NOOP("KnownSettings", "special value P of %1"),
        "DD"},
    {"DD/priority", Integer, "10",
        QT_TRANSLATE_NOOP("KnownSettings", "scheduling priority of %1 tests"), "DD"},
    {"FDP/mix/times", Integer, "3", QT_TRANSLATE_NOOP("KnownSettings", "mixing cycles of %1 tests"),
        "FDP"},
    {"FDP/max_clot_time", Integer, "120",
        QT_TRANSLATE_NOOP("KnownSettings", "longest clotting time of %1 tests"), "FDP"},
    {"specialValue/FDP/P", Real, "0.1", QT_TRANSLATE_NOOP("KnownSettings", "special value P of %1"),
        "FDP"},
    {"reagent/initVolume", Text, "初始量[ul]",
        QT_TRANSLATE_NOOP("KnownSettings", "label of a reagent's initial volume"), nullptr},
    {"reagent/alarmLimit", Text, "报警限[ul]",
        QT_TRANSLATE_NOOP("KnownSettings", "label of a reagent's alarm limit"), nullptr},
    {"reagent/interruptLimit", Text, "中断限[ul]",
        QT_TRANSLATE_NOOP("KnownSettings", "label of a reagent's interruption limit"), nullptr},
    {"patient/hospitalNo", Text, "住院号",
        QT_TRANSLATE_NOOP("KnownSettings", "label of the in-patient number"), nullptr},
    {"schedule/sample", Integer, "6",
        QT_TRANSLATE_NOOP("KnownSettings", "scheduled time of a step: %1"), "sample"},
    {"schedule/reagent", Integer, "6",
        QT_TRANSLATE_NOOP("KnownSettings", "scheduled time of a step: %1"), "reagent"},
    {"schedule/mix", Integer, "2",
        QT_TRANSLATE_NOOP("KnownSettings", "scheduled time of a step: %1"), "mix"},
    {"schedule/dilution", Integer, "12",
        QT_TRANSLATE_NOOP("KnownSettings", "scheduled time of a step: %1"), "dilution"},
    {"schedule/dilution/1/10", Integer, "12",
        QT_TRANSLATE_NOOP("KnownSettings", "scheduled time of a step: %1"), "dilution 1/10"},
    {"schedule/dilution/1/20", Integer, "17",
        QT_TRANSLATE_NOOP("KnownSettings", "scheduled time of a step: %1"), "dilution 1/20"},
    {"schedule/dilution/1/40", Integer, "22",
        QT_TRANSLATE_NOOP("KnownSettings", "scheduled time of a step: %1"), "dilution 1/40"},
    {"schedule/clean", Integer, "15",
        QT_TRANSLATE_NOOP("KnownSettings", "scheduled time of a step: %1"), "clean"},
    {"schedule/test/PT", Integer, "27",
        QT_TRANSLATE_NOOP("KnownSettings", "scheduled time of a %1 test"), "PT"},
    {"schedule/test/FIB/table", Text, "0.2,25;0.1,35;0.05,45;0.025,65",
        QT_TRANSLATE_NOOP(
            "KnownSettings", "scheduled times of FIB tests: pairs of concentration and time"),
        nullptr},
    {"schedule/test/APTT", Integer, "50",
        QT_TRANSLATE_NOOP("KnownSettings", "scheduled time of a %1 test"), "APTT"},
    {"schedule/test/TT", Integer, "35",
        QT_TRANSLATE_NOOP("KnownSettings", "scheduled time of a %1 test"), "TT"},
    {"schedule/test/II", Integer, "30",
        QT_TRANSLATE_NOOP("KnownSettings", "scheduled time of a %1 test"), "II"},
    {"schedule/test/V", Integer, "30",
        QT_TRANSLATE_NOOP("KnownSettings", "scheduled time of a %1 test"), "V"},
    {"schedule/test/VII", Integer, "30",
        QT_TRANSLATE_NOOP("KnownSettings", "scheduled time of a %1 test"), "VII"},
    {"schedule/test/X", Integer, "30",
        QT_TRANSLATE_NOOP("KnownSettings", "scheduled time of a %1 test"), "X"},
    {"schedule/test/VIII", Integer, "30",
        QT_TRANSLATE_NOOP("KnownSettings", "scheduled time of a %1 test"), "VIII"},
    {"schedule/test/IX", Integer, "30",
        QT_TRANSLATE_NOOP("KnownSettings", "scheduled time of a %1 test"), "IX"},
    {"schedule/test/XI", Integer, "30",
        QT_TRANSLATE_NOOP("KnownSettings", "scheduled time of a %1 test"), "XI"},
    {"schedule/test/XII", Integer, "30",
        QT_TRANSLATE_NOOP("KnownSettings", "scheduled time of a %1 test"), "XII"},
    {"analyst/FIB/odPercent", Real, "0.5",
        QT_TRANSLATE_NOOP(
            "KnownSettings", "share of the optical-density change that marks clotting in %1"),
        "FIB"},
    {"analyst/FIB/odThreshold", Text, "4,0.008; 6,0.004; 10,0.0025; 20,0.001; 40,0.0005",
        QT_TRANSLATE_NOOP(
            "KnownSettings", "optical-density thresholds of %1: pairs separated by semicolons"),
        "FIB"},
    {"analyst/APTT/odThreshold", Text, "4,0.2; 10,0.05; 20,0.02",
        QT_TRANSLATE_NOOP(
            "KnownSettings", "optical-density thresholds of %1: pairs separated by semicolons"),
        "APTT"},
    {"analyst/odThreshold", Text, "4,0.2; 8,0.05; 10,0.01",
        QT_TRANSLATE_NOOP("KnownSettings",
            "optical-density thresholds of the other assays: pairs separated by "
            "semicolons"),
        nullptr},
};

} // namespace

// Gives the lower-case name under which a type is printed by list --known and accepted by set
// --type; for example Integer gives "integer".
QString settingTypeName(SettingType type)
{
    switch (type) {
    case SettingType::Text:
        // Text leaves the switch instead of returning, so it shares the final return with any
        // value outside the five enumerators; every input therefore yields a name.
        break;
    case SettingType::Integer:
        return QStringLiteral("integer");
    case SettingType::Real:
        return QStringLiteral("real");
    case SettingType::Bool:
        return QStringLiteral("bool");
    case SettingType::Color:
        return QStringLiteral("color");
    }
    return QStringLiteral("text");
}

// Accepts exactly the five strings settingTypeName returns, compared case-sensitively, so
// "Integer" or " real" fails. On failure *type is left as the caller set it, which is why callers
// give it a starting value.
bool settingTypeFromName(const QString &name, SettingType *type)
{
    // Trying each enumerator through settingTypeName keeps this function the exact inverse of that
    // one, as long as every enumerator appears in this list.
    for (SettingType candidate : {Text, Integer, Real, Bool, Color}) {
        if (name == settingTypeName(candidate)) {
            *type = candidate;
            // The five names are distinct, so at most one candidate can match.
            return true;
        }
    }
    return false;
}

// Translates in the KnownSettings context, the same context the QT_TRANSLATE_NOOP marks in the
// table use, so the lookup finds the entries extracted from them; with no translation loaded, tr
// returns the untranslated text.
QString KnownSetting::descriptionText() const
{
    const QString text = KnownSettings::tr(description);
    // The argument is inserted as Latin-1 and is not translated itself; for example the row
    // DD/mix/times gives "mixing cycles of DD tests". Without an argument the translated text is
    // returned unchanged.
    return argument ? text.arg(QLatin1String(argument)) : text;
}

// Returns a reference to the table, so iteration follows its row order and the rows live for the
// whole program.
const QList<KnownSetting> &KnownSettings::all()
{
    return table;
}

const KnownSetting *KnownSettings::find(const QString &name)
{
    // The hash is built on the first call only; C++ runs the initialisation of a function-local
    // static once, even with concurrent callers, and later calls reuse it.
    static const QHash<QString, const KnownSetting *> byName = [] {
        QHash<QString, const KnownSetting *> hash;
        // Each value points at a row of table, which is never modified, so the pointers stay valid
        // for the life of the program. If two rows shared a name, insert would keep the later row.
        for (const KnownSetting &setting : table)
            hash.insert(QString::fromUtf8(setting.name), &setting);
        return hash;
    }();
    // Lookup is exact and case-sensitive; an unknown name gives the nullptr default, which set and
    // importSettings take to mean the name carries no fixed type.
    return byName.value(name, nullptr);
}
