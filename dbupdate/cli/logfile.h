#ifndef LOGFILE_H
#define LOGFILE_H

#include <QtCore/qcoreapplication.h>
#include <QtCore/qstring.h>

// The log named on the command line. It is opened only when it is a regular
// file or can be created as one, never through a symbolic link (in a folder
// others may write, a link would let them choose the file this program
// appends to) and never in a way that waits. A log that cannot be opened, or
// that a write fails on, is given up: the caller sends the messages to the
// standard error stream instead, and error() says why.
class LogFile
{
    Q_DECLARE_TR_FUNCTIONS(LogFile)
public:
    LogFile() = default;
    ~LogFile();

    // False with error() set when the log cannot be used.
    bool open(const QString &name);
    bool isOpen() const { return m_fd >= 0; }
    // Appends `line` whole; on failure the log is closed, error() says why
    // and writeFailed() tells that it was a write.
    bool write(const QByteArray &line);
    // Closes the log; false with error() set when the system reports a
    // failure of the last writes.
    bool close();

    QString name() const { return m_name; }
    QString error() const { return m_error; }
    bool writeFailed() const { return m_writeFailed; }
    // The line for the standard error stream that says what became of the
    // log; empty while nothing went wrong.
    QString notice() const;
    // The summary's line about the log, without its frame.
    QString summary() const;

private:
    Q_DISABLE_COPY(LogFile)
    bool fail(const QString &error);

    QString m_name;
    QString m_error;
    int m_fd = -1;
    bool m_writeFailed = false;
};

#endif // LOGFILE_H
