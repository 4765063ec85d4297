#ifndef SERIALSYSFS_POSIX_H
#define SERIALSYSFS_POSIX_H

#include <QtCore/qbytearray.h>

#include <sys/types.h>

// What the kernel tells about terminal devices through sysfs and the
// device folder, read without trusting it: a file may be missing, hold
// rubbish or be something other than a plain file.
namespace SerialPortPosix {

// /sys and /dev, or the folders a test put in their place.
QByteArray sysRoot();
QByteArray devRoot();

// Attribute texts longer than this are not what the kernel writes for a
// port and are taken for damage. A USB string descriptor holds at most
// 126 UTF-16 units, which take no more than 378 bytes in UTF-8.
constexpr int maxAttributeLength = 512;

// The contents of a one-line attribute file without surrounding blanks;
// empty when the file is missing, is not a regular file, is longer than
// maxAttributeLength or holds control characters.
QByteArray readAttribute(const QByteArray &path);
// The same for the file name in the folder open as the descriptor folder,
// which spares the system a walk down the whole path.
QByteArray readAttribute(int folder, const char *name);

// A 16-bit number written as one to four hexadecimal digits, as the
// kernel gives USB vendor and product ids; false for anything else.
bool parseHexId(const QByteArray &text, quint16 *id);

// The target of a symbolic link made absolute against the link's folder
// and cleaned of "." and ".." parts (without resolving further links, so
// that a dangling link still names where it points); empty when path is
// no symbolic link.
QByteArray linkTarget(const QByteArray &path);
// The same for the link name in the folder open as the descriptor folder,
// whose absolute path is folderPath.
QByteArray linkTarget(int folder, const QByteArray &folderPath, const char *name);

// An absolute path without empty, "." and ".." parts, worked out on the
// text alone.
QByteArray cleanPath(const QByteArray &path);

// The kernel's name of a character device (ttyUSB0, pts/3) from its
// device number, whatever node it was opened through; empty when the
// system does not say.
QByteArray kernelDeviceName(dev_t device);

} // namespace SerialPortPosix

#endif // SERIALSYSFS_POSIX_H
