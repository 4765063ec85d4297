/*
 * Turns labprofile's arguments into Options in two passes. The first pass walks the arguments once
 * and splits them into positional arguments and options, checking each option against the rule
 * table for its name, its value and repetition; -h and -v end the walk at once. The second pass
 * takes the first positional argument as the command, checks every given option against that
 * command, counts the remaining positional arguments against the command table and converts the
 * option values. Any refusal stores one message through fail() and returns false.
 */
#include "commandline.h"

#include <QtCore/qregularexpression.h>

namespace {

struct OptionRule
{
    const char *name;
    // Whether the option reads a value, inline after = or from the next argument.
    bool takesValue;
    // The commands that accept the option; the others refuse it.
    QList<CommandLine::Command> commands;
};

const QList<OptionRule> &optionRules()
{
    using C = CommandLine;
    static const QList<OptionRule> rules = {
        {"--db", true, {C::List, C::Get, C::Set, C::Unset, C::Export, C::Import}},
        {"--known", false, {C::List}},
        {"--type", true, {C::Set}},
        {"--dry-run", false, {C::Set, C::Import}},
        {"--timeout", true, {C::Set, C::Unset, C::Import}},
        {"-o", true, {C::Export}},
    };
    return rules;
}

struct CommandName
{
    const char *name;
    CommandLine::Command command;
    // Bounds on the positional arguments after the command; parse() lowers list's maximum to 0
    // when --known is given.
    int minimum; // positional arguments after the command
    int maximum;
};

const CommandName commandNames[] = {
    {"list", CommandLine::List, 0, 1},
    {"get", CommandLine::Get, 1, 1},
    {"set", CommandLine::Set, 2, 2},
    {"unset", CommandLine::Unset, 1, 1},
    {"export", CommandLine::Export, 0, 0},
    {"import", CommandLine::Import, 1, 1},
};

// A negative number is a value, never an option: `set offset -5`.
bool looksLikeOption(const QString &argument)
{
    // Only a leading minus followed by a digit or a dot counts as a number: -5 and -.5 are values
    // and -x is an option, while a lone - has size 1 and is positional too.
    static const QRegularExpression number(QStringLiteral("^-[0-9.]"));
    return argument.size() > 1 && argument.startsWith(QLatin1Char('-'))
        && !number.match(argument).hasMatch();
}

} // namespace

QString CommandLine::helpText()
{
    return tr("Usage: labprofile [--db FILE] COMMAND [arguments] [options]\n"
              "Reads and changes the workstation's settings: the profile table of profile.db.\n"
              "\n"
              "Commands:\n"
              "  list [PATTERN]       one line per stored setting: name, tab, storage type, tab,\n"
              "                       value; sorted by name; PATTERN is a glob on the names\n"
              "                       (* ? [...], case-sensitive; * also matches /)\n"
              "  list --known         every setting this software knows: name, type, default,\n"
              "                       description and, when stored, the stored value (tabs)\n"
              "  get NAME             the stored value and a newline\n"
              "  set NAME VALUE [--type text|integer|real|bool|color] [--dry-run]\n"
              "                       stores VALUE and prints \"NAME: OLD -> NEW\"; a known\n"
              "                       setting's VALUE must fit its type, which --type cannot\n"
              "                       change; other settings are text unless --type says\n"
              "  unset NAME           removes the setting's row\n"
              "  export [-o FILE]     every row as JSON, in table order (standard output\n"
              "                       without -o)\n"
              "  import FILE [--dry-run]\n"
              "                       stores every setting of a file made by export, all in\n"
              "                       one transaction or none; prints each change; rows that\n"
              "                       the file does not name stay as they are\n"
              "\n"
              "Options:\n"
              "  --db FILE            the settings database (default ./profile.db); it is\n"
              "                       never created\n"
              "  --dry-run            shows the changes and writes nothing\n"
              "  --timeout SECONDS    how long a change waits for another program that is\n"
              "                       writing the database (default 5)\n"
              "  -h, --help           shows this help\n"
              "  -v, --version        shows the version\n"
              "Values that start with - follow a -- argument.\n"
              "\n"
              "Reading commands and dry runs open the database read-only. The workstation\n"
              "application reads its settings when it starts: a change reaches a running\n"
              "application when it starts next.\n"
              "\n"
              "Exit status: 0 on success, 1 on any error (nothing is changed then).\n");
}

bool CommandLine::fail(const QString &message)
{
    m_error = message;
    return false;
}

