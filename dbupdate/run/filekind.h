#ifndef FILEKIND_H
#define FILEKIND_H

#include <QtCore/qcoreapplication.h>
#include <QtCore/qstring.h>

// What a name in the folder stands for, found without opening it. Opening a
// FIFO for reading waits for a writer, opening a device talks to it, and
// SQLite or QLockFile would do either without asking: every file the program
// opens is looked at here first.
struct FileKind
{
    Q_DECLARE_TR_FUNCTIONS(FileKind)
public:
    enum Type { Missing, Regular, Directory, Fifo, CharacterDevice, BlockDevice, Socket, Other };

    Type type = Missing;
    // The name is a symbolic link; `type` is what it leads to (Missing for a
    // link to nothing).
    bool viaLink = false;
    // errno when the name could not be looked at for another reason than
    // being missing.
    int error = 0;

    bool exists() const { return type != Missing || viaLink; }
    bool isRegular() const { return type == Regular; }
    // "a FIFO (named pipe)", "a symbolic link to a character device", ...
    QString description() const;

    // Follows symbolic links; viaLink tells that there was one.
    [[nodiscard]] static FileKind of(const QString &path);
};

#endif // FILEKIND_H
