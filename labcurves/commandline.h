#ifndef COMMANDLINE_H
#define COMMANDLINE_H

#include <QtCore/qsize.h>
#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

// The command line of labcurves: one command (list, export, plot or results)
// with its options. parse() checks everything that can be checked without the database,
// so that a typing error never reaches it.
class CommandLine
{
public:
    enum Command { None, Help, Version, List, Export, Plot, Results };
    enum Format { Text, Csv, Json };

    struct Options
    {
        Command command = None;
        QString database = QStringLiteral("data.db");
        // list, and export without an id
        QString date;
        QString sampleNo;
        QString item;
        Format format = Text;
        // export, plot and results: export takes none or one, plot one or
        // more, results one
        QList<qint64> curveIds;
        bool opticalDensity = false;
        int derivative = 0; // 0: the readings themselves, 1 or 2: their derivative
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
    bool parseIds(const QStringList &texts);

    Options m_options;
    QString m_error;
};

#endif // COMMANDLINE_H
