#ifndef COMMANDLINE_H
#define COMMANDLINE_H

#include <QtCore/qcoreapplication.h>
#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

// The command line of labprofile: one command with its arguments and
// options. parse() checks everything that can be checked without the
// database, so that a typing error never reaches it.
class CommandLine
{
    Q_DECLARE_TR_FUNCTIONS(CommandLine)

public:
    enum Command { None, Help, Version, List, Get, Set, Unset, Export, Import };

    static constexpr int DefaultTimeout = 5;
    static constexpr int MaximumTimeout = 3600;

    struct Options
    {
        Command command = None;
        QString database = QStringLiteral("profile.db");
        QString name; // get, set, unset
        QString value; // set
        QString pattern; // list
        QString file; // import; export with -o
        QString type; // set --type
        bool known = false;
        bool dryRun = false;
        int timeout = DefaultTimeout; // seconds to wait for another writer
    };

    // args includes the program name.
    [[nodiscard]] bool parse(const QStringList &args);

    const Options &options() const { return m_options; }
    QString errorString() const { return m_error; }
    static QString helpText();

private:
    bool fail(const QString &message);

    Options m_options;
    QString m_error;
};

#endif // COMMANDLINE_H
