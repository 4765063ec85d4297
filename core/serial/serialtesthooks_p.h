#ifndef SERIALTESTHOOKS_P_H
#define SERIALTESTHOOKS_P_H

//
//  W A R N I N G
//  -------------
//
// This file is not part of the LabCore API. It lets the serial tests reach
// the few points of the POSIX layer that no real port can be made to show
// on demand. It may change from version to version without notice.
//
// We mean it.
//

#include "labcore_global.h"

#include <termios.h>

namespace SerialPortPosix {

// Every member is null in the product. A test sets them from its own code
// before it opens a port and resets them when it is done; they are read
// without a lock, so they must not change while a transfer runs.
struct TestHooks
{
    // The folder for lock files in place of /run/lock and /var/lock.
    const char *lockDirectory = nullptr;
    // Folders that stand in for /sys and /dev where ports are listed and
    // described, so that a test can build a small tree of its own devices.
    const char *sysRoot = nullptr;
    const char *devRoot = nullptr;
    // Stands in for tcsetattr(), to play a driver that refuses a line
    // setting or quietly picks another rate.
    int (*setAttributes)(int fd, int optionalActions, const termios *tio) = nullptr;
    // Called by a transfer just before it waits for the line, with the
    // events it waits for and the time it will wait (-1: no limit). It may
    // block, which holds the transfer at that point.
    void (*beforeWait)(int fd, short events, int timeoutMs) = nullptr;
};

// Hidden in the shared library: a test reaches it by linking the library's
// objects (CoreForTests) or by compiling this layer in.
TestHooks &testHooks();

} // namespace SerialPortPosix

#endif // SERIALTESTHOOKS_P_H
