/*
 * Turns the first argument into one of the exact options and produces the texts for --help,
 * --version and a mistyped option. The constructor keeps that argument in m_first. answer() writes
 * usage() or versionText() and reports whether the write succeeded. logFileHint() uses m_first to
 * warn when the argument was taken as a log file's name.
 */
#include "commandline.h"

#include <cstdio>

CommandLine::CommandLine(int argc, char **argv)
{
    // With no arguments the option stays NoOption and m_first stays empty, so logFileHint()
    // returns nothing.
    if (argc < 2)
        return;
    // The comparison is whole and case-sensitive: "--Help" or "--check2" matches nothing and stays
    // the log file's name.
    m_first = QString::fromLocal8Bit(argv[1]);
    if (m_first == QLatin1String("--help"))
        m_option = Help;
    else if (m_first == QLatin1String("--version"))
        m_option = Version;
    else if (m_first == QLatin1String("--check"))
        m_option = Check;
}

int CommandLine::answer() const
{
    const QString text = m_option == Help ? usage() : versionText();
    std::fputs(text.toLocal8Bit().constData(), stdout);
    // The exit status is 1 when the text did not reach the standard output, for example on a full
    // disk. fflush reports an error from the buffered write, and ferror catches one that happened
    // earlier.
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

QString CommandLine::logFileHint() const
{
    // Only NoOption with a leading "--" gets a hint: "--chek" yields one, while "log.txt" and
    // "--check" yield none.
    if (m_option != NoOption || !m_first.startsWith(QLatin1String("--")))
        return QString();
    // The text ends in a newline because main writes it with fputs, which adds none. An empty
    // result prints nothing.
    return tr("dbupdate: \"%1\" is not an option; it names the log file "
              "(options: --help, --version, --check)\n")
        .arg(m_first);
}

QString CommandLine::versionText()
{
    // DBUPDATE_VERSION is a string macro. The text ends in a newline because answer() writes it
    // unchanged.
    return tr("dbupdate (LabCore) %1\n").arg(QLatin1String(DBUPDATE_VERSION));
}

QString CommandLine::usage()
{
    // The text is a single tr() string, so a translation replaces all of it at once. The options
    // and exit statuses it lists must be kept in step with the constructor and with the code that
    // returns them.
    return tr("Usage: dbupdate [LOG-FILE [TRANSLATION...]]\n"
              "       dbupdate --check [TRANSLATION...]\n"
              "       dbupdate --help | --version\n"
              "\n"
              "Brings the workstation's databases in the current folder to their current\n"
              "versions, in this order: profile.db (version 4), data.db (3), qc.db,\n"
              "syslog.db (1). Run it in the workstation's working directory before the\n"
              "workstation application starts.\n"
              "\n"
              "Arguments:\n"
              "  LOG-FILE      the file the messages are appended to (each failed statement\n"
              "                is one \"Warning:\" line); without it they go to the standard\n"
              "                error stream. It is also tried as a translation name.\n"
              "  TRANSLATION   a translation of the program's texts, by name (dbupdate_en)\n"
              "                or path without \".qm\"; a name is looked up in \".\", \"..\",\n"
              "                Qt's translations folder, then ../share/labcore/translations\n"
              "                beside the program. A name found nowhere gets a warning\n"
              "                line and the texts stay in Chinese.\n"
              "\n"
              "Options, recognised only as the first argument:\n"
              "  --help        show this text; touches nothing\n"
              "  --version     show the version; touches nothing\n"
              "  --check       show each database's version, its current version and what\n"
              "                a run would do; opens the databases for reading only and\n"
              "                creates or changes nothing (no log, lock or backup)\n"
              "Any other first argument, even one that starts with \"--\", names the log file.\n"
              "\n"
              "Exit status:\n"
              "  0  every database was upgraded or was already up to date\n"
              "  1  an upgrade failed or could not start (see the log); the databases\n"
              "     after it were not touched\n"
              "With --check:\n"
              "  0  nothing to upgrade\n"
              "  1  a database cannot be read (or is in use by another program)\n"
              "  2  an upgrade is pending (a run would upgrade or create a database)\n"
              "\n"
              "At the end of a run the standard output shows one line per database (its\n"
              "versions, the backup written, the number of failed statements), the\n"
              "outcome and the log file; on a terminal, a step that takes longer than a\n"
              "second shows its progress.\n"
              "\n"
              "Files in the current folder:\n"
              "  dbupdate.lock  held while the program runs; a second dbupdate started in\n"
              "                 the same folder waits 3 seconds, then ends with status 1\n"
              "  backup/<name>-v<old version>-<yyyyMMdd-HHmmss>.db\n"
              "                 a copy of each database taken before it is changed; the\n"
              "                 program never deletes one\n"
              "  LOG-FILE       appended to, never truncated\n"
              "  profile.db, data.db, qc.db, syslog.db\n"
              "                 a missing database is created\n");
}
