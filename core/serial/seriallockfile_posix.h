#ifndef SERIALLOCKFILE_POSIX_H
#define SERIALLOCKFILE_POSIX_H

#include <QtCore/qbytearray.h>
#include <QtCore/qlist.h>
#include <QtCore/qstring.h>

#include <sys/types.h>

// The lock files that serial programs on Linux agree on: LCK..<device> in
// the system's lock folder, holding the owner's process id as ten
// right-aligned decimal digits and a newline. A program that finds such a
// file leaves the port alone while that process lives.
namespace SerialPortPosix {

// The first of the candidates that is a folder; empty if none is. The
// system's candidates are /run/lock and then /var/lock.
QByteArray lockDirectory(const QList<QByteArray> &candidates);

// LCK..<name>, where name is the kernel's name of the character device
// with the given number, every slash made an underscore (ttyUSB0 gives
// LCK..ttyUSB0, pts/3 gives LCK..pts_3), so that every node and link of one
// device (/dev/serial/by-id/..., a second node made with mknod) shares one
// lock file. Where the kernel does not name the device: the device's path
// with symbolic links resolved, relative to /dev with every further slash
// made an underscore; the last part of the path for a device outside /dev.
QByteArray lockFileName(const QByteArray &devicePath, dev_t device);
// The same for whatever devicePath is now.
QByteArray lockFileName(const QByteArray &devicePath);

// Creates the lock file of the device opened through devicePath, whose
// device number is given, for this process, taking over one whose owner is
// gone. Returns true with *lockFile set to its path (empty when the system
// has no lock folder), or false with *errorString set when another process
// holds the port or the file cannot be made.
bool lockPort(
    const QByteArray &devicePath, dev_t device, QByteArray *lockFile, QString *errorString);

// Removes the lock file if it still names this process. Uses nothing that
// static destruction could have taken away.
void unlockPort(const QByteArray &lockFile);

} // namespace SerialPortPosix

#endif // SERIALLOCKFILE_POSIX_H
