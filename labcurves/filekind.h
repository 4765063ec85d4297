#ifndef FILEKIND_H
#define FILEKIND_H

#include <QtCore/qstring.h>

// What a name in the file system stands for, found without opening it:
// opening a FIFO for reading waits for a writer, and opening a device talks
// to it, so both must be told apart before anything is opened.
struct FileKind
{
    enum Type { Missing, Regular, Directory, Fifo, CharacterDevice, BlockDevice, Socket, Other };

    Type type = Missing;
    bool viaLink = false; // the name is a symbolic link, and type is what it leads to
    QString target; // the regular file a link leads to, with every link resolved
    int error = 0; // errno when the name could not be examined (other than missing)
    quint64 device = 0;
    quint64 inode = 0;

    bool exists() const { return type != Missing; }
    bool isRegular() const { return type == Regular; }
    bool isSameFile(const FileKind &other) const
    {
        return exists() && other.exists() && device == other.device && inode == other.inode;
    }
    // "a FIFO (named pipe)", "a symbolic link to a character device", ...
    QString description() const;

    [[nodiscard]] static FileKind of(const QString &path);
};

#endif // FILEKIND_H
