#ifndef OUTPUTFILE_H
#define OUTPUTFILE_H

#include "filekind.h"

#include <QtCore/qbytearray.h>
#include <QtCore/qstring.h>

#include <memory>

class QFileDevice;

// Where a command's result goes: standard output (the name "-"), or a regular
// file that is replaced whole once everything has been written, and not at
// all when anything fails. Writes go straight to the system (no buffer of
// Qt's in between), so that every failure is seen where it happens and
// carries the system's reason; the file is synced before it replaces the
// previous one.
//
// Only a regular file, or a name not yet taken, is written: a directory,
// FIFO, device or socket is refused before anything is opened (a save file
// would put a regular file in its place). A symbolic link that leads to a
// regular file stays as it is, and the file it leads to is replaced.
class OutputFile
{
public:
    explicit OutputFile(const QString &name);
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    static constexpr char StandardOutputName[] = "-";

    QString name() const { return m_name; }
    bool isStandardOutput() const;

    // Refuses a name that is anything but a regular file (or a new one), or
    // that names the file `protectedFile` (the database being read).
    [[nodiscard]] bool check(const FileKind &protectedFile = {});
    [[nodiscard]] bool open();
    [[nodiscard]] bool write(const QByteArray &data);
    // Standard output: nothing more to do. A file: synced and put in place of
    // the previous one; until then, the previous file is untouched.
    [[nodiscard]] bool commit();

    // The reason of the last failure, e.g. "No space left on device".
    QString errorString() const { return m_error; }

private:
    bool fail(const QString &reason);
    bool failWithSystemError(int error);

    QString m_name;
    QString m_fileName; // what is written: the name, or the file a link leads to
    std::unique_ptr<QFileDevice> m_device;
    QString m_error;
};

#endif // OUTPUTFILE_H
