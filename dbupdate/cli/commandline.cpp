/*
 * Turns dbupdate's first argument into an option and prints the help, version and error texts. The
 * constructor compares argv[1] exactly with seven option words and keeps the argument in m_first
 * either way. Only --restore also reads argv[2], the backup file. When argv[1] begins with "--"
 * but matches no option, logFileHint() builds a warning that the word will be used as the log file
 * name. answer() writes the usage or version text to standard output, and missingRestoreFile()
 * writes its message to standard error. Every text goes through tr() and is converted with the
 * local 8-bit encoding.
 */
#include "commandline.h"

#include <cstdio>

CommandLine::CommandLine(int argc, char **argv)
{
    // With only the program name there is nothing to parse: m_first stays empty and m_option keeps
    // its initial value.
    if (argc < 2)
        return;
    // The argument is decoded from the local 8-bit encoding so that a non-ASCII log file name
    // keeps its characters. It is kept even when it matches no option, because it then names the
    // log file and feeds logFileHint().
    m_first = QString::fromLocal8Bit(argv[1]);
    // The match is exact and case-sensitive, so "--Help" or "--help=1" matches nothing and is left
    // as plain text. Options count only in argv[1], so "dbupdate log.txt --check" takes "log.txt"
    // as the log file.
    if (m_first == QLatin1String("--help"))
        m_option = Help;
    else if (m_first == QLatin1String("--version"))
        m_option = Version;
    else if (m_first == QLatin1String("--check"))
        m_option = Check;
    else if (m_first == QLatin1String("--verify"))
        m_option = Verify;
    else if (m_first == QLatin1String("--list-backups"))
        m_option = ListBackups;
    else if (m_first == QLatin1String("--restore"))
        m_option = Restore;
    else if (m_first == QLatin1String("--compact"))
        m_option = Compact;
    // Only --restore reads a second argument. For "dbupdate --restore" alone, argc is 2 and
    // m_restoreFile stays empty.
    if (m_option == Restore && argc > 2)
        m_restoreFile = QString::fromLocal8Bit(argv[2]);
}

// Writes to standard error, so a script that captures standard output does not pick up the
// message. Returns 1, the status the usage text gives for a restore that did nothing.
int CommandLine::missingRestoreFile() const
{
    std::fputs(tr("dbupdate: --restore needs the backup to restore, for example\n"
                  "  dbupdate --restore backup/data-v2-20261211-124016.db\n"
                  "(dbupdate --list-backups lists them); nothing restored\n")
                   .toLocal8Bit()
                   .constData(),
        stderr);
    return 1;
}

int CommandLine::answer() const
{
    // Every option other than Help prints the version text, so calling answer() for Check or
    // Restore would print the version.
    const QString text = m_option == Help ? usage() : versionText();
    std::fputs(text.toLocal8Bit().constData(), stdout);
    // fflush sends the buffered text out now, so a failed write, such as to a closed pipe or a
    // full disk, is caught here by the flush result or by ferror. Either failure gives status 1
    // instead of 0.
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

// Returns a warning only for a first argument that begins with "--" and is not an option. For
// example, "dbupdate --chek" gives a line saying "--chek" names the log file and listing the real
// options. For anything else it returns empty text.
QString CommandLine::logFileHint() const
{
    // A recognised option also begins with "--", so it has to be ruled out first. An empty m_first
    // fails the "--" test and also gives empty text.
    if (m_option != NoOption || !m_first.startsWith(QLatin1String("--")))
        return QString();
    return tr("dbupdate: \"%1\" is not an option; it names the log file "
              "(options: --help, --version, --check, --verify, --list-backups, --restore, "
              "--compact)\n")
        .arg(m_first);
}

QString CommandLine::versionText()
{
    // DBUPDATE_VERSION is a string literal macro. QLatin1String turns it into an argument for
    // arg(), which places it after "(LabCore)".
    return tr("dbupdate (LabCore) %1\n").arg(QLatin1String(DBUPDATE_VERSION));
}

QString CommandLine::usage()
{
    // This is a fixed literal. The database versions (profile.db 4, data.db 3, syslog.db 1), the
    // exit statuses and the option list are written here by hand. None of them are read from the
    // upgrade code or from the comparisons in the constructor, so they need updating whenever
    // those change.
    return tr("Usage: dbupdate [LOG-FILE [TRANSLATION...]]\n"
              "       dbupdate --check | --verify | --list-backups [TRANSLATION...]\n"
              "       dbupdate --restore BACKUP [TRANSLATION...]\n"
              "       dbupdate --compact [TRANSLATION...]\n"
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
              "                creates or changes nothing (no log, lock or backup); a database\n"
              "                newer than this program is named as such\n"
              "  --verify      check that each database is sound: SQLite's full integrity\n"
              "                check, its foreign key check and the version against this\n"
              "                program's; reads only, like --check\n"
              "  --list-backups\n"
              "                one line per file in backup/: its database, the version it\n"
              "                records, when it was taken, its size and \"ok\" or why not\n"
              "                (it does not open, its quick_check fails, its version is\n"
              "                not the one its name gives); reads only\n"
              "  --restore BACKUP\n"
              "                put BACKUP (a file named like those in backup/) in place of\n"
              "                its database, after keeping that database as a backup of its\n"
              "                own; refused when the backup does not check out, another\n"
              "                dbupdate runs or another program holds the database. The\n"
              "                replacement is atomic; if interrupted, run it again\n"
              "  --compact     give the free space inside the databases back to the disk\n"
              "                (SQLite's VACUUM) for each one whose free pages are more than\n"
              "                a quarter of it; the others are left as they are. Shows each\n"
              "                database's size before and after. Refused, with nothing\n"
              "                changed, when another dbupdate runs, another program holds a\n"
              "                database or the disk lacks the space it needs (about the\n"
              "                database's size again). Safe to interrupt: a database is\n"
              "                either compacted or as it was\n"
              "Any other first argument, even one that starts with \"--\", names the log file.\n"
              "\n"
              "Exit status:\n"
              "  0  every database was upgraded or was already up to date\n"
              "  1  an upgrade failed or could not start (see the log); the databases\n"
              "     after it were not touched. A database newer than this program\n"
              "     (profile.db above 4, data.db above 3, syslog.db above 1) is refused\n"
              "     before any database is changed, and so is a run for which the disk\n"
              "     lacks the space (backup, journal and copies: up to three times a\n"
              "     database's size)\n"
              "With --check:\n"
              "  0  nothing to upgrade\n"
              "  1  a database cannot be read (or is in use by another program), or is\n"
              "     newer than this program, or the disk lacks the space for the upgrade\n"
              "  2  an upgrade is pending (a run would upgrade or create a database)\n"
              "With --verify: 0 every database is sound and current, 1 otherwise\n"
              "With --list-backups: 0 every file in backup/ checks out, 1 otherwise\n"
              "With --restore: 0 restored, 1 nothing restored (the line says why)\n"
              "With --compact: 0 done, 1 refused or stopped (the line says why)\n"
              "\n"
              "At the end of a run the standard output shows one line per database (its\n"
              "versions, the backup written, the number of failed statements, free space\n"
              "above half of the file), the outcome and the log file; on a terminal, a step that "
              "takes longer than a\n"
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
