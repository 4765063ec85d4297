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
    enum Option { NoOption, Help, Version, Check };

    CommandLine(int argc, char **argv);

    Option option() const { return m_option; }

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
};

#endif // COMMANDLINE_H
