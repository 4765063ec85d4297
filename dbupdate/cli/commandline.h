#ifndef COMMANDLINE_H
#define COMMANDLINE_H

#include <QtCore/qcoreapplication.h>
#include <QtCore/qstring.h>

// The options of dbupdate. An option is recognised only as the first argument
// and only when spelt exactly; every other argument keeps its meaning (the
// first names the log file, each one names a translation), so a log file may
// be called "--check2".
class CommandLine
{
    Q_DECLARE_TR_FUNCTIONS(CommandLine)
public:
    enum Option { NoOption, Help, Version, Check, Verify, ListBackups, Restore, Compact };

    CommandLine(int argc, char **argv);

    Option option() const { return m_option; }
    // The index of the first argument that names a translation: 2, or 3
    // after --restore's file.
    int firstTranslation() const { return m_option == Restore ? 3 : 2; }
    // --restore's file; empty when none was given.
    QString restoreFile() const { return m_restoreFile; }
    // --restore without its file: the line that says so, on the standard
    // error stream. Returns the exit status.
    int missingRestoreFile() const;

    // Answers --help or --version on the standard output. It opens, creates
    // and changes nothing. Returns the exit status.
    int answer() const;

    // A first argument that looks like an option but is none is still the log
    // file's name; the hint, on the standard error stream, says so. Empty
    // otherwise.
    QString logFileHint() const;

    static QString usage();
    static QString versionText();

private:
    Option m_option = NoOption;
    QString m_first;
    QString m_restoreFile;
};

#endif // COMMANDLINE_H
