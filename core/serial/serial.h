#ifndef SERIAL_H
#define SERIAL_H

#include "labcore_global.h"
#include "serialportinfo.h"

#include <QtCore/qiodevice.h>
#include <QtCore/qmutex.h>
#include <QtCore/qstringlist.h>

/**
 * @file serial.h
 * @brief The serial-port device.
 */

// The device is its own lock. Code written for recursive QMutex objects asks
// for the lock by the type name "QMutex"; Qt 6 moved recursive locking into
// the separate class QRecursiveMutex, so that name is declared here as the
// interface id of QRecursiveMutex: qt_metacast("QMutex") and
// qobject_cast<QRecursiveMutex *>() both answer with the lock part.
Q_DECLARE_INTERFACE(QRecursiveMutex, "QMutex")

/**
 * @brief A serial port as a sequential I/O device, with synchronous, bounded transfers.
 *
 * Give the port's name with setFileName(), open() it, choose the line with
 * setSettings() and the time-outs with setTimeouts(), then read and write
 * through QIODevice. Every transfer is synchronous and ends within the
 * time-outs, whatever other threads do with the device meanwhile.
 *
 * @code
 * Serial port;
 * port.setFileName(QStringLiteral("ttyUSB0"));
 * if (!port.open() || !port.setSettings(9600, 8, Serial::NoParity, Serial::OneStop)) {
 *     qWarning() << port.errorString();
 *     return;
 * }
 * port.setTimeouts(50, 500, 500);
 * port.write(frame);
 * const QByteArray answer = port.read(8); // at most 8 + 500 ms
 * @endcode
 *
 * @par Sharing between threads
 * The device is also a QRecursiveMutex (reachable as the interface
 * "QMutex" through qt_metacast() or qobject_cast<QRecursiveMutex *>()).
 * The device never takes that lock itself; code that shares one device
 * between threads locks it around each exchange of frames.
 *
 * @par Errors
 * Failures return false (open(), setSettings(), setTimeouts()) or a short
 * count (reads and writes), and errorString() says why. Misuse (opening an
 * open device, settings on a closed one) is also logged as a warning in
 * the category labcore.serial.
 *
 * @par On Linux
 * - Exclusive use. open() takes three locks, and the port counts as in use
 *   if any of them is held: an advisory lock (flock) on the device, which
 *   every program that takes one respects, whatever its user; the lock file
 *   LCK..&lt;device&gt; in /run/lock (or /var/lock when /run/lock is missing),
 *   holding the owner's process id, which every program following that
 *   convention respects (&lt;device&gt; is the kernel's name of the device opened,
 *   so every name of one port, such as a link under /dev/serial/by-id or a
 *   second device node, takes the same lock file); and TIOCEXCL, which stops
 *   later opens by processes not running as root. A lock file whose process
 *   is gone is taken over; close() removes it. A program that honours none
 *   of these, running as root, can still open and use the port: nothing on
 *   Linux stops it. Without a lock folder the lock file is left out; where
 *   the folder exists but the lock file cannot be made there (a user without
 *   write access to it), open() fails and says so.
 * - Line settings. setSettings() takes only the rates termios names (50 to
 *   230400 and the higher standard rates up to 2000000) and fails, with the
 *   old settings put back, when the driver does not run the port at the
 *   rate asked for. One and a half stop bits are refused. Hardware flow
 *   control is one switch (CRTSCTS) for both directions: setSettings() turns
 *   it off.
 * - Time-outs belong to the open port: close() forgets them, and a port
 *   opened again has none until setTimeouts() is called.
 * - handle() is a file descriptor in non-blocking mode, which it keeps for
 *   as long as it is open.
 * - A line that hangs up (a USB adapter unplugged, the far end of a
 *   pseudo-terminal closed) ends reads and writes with an error: the
 *   transfer returns what it moved and errorString() says why.
 * - Closing is safe at any time before the process ends, including while
 *   static objects are destroyed: a Serial held by one may stay open when
 *   main() returns.
 */
