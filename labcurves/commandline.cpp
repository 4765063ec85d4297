/*
 * Parses the labcurves command line into Options. QCommandLineParser registers every option of the
 * rule table plus help and version. The first positional argument picks the command, the rule
 * table refuses options that command does not accept, and each value is then checked in turn, with
 * curve ids and the plot size handled by their own helpers. Every failure goes through fail, which
 * keeps the message for the caller and returns false, so parse stops at the first error it meets.
 * helpText holds the usage text shown for --help.
 */
#include "commandline.h"

#include <QtCore/qcommandlineparser.h>
#include <QtCore/qdatetime.h>
#include <QtCore/qfileinfo.h>
#include <QtCore/qregularexpression.h>

#include <algorithm>
#include <limits>

namespace {

// An optional minus sign and ASCII digits. A final newline (an id pasted
// with its line end) is let through, and toLongLong() ignores it. Checked by
// hand: a regular expression would cost every export its compilation.
bool isDecimalInteger(QStringView text)
{
    // Example: "-42\n" becomes "-42", then "42", all digits, so it passes; a lone "-" leaves an
    // empty text and is refused.
    if (text.endsWith(u'\n'))
        text.chop(1);
    if (text.startsWith(u'-'))
        text = text.mid(1);
    // Only the characters are checked, not the size; parseIds catches values beyond 64 bits
    // through toLongLong.
    return !text.isEmpty()
        && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// One entry per option: the name parse registers and checks, and the commands that accept it.
struct OptionRule
{
    const char *name;
    const char *valueName; // null for a flag
    // The commands that accept the option; the others refuse it.
    QList<CommandLine::Command> commands;
};

// Built once on first use; parse walks it twice, once to register the options and once to check
// the ones given against the command.
const QList<OptionRule> &optionRules()
{
    static const QList<OptionRule> rules = {
        {"db", "FILE",
            {CommandLine::List, CommandLine::Export, CommandLine::Plot, CommandLine::Results}},
        {"date", "YYYY-MM-DD", {CommandLine::List, CommandLine::Export}},
        {"sample", "NO", {CommandLine::List, CommandLine::Export}},
        {"item", "NAME", {CommandLine::List, CommandLine::Export}},
        {"format", "FORMAT", {CommandLine::List}},
        {"od", nullptr, {CommandLine::Export, CommandLine::Plot}},
        {"derivative", "1|2", {CommandLine::Export, CommandLine::Plot}},
        {"o", "FILE", {CommandLine::Export, CommandLine::Plot}},
        {"size", "WxH", {CommandLine::Plot}},
    };
    return rules;
}

// Single-letter names get one dash, the rest two: "o" gives "-o" and "db" gives "--db". Used only
// in messages.
QString optionText(const char *name)
{
    return QLatin1String(name).size() == 1 ? QStringLiteral("-") + QLatin1String(name)
                                           : QStringLiteral("--") + QLatin1String(name);
}

} // namespace

// The text is a fixed literal that does not read optionRules, so an option added to the rules
// needs its own line here.
QString CommandLine::helpText()
{
    return QStringLiteral(
        "Usage: labcurves [--db FILE] COMMAND [options]\n"
        "Lists, exports and plots the clotting curves stored in data.db (version 3),\n"
        "and shows the results computed from them.\n"
        "The database is opened read-only and never changed.\n"
        "\n"
        "Commands:\n"
        "  list [--date YYYY-MM-DD] [--sample NO] [--item NAME] [--format FORMAT]\n"
        "        one line per stored curve: curve id, patient id, sample number, date,\n"
        "        item, result version, segments, points; ordered by date, sample\n"
        "        number and curve id; control characters in stored texts shown\n"
        "        escaped (\\n, \\t, \\xHH, \\uHHHH; a backslash as \\\\)\n"
        "  export ID [--od] [--derivative 1|2] [-o FILE]\n"
        "        the points of curve ID as CSV (header x,y), numbers in shortest\n"
        "        round-trip form; to standard output without -o or with -o -\n"
        "  export --date/--sample/--item ... [--od] [--derivative 1|2] [-o FILE]\n"
        "        every curve that list shows with these filters, in list order, as\n"
        "        one CSV in long form (header curve,x,y)\n"
        "  plot ID [ID ...] [--od] [--derivative 1|2] [-o FILE.png|FILE.svg|-]\n"
        "       [--size WxH]\n"
        "        a plot of curve ID, or of several curves over each other with a\n"
        "        legend (default curve-ID.png or curve-ID-ID....png, 1200x800\n"
        "        pixels; -o - writes the PNG to standard output); the results\n"
        "        computed from each curve are named beside it\n"
        "  results ID\n"
        "        the results stored for curve ID (same patient, item and result\n"
        "        version): sub-item, result, unit, flag\n"
        "\n"
        "Options:\n"
        "  --db FILE     the data database (default ./data.db)\n"
        "  --format FORMAT  text (aligned columns, the default), csv (with a header\n"
        "                line) or json (an array of objects named like the columns);\n"
        "                csv and json hold stored texts as they are\n"
        "  --od          convert the readings to optical density first\n"
        "  --derivative 1|2  the first or second derivative over time (per second,\n"
        "                per second squared), within each segment: central\n"
        "                differences, one-sided at a segment's ends; a segment of\n"
        "                one point has none; after --od\n"
        "  -o FILE       the output file (- for standard output): a new or a regular\n"
        "                file, replaced whole when complete; through a symbolic link,\n"
        "                the file it leads to\n"
        "  --size WxH    the plot's size in pixels, each side 200 to 8000\n"
        "  -h, --help    show this help\n"
        "  -v, --version show the version\n");
}

// Keeps the message for the caller and returns false, so each check can end with return fail(...).
bool CommandLine::fail(const QString &message)
{
    m_error = message;
    return false;
}

bool CommandLine::parse(const QStringList &args)
{
    // Reset first, so a parse after an earlier one keeps none of its options or its error.
    m_options = Options();
    m_error.clear();

    QCommandLineParser parser;
    // In this mode a single dash before a word names one long option, so -od is the flag od rather
    // than a group of one-letter options, and -db is read as --db.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList {QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList {QStringLiteral("v"), QStringLiteral("version")});
    parser.addOption(help);
    parser.addOption(version);
    for (const OptionRule &rule : optionRules()) {
        QCommandLineOption option(QLatin1String(rule.name));
        // A rule with a valueName becomes an option that takes a value; one without stays a flag.
        if (rule.valueName)
            option.setValueName(QLatin1String(rule.valueName));
        parser.addOption(option);
    }

    // parse, not process: an error comes back here as text instead of ending the program.
    if (!parser.parse(args)) {
        QString text = parser.errorText();
        // Qt's message is reshaped: "Unknown option 'x'." becomes "unknown option 'x'".
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
        if (!text.isEmpty()) // "Unknown option 'x'" reads as one of ours
            text[0] = text.at(0).toLower();
        return fail(text);
    }
    // Help and version win over everything else, including a missing or unknown command and
    // options the command would refuse.
    if (parser.isSet(help)) {
        m_options.command = Help;
        return true;
    }
    if (parser.isSet(version)) {
        m_options.command = Version;
        return true;
    }

    // The first positional argument is the command; the rest are curve ids, checked once the
    // options are known.
    QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return fail(QStringLiteral("no command given (list, export, plot or results; see --help)"));
    const QString command = positional.takeFirst();
    if (command == QLatin1String("list"))
        m_options.command = List;
    else if (command == QLatin1String("export"))
        m_options.command = Export;
    else if (command == QLatin1String("plot"))
        m_options.command = Plot;
    else if (command == QLatin1String("results"))
        m_options.command = Results;
    else
        return fail(
            QStringLiteral("unknown command '%1' (list, export, plot or results)").arg(command));

    // Options are checked against the command before any value is read, so a misplaced option is
    // reported even when its value is also bad. Only options that take a value are checked for
    // repeats; a flag given twice passes.
    for (const OptionRule &rule : optionRules()) {
        const QString name = QLatin1String(rule.name);
        if (!parser.isSet(name))
            continue;
        if (!rule.commands.contains(m_options.command))
            return fail(QStringLiteral("option %1 does not apply to %2")
                            .arg(optionText(rule.name), command));
        if (rule.valueName && parser.values(name).size() > 1)
            return fail(
                QStringLiteral("option %1 given more than once").arg(optionText(rule.name)));
    }

    // --db replaces the database name Options starts with; the check below refuses it when empty,
    // as --db "" leaves it.
    if (parser.isSet(QStringLiteral("db")))
        m_options.database = parser.value(QStringLiteral("db"));
    if (m_options.database.isEmpty())
        return fail(QStringLiteral("option --db needs a file name"));

    if (parser.isSet(QStringLiteral("date"))) {
        m_options.date = parser.value(QStringLiteral("date"));
        // The pattern demands the exact zero-padded shape; QDate then refuses days that do not
        // exist, such as a 30th of February.
        static const QRegularExpression isoDay(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}$"));
        if (!isoDay.match(m_options.date).hasMatch()
            || !QDate::fromString(m_options.date, Qt::ISODate).isValid())
            return fail(QStringLiteral("bad date '%1' (expected YYYY-MM-DD)").arg(m_options.date));
    }
    // An empty value would match nothing, or everything if taken as no
    // filter at all: either way not what was meant.
    m_options.sampleNo = parser.value(QStringLiteral("sample"));
    if (parser.isSet(QStringLiteral("sample")) && m_options.sampleNo.isEmpty())
        return fail(QStringLiteral("option --sample needs a sample number"));
    m_options.item = parser.value(QStringLiteral("item"));
    if (parser.isSet(QStringLiteral("item")) && m_options.item.isEmpty())
        return fail(QStringLiteral("option --item needs an item name"));
    // Any filter set makes an export one by filter, or restricts what list shows.
    const bool filtered = parser.isSet(QStringLiteral("date"))
        || parser.isSet(QStringLiteral("sample")) || parser.isSet(QStringLiteral("item"));

    if (parser.isSet(QStringLiteral("format"))) {
        const QString format = parser.value(QStringLiteral("format"));
        if (format == QLatin1String("text"))
            m_options.format = Text;
        else if (format == QLatin1String("csv"))
            m_options.format = Csv;
        else if (format == QLatin1String("json"))
            m_options.format = Json;
        else
            return fail(QStringLiteral("bad format '%1' (expected text, csv or json)").arg(format));
    }

    // list takes no ids, so the id checks below are for export, plot and results only.
    if (m_options.command == List) {
        if (!positional.isEmpty())
            return fail(
                QStringLiteral("unexpected argument '%1' after list").arg(positional.first()));
        return true;
    }

    // An export names either ids or filters: this refuses neither, and the checks below refuse
    // both together or more than one id.
    if (m_options.command == Export && positional.isEmpty() && !filtered)
        return fail(QStringLiteral("export needs a curve id, or --date, --sample or --item to "
                                   "export every curve that matches"));
    if (positional.isEmpty() && m_options.command != Export)
        return fail(QStringLiteral("%1 needs a curve id").arg(command));
    // Only plot takes several ids, e.g. plot 3 7 9; export and results take exactly one.
    if (positional.size() > 1 && m_options.command != Plot)
        return fail(
            QStringLiteral("unexpected argument '%1' after the curve id").arg(positional.at(1)));
    // Reached only by an export with an id, since list has returned and the other commands refused
    // the filters in the rule check.
    if (filtered && !positional.isEmpty()) {
        // The filters choose the curves of an export without an id.
        for (const char *name : {"date", "sample", "item"}) {
            if (parser.isSet(QLatin1String(name)))
                return fail(QStringLiteral("option %1 does not apply to export with a curve id")
                                .arg(optionText(name)));
        }
    }
    // Also runs for an export by filter, with an empty list, which leaves curveIds empty.
    if (!parseIds(positional))
        return false;

    // --od and --derivative were already refused for list and results by the rule check; here they
    // are only stored.
    m_options.opticalDensity = parser.isSet(QStringLiteral("od"));
    if (parser.isSet(QStringLiteral("derivative"))) {
        const QString order = parser.value(QStringLiteral("derivative"));
        if (order == QLatin1String("1"))
            m_options.derivative = 1;
        else if (order == QLatin1String("2"))
            m_options.derivative = 2;
        else
            return fail(QStringLiteral("bad derivative order '%1' (expected 1 or 2)").arg(order));
    }
    // "-" passes here as a name; apart from the plot check below, what it means is left to the
    // code that writes the output.
    if (parser.isSet(QStringLiteral("o"))) {
        m_options.output = parser.value(QStringLiteral("o"));
        if (m_options.output.isEmpty())
            return fail(QStringLiteral("option -o needs a file name"));
    }

    if (m_options.command == Plot) {
        if (parser.isSet(QStringLiteral("size"))
            && !parseSize(parser.value(QStringLiteral("size"))))
            return false;
        // The default name follows the ids in the order given: plot 3 7 gives curve-3-7.png.
        if (m_options.output.isEmpty()) {
            QStringList ids;
            for (qint64 id : std::as_const(m_options.curveIds))
                ids << QString::number(id);
            m_options.output = QStringLiteral("curve-%1.png").arg(ids.join(QLatin1Char('-')));
        }
        // The suffix is compared lower-case, so plot.PNG is accepted; "-" is exempt because it
        // stands for standard output.
        const QString suffix = QFileInfo(m_options.output).suffix().toLower();
        if (m_options.output != QLatin1String("-") && suffix != QLatin1String("png")
            && suffix != QLatin1String("svg"))
            return fail(
                QStringLiteral("cannot tell the image format of '%1' (name it .png or .svg)")
                    .arg(m_options.output));
    }
    return true;
}

// Checks the ids in order and stops at the first bad one; curveIds keeps them in the order given,
// with no repeats.
bool CommandLine::parseIds(const QStringList &texts)
{
    // Curve ids are SQLite row ids: any 64-bit integer (a negative one after "--").
    for (const QString &id : texts) {
        // Only an optional minus and digits get through, so toLongLong is left to catch values
        // beyond 64 bits, e.g. 9223372036854775808.
        if (!isDecimalInteger(id))
            return fail(QStringLiteral("bad curve id '%1' (expected a number)").arg(id));
        bool ok = false;
        const qint64 value = id.toLongLong(&ok);
        if (!ok)
            return fail(QStringLiteral("bad curve id '%1' (curve ids go from %2 to %3)")
                            .arg(id)
                            .arg(std::numeric_limits<qint64>::min())
                            .arg(std::numeric_limits<qint64>::max()));
        // A repeated id is refused rather than dropped, e.g. plot 5 5.
        if (m_options.curveIds.contains(value))
            return fail(QStringLiteral("curve %1 named twice").arg(value));
        m_options.curveIds << value;
    }
    return true;
}

bool CommandLine::parseSize(const QString &text)
{
    // At most six digits per side keeps toInt far within int; the range check then applies the
    // real limits. Example: 1200x800 passes, 100x800 fails on the width, and 12000000x800 fails
    // the pattern, so both sides read as 0.
    static const QRegularExpression pattern(QStringLiteral("^([0-9]{1,6})x([0-9]{1,6})$"));
    const QRegularExpressionMatch match = pattern.match(text);
    const int width = match.hasMatch() ? match.captured(1).toInt() : 0;
    const int height = match.hasMatch() ? match.captured(2).toInt() : 0;
    if (width < MinimumSide || width > MaximumSide || height < MinimumSide || height > MaximumSide)
        return fail(QStringLiteral("bad size '%1' (expected WxH, each side %2 to %3 pixels)")
                        .arg(text)
                        .arg(MinimumSide)
                        .arg(MaximumSide));
    // Stored only once both sides are in range, so a refused size leaves the earlier one in
    // Options.
    m_options.size = QSize(width, height);
    return true;
}