bool CommandLine::parse(const QStringList &args)
{
    // Everything is reset, so one object can parse again with no earlier option or message left
    // over.
    m_options = Options();
    m_error.clear();

    QStringList positional;
    QStringList given; // options in the order given, for the checks below
    QHash<QString, QString> values;
    bool onlyPositional = false;
    // Index 0, the program name, is skipped.
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &argument = args.at(i);
        if (onlyPositional || !looksLikeOption(argument)) {
            positional << argument;
            continue;
        }
        // -- itself looks like an option; after it, every argument, including one that starts with
        // -, is positional.
        if (argument == QLatin1String("--")) {
            onlyPositional = true;
            continue;
        }
        // Help and version win only over what follows: labprofile -h --bogus shows the help, while
        // labprofile --bogus -h fails first on the unknown option.
        if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
            m_options.command = Help;
            return true;
        }
        if (argument == QLatin1String("-v") || argument == QLatin1String("--version")) {
            m_options.command = Version;
            return true;
        }
        QString name = argument;
        QString value;
        bool inlineValue = false;
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        // Only a long option is split at =: --db=x.db gives --db and x.db, while -o=x stays whole
        // and is refused as unknown.
        if (argument.startsWith(QLatin1String("--")) && equals > 0) {
            name = argument.left(equals);
            value = argument.mid(equals + 1);
            inlineValue = true;
        }
        const auto rule = std::find_if(optionRules().cbegin(), optionRules().cend(),
            [&name](const OptionRule &r) { return name == QLatin1String(r.name); });
        if (rule == optionRules().cend())
            return fail(tr("unknown option '%1' (see --help)").arg(name));
        // Repetition is checked on the name after splitting, so --db a --db=b is refused as well.
        if (given.contains(name))
            return fail(tr("option %1 given more than once").arg(name));
        given << name;
        if (rule->takesValue && !inlineValue) {
            if (i + 1 >= args.size())
                return fail(tr("option %1 needs a value").arg(name));
            // The next argument is taken whatever it looks like: --db --known reads --known as the
            // file name.
            value = args.at(++i);
        } else if (!rule->takesValue && inlineValue) {
            return fail(tr("option %1 takes no value").arg(name));
        }
        // An option that takes no value is stored with an empty one; later only its presence
        // counts.
        values.insert(name, value);
    }

    if (positional.isEmpty())
        return fail(tr("no command given (list, get, set, unset, export or import; see --help)"));
    const QString command = positional.takeFirst();
    const CommandName *entry = nullptr;
    for (const CommandName &candidate : commandNames) {
        if (command == QLatin1String(candidate.name))
            entry = &candidate;
    }
    if (!entry)
        return fail(
            tr("unknown command '%1' (list, get, set, unset, export or import)").arg(command));
    m_options.command = entry->command;

    // The rule is always found here, because given holds only names the first pass matched.
    // Checking once the command is known lets options stand before it, as in --db FILE list.
    for (const QString &name : given) {
        const auto rule = std::find_if(optionRules().cbegin(), optionRules().cend(),
            [&name](const OptionRule &r) { return name == QLatin1String(r.name); });
        if (!rule->commands.contains(m_options.command))
            return fail(tr("option %1 does not apply to %2").arg(name, command));
    }
    int maximum = entry->maximum;
    // list --known takes no pattern, so list --known foo fails on foo below.
    if (m_options.command == List && values.contains(QStringLiteral("--known")))
        maximum = 0;
    if (positional.size() < entry->minimum) {
        static const char *const missing[] = {
            QT_TR_NOOP("%1 needs a setting name"),
            QT_TR_NOOP("%1 needs a setting name and a value"),
        };
        if (m_options.command == Import)
            return fail(tr("import needs the name of a file made by export"));
        // Reached only when minimum is at least 1, and import is handled above, so get and unset
        // use the first text and set the second; set with one argument gives "set needs a setting
        // name and a value".
        return fail(tr(missing[entry->minimum - 1]).arg(command));
    }
    if (positional.size() > maximum)
        return fail(tr("unexpected argument '%1' after %2").arg(positional.at(maximum), command));

    if (values.contains(QStringLiteral("--db")))
        m_options.database = values.value(QStringLiteral("--db"));
    // An empty name, given as --db= or --db '', is refused here.
    if (m_options.database.isEmpty())
        return fail(tr("option --db needs a file name"));
    m_options.known = values.contains(QStringLiteral("--known"));
    m_options.dryRun = values.contains(QStringLiteral("--dry-run"));
    // value() gives an empty text for an option that was not given; --type is not checked against
    // the type names here.
    m_options.type = values.value(QStringLiteral("--type"));
    m_options.file = values.value(QStringLiteral("-o"));
    if (values.contains(QStringLiteral("-o")) && m_options.file.isEmpty())
        return fail(tr("option -o needs a file name"));
    if (values.contains(QStringLiteral("--timeout"))) {
        // Allowing at most four digits keeps toInt() from overflowing and refuses signs, spaces
        // and units: +5, 5s and 12345 all become -1 and fail.
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,4}$"));
        const QString text = values.value(QStringLiteral("--timeout"));
        m_options.timeout = digits.match(text).hasMatch() ? text.toInt() : -1;
        if (m_options.timeout < 0 || m_options.timeout > MaximumTimeout)
            return fail(
                tr("bad time-out '%1' (expected 0 to %2 seconds)").arg(text).arg(MaximumTimeout));
    }

    switch (m_options.command) {
    case List:
        // value(0) gives an empty pattern when list has none, instead of reading past the end.
        m_options.pattern = positional.value(0);
        break;
    case Get:
    case Unset:
        // The counts checked above make sure these positions exist: get and unset have exactly
        // one, set exactly two.
        m_options.name = positional.at(0);
        break;
    case Set:
        m_options.name = positional.at(0);
        m_options.value = positional.at(1);
        break;
    case Import:
        // import's file comes from its positional argument; -o is refused for import, so nothing
        // it set is overwritten.
        m_options.file = positional.at(0);
        if (m_options.file.isEmpty())
            return fail(tr("import needs the name of a file made by export"));
        break;
    default:
        break;
    }
    // set may store an empty value, but a setting name may not be empty.
    if ((m_options.command == Get || m_options.command == Set || m_options.command == Unset)
        && m_options.name.isEmpty())
        return fail(tr("the setting name is empty"));
    return true;
}