class LABCORE_EXPORT Serial : public QIODevice, public QRecursiveMutex
{
    Q_OBJECT
    Q_INTERFACES(QRecursiveMutex)

public:
    /** @brief The parity bit of each character. */
    enum Parity {
        NoParity = 0, ///< No parity bit.
        OddParity = 1, ///< The parity bit makes the number of ones odd.
        EvenParity = 2, ///< The parity bit makes the number of ones even.
        MarkParity = 3, ///< The parity bit is always 1.
        SpaceParity = 4 ///< The parity bit is always 0.
    };
    /** @brief The stop bits after each character. */
    enum StopBits {
        OneStop = 0, ///< One stop bit.
        OneAndHalfStop = 1, ///< One and a half stop bits; refused on Linux.
        TwoStop = 2 ///< Two stop bits.
    };

    /** Constructs a closed device without a port name. */
    explicit Serial(QObject *parent = nullptr);
    /** Closes the port if it is open. */
    ~Serial() override;

    /**
     * @brief Returns the names of the serial ports the system knows, each once.
     *
     * The names can be given to setFileName() as they are.
     * SerialPortInfo::availablePorts() describes the same ports, and the
     * pseudo-terminals too. Reads the system on each call; may be called
     * from any thread.
     */
    static QStringList EnumDevices();

    /**
     * @brief Sets the port that open() opens.
     *
     * A plain name (ttyS0) is looked up under /dev/, an absolute path is
     * used as given. Changing the name does not affect a port already open.
     *
     * A USB adapter's name (ttyUSB0) depends on the order the adapters
     * were plugged in. To reach the same adapter after a reboot, give the
     * link udev keeps for it (/dev/serial/by-id/usb-...), or the name that
     * SerialPortInfo::findPort() returns for its serial number or ids.
     */
    void setFileName(const QString &name);
    /** Returns the port name given to setFileName(). */
    QString fileName() const;

    /** Opens the port unbuffered for reading and writing; see open(OpenMode). */
    bool open();
    /**
     * @brief Opens the port in @p mode, taking it for this process alone.
     *
     * Opening applies no line settings or time-outs. Returns false when the
     * port does not exist, cannot be opened or is in use (errorString() says
     * which), and for a device that is already open (with a warning).
     */
    bool open(OpenMode mode) override;
    /** Closes the port and gives up its locks; nothing happens on a closed device. */
    void close() override;

    /**
     * @brief Sets the line: rate, data bits (5 to 8), parity and stop bits.
     *
     * Returns false (errorString() says why) for a rate or a format the
     * port does not take; the earlier settings stay then. On a closed
     * device it returns false and logs a warning.
     */
    bool setSettings(int baudRate, int dataBits, Serial::Parity parity, Serial::StopBits stopBits);
    /**
     * @brief Sets the time-outs of reads and writes, in milliseconds.
     *
     * A read of n bytes returns when n bytes have arrived, when the gap
     * between two bytes exceeds @p readInterval (0: no limit), or after
     * n + @p readTotal ms; a write of n bytes returns when all are handed
     * over or after n + @p writeTotal ms. Running out of time is not an
     * error.
     *
     * A negative value sets no limit: code written for Windows hands these
     * values to the system as unsigned counts, where -1 is the largest
     * (MAXDWORD, "wait for ever") and every negative value stands for 24
     * days or more. So setTimeouts(0, -1, -1) makes a read wait until n bytes
     * have arrived, and setTimeouts(-1, 500, 500) behaves as
     * setTimeouts(0, 500, 500).
     *
     * Fails only on a closed device. Until it is called on the open port, a
     * read waits for the first bytes to arrive and returns them, and a write
     * waits until all bytes are handed over.
     */
    bool setTimeouts(int readInterval, int readTotal, int writeTotal);
    /** Discards the bytes received and not yet read; nothing happens on a closed device. */
    void clearInputBuffer();

    /** Returns the system's handle of the port (a file descriptor here); all bits set while closed.
     */
    void *handle() const;

    /** Returns true: a serial port is a stream. */
    bool isSequential() const override;
    /** Returns the number of bytes received and not yet read. */
    qint64 bytesAvailable() const override;
    /** Reads up to @p maxSize bytes within the time-outs and returns how many arrived; after an
     * error, what arrived before it (errorString() says why). */
    qint64 readData(char *data, qint64 maxSize) override;
    /** Writes up to @p maxSize bytes within the time-outs and returns how many were handed over;
     * after an error, what went before it (errorString() says why). */
    qint64 writeData(const char *data, qint64 maxSize) override;

private:
    int descriptor() const;

    QString m_fileName;
    void *m_handle;
};

#endif // SERIAL_H
