#ifndef SERIAL_H
#define SERIAL_H

#include "labcore_global.h"
#include "serialportinfo.h"

#include <QtCore/qiodevice.h>
#include <QtCore/qmutex.h>
#include <QtCore/qstringlist.h>

// The device is its own lock. Code written for recursive QMutex objects asks
// for the lock by the type name "QMutex"; Qt 6 moved recursive locking into
// the separate class QRecursiveMutex, so that name is declared here as the
// interface id of QRecursiveMutex: qt_metacast("QMutex") and
// qobject_cast<QRecursiveMutex *>() both answer with the lock part.
Q_DECLARE_INTERFACE(QRecursiveMutex, "QMutex")

// A serial port as a sequential I/O device. Transfers are synchronous and
// bounded by the time-outs set with setTimeouts(), whatever other threads
// do with the device meanwhile. The lock part is never taken by the device
// itself; it serves the code that shares the device.
//
// On Linux:
// - Exclusive use. open() takes three locks, and the port counts as in use
//   if any of them is held: an advisory lock (flock) on the device, which
//   every program taking one respects, whatever its user; the lock file
//   LCK..<device> in /run/lock (or /var/lock when /run/lock is missing),
//   holding the owner's process id, which every program following that
//   convention respects, again whatever its user (<device> is the
//   kernel's name of the device opened, so every name of one port, such
//   as a link under /dev/serial/by-id or a second device node, takes the
//   same lock file); and TIOCEXCL, which
//   stops later opens by processes not running as root. A lock file whose
//   process is gone is taken over; close() removes it. A program that
//   honours none of these, running as root, can still open and use the
//   port: nothing on Linux stops it. Without a lock folder the lock file
//   is left out; where the folder exists but the lock file cannot be made
//   there (a user without write access to it), open() fails and says so.
// - Line settings. setSettings() takes only the rates termios names (50 to
//   230400 and the higher standard rates up to 2000000) and fails, with
//   the old settings put back, when the driver does not run the port at
//   the rate asked for. One and a half stop bits are refused. Hardware
//   flow control is one switch (CRTSCTS) for both directions:
//   setSettings() turns CTS output flow control off, which also ends RTS
//   input flow control.
// - Time-outs belong to the open port: close() forgets them and a port
//   opened again has none until setTimeouts() is called.
// - handle() is a file descriptor in non-blocking mode, which it keeps for
//   as long as it is open.
// - A line that hangs up (a USB adapter unplugged, the far end of a
//   pseudo-terminal closed) ends reads and writes with an error: the
//   transfer returns what it moved and errorString() says why.
// - Closing is safe at any time before the process ends, including while
//   static objects are destroyed: a Serial held by one may stay open when
//   main() returns.
class LABCORE_EXPORT Serial : public QIODevice, public QRecursiveMutex
{
    Q_OBJECT
    Q_INTERFACES(QRecursiveMutex)

public:
    enum Parity { NoParity = 0, OddParity = 1, EvenParity = 2, MarkParity = 3, SpaceParity = 4 };
    enum StopBits { OneStop = 0, OneAndHalfStop = 1, TwoStop = 2 };

    explicit Serial(QObject *parent = nullptr);
    ~Serial() override;

    // Names of the serial ports the system knows, each once; they can be
    // given to setFileName() as they are. SerialPortInfo::availablePorts()
    // describes the same ports, and the pseudo-terminals too.
    static QStringList EnumDevices();

    // A plain name (ttyS0) is looked up under /dev/, an absolute path is
    // used as given. Changing the name does not affect a port already open.
    //
    // A USB adapter's name (ttyUSB0) depends on the order the adapters
    // were plugged in. To reach the same adapter after a reboot, give the
    // link udev keeps for it (/dev/serial/by-id/usb-...), or the name that
    // SerialPortInfo::findPort() returns for its serial number or ids.
    void setFileName(const QString &name);
    QString fileName() const;

    // Opens unbuffered for reading and writing. Opening applies no line
    // settings or time-outs.
    bool open();
    bool open(OpenMode mode) override;
    void close() override;

    bool setSettings(int baudRate, int dataBits, Serial::Parity parity, Serial::StopBits stopBits);
    // A read of n bytes returns when n bytes have arrived, when the gap
    // between two bytes exceeds readInterval (0: no limit), or after
    // n + readTotal ms; a write of n bytes returns when all are handed over
    // or after n + writeTotal ms. Running out of time is not an error.
    //
    // A negative value sets no limit: code written for Windows hands these
    // values to the system as unsigned counts, where -1 is the largest
    // (MAXDWORD, which Windows code uses for "wait for ever") and every
    // negative value stands for 24 days or more. So setTimeouts(0, -1, -1)
    // makes a read wait until n bytes have arrived, and
    // setTimeouts(-1, 500, 500) behaves as setTimeouts(0, 500, 500).
    //
    // Fails only on a closed device. Until it is called on the open port,
    // a read waits for the first bytes to arrive and returns them, and a
    // write waits until all bytes are handed over.
    bool setTimeouts(int readInterval, int readTotal, int writeTotal);
    void clearInputBuffer();

    // The system's handle of the port (a file descriptor here); all bits set
    // while closed.
    void *handle() const;

    bool isSequential() const override;
    qint64 bytesAvailable() const override;
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 maxSize) override;

private:
    int descriptor() const;

    QString m_fileName;
    void *m_handle;
};

#endif // SERIAL_H
