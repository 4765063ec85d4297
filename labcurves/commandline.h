#ifndef COMMANDLINE_H
#define COMMANDLINE_H

#include <QtCore/qsize.h>
#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

// The command line of labcurves: one command (list, export or plot) with its
// options. parse() checks everything that can be checked without the database,
// so that a typing error never reaches it.
class CommandLine
{
public:
    enum Command { None, Help, Version, List, Export, Plot };

    struct Options
    {
        Command command = None;
        QString database = QStringLiteral("data.db");
        // list
        QString date;
        QString sampleNo;
        QString item;
        // export and plot
        qint64 curveId = 0;
        bool opticalDensity = false;
        QString output;
        QSize size {1200, 800};
    };

    static constexpr int MinimumSide = 200;
    static constexpr int MaximumSide = 8000;

    // args includes the program name, as QCoreApplication::arguments() gives it.
    bool parse(const QStringList &args);

    const Options &options() const { return m_options; }
    QString errorString() const { return m_error; }
    static QString helpText();

private:
    bool fail(const QString &message);
    bool parseSize(const QString &text);

    Options m_options;
    QString m_error;
};

#endif // COMMANDLINE_H
